#!/usr/bin/env python3
"""Parameter soak of the three plug-ins through the `tessaline` program.

Draws random valid parameter sets from each module's own parameter list (`tessaline params
MODULE --json`): some uniform over each valid range, some pushed to the ends of the ranges,
some changing only a few parameters, with sizes, downsample, 16-bit worlds, low quality, mask
paths and texture layers mixed in. Each set is rendered by `tessaline render` under a wall-time
and a resident-memory limit; every outcome is classified:

    ok             status 0 and an output file
    out_of_memory  status 1 with PF_Err_OUT_OF_MEMORY (the module refused within its budget)
    module_error   status 1 with any other error
    bad_input      status 2 (for a set drawn from the valid ranges this is a fault)
    crash          killed by a signal we did not send, or an unknown status
    sanitizer      a sanitizer report on stderr (whatever the status)
    timeout        still running at the time limit (killed)
    over_memory    resident memory above the limit (killed)

The failures (crash, sanitizer, bad_input, timeout, over_memory) are shrunk to a minimal
command line: options are reset to their defaults one by one while the same outcome persists.
Prints the outcome counts and the time and peak-memory distribution per plug-in, writes every
result to OUT/results.jsonl and the minimal failing commands to OUT/failures.txt, and exits 1
when an outcome listed in --fail-on occurred.
"""

import argparse
import concurrent.futures
import json
import os
import random
import shlex
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib

MODULES = ("basement", "up", "single")
FAILURES = ("crash", "sanitizer", "bad_input", "timeout", "over_memory")
OUTCOMES = ("ok", "out_of_memory", "module_error") + FAILURES
SANITIZER_MARKS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:",
                   "WARNING: ThreadSanitizer", "ERROR: ThreadSanitizer",
                   "ERROR: MemorySanitizer", "UndefinedBehaviorSanitizer")


# ---- inputs the sets refer to ----------------------------------------------------------------

def write_png(path, width, height, rng):
    """A small RGBA PNG of smooth colour bands (no library needed)."""
    a, b, c = rng.randrange(256), rng.randrange(256), rng.randrange(256)
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows += bytes(((a + x * 3) & 255, (b + y * 5) & 255, (c + x + y) & 255, 255))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(bytes(rows))))
        f.write(chunk(b"IEND", b""))


def write_mask(path, width, height, rng):
    """A mask file (the host's JSON format): a few vertices with tangents inside the frame."""
    n = rng.randint(1, 6)
    vertices = []
    for _ in range(n):
        x, y = rng.uniform(0, width), rng.uniform(0, height)
        vertices.append([round(x, 2), round(y, 2),
                         round(x + rng.uniform(-width, width) / 4, 2),
                         round(y + rng.uniform(-height, height) / 4, 2),
                         round(x + rng.uniform(-width, width) / 4, 2),
                         round(y + rng.uniform(-height, height) / 4, 2)])
    with open(path, "w") as f:
        json.dump({"closed": rng.random() < 0.5, "inverted": rng.random() < 0.3,
                   "vertices": vertices}, f)


# ---- drawing sets ----------------------------------------------------------------------------

def decimal_text(value, precision):
    return f"{value:.{max(precision, 0)}f}"


def draw_value(p, mode, rng):
    """A valid text value for parameter p, or None for parameters --set does not take."""
    kind = p["type"]
    if mode == "uniform":
        end = None
    elif mode == "ends":
        end = rng.choice(("min", "max"))
    else:  # mixed
        end = rng.choice(("min", "max", None))
    if kind in ("slider", "fixed_slider"):
        lo, hi = p["valid_min"], p["valid_max"]
        if kind == "slider":
            v = lo if end == "min" else hi if end == "max" else rng.randint(lo, hi)
            return str(v)
        precision = p.get("precision", 2)
        if end == "min":
            return decimal_text(lo, precision)
        if end == "max":
            return decimal_text(hi, precision)
        v = rng.uniform(lo, hi)
        text = decimal_text(v, precision)
        if not lo <= float(text) <= hi:
            text = decimal_text(lo, precision)
        return text
    if kind == "popup":
        n = len(p["choices"])
        return str(1 if end == "min" else n if end == "max" else rng.randint(1, n))
    if kind == "checkbox":
        return rng.choice(("on", "off"))
    if kind == "color":
        return ",".join(str(rng.randrange(256)) for _ in range(3))
    if kind == "angle":
        v = -720.0 if end == "min" else 720.0 if end == "max" else rng.uniform(-720, 720)
        return f"{v:.2f}"
    if kind == "point":
        return f"{rng.uniform(-25, 125):.1f}%,{rng.uniform(-25, 125):.1f}%"
    return None


