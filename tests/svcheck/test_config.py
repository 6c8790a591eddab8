"""Settings of the environment and of configuration files."""

import json
import os

from program import ProgramTest, SAMPLE, main

CHECK = ("check", "--inventory", SAMPLE / "inventory.xml")
CATALOGUE = ("--catalogue", SAMPLE / "catalogue")


class ConfigTest(ProgramTest):
    def config(self, text, mode=0o644):
        path = self.write(".config/svcheck/config.toml", text)
        path.chmod(mode)
        return path

    def settings(self, *arguments, env=None):
        result = self.run_program("config", "--format", "json", *arguments, env=env)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertTrue(result.stdout.endswith("}\n"), "the last line has an end")
        return {row["name"]: row for row in json.loads(result.stdout)["settings"]
                if "check" in row["verbs"]}

    def succeed(self, *arguments, env=None):
        result = self.run_program(*arguments, env=env)
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        return result.stdout


class Layers(ConfigTest):
    def test_the_command_line_wins_over_the_environment_over_the_file(self):
        self.config('format = "csv"\n')
        self.assertTrue(self.succeed(*CHECK, *CATALOGUE).startswith("Type,"))
        env = {"SVCHECK_FORMAT": "json"}
        self.assertTrue(self.succeed(*CHECK, *CATALOGUE, env=env).startswith("{"))
        table = self.succeed(*CHECK, *CATALOGUE, "--format", "table", env=env)
        self.assertTrue(table.startswith("Machine"))

    def test_a_catalogue_may_be_set_once_and_for_all(self):
        self.config(f'catalogue = "{SAMPLE}/catalogue"\n')
        self.assertIn("21 records", self.succeed(*CHECK))
        self.assertIn("In the report", self.succeed("explain", *CHECK[1:]))

    def test_a_verbs_own_table_wins_over_the_general_part(self):
        self.config('format = "csv"\n[check]\nformat = "json"\n')
        self.assertTrue(self.succeed(*CHECK, *CATALOGUE).startswith("{"))

    def test_an_xdg_folder_is_looked_at(self):
        self.write("other/svcheck/config.toml", 'format = "csv"\n')
        env = {"XDG_CONFIG_HOME": str(self.folder / "other")}
        self.assertTrue(self.succeed(*CHECK, *CATALOGUE, env=env).startswith("Type,"))

    def test_a_relative_path_of_a_file_is_seen_from_its_folder(self):
        self.config('inventory = ["machine.xml"]\ncatalogue = "../cat"\n')
        self.write(".config/svcheck/machine.xml", (SAMPLE / "inventory.xml").read_bytes())
        self.write(".config/cat/index.xml", (SAMPLE / "catalogue" / "index.xml").read_bytes())
        self.assertIn("21 records", self.succeed("check"))

    def test_a_stronger_option_sets_aside_what_it_excludes(self):
        self.config('live = true\noffline = true\n')
        self.assertIn("21 records", self.succeed(*CHECK, *CATALOGUE))
        env = {"SVCHECK_CATALOGUE": str(SAMPLE / "catalogue")}
        self.assertIn("21 records", self.succeed(*CHECK, env=env))
        self.assertNotIn("live", self.settings(env=env))

    def test_false_of_a_stronger_layer_holds(self):
        self.config("timings = true\n")
        self.assertIn("total", self.run_program(*CHECK, *CATALOGUE).stderr)
        self.succeed(*CHECK, *CATALOGUE, env={"SVCHECK_TIMINGS": "false"})

    def test_the_exact_tool_takes_nothing(self):
        self.config('no-such = 1\n')
        query = ("query", "--inventory", SAMPLE / "inventory.xml", "--context",
                 f"svPath={SAMPLE}/catalogue")
        self.assertEqual(len(self.succeed(*query, env={"SVCHECK_LOG": "log"}).splitlines()), 21)
        self.assertFalse((self.folder / "log").exists())

    def test_a_required_option_may_be_set(self):
        self.config('secret-key = "none.sec"\n')
        (self.folder / "sv").mkdir()
        result = self.run_program("repository", "sign", "sv")
        self.assertEqual(result.returncode, 1)
        self.assertNotIn("--secret-key", result.stderr)
        self.config("")
        self.assert_failed(self.run_program("repository", "sign", "sv"), 64, "--secret-key")


