"""Training from Python gives what quorvel-train gives for the same file, settings and seed:
the same network file (every weight and threshold in its shortest exact form, the settings, the
seed and its reseeds, the SSE history), the same SSE at every printout, the same final figures
and the same report bytes."""

import json
import subprocess

import numpy as np
import pytest

import quorvel

# (pattern file, keyword settings, the same as quorvel-train options)
CASES = [
    ("xor.net", dict(type="value"), ["--type", "value"]),
    ("xor.net", dict(type="intdev", direct=True), ["--type", "intdev", "--direct"]),
    ("xor.net", dict(type="hybrid1", hidden=3), ["--type", "hybrid1", "--hidden", "3"]),
    ("xor.net", dict(type="hybrid2", fixed_order=True), ["--type", "hybrid2", "--fixed-order"]),
    ("encoder424.net", dict(type="value", direct=True, epochs=400, print_interval=7),
     ["--type", "value", "--direct", "--epochs", "400", "--print-interval", "7"]),
    ("parity3.net", dict(type="intdev", rate=0.9, weight_min=-0.5, weight_max=0.5, weight_sign="pos",
                         threshold_min=-0.2, threshold_max=0.2, threshold_sign="neg", freeze_thresholds=True),
     ["--type", "intdev", "--rate", "0.9", "--weight-min", "-0.5", "--weight-max", "0.5", "--weight-sign", "pos",
      "--threshold-min", "-0.2", "--threshold-max", "0.2", "--threshold-sign", "neg", "--freeze-thresholds"]),
    ("spirals.net", dict(type="hybrid1", epochs=60, no_all_hits=True, hit_criterion=0.2),
     ["--type", "hybrid1", "--epochs", "60", "--no-all-hits", "--hit-criterion", "0.2"]),
    ("symmetry.net", dict(type="hybrid2", hidden=0, direct=True, epochs=300),
     ["--type", "hybrid2", "--hidden", "0", "--direct", "--epochs", "300"]),
]


def run_trainer(quorvel_train, path, options, seed, folder):
    report = folder / "report.txt"
    history = folder / "history.csv"
    network = folder / "trainer.qnet"
    done = subprocess.run(
        [quorvel_train, str(path), *options, "--seed", str(seed), "--json", "--report", str(report),
         "--sections", "all", "--date", "1/2/2027", "--time", "10:11:12", "--history", str(history),
         "--save-network", str(network)],
        capture_output=True, env={"LANG": "C.UTF-8", "PATH": "/usr/bin:/bin"})
    assert done.returncode in (0, 1), done.stderr
    lines = [json.loads(line) for line in done.stdout.decode().splitlines()]
    return lines, report.read_bytes(), history.read_bytes(), network.read_bytes()


@pytest.mark.parametrize("name,settings,options", CASES, ids=[f"{c[0]}-{c[1]['type']}" for c in CASES])
@pytest.mark.parametrize("seed", [1, 4000000123])
def test_same_run_as_quorvel_train(quorvel_train, examples, tmp_path, name, settings, options, seed):
    lines, report, history, network = run_trainer(quorvel_train, examples / name, options, seed, tmp_path)

    net = quorvel.Network(quorvel.read_patterns(str(examples / name)), **settings)
    printouts = []
    result = net.train(seed=seed, on_printout=printouts.append)
    net.save(str(tmp_path / "module.qnet"))
    assert (tmp_path / "module.qnet").read_bytes() == network

    *during, final = lines
    assert [(p.epochs, p.sse, p.hits, p.misses) for p in printouts] == \
        [(j["epochs"], j["total_sse"], j["hits"], j["misses"]) for j in during]
    assert (result.epochs, result.sse, result.hits, result.misses) == \
        (final["epochs"], final["total_sse"], final["hits"], final["misses"])
    assert result.history_csv() == history
    assert net.report(sections="all", date="1/2/2027", time="10:11:12").encode("utf-8", "surrogateescape") == report


def test_written_report_is_the_trainers(quorvel_train, examples, tmp_path):
    _, report, _, _ = run_trainer(quorvel_train, examples / "xor.net", ["--type", "value"], 7, tmp_path)
    net = quorvel.Network(quorvel.read_patterns(str(examples / "xor.net")), type="value")
    net.train(seed=7)
    net.write_report(str(tmp_path / "mine.txt"), sections="all", date="1/2/2027", time="10:11:12")
    assert (tmp_path / "mine.txt").read_bytes() == report


def test_patterns_from_arrays_train_as_the_file_does(examples):
    """The same numbers from NumPy give the same run as from the pattern file."""
    from_file = quorvel.read_patterns(str(examples / "parity3.net"))
    from_arrays = quorvel.Patterns(from_file.inputs, from_file.targets, hidden=from_file.num_hidden)
    a = quorvel.Network(from_file, type="value", direct=True)
    b = quorvel.Network(from_arrays, type="value", direct=True)
    ra, rb = a.train(seed=11), b.train(seed=11)
    assert (ra.epochs, ra.sse) == (rb.epochs, rb.sse)
    for key in a.weights:
        assert np.array_equal(a.weights[key], b.weights[key])
    for key in a.thresholds:
        assert np.array_equal(a.thresholds[key], b.thresholds[key])
