"""`svcheck check`: its formats, exit statuses, messages and what the report says of a failure."""

import csv
import io
import json
import os
import subprocess
from xml.etree import ElementTree

from program import (DIALECT, MACHINE, SAMPLE, SYSTEM, ProgramTest, bios, document, element, main,
                     records_of)

FORMATS = ("table", "json", "ndjson", "csv", "html", "junit", "nagios", "prometheus",
           "cyclonedx", "sarif")
KEYS = ["schema", "tool", "generated", "machine", "operatingSystem", "osKnown", "catalogue", "outcome",
        "state", "notices", "records", "installed", "notCompared", "summary", "errors"]
FAILED_KEYS = [*KEYS[:9], "stateReason", *KEYS[9:11], *KEYS[12:]]
OLD_BIOS = {"description": "BIOS Update", "Version": "1.1-[YUE112A]-"}
FAILURES = {"nagios": 3}  # The others end with the status of the check.


class CheckTest(ProgramTest):
    def check(self, *arguments, **more):
        return self.run_program("check", *arguments, **more)

    def check_sample(self, *arguments, **more):
        return self.check("--inventory", SAMPLE / "inventory.xml", "--catalogue",
                          SAMPLE / "catalogue", *arguments, **more)

    def check_bios(self, installed, *arguments):
        return self.check("--inventory", self.inventory(MACHINE, SYSTEM, bios(installed)),
                          "--catalogue", self.catalogue(element(**OLD_BIOS)), *arguments)


