// What `svcheck doctor` finds of a catalogue.
#include "svcheck/verbs/doctor_findings.h"

#include <gtest/gtest.h>

#include <chrono>

#include "tests/support/temporary_folder.h"

namespace svc {
namespace {

namespace fs = std::filesystem;
using std::chrono::hours;

constexpr const char* kOneElement =
    "<?xml version=\"1.0\"?><?sv-catalogue version=\"4.02\"?><CIM><DECLARATION><DECLGROUP>"
    "<VALUE.OBJECT><INSTANCE CLASSNAME=\"QRXPSG_SystemUpdateElement\"></INSTANCE></VALUE.OBJECT>"
    "</DECLGROUP></DECLARATION></CIM>";
constexpr const char* kNoElement =
    "<?xml version=\"1.0\"?><?sv-catalogue version=\"4.02\"?><CIM><DECLARATION><DECLGROUP>"
    "</DECLGROUP></DECLARATION></CIM>";

class CatalogueFinding : public testing::Test {
 protected:
  TFinding Of(const char* text, hours age) const {
    folder.Write("index.xml", text);
    fs::last_write_time(folder.Path() + "/index.xml", fs::file_time_type::clock::now() - age);
    return ExamineCatalogue(folder.Path(), DATA_FOLDER);
  }

  test::TTemporaryFolder folder;
};

TEST_F(CatalogueFinding, IsAWarningFromMoreThan180DaysOn) {
  constexpr hours kDay(24);
  for (const hours age : {hours(0), 179 * kDay, 180 * kDay - hours(1)}) {
    const TFinding finding = Of(kOneElement, age);
    EXPECT_EQ(finding.kind, EFinding::kGood) << age.count();
    EXPECT_EQ(finding.advice, "");
    EXPECT_NE(finding.text.find(", 1 update element, "), std::string::npos) << finding.text;
  }
  for (const hours age : {180 * kDay + hours(1), 181 * kDay, 1799 * kDay, 1801 * kDay}) {
    const TFinding finding = Of(kOneElement, age);
    EXPECT_EQ(finding.kind, EFinding::kWarning) << age.count();
    EXPECT_EQ(finding.advice, "newer updates may be out: get the catalogue anew");
  }
}

TEST_F(CatalogueFinding, IsAWarningWithoutElementsHoweverNew) {
  const TFinding finding = Of(kNoElement, hours(0));
  EXPECT_EQ(finding.kind, EFinding::kWarning);
  EXPECT_EQ(finding.advice, "it offers nothing: get the catalogue anew");
}

TEST_F(CatalogueFinding, IsAProblemWhereThereIsNone) {
  const TFinding unset = ExamineCatalogue("", DATA_FOLDER);
  EXPECT_EQ(unset.kind, EFinding::kUnset);
  EXPECT_EQ(unset.text, "none is named");
  EXPECT_TRUE(unset.advice.starts_with("give --catalogue DIR, or set catalogue in /"));
  const TFinding none = ExamineCatalogue(folder.Path() + "/none", DATA_FOLDER);
  EXPECT_EQ(none.kind, EFinding::kProblem);
  EXPECT_NE(none.text.find(folder.Path() + "/none/index.xml"), std::string::npos) << none.text;
  EXPECT_EQ(none.advice, "give the folder that holds index.xml with --catalogue");
  const TFinding broken = Of("<CIM>", hours(0));
  EXPECT_EQ(broken.kind, EFinding::kProblem);
  EXPECT_NE(broken.text.find("index.xml:1"), std::string::npos) << broken.text;
  EXPECT_EQ(broken.advice, "get a catalogue of version 4.02 or later");
  EXPECT_EQ(Of("<?xml version=\"1.0\"?><?sv-catalogue version=\"4.02\"?><CIM>", hours(0)).advice,
            "get the catalogue anew");
}

// Its date counts, whatever that of the copy.
TEST_F(CatalogueFinding, SaysWhereItIsWhatItHoldsAndHowOldItIs) {
  const TFinding finding = Of(kOneElement, hours(24 * 7));
  EXPECT_EQ(finding.subject, "catalogue");
  EXPECT_EQ(finding.text, folder.Path() + ", 1 update element, 7 days old");
  EXPECT_NE(Of(kNoElement, hours(0)).text.find(", 0 update elements, "), std::string::npos);
}

void ExpectFinding(const TFinding& finding, EFinding kind, const std::string& text,
                   const std::string& advice) {
  EXPECT_EQ(finding.kind, kind) << finding.text;
  EXPECT_EQ(finding.text, text);
  EXPECT_EQ(finding.advice, advice);
}

TEST(PluginFinding, NamesThePluginOrWhyItCannotBeLoaded) {
  ExpectFinding(ExaminePlugin(PLUGIN), EFinding::kGood,
                std::string("Sorvane Version Checker 1.0, ") + PLUGIN, "");
  const TFinding none = ExaminePlugin("/none.so");
  EXPECT_EQ(none.subject, "plug-in");
  EXPECT_EQ(none.kind, EFinding::kProblem);
  EXPECT_NE(none.text.find("/none.so"), std::string::npos) << none.text;
  EXPECT_EQ(none.advice, "install svcheck anew, or name the plug-in with --plugin");
}

TEST(DataFolderFinding, NamesTheFolderOrWhyItCannotBeUsed) {
  ExpectFinding(ExamineDataFolder(DATA_FOLDER), EFinding::kGood, DATA_FOLDER, "");
  const TFinding none = ExamineDataFolder("/none");
  EXPECT_EQ(none.subject, "data folder");
  EXPECT_EQ(none.kind, EFinding::kProblem);
  EXPECT_NE(none.text.find("/none/sv/sv.definitions.xml"), std::string::npos) << none.text;
  EXPECT_EQ(none.advice, "install svcheck anew, or name the folder that holds sv/ with --data-dir");
}

TEST(RepositoryFinding, IsAskedOnlyWhereItIsNamedAndTrustedAndNotOffline) {
  TQueryOptions options;
  ExpectFinding(ExamineRepository(options), EFinding::kUnset, "none is named",
                "give --repository URL where catalogues are to be downloaded");
  options.repository = "http://user:secret@127.0.0.1:1/a";
  ExpectFinding(ExamineRepository(options), EFinding::kProblem,
                "http://127.0.0.1:1/a: nobody is named to trust",
                "give the publisher's public key with --repository-key FILE");
  options.offline = true;
  EXPECT_EQ(ExamineRepository(options).kind, EFinding::kProblem) << "trust is asked for first";
  options.allowUnsigned = true;
  ExpectFinding(ExamineRepository(options), EFinding::kUnset,
                "http://127.0.0.1:1/a is not asked, being offline", "");
  options.allowUnsigned = false;
  options.repositoryKey = "k.pub";
  EXPECT_EQ(ExamineRepository(options).kind, EFinding::kUnset);
}

class ComparisonFinding : public testing::Test {
 protected:
  std::vector<TFinding> Of(const std::string& inventory) const {
    TQueryOptions options;
    options.inventories = {inventory};
    options.plugin = PLUGIN;
    options.dataFolder = DATA_FOLDER;
    return ExamineComparison(options, DATA_FOLDER "/sample/catalogue");
  }
  std::string Write(const std::string& machine, const std::string& system) const {
    const auto instance = [](const std::string& name, const std::string& properties) {
      return "<VALUE.OBJECT><INSTANCE CLASSNAME=\"" + name + "\">" + properties +
             "</INSTANCE></VALUE.OBJECT>";
    };
    folder.Write("i.xml", "<?xml version=\"1.0\"?><CIM><DECLARATION><DECLGROUP>" +
                              instance("QRXSG_ComputerSystem", machine) +
                              (system.empty() ? "" : instance("QRXSG_OperatingSystem", system)) +
                              "</DECLGROUP></DECLARATION></CIM>");
    return folder.Path() + "/i.xml";
  }

