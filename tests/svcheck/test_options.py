"""What holds for the options of every verb: letters, help, quiet, standard input, and one status for
every mistake on the command line."""

import json
import os
import re

from program import (BUILD, DATA, DIALECT, MACHINE, SAMPLE, SYSTEM, ProgramTest, bios, document,
                     element, main)

INVENTORY = SAMPLE / "inventory.xml"
CATALOGUE = SAMPLE / "catalogue"
VERBS = ("check", "explain", "report", "diff", "fleet", "collect", "query", "catalogue", "repository",
         "doctor", "config", "completion")
LETTERS = {"c": "--catalogue", "i": "--inventory", "f": "--format", "o": "--output", "q": "--quiet",
           "v": "--verbose"}


class OptionTest(ProgramTest):
    def succeed(self, *arguments, **more):
        result = self.run_program(*arguments, **more)
        self.assertEqual(result.returncode, 0, (arguments, result.stderr))
        return result

    def pages(self):
        """The help of every verb and of every command below one."""
        for verb in VERBS:
            page = self.succeed(verb, "--help").stdout
            yield [verb], page
            commands = re.search(r"\nCommands:\n((?:  .*\n)+)", page)
            for name in re.findall(r"(?m)^  ([a-z]\S*)", commands[1] if commands else ""):
                yield [verb, name], self.succeed(verb, name, "--help").stdout


class Help(OptionTest):
    def test_help_of_a_verb_is_that_of_its_option(self):
        for words, page in self.pages():
            self.assertEqual(self.succeed("help", *words).stdout, page)
        self.assertEqual(self.succeed("help").stdout, self.succeed("--help").stdout)

    def test_help_of_no_verb(self):
        self.assert_failed(self.run_program("help", "chekc"), 64, 'did you mean "check"?')


class Letters(OptionTest):
    def test_each_stands_for_its_option_wherever_a_verb_has_that(self):
        found = set()
        for words, page in self.pages():
            for letter, name in re.findall(r"(?m)^  -(\w), (--[a-z-]+)", page):
                if letter != "h" and name != "--inventories":
                    self.assertEqual(name, LETTERS[letter], words)
                    found.add(letter)
            for name in LETTERS.values():
                self.assertNotRegex(page, rf"(?m)^  {name}\b", words)
        self.assertEqual(found, set(LETTERS))

    def test_a_check(self):
        long = self.succeed("check", "--catalogue", CATALOGUE, "--inventory", INVENTORY, "--format",
                            "csv", "--output", "long.csv")
        short = self.succeed("check", "-c", CATALOGUE, "-i", INVENTORY, "-fcsv", "-o", "short.csv")
        self.assertEqual((short.stdout, short.stderr), (long.stdout, long.stderr))
        self.assertEqual((self.folder / "short.csv").read_text(),
                         (self.folder / "long.csv").read_text())

    def test_a_fleet(self):
        self.succeed("fleet", "-c", CATALOGUE, "-i", INVENTORY, "-o", "results.ndjson", "-q")
        self.assertIn('"outcome":"done"', (self.folder / "results.ndjson").read_text())

    def test_a_letter_goes_before_a_setting(self):
        result = self.succeed("check", "-c", CATALOGUE, "-i", INVENTORY, "-f", "csv",
                              env={"SVCHECK_FORMAT": "json"})
        self.assertTrue(result.stdout.startswith("Type,"), result.stdout[:100])


