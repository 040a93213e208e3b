"""Fixtures of the module's tests: the repository's example data and the
program built beside it, whose JSON the module's results are compared with."""

import json
import os
import re
import subprocess
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
EXAMPLES = ROOT / "examples"


def counts_of(name):
    """The counts of a data file of examples/: the numbers after its title line."""
    lines = (EXAMPLES / name).read_text().splitlines()
    return [float(field) for field in re.split(r"[\s,]+", " ".join(lines[1:])) if field]


@pytest.fixture(scope="session")
def talven_json():
    """Runs `talven fit FILE ARGS... -f json` on a file of examples/ and
    returns its one data set's object. The program is $TALVEN_BINARY, else
    build/talven; the tests that need it are skipped when it is not built."""
    binary = Path(os.environ.get("TALVEN_BINARY", ROOT / "build" / "talven")).resolve()
    if not binary.is_file():
        pytest.skip(f"{binary} is not built (TALVEN_BINARY names the program)")

    def run(name, *arguments):
        done = subprocess.run(
            [str(binary), "fit", name, *arguments, "-f", "json"],
            cwd=EXAMPLES,
            capture_output=True,
            text=True,
            check=True,
        )
        (data_set,) = json.loads(done.stdout)
        return data_set

    return run