class Module:
    def __init__(self, name, tessaline):
        out = subprocess.run([tessaline, "params", name, "--json"], check=True,
                             capture_output=True, text=True).stdout
        self.name = name
        self.params = json.loads(out)["params"]
        self.settable = [p for p in self.params if draw_value(p, "uniform", random.Random(0))]
        self.layers = [p["label"] for p in self.params if p["type"] == "layer"]
        self.paths = [p["label"] for p in self.params if p["type"] == "path"]
        self.mask_kind = next((p for p in self.params if p["label"] == "Mask Kind"), None)


def draw_set(module, rng, sizes, inputs_dir, index):
    """One render's options as a list of (key, args) items; each item can be dropped alone."""
    mode = rng.choice(("uniform", "ends", "mixed", "sparse"))
    items = []
    size = rng.choice(sizes)
    items.append(("size", ["--size", size]))
    w, h = (int(s) for s in size.split("x"))
    chosen = module.settable
    if mode == "sparse":
        chosen = rng.sample(module.settable, k=min(len(module.settable), rng.randint(1, 4)))
        value_mode = "mixed"
    else:
        value_mode = mode
    for p in chosen:
        items.append(("set:" + p["label"], ["--set", f"{p['label']}={draw_value(p, value_mode, rng)}"]))
    if module.paths and rng.random() < 0.25:
        mask = os.path.join(inputs_dir, f"mask_{index}.json")
        write_mask(mask, w, h, rng)
        items.append(("mask", ["--mask", f"{module.paths[0]}={mask}"]))
        if module.mask_kind is not None and rng.random() < 0.8:
            items = [i for i in items if i[0] != "set:Mask Kind"]
            items.append(("set:Mask Kind",
                          ["--set", f"Mask Kind={len(module.mask_kind['choices'])}"]))
    for label in module.layers:
        if rng.random() < 0.25:
            png = os.path.join(inputs_dir, f"layer_{index}.png")
            write_png(png, rng.randint(1, 48), rng.randint(1, 48), rng)
            items.append(("layer:" + label, ["--layer", f"{label}={png}"]))
    downsample = rng.choice((1, 1, 1, 2, 3, 4))
    if downsample > 1:
        items.append(("downsample", ["--downsample", str(downsample)]))
    if rng.random() < 0.3:
        items.append(("deep", ["--deep"]))
    if rng.random() < 0.3:
        items.append(("quality", ["--quality", "low"]))
    return {"module": module.name, "mode": mode, "items": items}


# ---- running one render ----------------------------------------------------------------------

def resident_bytes(pid):
    try:
        with open(f"/proc/{pid}/statm") as f:
            return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")
    except (OSError, ValueError, IndexError):
        return 0


