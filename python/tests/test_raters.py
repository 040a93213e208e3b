"""The rater-specific model (model="raters" or "both"): the program's
figures of --model both on the same ratings, the arrays, fixed values and
the refusal of counts."""

import json
import os
import pathlib
import subprocess

import numpy as np
import pytest

import talven

RATINGS = pathlib.Path(__file__).resolve().parents[2] / "examples" / "ratings.csv"


def ratings_matrix():
    rows = RATINGS.read_text().splitlines()
    names = rows[0].split(",")[1:]
    values = np.array([[float(cell) for cell in row.split(",")[1:]] for row in rows[1:]])
    return names, values


def test_both_families_give_the_test_of_equal_accuracy():
    names, values = ratings_matrix()
    fits = talven.fit(values, classes=[1, 2], model="both", starts=5)
    assert [fit.model for fit in fits] == ["equal", "raters", "equal", "raters"]
    raters = fits.of(2, "raters")
    equal = fits.of(2, "equal")
    assert raters.rater_probabilities.shape == (2, 4)
    assert raters.posterior.shape == (100, 2)
    test = raters.equal_accuracy_test
    assert test["df"] == 6
    assert test["lr"] == pytest.approx(2 * (raters.log_likelihood - equal.log_likelihood))
    assert test["lr"] == pytest.approx(8.8275, abs=1e-3)
    assert equal.log_likelihood < equal.score_log_likelihood
    binary = os.environ.get("TALVEN_BINARY")
    if not binary:
        pytest.skip("TALVEN_BINARY not set: no program to compare with")
    out = subprocess.run(
        [binary, "fit", str(RATINGS), "-i", "ratings", "--id", "case", "--model", "both",
         "-c", "1-2", "--starts", "5", "-f", "json"],
        check=True, capture_output=True, text=True).stdout
    models = json.loads(out)[0]["models"]
    for fit, model in zip(fits, models):
        assert fit.log_likelihood == pytest.approx(model["log_likelihood"], rel=1e-12)
    assert np.allclose(raters.rater_probabilities, np.array(models[3]["rater_probabilities"]),
                       rtol=1e-12)
    # confint: the program's intervals, each around its estimate
    intervals = raters.confint()
    assert intervals["probability"].shape == (2, 4, 2)
    assert np.allclose(intervals["probability"], np.array(models[3]["rater_probabilities_ci"]),
                       rtol=1e-12)
    assert np.allclose(intervals["prevalence"],
                       [entry["prevalence_ci"] for entry in models[3]["estimates"]], rtol=1e-12)
    assert np.all(intervals["probability"][:, :, 0] < raters.rater_probabilities)
    assert np.all(raters.rater_probabilities < intervals["probability"][:, :, 1])
    first = raters.rater_accuracy["raters"][0]
    assert first["specificity_ci"] == models[3]["rater_accuracy"]["raters"][0]["specificity_ci"]


def test_fixed_values_and_counts_refused():
    _, values = ratings_matrix()
    fit = talven.fit(values, classes=2, model="raters", starts=3,
                     rater_constraints={2: [[None, None, None, 0], [None] * 4]})[0]
    assert fit.rater_probabilities[0, 3] == 0
    # a fixed value has no interval, the free ones theirs
    assert np.isnan(fit.confint()["probability"][0, 3]).all()
    assert not np.isnan(fit.confint()["probability"][0, :3]).any()
    assert fit.free_parameters == 8
    with pytest.raises(talven.Error, match="needs ratings, one column per rater"):
        talven.fit([30, 20, 15, 20, 15], model="raters")
