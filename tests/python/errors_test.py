"""Every way a --serve command can fail, as one table: the raw line, what the reply's error
says, its exit class. Each row runs in a session signed on to a demo host that stays up, and
the session must answer the next command afterwards (a failed command never ends it)."""

import os
import subprocess
import json
import unittest

from demohosts import DemoHost

RUN = os.environ["CORVANE_RUN"]


class Serve:
    def __init__(self, *options, env=None):
        self.process = subprocess.Popen(
            [RUN, "--serve", *options], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
            stderr=subprocess.DEVNULL, env=env
        )

    def raw(self, data):
        self.process.stdin.write(data)
        self.process.stdin.flush()
        return json.loads(self.process.stdout.readline())

    def ask(self, line):
        return self.raw(line.encode() + b"\n")

    def close(self):
        self.process.stdin.close()
        code = self.process.wait(30)
        self.process.stdout.close()
        return code


class ErrorTable(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.plain = DemoHost()
        cls.tls = DemoHost("--tls")
        # A port nobody listens on: one the host had and gave up.
        gone = DemoHost()
        cls.closed_port = gone.port
        gone.close()

    @classmethod
    def tearDownClass(cls):
        cls.plain.close()
        cls.tls.close()

    def rows(self):
        p, t, c = self.plain.port, self.tls.port, self.closed_port
        # (name, connect first, raw bytes, words of the error, exit class)
        return [
            ("connection failed", False, b"connect 127.0.0.1:%d\n" % c,
             "Unable to connect to 127.0.0.1:%d" % c, 2),
            ("not a host text", False, b"connect a\x01b\n", "not a host text", 64),
            ("certificate", False, b"connect tls:127.0.0.1:%d\n" % t,
             "not trusted (--trust ", 5),
            ("time limit at a position", True, b"wait-text Nope 1 37 0.2\n",
             'waiting for "Nope" at row 1, column 37; the screen there holds "Sign"', 3),
            ("time limit anywhere", True, b"wait-text Nope 0.2\n",
             'waiting for "Nope" anywhere on the screen; the message line (row 24) holds', 3),
            ("quiet time limit", False, b"wait-quiet 0.2\n", "Not connected", 2),
            ("unknown command", True, b"frobnicate 1 2\n", "Unknown command frobnicate", 64),
            ("not UTF-8", True, b"send \xff\xfe\n", "not UTF-8 text", 64),
            ("a 10 MB line", True, b"send " + b"x" * (10 << 20) + b"\n",
             "longer than 1048576 bytes was skipped", 64),
            ("send with no text", True, b"send\n", "send needs a text", 64),
            ("no such key", True, b"key F99\n", 'no function key named "F99"', 64),
            ("goto off the screen", True, b"goto 25 1\n", "goto takes ROW COL", 64),
            ("no time limit", True, b"wait-text Sign On\n", "wait-text takes TEXT", 64),
            ("no such variable", True, b"send-env CORVANE_NOT_SET_ANYWHERE\n",
             "no environment variable", 64),
            ("not connected", False, b"send x\n", "Not connected (give connect HOST first)", 2),
            ("no such macro", True, b"macro NOPE 5\n", "cannot be read", 1),
        ]

    def test_every_error(self):
        for name, connect, data, words, code in self.rows():
            with self.subTest(name):
                serve = Serve()
                if connect:
                    self.assertTrue(serve.ask("connect 127.0.0.1:%d" % self.plain.port)["ok"])
                    self.assertTrue(serve.ask("wait-text Sign On 1 37 10")["ok"])
                reply = serve.raw(data)
                self.assertFalse(reply["ok"], reply)
                self.assertIn(words, reply["error"])
                self.assertEqual(reply["exit"], code, reply["error"])
                self.assertEqual(len(reply["screen"]), 24)
                # The session goes on.
                self.assertTrue(serve.ask("cursor")["ok"])
                self.assertEqual(serve.close(), 0)

    def test_standard_input_closed_mid_wait(self):
        # The driver writes the wait and goes: the wait is answered at its limit, then a clean end.
        serve = Serve()
        self.assertTrue(serve.ask("connect 127.0.0.1:%d" % self.plain.port)["ok"])
        serve.process.stdin.write(b"wait-text Never 0.5\n")
        serve.process.stdin.close()
        reply = json.loads(serve.process.stdout.readline())
        self.assertEqual(reply["exit"], 3)
        self.assertEqual(serve.process.stdout.readline(), b"")
        self.assertEqual(serve.process.wait(30), 0)
        serve.process.stdout.close()

    def test_a_wait_does_not_spin(self):
        serve = Serve()
        self.assertTrue(serve.ask("connect 127.0.0.1:%d" % self.plain.port)["ok"])
        self.assertTrue(serve.ask("wait-text Sign On 1 37 10")["ok"])

        def cpu_seconds():
            with open("/proc/%d/stat" % serve.process.pid) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

        before = cpu_seconds()
        self.assertEqual(serve.ask("wait-text Never 2")["exit"], 3)
        spent = cpu_seconds() - before
        # A spinning wait would cost the whole 2 s; a sleeping one a few ticks at most.
        self.assertLess(spent, 0.05)
        self.assertEqual(serve.close(), 0)

    def test_connection_lost(self):
        host = DemoHost()
        serve = Serve()
        self.assertTrue(serve.ask("connect 127.0.0.1:%d" % host.port)["ok"])
        self.assertTrue(serve.ask("wait-text Sign On 1 37 10")["ok"])
        host.close()
        reply = serve.ask("wait-text Never 10")
        self.assertEqual(reply["exit"], 2, reply["error"])
        self.assertEqual(serve.close(), 0)


if __name__ == "__main__":
    unittest.main()
