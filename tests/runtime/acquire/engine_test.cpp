// What a download tells while it goes on, and how it ends before it has reached a server.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <new>
#include <set>

#include "runtime/acquire/download_folder.h"
#include "runtime/acquire/engine.h"
#include "runtime/acquire/progress_report.h"
#include "tests/support/temporary_folder.h"

namespace svc::acquire {
namespace {

using KPLAcquistion::ArchTypeEnum;
using KPLAcquistion::OSTypeEnum;
using TTold = std::vector<std::string>;

// Notes what it is told of; then does what the test says.
struct TCallback : KPLAcquistion::AcquireCallbackIfc {
  void onStatus(std::int32_t kind, const std::string& text, std::int32_t code) override {
    told.push_back(std::to_string(kind) + " " + text + " " + std::to_string(code));
    if (act) act();
  }
  TTold told;
  std::function<void()> act;
};

// "phase files/filesTotal bytes/bytesTotal"
struct TObserver : IProgressObserver {
  void OnProgress(const TDownloadProgress& progress) noexcept override {
    told.push_back(std::to_string(static_cast<int>(progress.phase)) + " " +
                   std::to_string(progress.files) + "/" + std::to_string(progress.filesTotal) +
                   " " + std::to_string(progress.bytes) + "/" +
                   std::to_string(progress.bytesTotal));
  }
  TTold told;
};

TManifestFile File(const std::string& name, std::uint64_t size, const std::string& machineType,
                   int architecture) {
  TManifestFile file;
  file.name = name;
  file.size = size;
  file.machineTypes = {machineType};
  file.os = 203;
  file.arch = architecture;
  file.latest = true;
  return file;
}

class Progress : public testing::Test {
 protected:
  Progress() {
    job.machineTypes = {"46:20", "4621"};
    job.systems = {{OSTypeEnum::kRHEL5, ArchTypeEnum::kX86},
                   {OSTypeEnum::kRHEL5, ArchTypeEnum::kX64}};
    job.settings.observer = &observer;
  }