class StandardInput(OptionTest):
    def given(self, verb, *arguments, text, place="-"):
        more = [] if verb == "query" else ["--catalogue", CATALOGUE]
        with open(self.write("given.xml", text), "rb") as stream:
            return self.run_program(verb, "--inventory", place, *more, *arguments, stdin=stream)

    def test_is_an_inventory_like_a_file(self):
        for text in (INVENTORY.read_bytes(), INVENTORY.read_text().replace(
                "UTF-8", "UTF-16").encode("utf-16")):
            for verb, *arguments in (("check", "--format", "csv"), ("explain",),
                                     ("query", "--context", f"svPath={CATALOGUE}")):
                with self.subTest(verb):
                    there = self.given(verb, *arguments, text=text)
                    self.assertEqual((there.returncode, there.stderr), (0, ""))
                    file = self.given(verb, *arguments, text=text, place="given.xml")
                    self.assertEqual(there.stdout, file.stdout)
                    self.assertNotEqual(there.stdout, "")

    def test_stands_beside_files(self):
        self.write("bios.xml", document([bios("YUE110B")]))
        result = self.given("check", "--inventory", "bios.xml", "--format", "csv",
                            text=document([MACHINE, SYSTEM]))
        self.assertIn("YUE110B", result.stdout)

    def test_is_told_of_where_it_is_broken(self):
        for text, place in (("<CIM>\n<x/>", "standard input:2:"), ("", "standard input:")):
            result = self.given("check", text=text)
            self.assert_failed(result, 1, place, "`svcheck collect`")

    def test_is_told_of_where_it_cannot_be_read(self):
        folder = os.open(self.folder, os.O_RDONLY)
        self.addCleanup(os.close, folder)
        result = self.run_program("check", "--inventory", "-", "--catalogue", CATALOGUE,
                                  stdin=folder)
        self.assert_failed(result, 1, "standard input: Is a directory;")

    def test_is_read_once(self):
        self.assert_failed(self.given("check", "--inventory", "-", text=""), 64, "once")
        self.assert_failed(self.given("check", "--waivers", "-", text=""), 64, "waivers")


