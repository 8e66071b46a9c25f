"""Demo hosts on loopback for the Python tests: each is started, and used once it says it listens."""

import os
import re
import subprocess
import sys
import tempfile

DEMOHOST = os.environ["CORVANE_DEMOHOST"]
sys.path.insert(0, os.environ["CORVANE_PYTHON"])


class DemoHost:
    def __init__(self, *options):
        self._err = tempfile.TemporaryFile()
        self.process = subprocess.Popen(
            [DEMOHOST, *options], stdout=subprocess.PIPE, stderr=self._err, text=True
        )
        line = self.process.stdout.readline()
        match = re.search(r"listening on (\S+):(\d+)", line)
        if not match:
            raise RuntimeError("the demo host did not start: %r" % line)
        self.port = int(match.group(2))
        self._err.seek(0)
        found = re.search(r"fingerprint (\S+)", self._err.read().decode())
        self.fingerprint = found.group(1) if found else None

    def close(self):
        self.process.terminate()
        self.process.wait()
        self.process.stdout.close()
        self._err.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
