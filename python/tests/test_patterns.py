"""Pattern sets from NumPy tables: any real dtype and memory order gives the same float64
values; what the pattern-file reader would refuse is refused with a ValueError or TypeError."""

import numpy as np
import pytest

import quorvel

XOR_IN = np.array([[0.0, 0.0], [0.0, 1.0], [1.0, 0.0], [1.0, 1.0]])
XOR_OUT = np.array([[0.0], [1.0], [1.0], [0.0]])


def wide(table):
    """The table as the middle columns of a wider one: a non-contiguous slice."""
    big = np.zeros((table.shape[0], table.shape[1] * 2 + 1))
    big[:, 1::2] = table
    return big[:, 1::2]


@pytest.mark.parametrize("make", [
    lambda t: t,                                   # float64, C order
    lambda t: np.asfortranarray(t),                # Fortran order
    wide,                                          # a strided slice
    lambda t: t.astype(np.float32),                # converted from float32
    lambda t: t.astype(np.int64),                  # and from integers
    lambda t: t.astype(bool),
    lambda t: t.tolist(),                          # plain lists
], ids=["c", "fortran", "slice", "float32", "int64", "bool", "list"])
def test_round_trip(make):
    assert not wide(XOR_IN).flags.c_contiguous
    p = quorvel.Patterns(make(XOR_IN), make(XOR_OUT))
    assert p.inputs.dtype == np.float64 and p.targets.dtype == np.float64
    assert np.array_equal(p.inputs, XOR_IN) and np.array_equal(p.targets, XOR_OUT)
    assert (len(p), p.num_inputs, p.num_outputs, p.num_hidden) == (4, 2, 1, 2)


def test_the_order_of_a_table_does_not_change_the_run():
    runs = []
    for make in (lambda t: t, np.asfortranarray, wide, lambda t: t.astype(np.float32)):
        net = quorvel.Network(quorvel.Patterns(make(XOR_IN), make(XOR_OUT)), type="value")
        runs.append((net.train(seed=5).sse, net.weights["input_hidden"].tobytes()))
    assert all(r == runs[0] for r in runs)


def test_float32_values_are_widened_exactly():
    x = np.array([[0.1, 0.7]], dtype=np.float32)
    p = quorvel.Patterns(x, [1.0])
    assert np.array_equal(p.inputs, x.astype(np.float64))


def test_copies_are_kept_and_given():
    inputs = XOR_IN.copy()
    p = quorvel.Patterns(inputs, XOR_OUT)
    inputs[0, 0] = 9.0
    assert p.inputs[0, 0] == 0.0
    p.inputs[0, 0] = 9.0
    assert p.inputs[0, 0] == 0.0


def test_flat_targets_are_one_output_unit():
    p = quorvel.Patterns(XOR_IN, np.array([0, 1, 1, 0]))
    assert p.num_outputs == 1 and np.array_equal(p.targets, XOR_OUT)


@pytest.mark.parametrize("inputs,targets,error,match", [
    (XOR_IN, XOR_OUT[:3], ValueError, "4 patterns of inputs but 3 of targets"),
    (XOR_IN.ravel(), XOR_OUT, ValueError, "two dimensions"),
    (XOR_IN[None], XOR_OUT, ValueError, "two dimensions"),
    (XOR_IN + 0j, XOR_OUT, TypeError, "real numbers"),
    (np.array([["a", "b"]]), [1.0], TypeError, "real numbers"),
    (np.array([[0.0, np.nan]]), [1.0], ValueError, "input 2 of pattern 1 is not a finite number"),
    (XOR_IN, np.array([0, 1, np.inf, 0]), ValueError, "target 1 of pattern 3 is not a finite number"),
    (np.zeros((2, 32768)), [0, 0], ValueError, "at most 32767"),
    (np.zeros((3, 1)), np.zeros((3, 11000)), ValueError, "33000 target values, but at most 32767"),
], ids=["rows", "flat-inputs", "3d", "complex", "text", "nan", "inf", "too-wide", "too-many-targets"])
def test_refusals(inputs, targets, error, match):
    with pytest.raises(error, match=match):
        quorvel.Patterns(inputs, targets)


def test_a_file_is_read_with_its_counts(examples):
    p = quorvel.read_patterns(str(examples / "encoder424.net"))
    assert (p.name, len(p), p.num_inputs, p.num_hidden, p.num_outputs) == ("encoder424.net", 4, 4, 2, 4)
    assert np.array_equal(p.inputs, np.eye(4)) and np.array_equal(p.targets, np.eye(4))


def test_an_unreadable_file_says_why(tmp_path):
    (tmp_path / "short.net").write_text("1 2 2 4\n0 0\n")
    with pytest.raises(ValueError, match="ends after 6 of the 16 values"):
        quorvel.read_patterns(str(tmp_path / "short.net"))
    with pytest.raises(ValueError, match="missing.net"):
        quorvel.read_patterns(str(tmp_path / "missing.net"))


def damaged_network_file(tmp_path):
    net = quorvel.Network(quorvel.Patterns(np.array([[0, 0], [0, 1], [1, 0], [1, 1]]), [0, 1, 1, 0]))
    net.train(seed=1)
    net.save(str(tmp_path / "n.qnet"), embed=True)
    return (tmp_path / "n.qnet").read_bytes().replace(b"\n100 ", b"\n10\xe9 ", 1)


@pytest.mark.parametrize("reader,text,match", [
    # The file's own bytes quoted in a message need not be UTF-8; the message must survive.
    ("read_patterns", lambda _: b"1 2 2 1\n0 1\n\xe9\n", r'value 7 \(line 3\), "\\xe9", is not a number'),
    ("load_network", damaged_network_file, r'sse-history entry 2 value 1 "10\\xe9" is not a number'),
])
def test_a_message_quoting_bytes_that_are_not_utf8_is_kept(tmp_path, reader, text, match):
    (tmp_path / "bad").write_bytes(text(tmp_path))
    with pytest.raises(ValueError, match=match):
        getattr(quorvel, reader)(str(tmp_path / "bad"))