class Quiet(OptionTest):
    def root(self):
        """A machine that tells its type, and of which much is missing."""
        self.write("root/sys/class/dmi/id/product_name", "Rackwell 4638 -[4638A2G]-\n")
        return self.folder / "root"

    def assert_quiet(self, *arguments, status=0):
        loud = self.run_program(*arguments)
        quiet = self.run_program(*arguments, "--quiet")
        self.assertEqual((loud.returncode, quiet.returncode), (status, status), loud.stderr)
        self.assertNotEqual(loud.stderr, "")
        self.assertEqual(quiet.stderr, "")
        return loud, quiet

    def test_notes_of_the_collector_are_left_out(self):
        for arguments in (("check", "--format", "csv", "--catalogue", CATALOGUE), ("collect",),
                          ("explain", "--catalogue", CATALOGUE)):
            loud, quiet = self.assert_quiet(*arguments, "--root", self.root())
            self.assertEqual(loud.stdout, quiet.stdout)

    def test_notes_of_the_collector_are_errors_where_the_machine_is_unknown(self):
        (self.folder / "empty").mkdir()
        result = self.run_program("check", "--root", "empty", "--catalogue", CATALOGUE,
                                  "--format", "json", "--quiet")
        report = json.loads(result.stdout)
        self.assertEqual("unknown-machine", report["outcome"])
        places = [error.split(":")[0] for error in report["errors"]]
        self.assertEqual(["/sys/class/dmi/id/product_name", "/etc/os-release",
                          "/proc/sys/kernel/arch", "/sys/class/dmi/id/bios_version",
                          "/proc/modules"], places[-6:-1])
        self.assertIn("name it with --machine", report["errors"][-1])

    def test_warnings_of_building_are_left_out(self):
        self.write("sv/a.xml", document([element(applicableMachineTypes=["x"])], DIALECT))
        self.assert_quiet("repository", "build", "sv")
        self.write("list.csv", "type,name,version,machine types\nbios,b,1,4638\n")
        self.write("in/broken.ko", "no module")
        self.assert_quiet("catalogue", "build", "--output", "made", "--firmware", "list.csv",
                          "--drivers", "in", "--machine", "4638")

    def test_failures_are_told(self):
        self.assert_failed(self.run_program("check", "-q", "--catalogue", "none", "--inventory",
                                            INVENTORY), 4, "none/index.xml")
        self.assert_failed(self.run_program("collect", "-q", "--root", "none"), 1, "none")

    def test_a_run_into_a_file_ends_without_a_table(self):
        fleet = ("fleet", "--catalogue", CATALOGUE, "--inventories", INVENTORY, "--output", "x.ndjson")
        self.assertIn("1 machine compared", self.succeed(*fleet).stdout)
        self.assertEqual(self.succeed(*fleet, "--quiet").stdout, "")

    def test_progress_that_is_asked_for_is_shown(self):
        check = ("check", "--catalogue", CATALOGUE, "--inventory", INVENTORY, "--progress", "always")
        self.assertIn("Comparing", self.succeed(*check, "--quiet").stderr)

    def test_verbose_tells_what_is_used_and_goes_not_with_it(self):
        check = ("check", "--catalogue", CATALOGUE, "--inventory", INVENTORY, "-v")
        told = self.succeed(*check).stderr.splitlines()
        self.assertEqual(told[:-5], [
            f"svcheck: the plug-in is {BUILD / 'lib' / 'libsvchecker.so'}",
            f"svcheck: the data folder is {DATA}", f"svcheck: the catalogue is {CATALOGUE}",
            f"svcheck: the inventory is in {INVENTORY}"])
        self.assertEqual([line.split()[0] for line in told[-5:]],
                         ["inventory", "catalogue", "comparison", "report", "total"])
        for line in told[-5:]:
            self.assertRegex(line, r"^[a-z]+ +\d+\.\d{3} s$")
        self.write("config/svcheck/config.toml", "")
        settings = {"XDG_CONFIG_HOME": str(self.folder / "config")}
        root = self.folder / "root"
        (root / "proc").mkdir(parents=True)
        live = self.run_program("check", "--live", "--repository", "ftp://user:pass@none", "-v",
                                "--allow-unsigned", "--root", root, env=settings).stderr
        self.assertIn("\nsvcheck: the repository is ftp://none\n"
                      f"svcheck: the inventory is that of {root}\n", live)
        self.assertIn(f"svcheck: settings are in {self.folder}/config/svcheck/config.toml\n", live)
        self.assertNotIn("the catalogue is", live)
        self.assert_failed(self.run_program(*check, "-q"), 64, "--quiet")


