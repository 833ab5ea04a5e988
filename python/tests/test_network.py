"""Networks: the setup's refusals (quorvel-train's, word for word), responses from the engine's
forward pass, printouts, Ctrl-C, threads, repeated runs, the network file and pickling."""

import pickle
import re
import signal
import subprocess
import threading

import numpy as np
import pytest

import quorvel


@pytest.fixture
def xor(examples):
    return quorvel.read_patterns(str(examples / "xor.net"))


# (keyword settings, the same as quorvel-train options, the keyword the message names)
REFUSALS = [
    (dict(epochs=0), ["--epochs", "0"], "epochs"),
    (dict(epochs=-5), ["--epochs", "-5"], "epochs"),
    (dict(no_max_epochs=True, no_all_hits=True), ["--no-max-epochs", "--no-all-hits"],
     "no_max_epochs and no_all_hits"),
    (dict(rate=-1), ["--rate", "-1"], "rate"),
    (dict(hidden=-1), ["--hidden", "-1"], "hidden"),
    (dict(hidden=40000), ["--hidden", "40000"], "hidden"),
    (dict(print_interval=0), ["--print-interval", "0"], "print_interval"),
    (dict(weight_max=-1), ["--weight-max", "-1"], "weight_max"),
    (dict(threshold_min=1), ["--threshold-min", "1"], "threshold_max"),
    (dict(type="relu"), ["--type", "relu"], "type"),
    (dict(weight_sign="up"), ["--weight-sign", "up"], "weight_sign"),
    # Counts beyond 32 bits: refused by their limit, not as an unexpected error.
    (dict(hidden=2**31), ["--hidden", "2147483648"], "hidden"),
    (dict(hidden=10**12), ["--hidden", "1000000000000"], "hidden"),
    (dict(epochs=2**31), ["--epochs", "2147483648"], "epochs"),
    (dict(print_interval=2**31), ["--print-interval", "2147483648"], "print_interval"),
    (dict(print_interval=-2**31 - 5), ["--print-interval", "-2147483653"], "print_interval"),
]


@pytest.mark.parametrize("settings,options,keyword", REFUSALS, ids=[o[0].lstrip("-") + "=" + (o[1] if len(o) > 1 else "")
                                                                   for _, o, _ in REFUSALS])
def test_refusals_are_quorvel_trains(quorvel_train, examples, settings, options, keyword):
    done = subprocess.run([quorvel_train, str(examples / "xor.net"), *options, "--seed", "1"],
                          capture_output=True, text=True)
    assert done.returncode == 2
    said = re.sub(r"^quorvel-train: option '[^']*': ", "", done.stderr.splitlines()[0])
    with pytest.raises(ValueError) as refused:
        quorvel.Network(quorvel.read_patterns(str(examples / "xor.net")), **settings)
    assert str(refused.value) == f"{keyword}: {said}"


@pytest.mark.parametrize("settings,match", [
    (dict(rate=float("nan")), "rate: not a finite number"),
    (dict(weight_min=float("inf")), "weight_min: not a finite number"),
    (dict(epochs=float("inf")), "epochs: not a finite number"),
])
def test_numbers_that_no_entry_could_hold_are_refused(xor, settings, match):
    with pytest.raises(ValueError, match=match):
        quorvel.Network(xor, **settings)


def test_defaults_are_quorvel_trains(xor, examples):
    net = quorvel.Network(xor)
    assert (net.type, net.num_hidden, net.rate) == ("IntDev", 2, 0.5)
    assert quorvel.Network(xor, type="Value").rate == 0.01
    assert quorvel.Network(quorvel.read_patterns(str(examples / "parity3.net"))).num_hidden == 4
    assert quorvel.Network(quorvel.Patterns(np.eye(3), np.eye(3))).num_hidden == 2


def test_responses_are_the_forward_pass_the_run_measured(examples):
    """The final SSE of a run, summed in the engine's order from the responses, to the bit."""
    p = quorvel.read_patterns(str(examples / "encoder424.net"))
    net = quorvel.Network(p, type="hybrid2", direct=True)
    result = net.train(seed=3)
    outputs, hidden = net.responses(p.inputs, hidden=True)
    assert outputs.shape == (4, 4) and hidden.shape == (4, 2)
    sse = 0.0
    for target, output in zip(p.targets, outputs):
        pattern = 0.0
        for t, a in zip(target, output):
            pattern += (t - a) * (t - a)
        sse += pattern
    assert sse == result.sse