  test::TTemporaryFolder folder;
};

TEST_F(ComparisonFinding, SaysWhetherTheSystemIsKnownAndWhatCanBeCompared) {
  const std::vector<TFinding> sample = Of(DATA_FOLDER "/sample/inventory.xml");
  ASSERT_EQ(sample.size(), 2U);
  EXPECT_EQ(sample[0].subject, "operating system");
  EXPECT_EQ(sample[0].kind, EFinding::kGood);
  EXPECT_TRUE(sample[0].text.starts_with("known to catalogues as ")) << sample[0].text;
  EXPECT_EQ(sample[1].subject, "comparison");
  EXPECT_EQ(sample[1].kind, EFinding::kGood);
  EXPECT_TRUE(sample[1].text.ends_with(" records could be ordered")) << sample[1].text;
  EXPECT_EQ(sample[1].advice, "");
  const std::string machine =
      "<PROPERTY NAME=\"MachineType\" TYPE=\"string\"><VALUE>zzzz</VALUE></PROPERTY>";
  const std::vector<TFinding> other = Of(Write(machine, ""));
  ASSERT_EQ(other.size(), 2U);
  ExpectFinding(
      other[0], EFinding::kWarning,
      "catalogues have no code for it: drivers are compared with those that are offered for any",
      "to leave the drivers out, give `svcheck check` the option --os-unknown "
      "skip-drivers");
  EXPECT_EQ(other[1].kind, EFinding::kWarning);
  EXPECT_TRUE(other[1].text.starts_with("nothing can be compared: ")) << other[1].text;
  EXPECT_EQ(other[1].advice, "get a catalogue for this machine, or name its type with --machine");
  const std::vector<TFinding> unknown = Of(Write("", ""));
  EXPECT_EQ(unknown.back().kind, EFinding::kWarning);
  EXPECT_EQ(unknown.back().advice,
            "name it with --machine, or give an inventory whose QRXSG_ComputerSystem has a "
            "MachineType with --inventory");
  const std::vector<TFinding> gone = Of(folder.Path() + "/gone.xml");
  EXPECT_EQ(gone.size(), 1U);
  EXPECT_EQ(gone.back().kind, EFinding::kWarning);
  EXPECT_NE(gone.back().text.find("gone.xml"), std::string::npos) << gone.back().text;
  EXPECT_EQ(gone.back().advice, "mend what is told above");
}

}  // namespace
}  // namespace svc
