#!/usr/bin/env python3
"""Checks the soak's outcome classes and its shrinking against a stand-in program whose faults
are known: a render with --deep dies of SIGSEGV, one with --quality sleeps past the time limit,
one whose "Random Seed" is odd prints a sanitizer report, every other one succeeds."""
import os
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
tessaline = sys.argv[1]

stand_in = r'''#!/usr/bin/env python3
import os, signal, sys, time
args = sys.argv[1:]
if args[0] == "params":
    os.execv(REAL, [REAL] + args)
if "--deep" in args:
    os.kill(os.getpid(), signal.SIGSEGV)
if "--quality" in args:
    time.sleep(30)
if any(a.startswith("Random Seed=") and int(a.split("=")[1]) % 2 for a in args):
    sys.stderr.write("==1==ERROR: AddressSanitizer: heap-buffer-overflow\n")
    sys.exit(1)
open(args[args.index("-o") + 1], "wb").close()
'''

with tempfile.TemporaryDirectory() as d:
    fake = os.path.join(d, "tessaline")
    with open(fake, "w") as f:
        f.write(stand_in.replace("REAL", repr(tessaline)))
    os.chmod(fake, 0o755)
    out = os.path.join(d, "out")
    run = subprocess.run([sys.executable, os.path.join(here, "soak.py"), "--tessaline", fake,
                          "--modules", "basement", "--count", "40", "--seed", "3", "--jobs", "8",
                          "--time-limit", "1", "--out", out], capture_output=True, text=True)
    print(run.stdout[-3000:], run.stderr[-3000:])
    failures = open(os.path.join(out, "failures.txt")).read().split("\n")
    minimal = {}
    for header, command in zip(failures[0::2], failures[1::2]):
        minimal.setdefault(header.split(": ")[1].split(",")[0], set()).add(command.split(" --threads 1 ")[1])
    errors = []
    if run.returncode != 1:
        errors.append(f"exit status {run.returncode}, expected 1 (crashes were found)")
    expected = {"crash": "--size 160x90 --deep", "timeout": "--size 160x90 --quality low"}
    for outcome, command in expected.items():
        if minimal.get(outcome) != {command}:
            errors.append(f"{outcome}: minimal commands {minimal.get(outcome)}, expected {command!r}")
    sanitizer = minimal.get("sanitizer", set())
    if not sanitizer or any(not c.startswith("--size 160x90 --set 'Random Seed=") or
                            c.count("--") != 2 for c in sanitizer):
        errors.append(f"sanitizer: minimal commands {sanitizer}, expected size and seed alone")
    for e in errors:
        print("soak self test:", e)
    sys.exit(1 if errors else 0)