class Mistakes(OptionTest):
    """A value that an option cannot have is a mistake on the command line, whatever the option."""

    def test_are_all_of_one_status(self):
        check = ("check", "--catalogue", CATALOGUE, "--inventory", INVENTORY)
        fleet = ("fleet", "--catalogue", CATALOGUE, "--inventories", INVENTORY)
        query = ("query", "--inventory", INVENTORY)
        build = ("catalogue", "build", "--output", "made", "--firmware", "list.csv")
        (self.folder / "sv").mkdir()
        for arguments in (
                (*check, "--format", "xml"), (*check, "--fail-on", "x"), (*check, "--color", "x"),
                (*check, "--progress", "x"), (*check, "--width", "x"), (*check, "--width", "-1"),
                (*check, "--context", "x"), (*check, "--log-level", "5"), (*check, "--output", ""),
                (*check, "--live"), (*check, "--root", "/"), (*check, "--log-level", "x"),
                (*check, "--threads", "65"), (*query, "--threads", "-1"),
                (*query, "--context", "x"), (*query, "--log-level", "-1"), (*query, "--records", ""),
                (*fleet, "--jobs", "x"), (*fleet, "--shard", "0/1"), (*fleet, "--fail-on", "x"),
                (*fleet, "--machine-timeout", "-1"), (*fleet, "--progress", "x"), (*fleet, "--resume"),
                (*fleet, "--json", "-", "--table", "-", "--output", "x"), (*fleet, "--output", ""),
                ("fleet", "--merge", "x", "--shard", "1/2"), ("fleet",), ("check",), ("explain",),
                ("query",), ("report",), ("diff", "x"), ("catalogue",), ("catalogue", "lint"),
                ("repository",), ("report", "x", "--width", "x"), ("diff", "x", "x", "--width", "x"),
                ("collect", "--format", "x"), ("collect", "--output", "x", "--capture", "y"),
                ("collect", "--output", ""), ("doctor", "--format", "x"), ("config", "x"),
                ("config", "--format", "x"), ("completion", "x"), ("completion",),
                ("catalogue", "list", CATALOGUE, "--format", "x"),
                ("catalogue", "list", CATALOGUE, "--machine", "-[4638]-"),
                ("catalogue", "list", CATALOGUE, "--os", "x"),
                ("catalogue", "lint", CATALOGUE, "--format", "x"), (*build, "--os", "x"),
                (*build, "--machine", "-[4638]-"), ("catalogue", "build", "--output", "made"),
                ("repository", "build", "sv", "--expires", "tomorrow"),
                ("repository", "build", "sv", "--expires", "2027-02-30T00:00:00Z"),
                ("repository", "build", "sv", "--days", "-3"),
                ("repository", "build", "sv", "--days", "x"),
                ("repository", "build", "sv", "--serial", "x"),
                ("repository", "build", "sv", "--days", "3", "--expires", "2030-01-01T00:00:00Z"),
                ("repository", "sign", "sv", "--secret-key", "k", "--comment", "a\nb"),
                ("repository", "sign", "sv"), ("repository", "verify", "sv"),
                ("repository", "keygen", "--secret-key", "x")):
            with self.subTest(arguments):
                result = self.run_program(*arguments)
                self.assert_failed(result, 64)
                self.assertEqual(result.stdout, "")

    def assert_told(self, words, *arguments, status=64):
        with self.subTest(arguments):
            result = self.run_program(*arguments)
            self.assert_failed(result, status, "svcheck: " + words)
            self.assertEqual(result.stdout, "")

    def test_of_what_goes_together_are_told_with_what_to_give(self):
        server = ("--redfish", "https://127.0.0.1:1")
        password = ("--password-file", self.write("password", "x"))
        address = ("--user, --password-file and --system say how to ask a management controller; give "
                   "its address with --redfish URL")
        both = "--user and --password-file go together; give both"
        other = "--redfish asks another machine: it goes with neither --root nor --capture"
        alone = "--only-fwupd reads no machine: it goes with neither --root nor --redfish"
        devices = ("--only-fwupd", "--fwupd", "x")
        for words, *arguments in (
                (address, "--user", "u", *password), (address, *password), (address, "--system", "1"),
                (both, *server, "--user", "u"), (both, *server, *password),
                ("--user: a user has no colon in his name", *server, "--user", "a:b", *password),
                (other, *server, "--root", self.folder), (other, *server, "--capture", "x.tar"),
                ("--fwupd is merged into an inventory: it does not go with --capture",
                 "--fwupd", "x", "--capture", "x.tar"),
                ("--only-fwupd says what to take of --fwupd; give its FILE", "--only-fwupd"),
                (alone, *devices, "--root", self.folder), (alone, *devices, *server),
                ("--only-fwupd does not know the machine's name; give it with --machine NAME",
                 *devices, "--format", "ndjson"),
                ("--redact leaves the host name out, and a line for `svcheck fleet` needs a name; "
                 "give one with --machine NAME", "--redact", "--format", "ndjson")):
            self.assert_told(words, "collect", *arguments)
        fetch = ("catalogue", "fetch", "--output", "made")
        self.assert_told("there is nothing to fetch from: give --repository URL", *fetch)
        self.assert_told('--machine "" is no machine type; name one, or leave it out for all', *fetch,
                         "--repository", "http://127.0.0.1:1", "--allow-unsigned", "--machine", "")
        self.assert_told("say whom to trust: give --repository-key FILE, or --allow-unsigned",
                         "repository", "verify", self.folder)
        for action in (("build",), ("verify", "--allow-unsigned"), ("sign", "--secret-key", "k")):
            self.assert_told("there is no folder none; name that of a repository", "repository",
                             action[0], "none", *action[1:], status=1)
        self.assertEqual([path.name for path in self.folder.iterdir()], ["password"])

    def test_of_a_password_file_are_told(self):
        file = self.folder / "password"
        # The address, which is refused before anybody is asked, is looked at behind the password.
        command = ("collect", "--redfish", "http://bmc", "--user", "u", "--password-file", file)
        end = "; give a file with the password on its one line"
        for text, why in (("", "it is empty"), ("\r\n", "it is empty"), ("\n", "it is empty"),
                          ("x" * 4097, "it is too long"), ("x" * 4097 + "\n", "it is too long"),
                          ("a\nb", "it has more than one line"), ("a\n\n", "it has more than one line"),
                          ("a\rb", "it has more than one line"),
                          ("a\0b", "it has more than one line")):
            self.write("password", text)
            self.assert_told(f"--password-file {file}: {why}{end}", *command, status=1)
        for text in ("x", "x\n", "x\r\n", "x" * 4096, "x" * 4096 + "\r\n"):
            self.write("password", text)
            self.assert_told("--redfish http://bmc: without TLS everybody on the way reads along and "
                             "may answer; it looks like https://bmc.example.com", *command)
        file.unlink()
        result = self.run_program(*command)
        self.assert_failed(result, 1, f"svcheck: --password-file {file}: ", end)

    def test_a_folder_that_is_missing_is_none(self):
        for arguments, status in ((("repository", "build", "none"), 1),
                                  (("repository", "verify", "none", "--allow-unsigned"), 1),
                                  (("repository", "sign", "none", "--secret-key", "k"), 1),
                                  (("collect", "--root", "none"), 1),
                                  (("catalogue", "lint", "none"), 4),
                                  (("check", "--catalogue", "none", "--inventory", INVENTORY), 4)):
            self.assert_failed(self.run_program(*arguments), status, "none")