class Shown(ConfigTest):
    def test_each_form_ends_with_a_line_end(self):
        self.config('format = "csv"\n')
        for form in ("table", "json"):
            shown = self.succeed("config", "--format", form)
            self.assertTrue(shown.endswith("\n"), shown)
            self.assertFalse(shown.endswith("\n\n"), shown)

    def test_values_have_their_origin(self):
        path = self.config('# mine\nformat = "csv"\n[check]\nfail-on = "outdated"\n')
        settings = self.settings(env={"SVCHECK_WIDTH": "80"})
        self.assertEqual((settings["format"]["value"], settings["format"]["file"],
                          settings["format"]["line"]), ("csv", str(path), 2))
        self.assertEqual(settings["fail-on"]["verbs"], ["check"])
        self.assertEqual((settings["width"]["value"], settings["width"]["variable"]),
                         ("80", "SVCHECK_WIDTH"))
        self.assertEqual(settings["color"]["from"], "default")
        self.assertNotIn("catalogue", settings)
        self.assertIsNone(self.settings("--all")["catalogue"]["value"])

    def test_the_table_names_file_and_line(self):
        path = self.config('format = "csv"\n')
        self.assertRegex(self.succeed("config", "check"),
                         rf"(?m)^format +csv +{path}:1 +check$")

    def test_columns_are_as_wide_as_their_widest_cell(self):
        path = self.config('format = "csv"\ncatalogue = "/srv/a catalogue"\n')
        shown = self.succeed("config", "check", env={"SVCHECK_WIDTH": "80"})
        head, *rows = shown.splitlines()
        starts = [head.index(title) for title in ("SETTING", "VALUE", "FROM", "VERBS")] + [None]
        cells = [[row[begin:end] for begin, end in zip(starts, starts[1:])] for row in rows]
        for column in range(3):
            widths = [len(row[column].rstrip()) for row in cells]
            self.assertEqual(max(widths) + 2, starts[column + 1] - starts[column], shown)
        table = {row[0].rstrip(): [cell.rstrip() for cell in row[1:]] for row in cells}
        self.assertEqual(table["format"], ["csv", f"{path}:1", "check"])
        self.assertEqual(table["catalogue"], ["/srv/a catalogue", f"{path}:2", "check"])
        self.assertEqual(table["width"], ["80", "environment SVCHECK_WIDTH", "check"])

    def test_passwords_are_not_shown(self):
        self.config('proxy = "http://me:secret@proxy:8080"\ncontext = "svProxy=h,1,me,secret"\n'
                    'repository = "https://me:secret@example.com/sv"\n')
        for form in ("table", "json"):
            shown = self.succeed("config", "--format", form)
            self.assertIn("proxy:8080", shown)
            self.assertNotIn("secret", shown)


