// What is found of an installation and of what is given to it, and the advice on each.
#include "svcheck/verbs/doctor_findings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "svcheck/system/paths.h"
#include "tests/support/temporary_folder.h"

namespace svc {
namespace {

std::string Told(const TFinding& finding) {
  constexpr const char* kKinds[] = {"good", "unset", "warning", "problem"};
  return finding.subject + '|' + kKinds[static_cast<int>(finding.kind)] + '|' + finding.text + '|' +
         finding.advice;
}

std::string Property(const std::string& name, const std::string& value,
                     const std::string& type = "string") {
  return "<PROPERTY NAME=\"" + name + "\" TYPE=\"" + type + "\"><VALUE>" + value +
         "</VALUE></PROPERTY>";
}
std::string Instance(const std::string& className, const std::string& properties) {
  return "<VALUE.OBJECT><INSTANCE CLASSNAME=\"" + className + "\">" + properties +
         "</INSTANCE></VALUE.OBJECT>";
}
std::string Document(const std::string& instances) {
  return "<?sv-catalogue version=\"4.02\"?><CIM><DECLARATION><DECLGROUP>" + instances +
         "</DECLGROUP></DECLARATION></CIM>";
}
std::string Element(const std::string& type, const std::string& more = "") {
  return Instance("QRXPSG_SystemUpdateElement",
                  Property("applicableMachineTypes", "-[" + type + "]-") +
                      Property("description", "BIOS Update") + Property("Version", "2") + more);
}
std::string Machine(const std::string& type) {
  return Instance("QRXSG_ComputerSystem", Property("MachineType", type));
}
std::string System(const std::string& build) {
  return Instance("QRXSG_OperatingSystem",
                  Property("Version", "2.6") + Property("OSType", "36", "uint16") +
                      Property("BuildID", build) + Property("HardwarePlatform", "x86_64"));
}

class DoctorFindings : public testing::Test {
 protected:
  std::string At(const std::string& name) const { return folder.Path() + "/" + name; }
  std::string OfCatalogue(const std::string& index) const {
    folder.Write("c/index.xml", index);
    return Told(ExamineCatalogue(At("c"), DATA_FOLDER));
  }
  // All that a comparison says, a line each.
  std::string OfComparison(const std::string& inventory, const std::string& elements) const {
    folder.Write("c/index.xml", Document(elements));
    folder.Write("m.xml", Document(inventory));
    TQueryOptions options;
    options.dataFolder = DATA_FOLDER;
    options.plugin = PLUGIN;
    options.inventories = {At("m.xml")};
    std::string all;
    for (const TFinding& finding : ExamineComparison(options, At("c"))) all += Told(finding) + '\n';
    return all;
  }