class Counts(OptionTest):
    def test_one_is_no_plural(self):
        self.write("in/index.xml", document([element(name="x", description="BIOS Update",
                                                     Version="1.1-[YUE112A]-")], DIALECT))
        self.write("sv/a.xml", (self.folder / "in/index.xml").read_bytes())
        self.write("list.csv", "type,name,version,machine types\nbios,b,1,4638\n")
        machine = self.inventory(MACHINE, SYSTEM, bios("YUE110B"))
        check = ("check", "--catalogue", "in", "--inventory", machine)
        self.run_program(*check, "--format", "json", "--output", "report.json")
        told = []
        for arguments in (
                *((*check, "--format", form) for form in ("table", "html", "nagios", "junit")),
                ("diff", "report.json", "report.json"), ("doctor", "--catalogue", "in"),
                ("explain", "--catalogue", "in", "--inventory", machine), ("catalogue", "lint", "in"),
                ("catalogue", "list", "in"), ("repository", "build", "sv"),
                ("repository", "verify", "sv", "--allow-unsigned"),
                ("catalogue", "build", "--output", "made", "--firmware", "list.csv"),
                ("fleet", "--catalogue", "in", "--inventories", machine, "--output", "x.ndjson")):
            result = self.run_program(*arguments)
            told.append(result.stdout + result.stderr)
            with self.subTest(arguments):
                self.assertNotRegex(told[-1], r"\b1 (?!with )(?:[a-z]+ )?(?:element|machine|type|file|record|"
                                              r"driver|update|error|warning|problem|component|one)s\b")
        everything = "\n".join(told)
        for phrase in ("1 update element", "1 record", "1 machine compared", "(1 machine)", "1 file",
                       "1 machine type"):
            self.assertIn(phrase, everything)


if __name__ == "__main__":
    main()
