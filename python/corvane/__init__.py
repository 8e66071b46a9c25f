"""Drive a Corvane session from Python: each Session is one `corvane-run --serve` process.

    with corvane.Session(trust=None) as s:
        s.connect("127.0.0.1:2323")
        s.wait_text("Sign On", 1, 37, timeout=10)
        ...

Every method sends one command line and reads its one JSON reply; a reply that is not ok raises
CorvaneError with the cause, the exit-code class a corvane-run run would end with, the screen
and the cursor.
"""

import json
import os
import shutil
import subprocess

__all__ = ["Session", "CorvaneError"]


class CorvaneError(Exception):
    """A command that failed: `cause` (the reason, as corvane-run gives it), `exit` (2 connection
    failed or lost, 3 time limit, 5 certificate, 64 bad command, ...), `screen` (24 lines) and
    `cursor` ((row, col), 1-based)."""

    def __init__(self, cause, exit=None, screen=None, cursor=None):
        super().__init__(cause)
        self.cause = cause
        self.exit = exit
        self.screen = screen or []
        self.cursor = cursor


def _program(program):
    if program:
        return program
    return os.environ.get("CORVANE_RUN") or shutil.which("corvane-run") or "corvane-run"


class Session:
    """One session of corvane-run --serve. `trust` is the SHA-256 fingerprint of a certificate
    that does not verify but is to be taken; `macros` the macro file; `trace` a trace file."""

    def __init__(self, program=None, trust=None, macros=None, trace=None, env=None, cwd=None):
        args = [_program(program), "--serve"]
        if trust:
            args += ["--trust", trust]
        if macros:
            args += ["--macros", macros]
        if trace:
            args += ["--trace", trace]
        self._process = subprocess.Popen(
            args, stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env, cwd=cwd, bufsize=0
        )

    # The protocol: one line out, one line back.
    def command(self, line):
        if "\n" in line or "\r" in line:
            raise CorvaneError("a command is one line: no line break in it", 64)
        if self._process.poll() is not None:
            raise CorvaneError("corvane-run --serve has ended (exit %d)" % self._process.returncode, 2)
        try:
            self._process.stdin.write(line.encode("utf-8") + b"\n")
            self._process.stdin.flush()
        except BrokenPipeError:
            raise CorvaneError("corvane-run --serve has ended", 2) from None
        reply = self._process.stdout.readline()
        if not reply:
            raise CorvaneError("corvane-run --serve ended without a reply", 2)
        answer = json.loads(reply)
        if not answer.get("ok"):
            cursor = answer.get("cursor")
            raise CorvaneError(
                answer.get("error", "failed"),
                answer.get("exit"),
                answer.get("screen"),
                (cursor["row"], cursor["col"]) if cursor else None,
            )
        return answer

    def connect(self, host):
        self.command("connect " + host)

    def send(self, text):
        self.command("send " + text)

    def send_env(self, name):
        """Sends the text of environment variable `name` of the corvane-run process (give it in
        `env`): the secret is in no command line, reply or process list."""
        self.command("send-env " + name)

    def key(self, name):
        self.command("key " + name)

    def goto(self, row, col):
        self.command("goto %d %d" % (row, col))

    def wait_text(self, text, row=None, col=None, timeout=10):
        where = "" if row is None else " %d %d" % (row, col)
        return self.command("wait-text %s%s %s" % (text, where, timeout))["screen"]

    def wait_quiet(self, timeout=10):
        return self.command("wait-quiet %s" % timeout)["screen"]

    def screen(self):
        return self.command("screen")["screen"]

    def row(self, n):
        return self.command("row %d" % n)["text"]

    def region(self, row, col, rows, cols):
        return self.command("region %d %d %d %d" % (row, col, rows, cols))["lines"]

    def cursor(self):
        answer = self.command("cursor")
        return answer["row"], answer["col"]

    def macro(self, name, timeout=120):
        return self.command("macro %s %s" % (name, timeout))["screen"]

    def disconnect(self):
        self.command("disconnect")

    def quit(self):
        if self._process.poll() is None:
            try:
                self.command("quit")
            except CorvaneError:
                pass
            self._process.stdin.close()
        self._process.wait()
        self._process.stdout.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.quit()
        return False