def test_responses_of_any_inputs(xor):
    net = quorvel.Network(xor, type="value")
    net.train(seed=1)
    grid = np.random.default_rng(0).uniform(-1, 2, size=(50, 2))
    all_at_once = net.responses(grid)
    one_by_one = np.array([net.responses(row) for row in grid])
    assert np.array_equal(all_at_once, one_by_one)
    assert np.array_equal(net.responses(np.asfortranarray(grid)), all_at_once)
    assert np.array_equal(net.responses(grid.astype(np.float32)), net.responses(grid.astype(np.float32).astype(float)))
    with pytest.raises(ValueError, match="2 input units, but the rows have 3 values"):
        net.responses(np.zeros((1, 3)))


def test_weights_and_thresholds_are_copies(xor):
    net = quorvel.Network(xor, type="value", direct=True)
    net.train(seed=2)
    w = net.weights
    assert set(w) == {"input_hidden", "hidden_output", "input_output"}
    assert w["input_hidden"].shape == (2, 2) and w["hidden_output"].shape == (2, 1)
    w["input_hidden"][:] = 0
    net.thresholds["output"][:] = 0
    assert net.weights["input_hidden"].any() and net.thresholds["output"].any()
    assert "input_output" not in quorvel.Network(xor).weights


def test_one_printout_call_per_printout(xor):
    seen = []
    net = quorvel.Network(xor, type="value", print_interval=50)
    result = net.train(seed=1, on_printout=seen.append)
    assert [p.epochs for p in seen] == list(range(50, result.epochs, 50))
    assert seen[0].change is not None and all(p.hits + p.misses == 4 for p in seen)


def test_a_callback_may_look_at_the_network_but_not_change_it(xor):
    seen = []

    def look(printout):
        seen.append((printout.epochs, net.weights["input_hidden"].copy(), net.responses([0.0, 1.0])))
        if printout.epochs == 20:
            net.report()
    net = quorvel.Network(xor, type="value", print_interval=10)
    with pytest.raises(ValueError, match="cannot change the network"):
        net.train(seed=1, on_printout=look)
    assert [s[0] for s in seen] == [10, 20]
    assert not np.array_equal(seen[0][1], seen[1][1])  # the weights of the run, as it goes
    # Looking changes nothing: the run is the one trained without a callback.
    looked = quorvel.Network(xor, type="value", print_interval=10)
    looked.train(seed=1, on_printout=lambda p: looked.weights)
    plain = quorvel.Network(xor, type="value", print_interval=10)
    assert looked.result.sse == plain.train(seed=1).sse
    # Training it again from its own callback is a change too, refused as one (not as a
    # network busy in another thread: there is no other thread).
    with pytest.raises(ValueError, match="^a printout callback cannot change the network"):
        plain.train(seed=1, on_printout=lambda p: plain.train(seed=2, epochs=5))


def test_a_failing_callback_stops_the_run_and_raises(xor):
    def fail(printout):
        raise RuntimeError(f"at {printout.epochs}")
    net = quorvel.Network(xor, type="value", print_interval=10)
    with pytest.raises(RuntimeError, match="at 10"):
        net.train(seed=1, on_printout=fail)
    assert net.result.stopped == "stopped" and net.result.epochs == 10


def test_ctrl_c_stops_the_run_as_the_stop_button_does(xor):
    net = quorvel.Network(xor, type="value", print_interval=10, epochs=100000)
    with pytest.raises(KeyboardInterrupt):
        net.train(seed=1, on_printout=lambda p: signal.raise_signal(signal.SIGINT) if p.epochs == 20 else None)
    assert net.result.stopped == "stopped" and net.result.epochs == 20
    assert net.epochs_done == 20
    # The interpreter's own handler is back: Ctrl-C outside a run raises at once.
    assert signal.getsignal(signal.SIGINT) is signal.default_int_handler
    with pytest.raises(KeyboardInterrupt):
        signal.raise_signal(signal.SIGINT)


