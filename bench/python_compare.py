#!/usr/bin/python3
"""Training from Python beside quorvel-train, on the same runs, side by side.

    PYTHONPATH=build-release/python taskset -c 2 /usr/bin/python3 bench/python_compare.py \
        build-release/cli/quorvel-train [rounds]

For each run, the rounds alternate between the program and the module; each takes the best of
its rounds. The program's time is its whole process (reading the file, the setup, the run); the
module's is read_patterns + Network + train in the running interpreter, so the interpreter's own
start and the import are left out, as the program's loading is not. Both train the same run
from the same seed (the script checks that they end with the same total SSE) and print nothing
per printout: the program with --json to a pipe that is read, the module with no callback.
"""

import pathlib
import subprocess
import sys
import tempfile
import time

import numpy as np

import quorvel


def images_file(path):
    """784-100-10 on 3000 patterns: random 28 x 28 grey images, one-of-ten targets."""
    rng = np.random.default_rng(7)
    inputs = rng.uniform(size=(3000, 784)).round(3)
    targets = np.eye(10)[rng.integers(0, 10, size=3000)]
    with open(path, "w") as out:
        out.write("10 100 784 3000\n")
        np.savetxt(out, inputs, fmt="%.3f")
        np.savetxt(out, targets, fmt="%d")


def program_run(program, path, options):
    start = time.perf_counter()
    done = subprocess.run([program, str(path), *options, "--json", "--no-progress"], capture_output=True, check=False)
    elapsed = time.perf_counter() - start
    if done.returncode not in (0, 1):
        sys.exit(done.stderr.decode())
    final = done.stdout.decode().splitlines()[-1]
    return elapsed, float(final.split('"total_sse":')[1].split(",")[0])


def module_run(path, settings, seed):
    start = time.perf_counter()
    net = quorvel.Network(quorvel.read_patterns(str(path)), **settings)
    result = net.train(seed=seed)
    return time.perf_counter() - start, result.sse


def main():
    program = sys.argv[1]
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    examples = pathlib.Path(__file__).resolve().parents[1] / "examples"
    with tempfile.TemporaryDirectory() as folder:
        images = pathlib.Path(folder) / "images.net"
        images_file(images)
        runs = [
            ("xor, value units, 100000 epochs", examples / "xor.net",
             ["--type", "value", "--epochs", "100000", "--no-all-hits", "--seed", "1"],
             dict(type="value", epochs=100000, no_all_hits=True)),
            ("784-100-10 x 3000, sigmoid, 20 epochs", images,
             ["--type", "intdev", "--epochs", "20", "--no-all-hits", "--seed", "1"],
             dict(type="intdev", epochs=20, no_all_hits=True)),
        ]
        print(f"{'run':40s} {'quorvel-train':>14s} {'module':>10s} {'module/program':>15s}")
        for name, path, options, settings in runs:
            ours, theirs = [], []
            for _ in range(rounds):
                t, sse_program = program_run(program, path, options)
                theirs.append(t)
                t, sse_module = module_run(path, settings, 1)
                ours.append(t)
                if sse_module != sse_program:
                    sys.exit(f"{name}: the module ended with SSE {sse_module!r}, the program with {sse_program!r}")
            print(f"{name:40s} {min(theirs):13.3f}s {min(ours):9.3f}s {min(ours) / min(theirs):14.3f}")


if __name__ == "__main__":
    main()
