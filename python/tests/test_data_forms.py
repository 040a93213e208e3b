"""Every form of data gives the fit of the counts it aggregates to."""

import copy
import numpy as np
import pytest

import talven

# Cases by number of positive outcomes on 4 trials (examples/example.dat).
COUNTS = [30, 20, 15, 20, 15]


def ratings_of(counts, trials, seed=5):
    """A case-by-trial matrix of 0/1 with counts[k] cases of k positives,
    the positives of each case on trials drawn at random, the rows shuffled."""
    generator = np.random.default_rng(seed)
    rows = []
    for k, cases in enumerate(counts):
        for _ in range(cases):
            row = np.zeros(trials)
            row[generator.choice(trials, size=k, replace=False)] = 1
            rows.append(row)
    return generator.permutation(np.array(rows))


PATTERN_FIGURES = ("log_likelihood", "aic", "sbc", "abic", "caic")


def models_of(fits):
    """The models' fields of the fits, as comparable() makes them."""
    return comparable(fits.to_dict()["models"])


def comparable(models):
    """The models' fields, but for the count of ratings rows without a rating,
    which only a ratings matrix has, and the log likelihood and criteria:
    of ratings those of the rating patterns, the score table's log L less the
    cases' sum of ln C(n, k) (score_log_likelihood keeps the score table's),
    the same offset for every model and twice it in every criterion."""
    models = copy.deepcopy(models)
    offsets = set()
    for model in models:
        model.pop("cases_without_rating", None)
        if model["log_likelihood"] is None:
            continue
        offset = model["score_log_likelihood"] - model["log_likelihood"]
        offsets.add(round(offset, 6))
        assert model["aic"] - 2 * offset == pytest.approx(
            -2 * model["score_log_likelihood"] + 2 * model["free_parameters"], rel=1e-12)
        for name in PATTERN_FIGURES:
            model.pop(name)
    assert len(offsets) <= 1
    return models


@pytest.fixture(scope="module")
def counts_fits():
    return talven.fit(COUNTS, classes=[1, 2])


@pytest.mark.parametrize(
    "data",
    [
        np.array(COUNTS, dtype=np.int64),
        tuple(float(count) for count in COUNTS),
        ratings_of(COUNTS, 4),
        ratings_of(COUNTS, 4).T.copy().T,  # column-major
        ratings_of(COUNTS, 4).astype(bool),
        {"trials": [4] * 5, "positives": range(5), "cases": COUNTS},
        # rows of one pair add up, in any order
        {"trials": [4] * 7, "positives": [4, 0, 1, 2, 3, 0, 4], "cases": [5, 10, 20, 15, 20, 20, 10]},
    ],
    ids=["int array", "tuple", "ratings", "column-major ratings", "bool ratings", "table",
         "table with repeated pairs"],
)
def test_forms_of_one_number_of_trials_fit_as_their_counts(data, counts_fits):
    fits = talven.fit(data, classes=[1, 2])
    assert fits.counts.tolist() == COUNTS
    assert models_of(fits) == models_of(counts_fits)


def test_posterior_of_a_ratings_matrix_is_per_case():
    ratings = ratings_of(COUNTS, 4)
    ratings = np.vstack([ratings, np.full((2, 4), np.nan)])  # two cases without a rating
    fits = talven.fit(ratings, classes=2)
    fit = fits[0]
    positives = np.nansum(ratings, axis=1).astype(int)
    assert fit.posterior.shape == (len(ratings), 2)
    assert (fit.posterior[:-2] == fit.classification[positives[:-2]]).all()
    assert np.isnan(fit.posterior[-2:]).all()
    assert fits.cases_without_rating == 2 and fits.cases == len(ratings) - 2


def test_posterior_of_counts_is_per_score():
    fit = talven.fit(COUNTS, classes=2)[0]
    assert fit.posterior.shape == (5, 2)
    assert (fit.posterior == fit.classification).all()


def test_ratings_with_missing_cells_fit_as_their_table():
    ratings = ratings_of(COUNTS, 4)
    generator = np.random.default_rng(11)
    ratings[generator.random(ratings.shape) < 0.15] = np.nan
    rated = ~np.isnan(ratings)
    trials, positives = rated.sum(axis=1), np.nansum(ratings, axis=1)
    pairs = {}
    for n, k in zip(trials, positives):
        if n > 0:
            pairs[n, k] = pairs.get((n, k), 0) + 1
    table = {
        "trials": [n for n, _ in pairs],
        "positives": [k for _, k in pairs],
        "cases": list(pairs.values()),
    }
    fits = talven.fit(ratings, classes=[1, 2])
    assert models_of(fits) == models_of(talven.fit(table, classes=[1, 2]))
    # every case's posterior is its (n, k) cell's classification
    fit = fits.of(2)
    for case in range(len(ratings)):
        if trials[case] > 0:
            cell = fit.classification[int(trials[case])][int(positives[case])]
            assert (fit.posterior[case] == cell).all()


def test_cases_of_other_numbers_of_trials_equal_the_command_line(tmp_path, talven_json):
    """A table of several numbers of trials fits as talven fit fits its file."""
    table = {"trials": [2, 3, 3, 5, 5], "positives": [1, 0, 3, 2, 5], "cases": [4, 6, 3, 5, 2]}
    path = tmp_path / "table.txt"
    path.write_text("".join(f"{n} {k} {m}\n" for n, k, m in zip(*table.values())))
    expected = talven_json(str(path), "-i", "table", "-c", "1-2", "--starts", "3")
    for model in expected["models"]:
        model.pop("cases_without_rating")
    fits = talven.fit(table, classes=[1, 2], starts=3)
    assert models_of(fits) == comparable(expected["models"])
    counts = {2: [0, 4, 0], 3: [6, 0, 0, 3], 5: [0, 0, 5, 0, 0, 2]}
    assert {n: list(c) for n, c in fits.counts.items()} == counts
    assert set(fits.of(2).expected) == {2, 3, 5}


def test_labelled_counts_are_read_by_their_scores():
    """value_counts() of scores with no case at one score is fitted as the
    counts with that score 0, not by position."""
    import pandas as pd

    gapped = [5, 3, 0, 4, 6]
    reference = talven.fit(gapped, classes=[1, 2]).to_dict()
    scores = pd.Series([0] * 5 + [1] * 3 + [3] * 4 + [4] * 6)
    for data, trials in [(scores.value_counts(), None), ({4: 6, 0: 5, 3: 4, 1: 3}, None),
                         (scores.value_counts(), 4)]:
        assert talven.fit(data, trials=trials, classes=[1, 2]).to_dict() == reference
    assert talven.fit(scores.value_counts(), trials=6, classes=[1]).counts.tolist() == gapped + [0, 0]
    with pytest.raises(talven.Error, match=r"score 4 is beyond trials = 3"):
        talven.fit(scores.value_counts(), trials=3)