class Report(CheckTest):
    def test_json_has_its_keys_and_verdicts(self):
        result = self.check_sample("--format", "json")
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        report = json.loads(result.stdout)
        self.assertEqual(list(report), KEYS)
        self.assertEqual((report["schema"], report["outcome"], report["errors"]), (1, "done", []))
        self.assertEqual((report["state"], report["osKnown"], report["notices"]), ("updates", True, []))
        self.assertEqual(report["machine"]["type"], "4638")
        self.assertEqual(report["catalogue"]["source"], "folder")
        self.assertEqual(report["catalogue"]["path"], str(SAMPLE / "catalogue"))
        self.assertEqual(report["catalogue"]["elements"], 16)
        for record in report["records"]:
            self.assertEqual(list(record),
                             ["Type", "Name", "InstalledVersion", "SVVersion", "verdict"] +
                             ["reason"] * (record["verdict"] == "unknown") + ["update"])
        counts = {verdict: sum(record["verdict"] == verdict for record in report["records"])
                  for verdict in ("outdated", "unknown", "newer", "current")}
        self.assertTrue(all(counts.values()))
        compared = len(report["records"]) - counts["unknown"]
        self.assertEqual(report["summary"], {**counts, "compared": compared})

    def test_a_catalogue_is_as_old_as_its_index(self):
        folder = self.catalogue(element(**OLD_BIOS))
        self.write("catalogue/newer.xml", "x")
        os.utime(folder / "index.xml", (86400, 86400))
        report = json.loads(self.check("--inventory", self.inventory(), "--catalogue", folder,
                                       "--format", "json").stdout)
        self.assertEqual(report["catalogue"]["modified"], "1970-01-02T00:00:00Z")

    def test_records_are_those_of_a_raw_query(self):
        raw = self.run_program("query", "--inventory", SAMPLE / "inventory.xml", "--context",
                               f"svPath={SAMPLE / 'catalogue'}")
        records = json.loads(self.check_sample("--format", "json").stdout)["records"]
        for record in records:
            del record["verdict"], record["update"]
            record.pop("reason", None)
        self.assertEqual(records, records_of(raw.stdout))

    def test_every_format_shows_every_record(self):
        names = [record["Name"] for record in
                 json.loads(self.check_sample("--format", "json").stdout)["records"]]
        output = {form: self.check_sample("--format", form).stdout for form in FORMATS}
        self.assertEqual([line["Name"] for line in records_of(output["ndjson"])[:-1]], names)
        rows = list(csv.DictReader(io.StringIO(output["csv"])))
        self.assertEqual([row["Name"] for row in rows], names)
        cases = ElementTree.fromstring(output["junit"]).iter("testcase")
        self.assertEqual([case.get("name") for case in cases], names)
        self.assertIn("21 records: 10 outdated", output["table"])
        self.assertIn("9 updates to install", output["html"])
        self.assertNotIn("http://", output["html"])
        self.assertTrue(output["nagios"].startswith("SVCHECK WARNING - 10 outdated"))
        self.assertIn('svcheck_records{verdict="outdated"} 10\n', output["prometheus"])
        self.assertEqual([component["name"] for component in
                          json.loads(output["cyclonedx"])["components"]
                          if component["bom-ref"].startswith("record-")], names)
        self.assertEqual([result["properties"]["Name"] for result in
                          json.loads(output["sarif"])["runs"][0]["results"]], names)

    def test_wide_characters_keep_the_columns(self):
        wide = ("QRXSG_ComputerSystem", {"MachineType": "4638", "Model": "機種"})
        inventory = self.write("wide.xml", document([wide, SYSTEM, bios("機種")]))
        result = self.check("--inventory", inventory, "--catalogue",
                            self.catalogue(element(**OLD_BIOS)))
        rows = [line for line in result.stdout.splitlines() if "YUE112A" in line]
        self.assertTrue(rows, result.stdout)
        self.assertIn("機種       YUE112A", rows[0])

    def test_timings_add_up(self):
        result = self.check_sample("--timings", "--format", "json")
        rows = [line.split() for line in result.stderr.splitlines()]
        self.assertEqual([row[0] for row in rows],
                         ["inventory", "catalogue", "comparison", "report", "total"])
        self.assertEqual({row[2] for row in rows}, {"s"})
        *phases, total = (float(row[1]) for row in rows)
        self.assertGreater(total, 0)
        self.assertAlmostEqual(total, sum(phases), delta=0.0005 * len(rows))  # Each is rounded.

    def test_colour_is_asked_for_or_absent(self):
        self.assertNotIn("\033", self.check_sample().stdout)
        self.assertIn("outdated\033[0m", self.check_sample("--color", "always").stdout)
        self.assertNotIn("\033", self.check_sample(env={"NO_COLOR": "1"}).stdout)

    def in_terminal(self, *arguments, env):
        """What a check of the sample shows in a terminal."""
        controller, terminal = os.openpty()
        self.addCleanup(os.close, controller)
        try:
            result = self.check_sample(*arguments, env=env, stdout=terminal,
                                       stderr=subprocess.DEVNULL)
        finally:
            os.close(terminal)
        self.assertEqual(result.returncode, 0)
        shown = b""
        while True:
            try:
                part = os.read(controller, 1 << 16)
            except OSError:  # As Linux says that the other end is closed.
                part = b""
            if not part:
                return shown.decode()
            shown += part

    def test_a_terminal_that_knows_colours_has_them_unless_they_are_not_wanted(self):
        for options, env, is_coloured in (
                ([], {"TERM": "xterm"}, True),
                ([], {"TERM": "xterm", "NO_COLOR": ""}, True),
                ([], {"TERM": "xterm", "NO_COLOR": "1"}, False),
                ([], {"TERM": "dumb"}, False),
                ([], {}, False),
                (["--color", "never"], {"TERM": "xterm"}, False),
                (["--color", "always"], {"NO_COLOR": "1"}, True)):
            with self.subTest(options, env=env):
                shown = self.in_terminal(*options, env=env)
                self.assertIn("outdated", shown)
                self.assertEqual("\033[" in shown, is_coloured)
        # Elsewhere nobody sees them.
        self.assertNotIn("\033", self.check_sample(env={"TERM": "xterm"}).stdout)
        self.assertEqual("", self.in_terminal("--output", "table.txt", env={"TERM": "xterm"}))
        self.assertNotIn("\033", (self.folder / "table.txt").read_text())

    def test_an_output_file_takes_the_whole_report(self):
        result = self.check_sample("--format", "json", "--output", "report.json")
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, "", ""))
        json.loads((self.folder / "report.json").read_text())
        self.assertEqual(self.leftovers(), [])


