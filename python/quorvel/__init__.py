"""Quorvel-lite's network engine in Python.

Pattern sets, networks of sigmoid ("intdev") and Gaussian value units trained pattern by
pattern with back-propagation, their responses and results reports, with the numbers of
quorvel-train: the same file, settings and seed give the same weights, bit for bit.

    import quorvel
    patterns = quorvel.read_patterns("xor.net")
    net = quorvel.Network(patterns, type="value")
    result = net.train(seed=1)
    print(result.epochs, result.sse, net.weights["input_hidden"])

The scikit-learn estimators are in quorvel.sklearn.
"""

from ._quorvel import (
    Network,
    Patterns,
    Printout,
    RunOutcome,
    RunResult,
    load_network,
    read_patterns,
    repeated_runs,
)

__all__ = [
    "Network",
    "Patterns",
    "Printout",
    "RunOutcome",
    "RunResult",
    "load_network",
    "read_patterns",
    "repeated_runs",
]
