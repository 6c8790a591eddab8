"""Servers and networks that fail on the way."""

import time
import unittest

from fault_server import FaultServer, cut, endless, send_head, slow, status, whole
from support import LiveTest, free_port

FILE = "files/one.xml"


class Faults(LiveTest):
    def setUp(self):
        super().setUp()
        self.content = bytes(range(256)) * 1000
        self.repository.add("one.xml", self.content)
        self.repository.publish()
        self.server = FaultServer(self.repository)
        self.addCleanup(self.server.stop)

    def brings(self, **changes):
        result = self.download(self.server.address, **changes)
        self.assertEqual((result.code, result.stderr), (0, ""))
        self.assertEqual(self.present(), self.repository.contents)
        return result

    def refused(self, code, *words, **changes):
        self.assert_refused(self.download(self.server.address, **changes), code, *words)

    def test_a_broken_transfer_goes_on_where_it_broke(self):
        self.server.faults[FILE] = cut(100000, times=2)
        result = self.brings()
        self.assertEqual(self.server.ranges(FILE), [None, "bytes=100000-", "bytes=200000-"])
        self.assertEqual(result.progress["bytes"], len(self.content))
        self.assertEqual(len(result.texts(0)), 1)

    def test_transfers_that_break_always(self):
        self.server.faults[FILE] = cut(10)
        self.refused(26, FILE, "tried 3 times")
        self.assertEqual(len(self.server.ranges(FILE)), 3)

    def test_a_broken_manifest_goes_on_too(self):
        self.server.faults["sv-repository.json"] = cut(50, times=1)
        self.brings()

    def test_a_file_that_changes_between_two_parts(self):
        def answer(handler, content, count):
            if count == 1:
                return cut(1000)(handler, b"?" * len(content), count)
            return whole(handler, content, count, etag='"two"')
        self.server.faults[FILE] = answer
        self.brings()

    def test_a_server_that_mixes_two_files_unasked(self):
        def answer(handler, content, count):
            wrong = b"?" * len(content)
            return cut(1000, times=1)(handler, wrong if count == 1 else content, count)
        self.server.faults[FILE] = answer
        self.brings()
        self.assertEqual(self.server.ranges(FILE), [None, "bytes=1000-", None])

    def test_a_server_that_knows_no_parts(self):
        def answer(handler, content, count):
            if count == 1:
                return cut(1000)(handler, content, count)
            send_head(handler, 200, len(content))
            handler.wfile.write(content)
        self.server.faults[FILE] = answer
        self.brings()

    def test_a_server_that_sends_another_part(self):
        def answer(handler, content, count):
            if count == 1:
                return cut(1000)(handler, content, count)
            send_head(handler, 206, len(content) - 5,
                      Content_Range=f"bytes 5-{len(content) - 1}/{len(content)}")
            handler.wfile.write(content[5:])
        self.server.faults[FILE] = answer
        self.refused(26, "another part")

    def test_a_short_answer_of_unknown_length(self):
        def answer(handler, content, _count):
            send_head(handler, 200, None, Connection="close")
            handler.wfile.write(content[:-1])
            handler.close_connection = True
        self.server.faults[FILE] = answer
        self.refused(26, "255999 of 256000 bytes")

    def test_a_length_that_is_not_the_manifests(self):
        def answer(handler, content, _count):
            send_head(handler, 200, len(content) + 1)
            handler.wfile.write(content + b"!")
        self.server.faults[FILE] = answer
        self.refused(35, "256001 bytes, not 256000")
        self.assertEqual(len(self.server.ranges(FILE)), 1)

    def test_a_file_that_grows_without_end(self):
        self.server.faults[FILE] = endless(self.server)
        self.refused(35, "goes on beyond")

    def test_a_manifest_that_grows_without_end(self):
        self.server.faults["sv-repository.json"] = endless(self.server)
        self.refused(36, "sv-repository.json")

    def test_a_signature_that_grows_without_end(self):
        self.server.faults["sv-repository.json.minisig"] = endless(self.server)
        self.refused(36, "sv-repository.json.minisig")

    def test_a_server_that_stalls(self):
        self.server.faults[FILE] = slow(self.server)
        begin = time.monotonic()
        self.refused(25, FILE, stall=1000, attempts=2)
        self.assertLess(time.monotonic() - begin, 20)

    def test_a_download_that_takes_too_long_altogether(self):
        self.server.faults[FILE] = slow(self.server)
        self.refused(25, "whole download", total=700)

    def test_a_file_that_is_not_there(self):
        self.server.faults[FILE] = status(404)
        self.refused(23, FILE, "status 404")
        self.assertEqual(len(self.server.ranges(FILE)), 1)

    def test_a_manifest_that_is_not_there(self):
        self.repository.manifest.unlink()
        self.refused(23, "sv-repository.json", "status 404", "address")

    def test_a_failing_server_is_asked_again(self):
        self.server.faults[FILE] = status(500)
        self.refused(23, "status 500", "tried 3 times")
        self.assertEqual(len(self.server.ranges(FILE)), 3)

    def test_a_server_that_is_busy_for_a_while(self):
        self.server.faults[FILE] = status(503, times=2)
        self.server.faults["sv-repository.json"] = status(503, times=1)
        self.brings()

    def test_the_server_may_say_when_to_come_back(self):
        self.server.faults[FILE] = status(503, times=1, Retry_After="1")
        begin = time.monotonic()
        self.brings()
        self.assertGreaterEqual(time.monotonic() - begin, 1)

    def test_a_redirect_within_the_server_is_followed(self):
        self.server.faults[FILE] = status(302, Location="/files/moved.xml")
        (self.repository.folder / "files" / "moved.xml").write_bytes(self.content)
        self.brings()

    def test_a_redirect_to_elsewhere_is_not_followed(self):
        other = FaultServer(self.repository)
        self.addCleanup(other.stop)
        for where in (FILE, "sv-repository.json"):
            self.server.faults = {where: status(302, Location=f"{other.address}/{where}")}
            self.refused(24, other.address)
        self.server.faults = {FILE: status(302, Location="file:///etc/passwd")}
        self.refused(24, "file:///etc/passwd")
        self.assertEqual(other.requests, [])

    def test_a_redirect_without_end(self):
        self.server.faults[FILE] = status(302, Location=f"/{FILE}")
        self.refused(24, FILE, "redirects", "in a loop")
        self.assertEqual(len(self.server.ranges(FILE)), 1)

    def test_nothing_that_a_terminal_obeys_comes_from_a_server(self):
        # A header's bytes are those of latin-1: ESC, BEL, U+009B and U+202E as UTF-8, half a character.
        for commands in ("\x1b[2J", "\x07", "\xc2\x9b31m", "\xe2\x80\xae", "\xe2\x80\xa8", "\xc3"):
            place = f"http://elsewhere.invalid/{commands}end"
            self.server.faults["sv-repository.json"] = status(302, Location=place)
            result = self.download(self.server.address)
            self.assertEqual(result.code, 24, result.stderr)
            self.assertEqual(len(result.stderr.splitlines()), 1)
            self.assertRegex(result.stderr, r"^svcheck: download: [\x20-\x7e\ufffd]+\n$")
            self.assertIn("elsewhere.invalid/", result.stderr)

    def test_a_line_about_a_server_has_an_end(self):
        self.server.faults["sv-repository.json"] = status(
            302, Location="http://elsewhere.invalid/" + "x" * 60000)
        result = self.download(self.server.address)
        self.assertEqual(result.code, 24)
        self.assertLess(len(result.stderr), 10300)
        self.assertTrue(result.stderr.startswith("svcheck: download: http://127.0.0.1:"))
        self.assertTrue(result.stderr.endswith("; if that is right, name that one as the repository\n"))

    def test_a_server_that_does_not_answer(self):
        self.assert_refused(self.download(f"http://127.0.0.1:{free_port()}"), 20, "tried 3 times")

    def test_a_name_that_nobody_has(self):
        self.assert_refused(self.download("http://no.such.host.invalid/sv"), 20,
                            "no.such.host.invalid")

    def test_passwords_in_addresses_are_not_shown(self):
        address = f"http://me:secret@127.0.0.1:{free_port()}/sv"
        result = self.download(address)
        self.assertNotIn("secret", result.stderr)
        self.assertEqual(result.code, 20)


if __name__ == "__main__":
    unittest.main()