class Status(CheckTest):
    def test_fail_on(self):
        for installed, outdated, different in (("YUE110B", 2, 2), ("YUE112A", 0, 0),
                                               ("YUE114A", 0, 2), ("ABC110A", 0, 2)):
            with self.subTest(installed):
                self.assertEqual(self.check_bios(installed).returncode, 0)
                for condition, status in (("outdated", outdated), ("different", different)):
                    result = self.check_bios(installed, "--fail-on", condition)
                    self.assertEqual(result.returncode, status, result.stdout)

    def test_nagios(self):
        for installed, arguments, status in (
                ("YUE112A", [], 0), ("YUE110B", [], 1), ("YUE110B", ["--fail-on", "outdated"], 2)):
            with self.subTest(installed):
                result = self.check_bios(installed, "--format", "nagios", *arguments)
                self.assertEqual(result.returncode, status, result.stdout)
                self.assertRegex(result.stdout, r"^SVCHECK [A-Z]+ - .+ \| outdated=\d+;;;0 ")

    def test_nagios_knows_nothing_when_its_line_cannot_be_written(self):
        for place in ("/none/x", "/dev/full"):
            self.assert_failed(self.check_sample("--format", "nagios", "--output", place), 3, place)

    def test_wrong_command_lines(self):
        sample = ["--inventory", SAMPLE / "inventory.xml"]
        good = [*sample, "--catalogue", SAMPLE / "catalogue"]
        for arguments in (sample, [*good, "--format", "xml"], [*good, "--fail-on", "x"],
                          [*good, "--live"], [*good, "--color", "x"], [*good, "--output", ""],
                          [*good, "--root", "/"], [*sample, "--catalogue", ""], [*good, "stray"],
                          [*sample, "--live"],
                          [*sample, "--live", "--repository", "http://localhost"]):
            with self.subTest(arguments):
                result = self.check(*arguments)
                self.assert_failed(result, 64)
                self.assertEqual(result.stdout, "")


