"""Where the tests find the examples and quorvel-train: from ctest's environment, or beside
this checkout (the build folder `build`)."""

import os
import pathlib
import shutil

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]


@pytest.fixture(scope="session")
def examples():
    return pathlib.Path(os.environ.get("QUORVEL_EXAMPLES", ROOT / "examples"))


@pytest.fixture(scope="session")
def quorvel_train():
    given = os.environ.get("QUORVEL_TRAIN") or shutil.which("quorvel-train")
    if not given and (ROOT / "build" / "cli" / "quorvel-train").exists():
        given = str(ROOT / "build" / "cli" / "quorvel-train")
    if not given:
        pytest.fail("quorvel-train not found: set QUORVEL_TRAIN to the program (ctest does)")
    return given