def test_why_a_run_stopped(xor):
    assert quorvel.Network(xor, type="value").train(seed=1).stopped == "all hits"
    assert quorvel.Network(xor, type="value", epochs=10).train(seed=1).stopped == "max epochs"
    diverged = quorvel.Network(xor, type="intdev", rate=1e300, weight_min=-1, weight_max=1).train(seed=1)
    assert diverged.stopped == "diverged"


def test_history_and_seed_of_the_result(xor):
    net = quorvel.Network(xor, type="value")
    result = net.train(seed=9)
    assert result.seed == 9
    assert result.history.shape[1] == 2 and result.history[-1, 0] == result.epochs
    assert result.history[-1, 1] == result.sse
    clocked = net.train()
    again = net.train(seed=clocked.seed)
    assert again.sse == clocked.sse and again.epochs == clocked.epochs


def test_epochs_of_one_run(xor):
    net = quorvel.Network(xor, type="value")
    assert net.train(seed=1, epochs=30).epochs == 30
    assert net.train(seed=1).epochs == 412
    with pytest.raises(ValueError, match="^epochs: Maximum Epochs"):
        net.train(seed=1, epochs=0)
    with pytest.raises(ValueError, match="^epochs: Maximum Epochs: .* cannot be greater than 2147483647"):
        net.train(seed=1, epochs=2**40)
    # A refused count leaves the network as its own settings build it.
    assert net.train(seed=1).epochs == 412