  test::TTemporaryFolder folder;
};

TEST_F(DoctorFindings, OfACatalogueAreItsElementsAndItsAge) {
  EXPECT_EQ(OfCatalogue(Document(Element("1"))),
            "catalogue|good|" + At("c") + ", 1 update element, less than a minute old|");
  EXPECT_EQ(OfCatalogue(Document(Element("1") + Element("2"))),
            "catalogue|good|" + At("c") + ", 2 update elements, less than a minute old|");
  EXPECT_EQ(
      OfCatalogue(Document("")),
      "catalogue|warning|" + At("c") +
          ", 0 update elements, less than a minute old|it offers nothing: get the catalogue anew");
  const std::string cut = OfCatalogue("<?sv-catalogue version=\"4.02\"?><CIM>");
  EXPECT_EQ(cut, "catalogue|problem|" + At("c") +
                     "/index.xml:1: the text ends before the root element does|get the catalogue "
                     "anew");
  EXPECT_TRUE(
      Told(ExamineCatalogue("", DATA_FOLDER))
          .starts_with("catalogue|unset|none is named|give --catalogue DIR, or set catalogue "
                       "in /"));
}

TEST_F(DoctorFindings, WarnOfACatalogueThatIsOlderThanHalfAYear) {
  const auto aged = [&](std::chrono::hours age) {
    folder.Write("c/index.xml", Document(Element("1")));
    std::filesystem::last_write_time(At("c/index.xml"),
                                     std::filesystem::file_time_type::clock::now() - age);
    return ExamineCatalogue(At("c"), DATA_FOLDER);
  };
  constexpr std::chrono::hours kMost{180 * 24};
  EXPECT_EQ(aged(kMost - std::chrono::hours(1)).kind, EFinding::kGood);
  EXPECT_EQ(aged(kMost - std::chrono::hours(1)).advice, "");
  EXPECT_EQ(
      Told(aged(kMost + std::chrono::hours(1))),
      "catalogue|warning|" + At("c") +
          ", 1 update element, 180 days old|newer updates may be out: get the catalogue anew");
  // Its own date counts before that of the copy.
  EXPECT_EQ(ExamineCatalogue(At("c"), DATA_FOLDER).kind, EFinding::kWarning);
  EXPECT_NE(OfCatalogue(Document(Element("1", Property("ReleaseDate", "2020-01-01"))))
                .find("|newer updates may be out"),
            std::string::npos);
}

TEST_F(DoctorFindings, OfAnInstallationNameWhatIsMissing) {
  EXPECT_EQ(Told(ExaminePlugin(PLUGIN)),
            std::string("plug-in|good|Sorvane Version Checker 1.0, ") + PLUGIN + "|");
  const std::string plugin = Told(ExaminePlugin(At("none.so")));
  EXPECT_TRUE(plugin.starts_with("plug-in|problem|")) << plugin;
  EXPECT_NE(plugin.find(At("none.so")), std::string::npos) << plugin;
  EXPECT_TRUE(plugin.ends_with("|install svcheck anew, or name the plug-in with --plugin"));
  EXPECT_EQ(Told(ExamineDataFolder(DATA_FOLDER)),
            std::string("data folder|good|") + DATA_FOLDER + "|");
  const std::string data = Told(ExamineDataFolder(At("none")));
  EXPECT_TRUE(data.starts_with("data folder|problem|")) << data;
  EXPECT_NE(data.find(At("none/sv/sv.definitions.xml")), std::string::npos) << data;
  EXPECT_TRUE(
      data.ends_with("|install svcheck anew, or name the folder that holds sv/ with --data-dir"));
}

TEST_F(DoctorFindings, OfSettingsAreTheirFilesAndWhichOfThemIsThere) {
  ::setenv("XDG_CONFIG_HOME", folder.Path().c_str(), 1);
  const std::string own = At("svcheck/config.toml");
  EXPECT_TRUE(Told(ExamineSettings()).starts_with("settings|good|" + own + " (none), /"));
  folder.Write("svcheck/config.toml", "");
  EXPECT_TRUE(Told(ExamineSettings()).starts_with("settings|good|" + own + ", /"));
  ::unsetenv("XDG_CONFIG_HOME");
}

TEST_F(DoctorFindings, OfARepositoryThatIsNotAskedSayWhy) {
  TQueryOptions options;
  EXPECT_EQ(Told(ExamineRepository(options)),
            "repository|unset|none is named|give --repository URL where catalogues are to be "
            "downloaded");
  options.repository = "https://user:secret@host/r";
  EXPECT_EQ(Told(ExamineRepository(options)),
            "repository|problem|https://host/r: nobody is named to trust|give the publisher's "
            "public key with --repository-key FILE");
  options.offline = true;
  options.allowUnsigned = true;
  EXPECT_EQ(Told(ExamineRepository(options)),
            "repository|unset|https://host/r is not asked, being offline|");
  options.allowUnsigned = false;
  options.repositoryKey = "key.pub";
  EXPECT_EQ(ExamineRepository(options).kind, EFinding::kUnset);
}

TEST_F(DoctorFindings, OfTheStateFolderAreWhereItIs) {
  EXPECT_EQ(Told(ExamineStateFolder()), "state folder|good|" + StateFolder().string() + "|");
}

TEST_F(DoctorFindings, OfAComparisonSayWhetherAnythingCanBeOrdered) {
  const std::string known = "operating system|good|known to catalogues as SLES10_64|\n";
  const std::string bios =
      Instance("QRXSG_SystemBIOSElement", Property("Name", "n") + Property("Version", "1"));
  EXPECT_EQ(OfComparison(Machine("4638") + System("SUSE 10") + bios, Element("4638")),
            known + "comparison|good|1 of 1 record could be ordered|\n");
  EXPECT_EQ(
      OfComparison(Machine("4638") + System("SUSE 10"), Element("4639")),
      known +
          "comparison|warning|nothing can be compared: the catalogue's only element is "
          "not for machine type 4638; its only type is 4639|get a catalogue for this machine, or "
          "name its type with --machine\n");
  EXPECT_EQ(OfComparison(System("SUSE 10"), Element("4639")),
            known +
                "comparison|warning|The inventory does not tell the machine type.|name it with "
                "--machine, or give an inventory whose QRXSG_ComputerSystem has a MachineType with "
                "--inventory\n");
  const std::string odd =
      OfComparison(Machine("4638") + System("Debian 12") + bios, Element("4638"));
  EXPECT_TRUE(odd.starts_with(
      "operating system|warning|catalogues have no code for it: drivers are compared with those "
      "that are offered for any|to leave the drivers out, give `svcheck check` the option "
      "--os-unknown skip-drivers\ncomparison|good|"))
      << odd;
  const std::string broken =
      OfComparison(Machine("4638") + Instance("QRXSG_OperatingSystem", Property("OSType", "x")),
                   Element("4638"));
  EXPECT_TRUE(
      broken.starts_with("operating system|warning|the inventory does not tell it|collect "
                         "the inventory anew\ncomparison|warning|"))
      << broken;
}

TEST_F(DoctorFindings, OfThisMachineHaveASourceAPlaceAndAdviceWhereSomethingIsMissing) {
  const std::vector<TFinding> sources = ExamineSources();
  EXPECT_GE(sources.size(), 4U);
  for (const TFinding& source : sources) {
    const bool isGood = source.kind == EFinding::kGood;
    EXPECT_TRUE(isGood || source.kind == EFinding::kWarning) << Told(source);
    EXPECT_TRUE(source.text.starts_with('/')) << Told(source);
    EXPECT_EQ(source.text.find(": ") == std::string::npos, isGood) << Told(source);
    EXPECT_EQ(source.advice.empty(), isGood) << Told(source);
  }
}

}  // namespace
}  // namespace svc
