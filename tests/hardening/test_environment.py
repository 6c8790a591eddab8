"""No variable of the environment brings code into the program, and no file is written but those that
are asked for. (What the dynamic linker takes from LD_ variables happens before the program starts.)
"""

import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import unittest
from pathlib import Path

BUILD = Path(sys.argv[1]).resolve()
MARKER, PROBE, DRIVER = (Path(argument).resolve() for argument in sys.argv[2:5])
SAMPLE = BUILD / "share" / "svcheck" / "sample"

LET_IN = {
    "HOME": "/nowhere", "XDG_CONFIG_HOME": "/nowhere/config", "XDG_STATE_HOME": "/nowhere/state",
    "TMPDIR": "/tmp", "TMP": "/tmp", "TEMP": "/tmp", "TERM": "dumb", "NO_COLOR": "1",
    "SVCHECK_METRICS": "metrics", "SVCHECK_ARGUMENTS": "--live", "http_proxy": "http://p:1",
    "https_proxy": "http://p:1", "HTTPS_PROXY": "http://p:1", "all_proxy": "http://p:1",
    "ALL_PROXY": "http://p:1", "no_proxy": "here", "NO_PROXY": "here"}
# From libraries' manuals, and near misses of the names above.
FORGOTTEN = (
    "GCONV_PATH LOCPATH NLSPATH HOSTALIASES LOCALDOMAIN RES_OPTIONS TZ TZDIR MALLOC_TRACE PATH LANG "
    "LC_ALL OPENSSL_CONF OPENSSL_ENGINES OPENSSL_MODULES SSLKEYLOGFILE SSL_CERT_FILE SSL_CERT_DIR "
    "CURL_CA_BUNDLE CURL_HOME GSS_MECH_CONFIG KRB5_CONFIG KRB5CCNAME KRB5_KTNAME KRB5_TRACE LDAPCONF "
    "LDAPRC GNUTLS_SYSTEM_PRIORITY_FILE P11_KIT_STRICT HTTP_PROXY LD_LIBRARY_PATH LD_BIND_NOW "
    "SVCHECK svcheck_format HOMES home XDG_STATE_HOMES XDG_DATA_HOME TERMS NO_COLORS no_proxys").split()


class EnvironmentTest(unittest.TestCase):
    def setUp(self):
        # The loader takes a blank in LD_PRELOAD for the end of a name.
        folder = tempfile.TemporaryDirectory(prefix="hardening-")
        self.addCleanup(folder.cleanup)
        self.folder = Path(folder.name).resolve()
        self.work = self.folder / "work"
        self.work.mkdir()
        self.code = self.folder / "code"
        self.code.mkdir()
        self.library = shutil.copy(MARKER, self.code / "marker.so")
        shutil.copy(MARKER, self.code / "legacy.so")
        (self.code / "gconv-modules").write_text(
            "module ANSI_X3.4-1968// UTF-8// marker 1\nmodule ANSI_X3.4-1968// INTERNAL marker 1\n")
        (self.code / "openssl.cnf").write_text(
            "openssl_conf = all\n[all]\nproviders = those\nengines = these\n[those]\nx = it\n"
            f"[it]\nmodule = {self.code}/marker.so\nactivate = 1\n[these]\ny = that\n"
            f"[that]\ndynamic_path = {self.code}/marker.so\ninit = 1\n")
        (self.code / "mech").write_text(f"one 1.3.6.1.4.1.5 {self.code}/marker.so\n")

    def loaded(self):
        return sorted(self.code.glob("*.loaded"))

    def environment(self):
        return {"PATH": os.environ["PATH"], "HOME": str(self.folder / "home"), "LC_ALL": "C",
                "XDG_STATE_HOME": str(self.folder / "state"),
                "GCONV_PATH": str(self.code), "OPENSSL_CONF": str(self.code / "openssl.cnf"),
                "OPENSSL_ENGINES": str(self.code), "OPENSSL_MODULES": str(self.code),
                "GSS_MECH_CONFIG": str(self.code / "mech")}

    def run_svcheck(self, *arguments, environment=None):
        return subprocess.run([BUILD / "bin" / "svcheck", *map(str, arguments)], text=True,
                              cwd=self.work, env=environment or self.environment(),
                              capture_output=True, timeout=60)