def render(args, s, out_png):
    cmd = [args.tessaline, "render", s["module"], "-o", out_png, "--threads", str(args.threads)]
    for _, a in s["items"]:
        cmd += a
    with tempfile.TemporaryFile() as err:
        start = time.monotonic()
        proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=err,
                                start_new_session=True)
        killed = None
        peak_polled = 0
        while True:
            pid, status, usage = os.wait4(proc.pid, os.WNOHANG)
            if pid != 0:
                break
            elapsed = time.monotonic() - start
            rss = resident_bytes(proc.pid)
            peak_polled = max(peak_polled, rss)
            if killed is None and elapsed > args.time_limit:
                killed = "timeout"
            elif killed is None and rss > args.memory_limit * 2**20:
                killed = "over_memory"
            if killed is not None:
                try:
                    os.killpg(proc.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
            time.sleep(0.01 if elapsed < 1 else 0.05)
        proc.returncode = 0  # reaped by wait4; keep Popen from waiting again
        seconds = time.monotonic() - start
        err.seek(0)
        stderr = err.read().decode("utf-8", "replace")
    peak = max(usage.ru_maxrss * 1024, peak_polled)
    if any(mark in stderr for mark in SANITIZER_MARKS):
        outcome = "sanitizer"
    elif killed is not None:
        outcome = killed
    elif os.WIFSIGNALED(status):
        outcome = "crash"
    else:
        code = os.WEXITSTATUS(status)
        if code == 0:
            outcome = "ok" if os.path.exists(out_png) else "crash"
        elif code == 1:
            outcome = "out_of_memory" if "PF_Err_OUT_OF_MEMORY" in stderr else "module_error"
        elif code == 2:
            outcome = "bad_input"
        else:
            outcome = "crash"
    if os.path.exists(out_png):
        os.unlink(out_png)
    return {"outcome": outcome, "seconds": round(seconds, 3), "peak_mb": round(peak / 2**20, 1),
            "status": status, "stderr": stderr[-2000:], "command": shlex.join(cmd)}


def shrink(args, s, outcome, out_png):
    """Resets options to their defaults while the outcome stays the same: the size to the
    smallest of --sizes, then blocks of the other options (halves, quarters, ... single ones)."""
    attempts = 0

    def same(items):
        nonlocal attempts
        attempts += 1
        return render(args, {"module": s["module"], "items": items}, out_png)["outcome"] == outcome

    size = [i for i in s["items"] if i[0] == "size"]
    rest = [i for i in s["items"] if i[0] != "size"]
    smallest = [("size", ["--size", args.sizes[0]])]
    if size != smallest and same(smallest + rest):
        size = smallest
    n = 2
    while rest and attempts < args.shrink_attempts:
        chunk = -(-len(rest) // n)
        for start in range(0, len(rest), chunk):
            trial = rest[:start] + rest[start + chunk:]
            if attempts >= args.shrink_attempts:
                break
            if same(size + trial):
                rest = trial
                n = max(n - 1, 2)
                break
        else:
            if chunk == 1:
                break
            n = min(len(rest), n * 2)
    cmd = [args.tessaline, "render", s["module"], "-o", "out.png", "--threads", str(args.threads)]
    for _, a in size + rest:
        cmd += a
    return shlex.join(cmd), attempts


# ---- the summary -----------------------------------------------------------------------------

def quantile(values, q):
    v = sorted(values)
    if not v:
        return float("nan")
    k = min(len(v) - 1, max(0, int(round(q * (len(v) - 1)))))
    return v[k]


def summary(results):
    lines = []
    header = f"{'plug-in':<9} {'sets':>5} " + " ".join(f"{o:>13}" for o in OUTCOMES)
    lines.append(header)
    for m in MODULES + ("all",):
        rs = [r for r in results if m == "all" or r["module"] == m]
        if not rs:
            continue
        counts = {o: sum(r["outcome"] == o for r in rs) for o in OUTCOMES}
        lines.append(f"{m:<9} {len(rs):>5} " + " ".join(f"{counts[o]:>13}" for o in OUTCOMES))
    lines.append("")
    lines.append(f"{'plug-in':<9} {'time s: median':>15} {'p99':>7} {'max':>7}   "
                 f"{'peak MB: median':>16} {'p99':>7} {'max':>7}")
    for m in MODULES + ("all",):
        rs = [r for r in results if m == "all" or r["module"] == m]
        if not rs:
            continue
        t = [r["seconds"] for r in rs]
        p = [r["peak_mb"] for r in rs]
        lines.append(f"{m:<9} {quantile(t, .5):>15.2f} {quantile(t, .99):>7.2f} {max(t):>7.2f}   "
                     f"{quantile(p, .5):>16.0f} {quantile(p, .99):>7.0f} {max(p):>7.0f}")
    return "\n".join(lines)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--tessaline", required=True, help="the tessaline program")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--count", type=int, default=300, help="number of sets (spread over the modules)")
    ap.add_argument("--modules", default=",".join(MODULES))
    ap.add_argument("--sizes", default="160x90,320x180",
                    help="comma-separated sizes drawn from; the first is the shrink's size")
    ap.add_argument("--jobs", type=int, default=min(8, os.cpu_count() or 1))
    ap.add_argument("--threads", type=int, default=1, help="engine threads of each render")
    ap.add_argument("--time-limit", type=float, default=10.0, help="seconds per render")
    ap.add_argument("--memory-limit", type=float, default=1536, help="MB resident per render")
    ap.add_argument("--shrink-attempts", type=int, default=60, help="renders per failure shrink")
    ap.add_argument("--shrink", default=",".join(FAILURES),
                    help="outcomes whose sets are shrunk to a minimal command ('none': no shrink)")
    ap.add_argument("--fail-on", default="crash,sanitizer,bad_input",
                    help="outcomes that make the exit status 1 (comma-separated, or 'none')")
    ap.add_argument("--out", help="folder for results.jsonl and failures.txt (default: temporary)")
    args = ap.parse_args()
    args.sizes = args.sizes.split(",")
    fail_on = set() if args.fail_on == "none" else set(args.fail_on.split(","))
    unknown = fail_on - set(OUTCOMES)
    if unknown:
        ap.error(f"unknown outcomes in --fail-on: {', '.join(sorted(unknown))}")

    out_dir = args.out or tempfile.mkdtemp(prefix="tessaline_soak_")
    os.makedirs(out_dir, exist_ok=True)
    work = os.path.join(out_dir, "inputs")  # masks and layers the commands refer to
    os.makedirs(work, exist_ok=True)
    modules = [Module(m, args.tessaline) for m in args.modules.split(",")]
    rng = random.Random(args.seed)
    sets = []
    for i in range(args.count):
        sets.append(draw_set(modules[i % len(modules)], rng, args.sizes, work, i))

    results = [None] * len(sets)
    done = [0]
    lock = threading.Lock()
    started = time.monotonic()

    def run(i):
        r = render(args, sets[i], os.path.join(work, f"out_{i}.png"))
        r.update(index=i, module=sets[i]["module"], mode=sets[i]["mode"])
        with lock:
            done[0] += 1
            if r["outcome"] in FAILURES:
                print(f"[{done[0]}/{len(sets)}] {r['outcome']}: {r['command']}", flush=True)
        results[i] = r

    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        list(pool.map(run, range(len(sets))))

    def write_results():
        with open(os.path.join(out_dir, "results.jsonl"), "w") as f:
            for r in results:
                f.write(json.dumps(r) + "\n")

    write_results()  # before the shrinking, which can take long
    print(summary(results), flush=True)
    failures = [r for r in results if r["outcome"] in FAILURES]
    shrink_outcomes = set() if args.shrink == "none" else set(args.shrink.split(","))
    to_shrink = [r for r in failures if r["outcome"] in shrink_outcomes]
    if to_shrink:
        def shrink_one(r):
            minimal, attempts = shrink(args, sets[r["index"]], r["outcome"],
                                       os.path.join(work, f"shrink_{r['index']}.png"))
            r["minimal"] = minimal
            r["shrink_renders"] = attempts
        with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
            list(pool.map(shrink_one, to_shrink))

    write_results()
    with open(os.path.join(out_dir, "failures.txt"), "w") as f:
        for r in failures:
            f.write(f"# set {r['index']} ({r['mode']}): {r['outcome']}, {r['seconds']} s, "
                    f"{r['peak_mb']} MB\n{r.get('minimal', r['command'])}\n")

    print(f"soak: seed {args.seed}, {len(sets)} sets, sizes {','.join(args.sizes)}, "
          f"{args.jobs} jobs x {args.threads} engine threads, limits {args.time_limit} s and "
          f"{args.memory_limit:.0f} MB, {time.monotonic() - started:.1f} s wall")
    print(summary(results))
    shown = {}
    for r in failures:  # each distinct minimal command once, with how many sets led to it
        key = (r["outcome"], r.get("minimal", r["command"]))
        shown.setdefault(key, []).append(r)
    for (outcome, command), rs in shown.items():
        r = rs[0]
        detail = f"signal {os.WTERMSIG(r['status'])}" if os.WIFSIGNALED(r["status"]) else \
            f"{r['seconds']} s, {r['peak_mb']} MB"
        print(f"{outcome} ({len(rs)} sets; {detail}): {command}")
        if outcome in ("crash", "sanitizer", "bad_input") and r["stderr"].strip():
            print("  " + r["stderr"].strip()[-1500:].replace("\n", "\n  "))
    for name in os.listdir(work):  # outputs of killed renders, temporaries
        if name.endswith(".tmp") or name.startswith(("out_", "shrink_")):
            os.unlink(os.path.join(work, name))
    print(f"soak: results in {out_dir}")
    bad = [r for r in results if r["outcome"] in fail_on]
    if bad:
        print(f"soak: FAILED: {len(bad)} renders ended as {', '.join(sorted(fail_on))}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