  TCallback callback;
  TObserver observer;
  TDownloadJob job;
};

TEST_F(Progress, IsToldForEachMachineAndSystem) {
  {
    TProgressReport report(job, callback);
    report.Waiting();
    EXPECT_EQ(callback.told, TTold{});
    report.Listing();
  }
  EXPECT_EQ(callback.told, (TTold{"3 46 20:Red Hat Enterprise Linux 5 x86 3",
                                  "3 46 20:Red Hat Enterprise Linux 5 x64 3",
                                  "3 4621:Red Hat Enterprise Linux 5 x86 3",
                                  "3 4621:Red Hat Enterprise Linux 5 x64 3"}));
  EXPECT_EQ(observer.told, (TTold{"0 0/0 0/0", "1 0/0 0/0", "3 0/0 0/0"}));
}

TEST_F(Progress, CountsTheFilesThatWillCome) {
  TProgressReport report(job, callback);
  report.Files(
      {File("a.xml", 5, "46:20", 1), File("b.xml", 7, "46:20", 1), File("c", 9, "4621", 2)});
  EXPECT_EQ(callback.told, (TTold{"4 46 20:Red Hat Enterprise Linux 5 x86:2 3",
                                  "4 46 20:Red Hat Enterprise Linux 5 x64:0 3",
                                  "4 4621:Red Hat Enterprise Linux 5 x86:0 3",
                                  "4 4621:Red Hat Enterprise Linux 5 x64:1 3"}));
  EXPECT_EQ(observer.told, TTold{"2 0/3 0/21"});
}

TEST_F(Progress, EndsWithTheFilesThatWereAskedFor) {
  job.machineTypes = {"4621"};
  TProgressReport report(job, callback);
  TManifestFile old = File("old.xml", 3, "4621", 1);
  old.latest = false;
  TManifestFile payload = File("payload.bin", 4, "4621", 1);
  payload.payload = true;
  const std::vector<TManifestFile> files = {old, payload, File("c.xml", 9, "4621", 2)};
  const TTold items = {"8 old.xml:3 3",     "9 old.xml:verified 3",
                       "8 payload.bin:4 3", "9 payload.bin:verified 3",
                       "8 c.xml:9 3",       "9 c.xml:verified 3"};
  const auto expected = [&](const char* count) {
    TTold told = {"6 4621:Red Hat Enterprise Linux 5 x86 3",
                  std::string("7 4621:Red Hat Enterprise Linux 5 x86:") + count + " 3",
                  "6 4621:Red Hat Enterprise Linux 5 x64 3",
                  "7 4621:Red Hat Enterprise Linux 5 x64:1 3"};
    told.insert(told.end(), items.begin(), items.end());
    return told;
  };
  report.Result(files);
  EXPECT_EQ(callback.told, expected("1"));
  callback.told.clear();
  job.includeData = true;
  report.Result(files);
  EXPECT_EQ(callback.told, expected("2"));
  callback.told.clear();
  job.latestOnly = true;
  report.Result(files);
  EXPECT_EQ(callback.told, expected("1"));
  EXPECT_EQ(observer.told, TTold{});
}

TEST_F(Progress, OfAFileIsToldFromItsStartToItsEnd) {
  TProgressReport report(job, callback);
  report.ItemStarted("a.xml", 10);
  report.Received("a.xml", 4, 4);
  report.Forget(3);
  report.ItemEnded("a.xml");
  EXPECT_EQ(callback.told, (TTold{"0 a.xml:10 3", "1 a.xml:4 3", "13 a.xml:verified 3"}));
  EXPECT_EQ(observer.told, (TTold{"2 0/0 4/0", "2 1/0 1/0"}));
}

TEST_F(Progress, OfBytesIsToldTenTimesASecondAtMost) {
  TProgressReport report(job, callback);
  const auto begin = std::chrono::steady_clock::now();
  for (std::uint64_t i = 1; i <= 20'000; ++i) report.Received("a.xml", i, 1);
  const auto passed = std::chrono::steady_clock::now() - begin;
  const auto most = static_cast<std::size_t>(passed / std::chrono::milliseconds(100)) + 1;
  EXPECT_GE(callback.told.size(), 1U);
  EXPECT_LE(callback.told.size(), most);
  EXPECT_EQ(observer.told.size(), callback.told.size());
}

TEST(SystemName, IsThatOfTheSystemAndItsArchitecture) {
  const std::pair<int, const char*> rows[] = {{101, "101"},
                                              {102, "Windows 2000"},
                                              {103, "Windows 2003"},
                                              {109, "Windows 2008"},
                                              {201, "Red Hat Enterprise Linux 3"},
                                              {202, "Red Hat Enterprise Linux 4"},
                                              {203, "Red Hat Enterprise Linux 5"},
                                              {204, "Red Hat Enterprise Linux 6"},
                                              {222, "SUSE Linux Enterprise Server 9"},
                                              {223, "SUSE Linux Enterprise Server 10"},
                                              {224, "SUSE Linux Enterprise Server 11"},
                                              {303, "VMware ESX 3"},
                                              {304, "VMware ESX 4"},
                                              {305, "305"}};
  for (const auto& [number, name] : rows) {
    const auto system = static_cast<OSTypeEnum>(number);
    EXPECT_EQ(SystemName({system, ArchTypeEnum::kX86}), std::string(name) + " x86");
    EXPECT_EQ(SystemName({system, ArchTypeEnum::kX64}), std::string(name) + " x64");
  }
}

// A download that no test lets come as far as a server.
class Engine : public testing::Test {
 protected:
  Engine() {
    job.folder = "SV";
    job.machineTypes = {"4620"};
    job.systems = {{OSTypeEnum::kRHEL5, ArchTypeEnum::kX64}};
    job.settings.repository = "http://127.0.0.1:1/sv";
    job.settings.stateFolder = folder.Path() + "/state";
    job.settings.stopRequested = [] { return true; };
    job.settings.observer = &observer;
  }

  void ExpectEnding(EOutcome code, const std::string& text) {
    TOutcome outcome;
    RunDownload(job, callback, outcome);
    EXPECT_EQ(outcome.code, code);
    EXPECT_EQ(outcome.text, text);
    EXPECT_FALSE(outcome.offered.has_value());
    ASSERT_FALSE(observer.told.empty());
    EXPECT_EQ(observer.told.back(), "3 0/0 0/0");
  }

  test::TTemporaryFolder folder;
  TCallback callback;
  TObserver observer;
  TDownloadJob job;
};

TEST_F(Engine, TellsTheTroubleOfItsSettingsBeforeItTouchesTheFolder) {
  job.settings.repository = "ftp://me:secret@server/sv";
  ExpectEnding(EOutcome::kAddressUnusable,
               "\"ftp://server/sv\" is no repository's address; it looks like "
               "https://server/folder");
  job.settings.repository = "http://127.0.0.1:1/sv";
  job.settings.publicKeyFile = "sv.pub";
  ExpectEnding(EOutcome::kKeyUnusable,
               "sv.pub, named as the repository's public key, cannot be read");
  job.settings.publicKeyFile = "";
  job.proxy = {true, "proxy", 0, "", ""};
  ExpectEnding(EOutcome::kProxyUnusable,
               "the proxy proxy has the port 0; give it one from 1 to 65535");
  EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
  EXPECT_EQ(callback.told, TTold{});
}

TEST_F(Engine, EndsWhenItIsToldTo) {
  ExpectEnding(EOutcome::kInterrupted, "stopped before it was done; start it again to go on");
  EXPECT_EQ(callback.told, TTold{"3 4620:Red Hat Enterprise Linux 5 x64 3"});
  EXPECT_EQ(observer.told, (TTold{"0 0/0 0/0", "1 0/0 0/0", "3 0/0 0/0"}));
  EXPECT_TRUE(std::filesystem::is_empty("SV"));
  EXPECT_FALSE(folder.Holds("state"));
}

// Another name would leave what was fetched before behind, and bring it all again.
TEST_F(Engine, KeepsWhatItFetchesInOneFolderForEachRepository) {
  for (const char* address : {"http://127.0.0.1:1/sv", "http://me:secret@127.0.0.1:1/./sv"}) {
    job.settings.repository = address;
    TFetched fetched;
    TOutcome outcome;
    FetchDescriptions(job, fetched, outcome);
    EXPECT_EQ(outcome.code, EOutcome::kInterrupted) << outcome.text;
    EXPECT_TRUE(fetched.files.empty());
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path() + "/state/fetched"))
      names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"de94da4690dfef8e74cdd9e1112469d9",
                                            "de94da4690dfef8e74cdd9e1112469d9.lock"}))
        << address;
  }
}