class TheEnvironment(EnvironmentTest):
    def test_the_library_leaves_its_mark_where_it_is_loaded(self):
        subprocess.run(["openssl", "rand", "-hex", "4"], env=self.environment(),
                       capture_output=True, check=False, timeout=60)
        self.assertNotEqual(self.loaded(), [])

    def test_a_download_loads_no_code_of_others(self):
        run = self.run_svcheck("check", "--live", "--allow-unsigned", "--repository",
                               "https://127.0.0.1:1", "--inventory", SAMPLE / "inventory.xml",
                               "--drive-root", self.folder / "drives")
        self.assertEqual(run.returncode, 4, run.stderr)
        self.assertEqual(self.loaded(), [])

    def test_a_collection_loads_no_code_of_others(self):
        self.run_svcheck("collect", "--output", "inventory.xml")
        self.run_svcheck("collect", "--capture", "capture.tar")
        self.assertTrue((self.work / "capture.tar").exists())
        self.assertEqual(self.loaded(), [])

    def test_a_check_writes_what_it_is_told_to_and_nothing_else(self):
        run = self.run_svcheck("check", "--inventory", SAMPLE / "inventory.xml", "--catalogue",
                               SAMPLE / "catalogue", "--output", "report", "--log", "log")
        self.assertEqual(run.returncode, 0, run.stderr)
        written = {str(path.relative_to(self.folder)) for path in self.folder.rglob("*")
                   if path.is_file() and self.code not in path.parents}
        self.assertEqual(written, {"work/report", "work/log"})

    @unittest.skipIf(shutil.which("strace") is None, "nothing to watch calls with")
    @unittest.skipIf(b"__asan_init" in (BUILD / "bin" / "svcheck").read_bytes(),
                     "a sanitizer starts a program of its own")
    def test_no_verb_starts_a_program_or_listens(self):
        inventory = ("--inventory", SAMPLE / "inventory.xml")
        catalogue = ("--catalogue", SAMPLE / "catalogue")
        calls = self.folder / "calls"
        for arguments in (("check", *inventory, *catalogue), ("explain", *inventory, *catalogue),
                          ("check", "--live", "--allow-unsigned", "--repository",
                           "http://127.0.0.1:1", *inventory, "--drive-root", self.folder / "d"),
                          ("collect", "--output", "c.xml"), ("doctor", *catalogue),
                          ("query", *inventory, "--context", f"svPath={SAMPLE}/catalogue"),
                          ("fleet", *catalogue, "--inventories", SAMPLE / "inventory.xml"),
                          ("catalogue", "lint", SAMPLE / "catalogue"),
                          ("repository", "keygen", "--no-password", "--repository-key", "k.pub",
                           "--secret-key", "k.sec")):
            with self.subTest(arguments):
                subprocess.run(["strace", "-f", "-qq", "-o", calls, "-e",
                                "trace=execve,execveat,listen", BUILD / "bin" / "svcheck",
                                *map(str, arguments)], cwd=self.work, env=self.environment(),
                               capture_output=True, check=False, timeout=120)
                seen = [line for line in calls.read_text().splitlines()
                        if "execve" in line or "listen(" in line]
                self.assertEqual(len(seen), 1, seen)
                self.assertIn('/bin/svcheck"', seen[0])

    @unittest.skipIf(os.geteuid() != 0, "becomes another user")
    def test_a_relative_home_is_not_used(self):
        nobody = 65534
        for folder in (self.folder, self.work):
            os.chown(folder, nobody, nobody)
        for given in ({"HOME": "home"}, {"HOME": "home", "XDG_STATE_HOME": "state"}, {}):
            run = subprocess.run([BUILD / "bin" / "svcheck", "check", "--live", "--allow-unsigned",
                                  "--repository", "http://127.0.0.1:1", "--inventory",
                                  SAMPLE / "inventory.xml"], cwd=self.work, env=given, text=True,
                                 user=nobody, group=nobody, extra_groups=[], capture_output=True,
                                 timeout=60)
            self.assertEqual(run.returncode, 4, run.stderr)
            self.assertIn("/.local cannot be written", run.stderr)
            self.assertEqual(list(self.work.iterdir()), [], given)


class WhatIsLetIn(EnvironmentTest):
    def seen(self, *arguments):
        """What each process of a run has for an environment when it ends."""
        probe = shutil.copy(PROBE, self.code / "probe.so")
        given = {**dict.fromkeys(FORGOTTEN, ""), **LET_IN, "LD_PRELOAD": str(probe)}
        run = self.run_svcheck(*arguments, environment=given)
        self.assertEqual(run.returncode, 0, run.stderr)
        return [dict(line.split("=", 1) for line in file.read_text().splitlines())
                for file in self.code.glob("environment.*")]

    def test_is_what_is_listed_and_nothing_else(self):
        self.assertEqual(self.seen("check", "--inventory", SAMPLE / "inventory.xml", "--catalogue",
                                   SAMPLE / "catalogue"), [LET_IN])

    def test_is_the_same_for_the_workers_of_a_fleet(self):
        inventories = self.folder / "inventories"
        inventories.mkdir()
        for name in ("a.xml", "b.xml"):
            shutil.copy(SAMPLE / "inventory.xml", inventories / name)
        seen = self.seen("fleet", "--inventories", inventories, "--catalogue", SAMPLE / "catalogue",
                         "--jobs", "2")
        self.assertEqual(seen, [LET_IN] * 3)


