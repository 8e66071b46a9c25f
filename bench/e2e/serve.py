#!/usr/bin/python3
"""corvane-run --serve's speed against a local demo host, each figure beside its reference:
  1. one command round trip (cursor), median of 2000; goal: below 1 ms;
  2. send-then-wait-for-echo, start to end (start, connect, wait for the sign-on panel, send a
     user name, wait for its echo, quit), through the Python module against the same macro run
     by corvane-run, medians of --runs N (9) each; goal: at most 1.2 x.

    bench/e2e/serve.py BUILD_DIR [--runs N]
"""

import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

build = os.path.abspath(sys.argv[1])
runs = int(sys.argv[sys.argv.index("--runs") + 1]) if "--runs" in sys.argv else 9
here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "..", "python"))
import corvane  # noqa: E402

RUN = os.path.join(build, "corvane-run")
host = subprocess.Popen([os.path.join(build, "corvane-demohost")], stdout=subprocess.PIPE,
                        stderr=subprocess.DEVNULL, text=True)
port = int(re.search(r":(\d+)", host.stdout.readline()).group(1))
address = "127.0.0.1:%d" % port
work = tempfile.mkdtemp(prefix="corvane-serve-bench.")
with open(os.path.join(work, "corvane.mac"), "w") as f:
    f.write("MACRO Echo\nWAIT 01,37 Sign On\nSEND QUSER\nWAIT 06,53 QUSER\nEXIT\n")

try:
    # 1. The round trip.
    with corvane.Session(program=RUN) as s:
        s.connect(address)
        s.wait_text("Sign On", 1, 37, timeout=10)
        trips = []
        for _ in range(2000):
            t0 = time.perf_counter()
            s.cursor()
            trips.append(time.perf_counter() - t0)
    trip_ms = statistics.median(trips) * 1000

    # 2. The same steps, driven and as a macro.
    def driven(quiet=False):
        t0 = time.perf_counter()
        with corvane.Session(program=RUN) as s:
            s.connect(address)
            s.wait_text("Sign On", 1, 37, timeout=10)
            s.send("QUSER")
            # The macro's SEND also waits for the host to go quiet: the same steps exactly.
            if quiet:
                s.wait_quiet(timeout=10)
            s.wait_text("QUSER", 6, 53, timeout=10)
        return time.perf_counter() - t0

    def macro():
        t0 = time.perf_counter()
        subprocess.run([RUN, address, "Echo"], cwd=work, check=True)
        return time.perf_counter() - t0

    driven_s = statistics.median(driven() for _ in range(runs))
    quiet_s = statistics.median(driven(True) for _ in range(runs))
    macro_s = statistics.median(macro() for _ in range(runs))
finally:
    host.terminate()
    host.wait()

ratio = max(driven_s, quiet_s) / macro_s
print("serve: cursor round trip median %.3f ms (goal < 1 ms): %s" % (trip_ms, "met" if trip_ms < 1 else "MISSED"))
print("serve: send-then-wait-for-echo %.1f ms driven (%.1f ms with the macro's quiet wait), %.1f ms as a "
      "corvane-run macro, ratio %.2f (goal <= 1.2): %s"
      % (driven_s * 1000, quiet_s * 1000, macro_s * 1000, ratio, "met" if ratio <= 1.2 else "MISSED"))
sys.exit(0 if trip_ms < 1 and ratio <= 1.2 else 1)