def test_two_threads_train_as_one_after_the_other(examples):
    p = quorvel.read_patterns(str(examples / "spirals.net"))
    settings = [dict(type="value", epochs=1000, hidden=12), dict(type="intdev", epochs=1000, hidden=10, direct=True)]

    def train(s):
        net = quorvel.Network(p, **s)
        result = net.train(seed=21)
        return result.sse, result.history.tobytes(), {k: v.tobytes() for k, v in net.weights.items()}

    alone = [train(s) for s in settings]
    together = [None, None]
    threads = [threading.Thread(target=lambda k=k: together.__setitem__(k, train(settings[k]))) for k in range(2)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert together == alone


def test_a_network_trains_in_one_thread_at_a_time(xor):
    net = quorvel.Network(xor, type="value", print_interval=1, epochs=5)
    refused = []

    def look(printout):
        if printout.epochs == 1:
            worker = threading.Thread(target=lambda: refused.append(pytest.raises(ValueError, net.train, seed=1)))
            worker.start()
            worker.join()
    net.train(seed=1, on_printout=look)
    assert len(refused) == 1 and "another thread" in str(refused[0].value)


def test_repeated_runs_are_single_runs_in_seed_order(xor):
    net = quorvel.Network(xor, type="intdev")
    outcomes = quorvel.repeated_runs(net, 12, seed=100, jobs=3)
    assert [o.seed for o in outcomes] == list(range(100, 112))
    for o in outcomes:
        single = net.train(seed=o.seed)
        assert (o.epochs, o.sse, o.all_hits, o.completed) == (single.epochs, single.sse, single.hits == 4, True)
    assert [(o.epochs, o.sse) for o in quorvel.repeated_runs(net, 12, seed=100, jobs=1)] == \
        [(o.epochs, o.sse) for o in outcomes]
    with pytest.raises(ValueError, match="runs"):
        quorvel.repeated_runs(net, 0)


def same_network(a, b):
    assert a.report(sections="all", date="d", time="t") == b.report(sections="all", date="d", time="t")
    for key in a.weights:
        assert a.weights[key].tobytes() == b.weights[key].tobytes()
    for key in a.thresholds:
        assert a.thresholds[key].tobytes() == b.thresholds[key].tobytes()


@pytest.mark.parametrize("settings", [dict(type="value"), dict(type="hybrid1", direct=True), dict(type="intdev", hidden=0)])
def test_pickling_keeps_the_network(xor, settings):
    net = quorvel.Network(xor, **settings)
    net.train(seed=4)
    copy = pickle.loads(pickle.dumps(net))
    same_network(net, copy)
    assert copy.result.sse == net.result.sse and copy.result.history.tobytes() == net.result.history.tobytes()
    # Its settings too: the copy trains as the original does.
    assert copy.train(seed=6).sse == net.train(seed=6).sse


def test_pickling_patterns_from_arrays():
    p = quorvel.Patterns(np.random.default_rng(1).normal(size=(5, 3)), np.eye(5)[:, :2], name="mine")
    q = pickle.loads(pickle.dumps(p))
    assert q.name == "mine" and np.array_equal(q.inputs, p.inputs) and np.array_equal(q.targets, p.targets)


def test_network_file_round_trip(examples, tmp_path):
    (tmp_path / "xor.net").write_bytes((examples / "xor.net").read_bytes())
    net = quorvel.Network(quorvel.read_patterns(str(tmp_path / "xor.net")), type="value", direct=True)
    net.train(seed=8)
    net.save(str(tmp_path / "beside.qnet"))
    same_network(net, quorvel.load_network(str(tmp_path / "beside.qnet")))
    net.save(str(tmp_path / "embedded.qnet"), embed=True)
    (tmp_path / "xor.net").unlink()
    opened = quorvel.load_network(str(tmp_path / "embedded.qnet"))
    same_network(net, opened)
    assert opened.epochs_done == net.result.epochs


def test_network_file_of_array_patterns(tmp_path):
    p = quorvel.Patterns(np.array([[0, 0], [0, 1], [1, 0], [1, 1]]), [0, 1, 1, 0])
    net = quorvel.Network(p, type="value")
    net.train(seed=1)
    net.save(str(tmp_path / "n.qnet"), embed=True)
    same_network(net, quorvel.load_network(str(tmp_path / "n.qnet")))
    same_network(net, quorvel.load_network(str(tmp_path / "n.qnet"), p))


def test_network_file_refusals(xor, examples, tmp_path):
    net = quorvel.Network(xor, type="value")
    net.train(seed=1)
    net.save(str(tmp_path / "n.qnet"))
    other = quorvel.read_patterns(str(examples / "parity3.net"))
    with pytest.raises(ValueError):
        quorvel.load_network(str(tmp_path / "n.qnet"), other)
    (tmp_path / "bad.qnet").write_text("quorvel-network 99\n")
    with pytest.raises(ValueError, match="bad.qnet"):
        quorvel.load_network(str(tmp_path / "bad.qnet"))
    with pytest.raises(ValueError):
        net.save(str(tmp_path / "no-such-folder" / "n.qnet"))


def test_the_pattern_file_named_by_a_network_file_is_looked_for_beside_it_only(xor, examples, tmp_path):
    (tmp_path / "xor.net").write_bytes((examples / "xor.net").read_bytes())
    (tmp_path / "sub").mkdir()
    net = quorvel.Network(quorvel.read_patterns(str(tmp_path / "xor.net")), type="value")
    net.train(seed=1)
    net.save(str(tmp_path / "sub" / "n.qnet"))
    text = (tmp_path / "sub" / "n.qnet").read_text()
    assert "pattern-file-name xor.net\n" in text
    (tmp_path / "sub" / "up.qnet").write_text(text.replace("pattern-file-name xor.net", "pattern-file-name ../xor.net"))
    with pytest.raises(ValueError, match="not a file name beside it"):
        quorvel.load_network(str(tmp_path / "sub" / "up.qnet"))
    with pytest.raises(ValueError, match="xor.net"):
        quorvel.load_network(str(tmp_path / "sub" / "n.qnet"))  # not beside it
    same_network(net, quorvel.load_network(str(tmp_path / "sub" / "up.qnet"), net.patterns))


INPUTS = "The set of input patterns was:"


@pytest.mark.parametrize("sections,has,lacks", [
    (None, ["Network Type"], [INPUTS]),
    ("none", [], [INPUTS, "Network Type"]),
    ([0], [INPUTS], ["Network Type"]),
    ("inputs,general", [INPUTS, "Network Type"], []),
    ("all", [INPUTS, "Network Type"], []),
])
def test_report_sections(xor, sections, has, lacks):
    net = quorvel.Network(xor, type="value")
    net.train(seed=1)
    text = net.report(sections=sections, date="d", time="t")
    assert text.startswith("Multilayer Perceptron Training Program")
    assert all(h in text for h in has) and not any(n in text for n in lacks)
    with pytest.raises(ValueError, match="sections"):
        net.report(sections="weights,colours")
