#!/usr/bin/env python3
"""Frames per second against an earlier commit, in one run.

Builds the earlier commit (01c3469 unless --base says otherwise) in a git worktree inside a
temporary folder, then times it and this build alternately, on the same machine at the same
time, and prints the ratios:

  sequence      `tessaline sequence basement` of 24 default frames at 1920x1080: frames per
                second, this build over the earlier one; the frames' decoded pixels compared
  png write     the PNG write of a default frame against a libpng-defaults encode of the same
                image (bench/fps/png_write_bench)
  heavy mesh    the module's "mesh build and scene preparation" phase for "Max Triangles" 10,
                "Max Iterations" 4, "Mask Kind" Bottom (916,128 triangles), all cores: the first
                frame of a sequence and the frames after it (`--quality low` only shortens the
                engine call; the mesh is the same)

Usage: python3 bench/fps/fps_bench.py [--build DIR] [--base COMMIT] [--base-build DIR]
                                      [--rounds N] [--frames N] [--keep]
--base-build reuses a build of the earlier commit (its bin/tessaline); --keep leaves the
temporary worktree and its build in place and prints where, for such reuse.
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
HEAVY = ["--set", "Max Triangles=10", "--set", "Max Iterations=4", "--set", "Mask Kind=Bottom"]
MESH_PHASE = re.compile(r"mesh build and scene preparation ([0-9.]+) ms")


def run(cmd, **kw):
    return subprocess.run(cmd, check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          text=True, **kw)


def build_base(commit, folder, jobs):
    src = os.path.join(folder, "src")
    build = os.path.join(folder, "build")
    print(f"building {commit} in {folder} ...", flush=True)
    run(["git", "-C", ROOT, "worktree", "add", "--detach", src, commit])
    run(["cmake", "-S", src, "-B", build, "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
         "-DTESSALINE_TESTS=OFF", "-DTESSALINE_BENCH=OFF"])
    run(["cmake", "--build", build, "-j", str(jobs)])
    return build


def remove_base(folder):
    src = os.path.join(folder, "src")
    if os.path.isdir(src):
        subprocess.run(["git", "-C", ROOT, "worktree", "remove", "--force", src],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    shutil.rmtree(folder, ignore_errors=True)


def timed(cmd):
    t0 = time.perf_counter()
    p = run(cmd)
    return time.perf_counter() - t0, p


def sequence_fps(tools, work, rounds, frames):
    seconds = {name: [] for name in tools}
    for r in range(rounds):
        order = list(tools) if r % 2 == 0 else list(reversed(tools))
        for name in order:
            out = os.path.join(work, f"seq_{name}")
            shutil.rmtree(out, ignore_errors=True)
            t, _ = timed([tools[name], "sequence", "basement", "-o",
                          os.path.join(out, "f_%04d.png"), "--frames", str(frames)])
            seconds[name].append(t)
    fps = {name: frames / statistics.median(v) for name, v in seconds.items()}
    pairs = []
    for i in range(frames):
        pairs += [os.path.join(work, "seq_base", f"f_{i:04d}.png"),
                  os.path.join(work, "seq_this", f"f_{i:04d}.png")]
    return fps, seconds, pairs


def heavy_mesh(tools, work, rounds, frames):
    first = {name: [] for name in tools}
    later = {name: [] for name in tools}
    for r in range(rounds):
        order = list(tools) if r % 2 == 0 else list(reversed(tools))
        for name in order:
            out = os.path.join(work, f"heavy_{name}")
            shutil.rmtree(out, ignore_errors=True)
            p = run([tools[name], "sequence", "basement", "-o", os.path.join(out, "f_%02d.png"),
                     "--frames", str(frames), "--quality", "low", "--stats"] + HEAVY)
            ms = [float(m) for m in MESH_PHASE.findall(p.stderr)]
            if len(ms) != frames:
                sys.exit(f"heavy mesh: no phase times from {name}:\n{p.stderr}")
            first[name].append(ms[0])
            later[name] += ms[1:]
    return ({n: statistics.median(v) for n, v in first.items()},
            {n: statistics.median(v) for n, v in later.items()})


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--build", default=os.path.join(ROOT, "build", "default"))
    ap.add_argument("--base", default="01c3469")
    ap.add_argument("--base-build")
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--frames", type=int, default=24)
    ap.add_argument("--keep", action="store_true")
    ap.add_argument("--jobs", type=int, default=8)
    a = ap.parse_args()

    this_tool = os.path.join(a.build, "bin", "tessaline")
    png_bench = os.path.join(a.build, "bench", "png_write_bench")
    for path in (this_tool, png_bench):
        if not os.access(path, os.X_OK):
            sys.exit(f"{path} is missing: build this tree first")

    temp = tempfile.mkdtemp(prefix="fps_bench.")
    base_folder = None
    try:
        if a.base_build:
            base_build = a.base_build
        else:
            base_folder = os.path.join(temp, "base")
            os.makedirs(base_folder)
            base_build = build_base(a.base, base_folder, a.jobs)
        tools = {"base": os.path.join(base_build, "bin", "tessaline"), "this": this_tool}
        work = os.path.join(temp, "work")
        os.makedirs(work)
        print(f"machine: {os.cpu_count()} cores, load average "
              f"{' '.join(f'{x:.1f}' for x in os.getloadavg())}", flush=True)

        fps, seconds, pairs = sequence_fps(tools, work, a.rounds, a.frames)
        same = subprocess.run([png_bench, "same"] + pairs, stdout=subprocess.PIPE, text=True)
        print(f"sequence of {a.frames} default Basement frames at 1920x1080, {a.rounds} runs each: "
              f"{a.base} {fps['base']:.2f} fps, this {fps['this']:.2f} fps "
              f"(seconds {seconds['base']} / {seconds['this']})")
        print(f"sequence fps ratio: {fps['this'] / fps['base']:.2f}x (goal >= 4); "
              f"frames: {same.stdout.strip()}", flush=True)

        frame = os.path.join(work, "default.png")
        run([this_tool, "render", "basement", "-o", frame])
        png = subprocess.run([png_bench, "time", frame, "--reps", "9"], stdout=subprocess.PIPE,
                             text=True)
        print(png.stdout.strip(), flush=True)

        first, later = heavy_mesh(tools, work, a.rounds, 3)
        print(f"heavy Basement mesh (mesh build and scene preparation, {os.cpu_count()} cores): "
              f"first frame {a.base} {first['base']:.1f} ms, this {first['this']:.1f} ms; "
              f"later frames {later['base']:.1f} ms, this {later['this']:.1f} ms")
        print(f"heavy mesh ratio: first frame {first['base'] / first['this']:.2f}x, later frames "
              f"{later['base'] / later['this']:.2f}x faster (goal >= 3)")
        return 0 if same.returncode == 0 and png.returncode == 0 else 1
    finally:
        if a.keep:
            print(f"kept: {temp} (the earlier build in {base_folder}/build)" if base_folder
                  else f"kept: {temp}")
        else:
            if base_folder:
                remove_base(base_folder)
            shutil.rmtree(temp, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