TEST_F(Engine, SaysHowACallbackFailed) {
  callback.act = [] { throw std::runtime_error("the caller's disk is full"); };
  ExpectEnding(EOutcome::kFailed, "the caller's disk is full");
  callback.act = [] { throw std::bad_alloc(); };
  ExpectEnding(EOutcome::kFailed, "there is not enough memory");
  callback.act = [] { throw 1; };
  ExpectEnding(EOutcome::kFailed, "the callback failed in a way of its own");
  callback.act = [] { throw DownloadError(EOutcome::kTooLarge, "too large"); };
  ExpectEnding(EOutcome::kTooLarge, "too large");
}

// Sets a variable of the environment for as long as it lives; null takes it away.
class TVariable {
 public:
  TVariable(const char* name, const char* value) : name(name) {
    if (const char* const old = std::getenv(name)) before = old;
    Set(value);
  }
  ~TVariable() { Set(before ? before->c_str() : nullptr); }
  TVariable(const TVariable&) = delete;
  TVariable& operator=(const TVariable&) = delete;

 private:
  void Set(const char* value) {
    if (value != nullptr)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  const char* name;
  std::optional<std::string> before;
};

std::string StateFolderWith(const char* state, const char* home) {
  const TVariable stateHome("XDG_STATE_HOME", state);
  const TVariable ownHome("HOME", home);
  return DefaultStateFolder();
}

TEST(StateFolder, IsTheUsersOwnAndTheSystemsForRoot) {
  const uid_t user = geteuid();
  if (user == 0) {
    EXPECT_EQ(StateFolderWith("/state", "/home/me"), "/var/lib/svcheck");
    ASSERT_EQ(seteuid(1), 0);
  }
  EXPECT_EQ(StateFolderWith("/state", "/home/me"), "/state/svcheck");
  for (const char* none : {static_cast<const char*>(nullptr), "", "state", "x/state"})
    EXPECT_EQ(StateFolderWith(none, "/home/me"), "/home/me/.local/state/svcheck");
  EXPECT_EQ(StateFolderWith(nullptr, "home"), "/.local/state/svcheck");
  ASSERT_EQ(seteuid(user), 0);
}

}  // namespace
}  // namespace svc::acquire
