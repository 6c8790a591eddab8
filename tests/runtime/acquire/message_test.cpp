// What an administrator reads when a download ends, word by word: what happened, where, what to do.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "fetching.h"
#include "runtime/acquire/download_folder.h"
#include "runtime/acquire/engine.h"
#include "runtime/acquire/fetcher.h"
#include "runtime/acquire/manifest.h"
#include "tests/support/temporary_folder.h"

namespace svc::acquire {
namespace {

using TEnding = std::pair<EOutcome, std::string>;

TEnding EndingOf(const std::function<void()>& act) {
  try {
    act();
    return {EOutcome::kDone, ""};
  } catch (const TError& failure) {
    return {OutcomeOf(failure), failure.what()};
  }
}

TEnding EndingOf(const std::optional<TError>& failure) {
  return failure ? TEnding{OutcomeOf(*failure), failure->what()} : TEnding{EOutcome::kDone, ""};
}

TTransferResult Result(TTransfer& transfer, ETransferEnd end, int status = 0) {
  transfer.url = "http://me:secret@server/sv/one";
  TTransferResult result{&transfer, end, {}, "the reason", nullptr};
  result.response.status = status;
  return result;
}

TEST(Message, OfATransferThatFailedSaysWhyAndWhatToDo) {
  const std::tuple<ETransferEnd, EOutcome, std::string> rows[] = {
      {ETransferEnd::kUnreachable, EOutcome::kUnreachable,
       "http://server/sv/one cannot be reached (the reason); check the network, the address and "
       "the proxy"},
      {ETransferEnd::kNotTrusted, EOutcome::kNotTrusted,
       "the certificate behind http://server/sv/one cannot be verified (the reason); name the "
       "authority's own with --ca-file FILE"},
      {ETransferEnd::kProxyRefused, EOutcome::kProxyRefused,
       "the proxy does not let http://server/sv/one through (the reason); check its address, user "
       "and password"},
      {ETransferEnd::kTooSlow, EOutcome::kTooSlow,
       "http://server/sv/one took too long (the reason); try again later"},
      {ETransferEnd::kBroken, EOutcome::kBroken,
       "the transfer of http://server/sv/one broke off (the reason); try again later"}};
  for (const auto& [end, outcome, text] : rows) {
    TTransfer transfer;
    const TError failure = FailureOf(Result(transfer, end));
    EXPECT_EQ(TEnding(OutcomeOf(failure), failure.what()), TEnding(outcome, text));
  }
}

TEST(Message, OfAnAnswerAdvisesByItsStatus) {
  const std::string kAccess = "ask its administrator for access";
  const std::string kAddress = "check the address of the repository";
  const std::string kPassword = "check user and password, also those of a proxy on the way";
  const std::string kLater = "try again later, or ask its administrator";
  for (const auto& [status, advice] : {std::pair(400, kLater),
                                       {401, kPassword},
                                       {402, kLater},
                                       {403, kAccess},
                                       {404, kAddress},
                                       {405, kLater},
                                       {409, kLater},
                                       {410, kAddress},
                                       {411, kLater},
                                       {500, kLater}}) {
    TTransfer transfer;
    const TError failure = FailureOf(Result(transfer, ETransferEnd::kAnswered, status));
    EXPECT_EQ(TEnding(OutcomeOf(failure), failure.what()),
              TEnding(EOutcome::kServerRefused,
                      "the server answered for http://server/sv/one with status " +
                          std::to_string(status) + "; " + advice));
  }
}

TEST(Message, OfARedirectNamesThePlaceWithoutItsPassword) {
  for (const int status : {299, 300, 399, 400}) {
    TTransfer transfer;
    TTransferResult result = Result(transfer, ETransferEnd::kAnswered, status);
    result.response.redirect = "https://you:word@other/sv/one";
    const TError failure = FailureOf(result);
    const bool isRedirect = status >= 300 && status < 400;
    EXPECT_EQ(OutcomeOf(failure), isRedirect ? EOutcome::kRedirected : EOutcome::kServerRefused);
    if (!isRedirect) continue;
    EXPECT_STREQ(failure.what(),
                 "http://server/sv/one sends to another server, https://other/sv/one; if that is "
                 "right, name that one as the repository");
  }
}

TEST(Message, OfWhatMayPassComesAfterTheLastAttempt) {
  for (const auto end :
       {ETransferEnd::kUnreachable, ETransferEnd::kTooSlow, ETransferEnd::kBroken,
        ETransferEnd::kNotTrusted, ETransferEnd::kProxyRefused, ETransferEnd::kSinkThrew}) {
    TTransfer transfer;
    EXPECT_EQ(MayPass(Result(transfer, end, 503)), end == ETransferEnd::kUnreachable ||
                                                       end == ETransferEnd::kTooSlow ||
                                                       end == ETransferEnd::kBroken)
        << static_cast<int>(end);
  }
  TFetching fetching;
  fetching.Script({Status(503)});
  EXPECT_EQ(EndingOf(fetching.Fetch()),
            TEnding(EOutcome::kServerRefused,
                    "the server answered for http://server/sv/one with status 503; try again "
                    "later, or ask its administrator (tried 3 times)"));
}

TEST(Message, OfAnotherPartThanThatAskedForNamesTheFile) {
  TFetching fetching;
  fetching.Script({Part(4, "456789")});
  EXPECT_EQ(EndingOf(fetching.Fetch()),
            TEnding(EOutcome::kBroken,
                    "http://server/sv/one: the server sent another part than it was asked for "
                    "(tried 3 times)"));
}

TEST(Message, OfTooManyRedirectsNamesTheFirstAddress) {
  TFetching fetching;
  std::string url = TFetching::Url("one");
  for (int i = 0; i < 6; ++i) {
    const std::string next = "http://server/" + std::to_string(i);
    fetching.transport.Script(url, {Redirect(next)});
    url = next;
  }
  EXPECT_EQ(EndingOf(fetching.Fetch()),
            TEnding(EOutcome::kRedirected,
                    "the server redirects the request for http://server/sv/one more than 5 times; "
                    "ask its administrator"));
}

TEST(Message, OfADownloadThatHasToEndSaysThatItGoesOn) {
  TFetching stopped;
  stopped.stopRequested = [] { return true; };
  EXPECT_EQ(EndingOf(stopped.Fetch()),
            TEnding(EOutcome::kInterrupted, "stopped before it was done; start it again to go on"));
  TFetching slow;
  slow.limits.total = std::chrono::milliseconds(-1);
  EXPECT_EQ(EndingOf(slow.Fetch()),
            TEnding(EOutcome::kTooSlow,
                    "the whole download took longer than its time limit; what arrived is kept, "
                    "start it again to go on"));
}

// What came of fetching a manifest by a key, its signature's answer being this.
TEnding FetchedWith(const TAnswer& signature) {
  TFetching fetching;
  fetching.transport.Script(TFetching::Url(kManifestName), {Whole()});
  fetching.transport.Script(TFetching::Url("sv-repository.json.minisig"), {signature});
  const TWatch watch({}, fetching.limits.total, fetching.time);
  TFetcher fetcher(fetching.transport, kServer, fetching.limits, watch);
  return EndingOf([&] { FetchManifest(fetcher, fetching.limits, TPublicKey{"12345678", ""}); });
}

TEST(Message, OfASignatureThatIsMissingNamesTheWayWithout) {
  EXPECT_EQ(FetchedWith(Status(404)),
            TEnding(EOutcome::kUnsigned,
                    "the repository is not signed, as far as can be seen: the server answered for "
                    "http://server/sv/sv-repository.json.minisig with status 404; check the "
                    "address of the repository; nothing was taken from it. --allow-unsigned "
                    "instead of a key takes it"));
  EXPECT_EQ(FetchedWith(Ended(ETransferEnd::kUnreachable)).first, EOutcome::kUnreachable);
  EXPECT_EQ(
      FetchedWith(Whole()),
      TEnding(EOutcome::kBadSignature, "the manifest's signature does not have minisign's form"));
}

TEST(Message, OfATextThatIsTooLongNamesItsLimit) {
  TTextTarget target("sv-repository.json", 10);
  const TEnding tooLarge{EOutcome::kTooLarge,
                         "sv-repository.json is longer than the 10 bytes that this program takes"};
  EXPECT_EQ(EndingOf([&] { target.CheckLength(11); }), tooLarge);
  target.Append("0123456789");
  EXPECT_EQ(EndingOf([&] { target.Append("x"); }), tooLarge);
  EXPECT_EQ(target.Text(), "0123456789");
}

TEST(Message, OfAnotherFileThanTheManifestsSaysHowItDiffers) {
  const test::TTemporaryFolder folder;
  const TDownloadJob job;
  struct TSilent : KPLAcquistion::AcquireCallbackIfc {
    void onStatus(std::int32_t, const std::string&, std::int32_t) override {}
  } callback;
  TProgressReport report(job, callback);
  TManifestFile file;
  file.name = "one.xml";
  file.path = "files/one.xml";
  file.size = 10;
  file.sha256 = std::string(64, '0');
  TFileTarget target(file, "staged", "one.xml", report);
  const auto different = [](const std::string& how) {
    return TEnding(EOutcome::kBadContent,
                   "files/one.xml is not the file that the manifest describes: " + how +
                       "; the repository is being changed or was tampered with");
  };
  EXPECT_EQ(EndingOf([&] { target.CheckLength(11); }),
            different("the server's has 11 bytes, not 10"));
  EXPECT_EQ(EndingOf([&] { target.Append("0123456789x"); }),
            different("the server's goes on beyond its 10 bytes"));
  target.Append("012345678");
  EXPECT_EQ(EndingOf([&] { target.Finish(); }),
            TEnding(EOutcome::kBroken, "files/one.xml ended after 9 of 10 bytes; try again later"));
  target.Append("9");
  EXPECT_EQ(EndingOf([&] { target.Finish(); }), different("its SHA-256 is another"));
}

TEST(Message, OfAManifestThatIsNotTakenSaysWhyNot) {
  const auto expires = ParseTime("2027-06-30T00:00:00Z");
  EXPECT_EQ(EndingOf([&] {
              CheckManifest({1, expires, {}}, expires, {});
            }),
            TEnding(EOutcome::kExpired,
                    "the repository's manifest was good until 2027-06-30T00:00:00Z; ask its "
                    "publisher for a new one, and check this machine's clock"));
  EXPECT_EQ(EndingOf([] {
              CheckSerial({7, {}, {}}, 8);
            }),
            TEnding(EOutcome::kRolledBack,
                    "the repository's manifest has serial 7, but one with serial 8 was accepted "
                    "before; nothing older is taken"));
  TManifestFile file;
  file.path = "files/one.xml";
  file.size = 11;
  TLimits limits;
  limits.description = 10;
  EXPECT_EQ(EndingOf([&] {
              CheckManifest({1, expires, {file}}, {}, limits);
            }),
            TEnding(EOutcome::kTooLarge,
                    "files/one.xml has 11 bytes, more than the 10 that this program takes"));
}

TEST(Message, OfAKeyThatIsNoneNamesItsFile) {
  const test::TTemporaryFolder folder;
  EXPECT_EQ(EndingOf([] { ReadPublicKey("sv.pub"); }),
            TEnding(EOutcome::kKeyUnusable,
                    "sv.pub, named as the repository's public key, cannot be read"));
  folder.Write("sv.pub", "no key");
  EXPECT_EQ(EndingOf([] { ReadPublicKey("sv.pub"); }),
            TEnding(EOutcome::kKeyUnusable, "sv.pub: this is no public key of minisign"));
}

// Opens the download folder "SV" without waiting.
TEnding OpenedFolder() {
  TFakeTime time;
  const TWatch watch({}, std::chrono::hours(1), time);
  return EndingOf([&] { TDownloadFolder("SV", std::chrono::milliseconds(0), watch); });
}

TEST(Message, OfAFolderThatCannotBeTakenNamesWhatStandsInTheWay) {
  const test::TTemporaryFolder folder;
  folder.Write("SV.lock/file", "");
  EXPECT_EQ(OpenedFolder(),
            TEnding(EOutcome::kFolderUnwritable, "SV.lock cannot be opened: Is a directory"));
  EXPECT_EQ(EndingOf([] { TryLock(-1, "SV.lock"); }),
            TEnding(EOutcome::kFolderUnwritable, "SV.lock cannot be locked: Bad file descriptor"));
  std::filesystem::remove_all("SV.lock");
  const int other = OpenLockFile("SV.lock");
  ASSERT_TRUE(TryLock(other, "SV.lock"));
  EXPECT_EQ(OpenedFolder(), TEnding(EOutcome::kLocked,
                                    "another download into the same folder still holds SV.lock; "
                                    "wait for it to end, or end it"));
  CloseLockFile(other);
  EXPECT_EQ(OpenedFolder(), TEnding(EOutcome::kDone, ""));
  std::filesystem::remove_all("SV");
  folder.Write("SV", "a file");
  EXPECT_EQ(OpenedFolder(),
            TEnding(EOutcome::kFolderUnwritable, "SV cannot be written: Not a directory"));
}

TEST(Message, OfAStateThatIsUnusableNamesItsFile) {
  const test::TTemporaryFolder folder;
  TSerialStore("state", "http://server/sv").Accept(7);
  const std::filesystem::path note = *std::filesystem::directory_iterator("state/repositories");
  const std::string beginning = note.string() + ", which says what was accepted last, ";
  const auto last = [] { TSerialStore("state", "http://server/sv").Last(); };
  folder.Write(note.string(), "{");
  EXPECT_EQ(EndingOf(last), TEnding(EOutcome::kStateUnusable,
                                    beginning + "is damaged; check the repository's serial by "
                                                "hand, then remove the file"));
  std::filesystem::remove(note);
  std::filesystem::create_directory(note);
  EXPECT_EQ(EndingOf(last), TEnding(EOutcome::kStateUnusable, beginning + "cannot be read"));
  std::filesystem::remove_all("state");
  folder.Write("state", "a file");
  EXPECT_EQ(EndingOf([] { TSerialStore("state", "http://server/sv").Accept(0); }),
            TEnding(EOutcome::kStateUnusable,
                    beginning + "cannot be written: state cannot be written: Not a directory"));
}

TEST(Message, OfAMissingPartOfTheInstallationNamesItAndTheCure) {
  const auto [outcome, text] =
      EndingOf([] { AddressInModule("no-such-module", "SvcRunDownload"); });
  EXPECT_EQ(outcome, EOutcome::kIncomplete);
  EXPECT_TRUE(text.starts_with("part of the installation cannot be loaded: ")) << text;
  EXPECT_TRUE(
      text.ends_with("/libno-such-module.so: cannot open shared object file: No such file "
                     "or directory; install the program again, with its libraries"))
      << text;
  const auto missing = EndingOf([] { AddressInModule("acquire", "SvcNoSuchFunction"); });
  EXPECT_EQ(missing.first, EOutcome::kIncomplete);
  EXPECT_TRUE(
      missing.second.ends_with("undefined symbol: SvcNoSuchFunction; install the program "
                               "again, with its libraries"))
      << missing.second;
}

}  // namespace
}  // namespace svc::acquire