class Asker:
    """A proxy, or a server, that wants to know who asks, and notes what it is told."""

    def __init__(self, *offers):
        self.told = []
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.address = f"127.0.0.1:{self.listener.getsockname()[1]}"
        self.offers = offers
        threading.Thread(target=self.serve, daemon=True).start()

    def serve(self):
        while True:
            try:
                connection = self.listener.accept()[0]
            except OSError:
                return
            threading.Thread(target=self.talk, args=(connection,), daemon=True).start()

    def talk(self, connection):
        with connection, connection.makefile("rb") as stream:
            lines = []
            for line in stream:
                lines.append(line.decode("latin-1").strip())
                if lines[-1]:
                    continue
                self.answer(connection, lines)
                lines = []

    def answer(self, connection, lines):
        is_proxy = lines[0].startswith(("GET http", "CONNECT"))
        header = "proxy-authorization:" if is_proxy else "authorization:"
        self.told += [line.split(" ", 2)[1] for line in lines if line.lower().startswith(header)]
        name = "Proxy-Authenticate" if is_proxy else "WWW-Authenticate"
        head = "HTTP/1.1 407 Who are you" if is_proxy else "HTTP/1.1 401 Who are you"
        offers = "".join(f"\r\n{name}: {offer}" for offer in self.offers)
        connection.sendall(f"{head}{offers}\r\nContent-Length: 0\r\n\r\n".encode())


class WhoAsks(EnvironmentTest):
    """Of the ways to say who one is, those alone that need no code of others."""

    DIGEST = 'Digest realm="r", nonce="n", qop="auth", algorithm=MD5'
    BASIC = 'Basic realm="r"'

    def told(self, *offers, proxy, scheme="http"):
        asker = Asker(*offers)
        self.addCleanup(asker.listener.close)
        job = {"repository": f"{scheme}://server.invalid/sv" if proxy
               else f"http://user:secret@{asker.address}/sv", "allowUnsigned": True,
               "folder": str(self.folder / "drives"), "state": str(self.folder / "state"),
               "attempts": 1, "proxyAddress": f"http://user:secret@{asker.address}" if proxy
               else "none"}
        run = subprocess.run([DRIVER, json.dumps(job)], env=self.environment(), text=True,
                             capture_output=True, timeout=60)
        self.assertEqual(json.loads(run.stdout.splitlines()[-1])["return"], 22 if proxy else 23,
                         run.stdout)
        self.assertEqual(self.loaded(), [])
        return asker.told

    def test_negotiate_and_ntlm_are_answered_by_nobody(self):
        for offers in (["Negotiate"], ["NTLM"], ["Negotiate", "NTLM"]):
            self.assertEqual(self.told(*offers, proxy=False), [], offers)
            for scheme in ("http", "https"):
                self.assertEqual(self.told(*offers, proxy=True, scheme=scheme), [], offers)

    def test_a_proxy_of_socks_is_offered_no_kerberos(self):
        greetings = []
        listener = socket.create_server(("127.0.0.1", 0))
        self.addCleanup(listener.close)

        def greet():
            connection = listener.accept()[0]
            greetings.append(connection.recv(300))
            connection.close()

        thread = threading.Thread(target=greet, daemon=True)
        thread.start()
        address = f"socks5h://user:secret@127.0.0.1:{listener.getsockname()[1]}"
        job = {"repository": "http://server.invalid/sv", "allowUnsigned": True, "attempts": 1,
               "folder": str(self.folder / "drives"), "state": str(self.folder / "state"),
               "proxyAddress": address}
        subprocess.run([DRIVER, json.dumps(job)], env=self.environment(), timeout=60,
                       capture_output=True, check=False)
        thread.join(10)
        version, count, *methods = greetings[0]
        self.assertEqual((version, count, methods), (5, 2, [0, 2]))  # None, user and password.

    def test_digest_and_basic_are_answered_the_safer_first(self):
        for proxy in (False, True):
            self.assertEqual(self.told("Negotiate", self.BASIC, proxy=proxy), ["Basic"])
            self.assertEqual(self.told("Negotiate", self.BASIC, self.DIGEST, proxy=proxy), ["Digest"])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