class Refused(ConfigTest):
    def refused(self, text, *words, arguments=(*CHECK, *CATALOGUE)):
        self.config(text)
        for command in (arguments, ("config",)):
            with self.subTest(text=text, command=command[0]):
                self.assert_failed(self.run_program(*command), 64, "config.toml", *words)

    def test_what_names_nothing(self):
        self.refused('format = "csv"\ncatalog = "x"\n', ":2:", 'did you mean "catalogue"?')
        self.refused('[chek]\nformat = "csv"\n', ":2:", 'did you mean "check"?')
        self.refused('[collect]\nlive = true\n', ":2:", "live")
        self.refused('output = "report"\n', ":1:", "output")

    def test_a_value_that_does_not_fit(self):
        self.refused('format = "xls"\n', ":1:", "xls")
        self.refused("\nlog-level = -1\n", ":2:", "log-level")
        self.refused('live = "yes"\n', ":1:", "true or false")
        self.refused("catalogue = true\n", ":1:", "in quotes")
        self.refused('catalogue = ["a", "b"]\n', ":1:", "one value")
        self.refused("log-level = 1.5\n", ":1:", "log-level")
        self.refused("[check.deep]\nx = 1\n", "deep")

    def test_a_verb_that_takes_no_settings(self):
        for name, hint in (("frobnicate", "the verbs are "), ("chek", 'did you mean "check"?'),
                           ("query", "the verbs are "), ("chec", 'did you mean "check"?')):
            result = self.run_program("config", name)
            self.assert_failed(result, 64, f'"{name}" is no verb that takes settings; {hint}',
                               "check, ")
            self.assertEqual(result.stdout, "")

    def test_bad_syntax(self):
        self.refused('format = "csv"\ncatalogue = /srv\n', ":2:")
        self.refused("format\n", ":1:")

    def test_two_that_do_not_go_together(self):
        self.refused('live = true\ncatalogue = "c"\n', "live", "catalogue", "not go together",
                     arguments=CHECK)

    def test_the_plugin_is_named_by_the_machine_only(self):
        self.refused('plugin = "evil.so"\n', ":1:", "/etc/svcheck/config.toml")
        self.config("")
        result = self.run_program(*CHECK, *CATALOGUE, env={"SVCHECK_PLUGIN": "evil.so"})
        self.assert_failed(result, 64, "SVCHECK_PLUGIN", "code")
        self.assertEqual(result.stdout, "")

    def test_a_file_that_others_may_write(self):
        self.config('format = "csv"\n', mode=0o666)
        self.assert_failed(self.run_program(*CHECK, *CATALOGUE), 64, "others", "chmod")

    def test_a_bad_value_of_the_environment(self):
        for name, value in (("FORMAT", "xls"), ("LOG_LEVEL", "x"), ("LIVE", "perhaps")):
            result = self.run_program(*CHECK, env={f"SVCHECK_{name}": value})
            self.assert_failed(result, 64, f"SVCHECK_{name}")

    def test_a_variable_that_names_nothing_is_told(self):
        result = self.run_program(*CHECK, *CATALOGUE, env={"SVCHECK_FORMT": "csv"})
        self.assertEqual(result.returncode, 0)
        self.assertTrue(result.stdout.startswith("Machine"))
        self.assertIn('did you mean "SVCHECK_FORMAT"?', result.stderr)

    def test_variables_of_the_service_name_no_setting_and_nobody_is_told(self):
        env = {"SVCHECK_ARGUMENTS": "x", "SVCHECK_FETCH_ARGUMENTS": "x", "SVCHECK_METRICS": "x",
               "SVCHECK_CATALOGUE": ""}
        self.assertIn("21 records", self.succeed(*CHECK, *CATALOGUE, env=env))
        result = self.run_program(*CHECK, *CATALOGUE, env={**env, "SVCHECK_METRICS_": "x"})
        self.assertEqual((0, "svcheck: the environment's SVCHECK_METRICS_ names no setting and is passed "
                          "over; `svcheck config --all` lists the settings\n"),
                         (result.returncode, result.stderr))

    def test_a_mistake_is_told_whole_with_its_place(self):
        verbs = "the verbs are check, explain, report, diff, fleet, collect, catalogue, repository, doctor"
        for text, told in (
                ('catalog = "x"\n', '1: there is no setting "catalog"; did you mean "catalogue"? `svcheck '
                 "config --all` lists them"),
                ('\n[collect]\nlive = true\n', '3: there is no setting "live" of collect; `svcheck config '
                 "--all` lists them"),
                ('[chek]\nformat = "csv"\n', "2: [chek] is no verb that takes settings; did you mean "
                 f'"check"? {verbs}'),
                ('live = "yes"\n', "1: live: write true or false, without quotes"),
                ("catalogue = true\n", "1: catalogue: write a text, in quotes"),
                ('catalogue = ["a", "b"]\n', "1: catalogue takes one value"),
                ("log-level = 1.5\n", '1: "log-level" is neither a text, a whole number, true or false, nor '
                 'a list of texts; write log-level = "…"'),
                ('plugin = "evil.so"\n', '1: "plugin" names code to load, so it is taken from the command '
                 "line and from /etc/svcheck/config.toml only; set it there")):
            with self.subTest(text):
                path = self.config(text)
                result = self.run_program(*CHECK, *CATALOGUE)
                self.assertEqual((64, "", f"svcheck: {path}:{told}\n"),
                                 (result.returncode, result.stdout, result.stderr))
        self.config('live = true\ncatalogue = "c"\n')
        told = self.run_program(*CHECK).stderr
        self.assertEqual(f"svcheck: {path}:1: live does not go together with catalogue of {path}:2; leave "
                         "one of them out\n", told)

    def test_a_file_that_cannot_be_read(self):
        path = self.config("")
        path.unlink()
        path.mkdir()
        self.assert_failed(self.run_program(*CHECK, *CATALOGUE), 64, "config.toml")
        if os.geteuid() != 0:
            path.rmdir()
            self.config("", mode=0)
            self.assert_failed(self.run_program(*CHECK, *CATALOGUE), 64, "cannot read")


if __name__ == "__main__":
    main()
