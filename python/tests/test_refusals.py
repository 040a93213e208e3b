"""Every refusal of talven.fit, with its whole message: talven.Error (a
ValueError) in TALVEN's words for data and fixed values, ValueError or
TypeError for the other arguments."""

import numpy as np
import pytest

import talven

COUNTS = [30, 20, 15, 20, 15]
NAN = float("nan")

# Each case: the arguments of talven.fit, the exception, its message.
REFUSALS = {
    # counts
    "negative count": (
        dict(data=[30, -2, 15, 20]),
        talven.Error,
        'data[1]: Negative count: "-2"',
    ),
    "count not a number": (dict(data=[30, 20, NAN, 20]), talven.Error, 'data[2]: Not a number: "nan"'),
    "infinite count": (
        dict(data=[30, 20, 15, float("inf")]),
        talven.Error,
        'data[3]: Not a number: "inf"',
    ),
    "no cases": (dict(data=[0, 0, 0, 0]), talven.Error, 'data: Counts sum to 0: "0"'),
    "total beyond a double": (
        dict(data=[1e308, 1e308, 0, 0]),
        talven.Error,
        'data: Overflow: "total of the counts"',
    ),
    "one count": (dict(data=[30]), talven.Error, "data: 1 count: N is 1 to 1000, so at least 2 counts are needed"),
    "fewer counts than trials": (
        dict(data=COUNTS, trials=6),
        talven.Error,
        "data: trials = 6 needs 7 counts (scores 0..6): the data has 5 counts",
    ),
    "no trials": (dict(data=COUNTS, trials=0), ValueError, "trials: 0 is outside 1..1000"),
    "trials not whole": (dict(data=COUNTS, trials=3.5), talven.Error, "trials: 3.5 is outside 1..1000"),
    "trials not a number": (dict(data=COUNTS, trials="3"), TypeError, "trials: '3' is not a whole number"),
    "counts not numbers": (dict(data=["a", "b"]), ValueError, "could not convert string to float: 'a'"),
    # ratings
    "rating not 0 or 1": (
        dict(data=[[0, 1, 1], [1, 2, 0]]),
        talven.Error,
        "data[1, 1]: 2 is not a rating: 0, 1, or missing",
    ),
    "no rating": (
        dict(data=np.full((2, 4), NAN)),
        talven.Error,
        "data: no case has a rating (2 cases without one)",
    ),
    "ratings and other trials": (
        dict(data=np.zeros((3, 4)), trials=5),
        ValueError,
        "trials: 5, but the ratings have 4 columns, one per trial",
    ),
    "three dimensions": (
        dict(data=np.zeros((2, 2, 2))),
        ValueError,
        "data: counts (1 dimension), ratings (2 dimensions) or a table of trials, positives "
        "and cases, not an array of 3 dimensions",
    ),
    # tables
    "table without cases": (
        dict(data={"trials": [4], "positives": [1]}),
        ValueError,
        "data: a table has the columns 'trials', 'positives' and 'cases', not ['positives', 'trials']",
    ),
    "table with another column": (
        dict(data={"trials": [4], "positives": [1], "cases": [2], "id": [7]}),
        ValueError,
        "data: a table has the columns 'trials', 'positives' and 'cases', not "
        "['cases', 'id', 'positives', 'trials']",
    ),
    "table with trials": (
        dict(data={"trials": [4], "positives": [1], "cases": [2]}, trials=4),
        ValueError,
        "trials: a table gives every row its trials",
    ),
    "columns of different lengths": (
        dict(data={"trials": [4, 4], "positives": [1, 2], "cases": [2]}),
        talven.Error,
        'data: trials, positives and cases have 2, 2 and 1 rows: they need the same number',
    ),
    "empty table": (
        dict(data={"trials": [], "positives": [], "cases": []}),
        talven.Error,
        "data: the table has no rows",
    ),
    "trials not whole in a table": (
        dict(data={"trials": [4, 2.5], "positives": [1, 2], "cases": [2, 3]}),
        talven.Error,
        'data["trials"][1]: 2.5 is not a number of trials (a whole number from 1 to 1000)',
    ),
    "no trials in a table": (
        dict(data={"trials": [0], "positives": [0], "cases": [2]}),
        talven.Error,
        'data["trials"][0]: 0 is not a number of trials (a whole number from 1 to 1000)',
    ),
    "more positives than trials": (
        dict(data={"trials": [4, 4], "positives": [1, 5], "cases": [2, 3]}),
        talven.Error,
        'data["positives"][1]: 5 is not a number of positives of 4 trials '
        "(a whole number from 0 to 4)",
    ),
    "negative cases": (
        dict(data={"trials": [4, 4], "positives": [1, 2], "cases": [2, -3]}),
        talven.Error,
        'data["cases"][1]: -3 is not a number of at least 0',
    ),
    "table without cases at all": (
        dict(data={"trials": [4, 4], "positives": [1, 2], "cases": [0, 0]}),
        talven.Error,
        'data: Counts sum to 0: "0"',
    ),
    # classes and the repeats
    "no classes": (dict(classes=[]), ValueError, "classes: no number of classes is given"),
    "zero classes": (dict(classes=[0, 1]), ValueError, 'classes: "0": the number of classes is 1 to 10'),
    "too many classes": (
        dict(classes=11), ValueError, 'classes: "11": the number of classes is 1 to 10'
    ),
    "classes not whole": (dict(classes=[1.5]), TypeError, "classes: 1.5 is not a whole number"),
    "negative starts": (
        dict(starts=-1),
        ValueError,
        "starts: -1 is not a number of random starts (0 to 1000000)",
    ),
    "starts as a flag": (dict(starts=True), TypeError, "starts: True is not a whole number"),
    "negative seed": (
        dict(seed=-1),
        ValueError,
        "seed: -1 is not a seed (0 to 18446744073709551615)",
    ),
    "too many replicates": (
        dict(bootstrap=1_000_001),
        ValueError,
        "bootstrap: 1000001 is not a number of replicates (0 to 1000000)",
    ),
    "no threads": (dict(threads=0), ValueError, "threads: 0 is not a number of threads (1 to 1024)"),
    # fixed values
    "fixed value above 1": (
        dict(classes=3, constraints=[[NAN, NAN, NAN], [0.05, 1.5, 0.95]]),
        talven.Error,
        'constraints[3]: Constraint value above 1: "1.5"',
    ),
    "fixed prevalences above 1": (
        dict(classes=[2, 3], constraints={3: [[0.7, 0.6, -1], [-1, -1, -1]]}),
        talven.Error,
        'constraints[3]: Fixed prevalences sum to more than 1: "1.3"',
    ),
    "all prevalences below 1": (
        dict(classes=2, constraints=[[0.3, 0.3], [None, None]]),
        talven.Error,
        'constraints[2]: Fixed prevalences sum to less than 1: "0.6"',
    ),
    "fixed values of another shape": (
        dict(classes=3, constraints=[0.05, -1, 0.95]),
        ValueError,
        "constraints[3]: 2 rows of 3 values are needed, 3 prevalences and 3 probabilities, "
        "not an array of shape (3,)",
    ),
    "fixed values of a C not fitted": (
        dict(classes=[1, 2], constraints={3: [[-1] * 3, [-1] * 3]}),
        ValueError,
        "constraints[3]: 3 classes are not fitted",
    ),
    "fixed values without their C": (
        dict(classes=[2, 3], constraints=[[-1] * 3, [-1] * 3]),
        ValueError,
        "constraints: a mapping of numbers of classes to their fixed values when several "
        "numbers of classes are fitted",
    ),
}


@pytest.mark.parametrize("arguments, error, message", REFUSALS.values(), ids=REFUSALS.keys())
def test_refusal(arguments, error, message):
    arguments = {"data": COUNTS, **arguments}
    with pytest.raises(error) as raised:
        talven.fit(**arguments)
    assert str(raised.value) == message


def test_errors_of_talven_are_value_errors():
    assert issubclass(talven.Error, ValueError)