class Failure(CheckTest):
    def assert_told(self, arguments, status, outcome, *words):
        """One line on standard error, and the same in every format of the report."""
        result = self.check(*arguments, "--format", "json")
        self.assert_failed(result, status, *words)
        report = json.loads(result.stdout)
        self.assertEqual(list(report), FAILED_KEYS)
        self.assertEqual((report["outcome"], report["records"]), (outcome, []))
        self.assertEqual((report["state"], report["notCompared"]), ("failed", []))
        self.assertIsNone(report["catalogue"]["elements"])
        for word in words:
            self.assertIn(word, " ".join(report["errors"]))

    def test_a_catalogue_that_cannot_be_read(self):
        machine = ["--inventory", self.inventory()]
        self.write("folder/index.xml/x", "")
        for name, text, outcome, *words in (
                ("empty", "", "unreadable-catalogue", "index.xml:1:"),
                ("cut", DIALECT + "\n<CIM>\n", "unreadable-catalogue", "index.xml:3:"),
                ("deep", DIALECT + "<CIM>" * 1000, "unreadable-catalogue", "index.xml:1:"),
                ("bytes", b"\x00\xff" * 500, "unreadable-catalogue", "index.xml:1:"),
                ("old", document([], DIALECT.replace("4.02", "4.1")), "unsupported-catalogue",
                 "index.xml:", "4.02"),
                ("none", document([]), "unsupported-catalogue", "4.02")):
            with self.subTest(name):
                self.write(f"{name}/index.xml", text)
                self.assert_told([*machine, "--catalogue", name], 4, outcome, *words)
        for name in ("missing", "folder"):
            with self.subTest(name):
                self.assert_told([*machine, "--catalogue", name], 4, "no-catalogue",
                                 f"{name}/index.xml", "--catalogue")

    def test_in_every_format_a_failure_looks_like_one(self):
        for form, word in zip(FORMATS, ("NOT CHECKED", "no-catalogue", "no-catalogue",
                                        "not checked", "Not checked", "<error", "UNKNOWN",
                                        "svcheck_success 0", "no-catalogue",
                                        '"executionSuccessful":false')):
            with self.subTest(form):
                result = self.check("--inventory", self.inventory(), "--catalogue", "none",
                                    "--format", form, "--fail-on", "different")
                self.assert_failed(result, FAILURES.get(form, 4))
                self.assertIn(word, result.stdout)

    def test_an_inventory_that_cannot_be_read(self):
        catalogue = ["--catalogue", SAMPLE / "catalogue"]
        for name, text in (("empty", ""), ("cut", "<CIM>\n<DECLARATION>"), ("bytes", b"\xff\x00")):
            with self.subTest(name):
                path = self.write(f"{name}.xml", text)
                self.assert_told([*catalogue, "--inventory", path], 1, "failed", f"{name}.xml:")
        self.assert_told([*catalogue, "--inventory", "none.xml"], 1, "failed", "none.xml")
        self.assert_told([*catalogue, "--inventory", self.folder], 1, "failed", "is a folder")

    def test_a_machine_without_a_type(self):
        null = self.write("null.xml", document([("QRXSG_ComputerSystem", {}), SYSTEM]))
        self.assert_told(["--inventory", null, "--catalogue", SAMPLE / "catalogue"], 1,
                         "unknown-machine", "MachineType", "--inventory")
        told = self.check("--inventory", null, "--catalogue", SAMPLE / "catalogue").stderr
        self.assertEqual(told.count("give an inventory"), 1, told)

    def test_an_inventory_without_the_class_of_the_records(self):
        classes = "".join(f'<VALUE.OBJECT><CLASS NAME="{name}"/></VALUE.OBJECT>'
                          for name in (MACHINE[0], SYSTEM[0], bios("")[0]))
        machine = document([MACHINE, SYSTEM, bios("YUE110B")])
        path = self.write("own.xml", machine.replace("<DECLGROUP>", "<DECLGROUP>" + classes))
        self.assert_told(["--inventory", path, "--no-builtin-classes", "--catalogue",
                          SAMPLE / "catalogue"], 1, "failed", "QRXSG_SVResult",
                         "--no-builtin-classes")

    def test_a_missing_plugin_data_folder_or_log(self):
        sample = ["--inventory", self.inventory(), "--catalogue", SAMPLE / "catalogue"]
        self.assert_told([*sample, "--plugin", "/none.so"], 1, "failed", "/none.so", "--plugin")
        self.assert_told([*sample, "--plugin", "/usr/bin/env"], 1, "failed", "/usr/bin/env")
        self.assert_told([*sample, "--data-dir", "/none"], 1, "failed", "/none", "--data-dir")
        self.assert_told([*sample, "--data-dir", self.folder], 1, "no-definitions", "--data-dir")
        self.assert_told([*sample, "--log", "/none/log"], 1, "failed", "/none/log")

    def test_an_output_that_cannot_be_written(self):
        for place in ("/none/x", "/dev/full", self.folder):
            self.assert_failed(self.check_sample("--output", place), 1, str(place))
        with open("/dev/full", "wb") as full:
            result = self.check_sample(stdout=full, stderr=subprocess.PIPE)
        self.assert_failed(result, 1, "standard output")

    def test_user_and_password_of_a_repository_are_not_shown(self):
        for url in ("ftp://me:secret@localhost/x", "me:secret@localhost/x"):
            for form in FORMATS:
                with self.subTest(f"{form} {url}"):
                    result = self.check("--inventory", self.inventory(), "--live", "--repository",
                                        url, "--allow-unsigned", "--format", form, "--drive-root",
                                        self.folder / "drives")
                    self.assert_failed(result, FAILURES.get(form, 4), "localhost/x")
                    self.assertNotIn("secret", result.stdout + result.stderr)


if __name__ == "__main__":
    main()
