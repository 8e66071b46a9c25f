"""The Python module against real demo hosts: a sign-on over plain TCP, telnet and TLS (taken
with --trust), a row read, a wait for a text that never comes, the README's example, and eight
sessions at once against eight hosts."""

import os
import re
import tempfile
import unittest
from concurrent.futures import ThreadPoolExecutor

from demohosts import DemoHost

import corvane

README = os.environ["CORVANE_README"]


def sign_on(session, host):
    session.connect(host)
    session.wait_text("Sign On", 1, 37, timeout=10)
    session.send("QSECOFR")
    session.key("TAB")
    session.send_env("CORVANE_TEST_PASSWORD")
    session.key("ENTER")
    session.wait_text("Demo Host Main Menu", 1, 31, timeout=10)


class SignOn(unittest.TestCase):
    def check(self, options, prefix):
        with DemoHost(*options) as host:
            env = dict(os.environ, CORVANE_TEST_PASSWORD="s3cret")
            with corvane.Session(trust=host.fingerprint, env=env) as s:
                sign_on(s, "%s127.0.0.1:%d" % (prefix, host.port))
                self.assertEqual(s.row(24).strip(), "Signed on as QSECOFR.")
                self.assertEqual(s.cursor(), (21, 7))
                self.assertEqual(s.region(21, 2, 1, 4), ["===>"])
                with self.assertRaises(corvane.CorvaneError) as caught:
                    s.wait_text("Sign On", 1, 37, timeout=0.3)
                error = caught.exception
                self.assertEqual(error.exit, 3)
                self.assertIn('the screen there holds "ost Mai"', error.cause)
                self.assertEqual(len(error.screen), 24)
                self.assertEqual(error.cursor, (21, 7))
                self.assertNotIn("s3cret", error.cause + "".join(error.screen))
                # The session goes on after a failed command.
                self.assertIn("Demo Host Main Menu", s.row(1))

    def test_plain(self):
        self.check((), "")

    def test_telnet(self):
        self.check(("--telnet",), "telnet:")

    def test_tls_with_trust(self):
        self.check(("--tls",), "tls:")


class Macros(unittest.TestCase):
    def test_a_macro_of_the_file_runs_in_the_session(self):
        with tempfile.TemporaryDirectory() as folder, DemoHost() as host:
            path = os.path.join(folder, "corvane.mac")
            with open(path, "w") as f:
                f.write("MACRO SignOn\nWAIT 01,37 Sign On\nSEND QUSER\nSEND %TAB\nSEND pw\nSEND %ENTER\n"
                        "WAIT 01,31 Demo Host Main Menu\nMACRO Stuck\nWAIT 12,05 Never there\n")
            with corvane.Session(macros=path) as s:
                s.connect("127.0.0.1:%d" % host.port)
                screen = s.macro("SignOn", timeout=10)
                self.assertIn("Demo Host Main Menu", screen[0])
                with self.assertRaises(corvane.CorvaneError) as caught:
                    s.macro("Stuck", timeout=0.3)
                self.assertEqual(caught.exception.exit, 3)
                self.assertIn("The time limit of 0.3 s passed in macro Stuck", caught.exception.cause)
                self.assertEqual(s.cursor(), (21, 7))


class Readme(unittest.TestCase):
    def test_the_readme_example_runs(self):
        text = open(README, encoding="utf-8").read()
        match = re.search(r"<!-- python-example -->\s*```python\n(.*?)```", text, re.S)
        self.assertIsNotNone(match, "the README's Python example")
        code = match.group(1)
        self.assertLessEqual(len(code.strip().splitlines()), 10)
        with DemoHost() as host:
            os.environ["DEMO_HOST"] = "127.0.0.1:%d" % host.port
            os.environ["CORVANE_PASSWORD"] = "s3cret"
            exec(compile(code, "README.md", "exec"), {})


class ManySessions(unittest.TestCase):
    def test_eight_sessions_against_eight_hosts(self):
        hosts = [DemoHost() for _ in range(8)]
        try:
            env = dict(os.environ, CORVANE_TEST_PASSWORD="s3cret")

            def one(host):
                with corvane.Session(env=env) as s:
                    sign_on(s, "127.0.0.1:%d" % host.port)
                    return s.row(24).strip()

            with ThreadPoolExecutor(8) as pool:
                rows = list(pool.map(one, hosts))
            self.assertEqual(rows, ["Signed on as QSECOFR."] * 8)
        finally:
            for host in hosts:
                host.close()


if __name__ == "__main__":
    unittest.main()
