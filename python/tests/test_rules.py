"""The figures in the users' terms: decision rules, intervals that stay in
0..1, the kappas, as the command line gives them."""

import math

import numpy as np
import pytest
from conftest import counts_of

import talven


@pytest.fixture(scope="module")
def example():
    return talven.fit(counts_of("example.dat"), classes=[1, 2])


def test_the_example_rule_two_of_four(example):
    rules = example.of(2).rules
    rule = next(r for r in rules if r["at_least"] == 2)
    assert rule["sensitivity"] == pytest.approx(0.946, abs=5e-4)
    assert rule["specificity"] == pytest.approx(0.914, abs=5e-4)
    assert rule["best"] and sum(r["best"] for r in rules) == 1
    assert example.of(2).positive_classes == (2,)
    lower, upper = rule["sensitivity_ci"]
    assert 0 < lower < rule["sensitivity"] < upper < 1


def test_one_class_has_no_rules_and_says_why(example):
    one = example.of(1)
    assert one.rules == []
    assert one.rules_note == "a model of one class has no positive class"


def test_rules_are_the_command_line_s(example, talven_json):
    models = talven_json("example.dat", "-c", "1-2")["models"]
    assert example.of(2).rules == models[1]["decision_rules"]
    assert example.of(2).icl == models[1]["icl"]
    assert example.fleiss_kappa == talven_json("example.dat", "-c", "1-2")["data"]["fleiss_kappa"]


def test_confint_stays_in_the_unit_interval_and_profiles_a_bound():
    fits = talven.fit(counts_of("twelve_items.dat"), classes=4)
    fit = fits.of(4)
    intervals = fit.confint()
    # the Wald interval of class 1's prevalence leaves 0..1; this one does not
    wald = fit.prevalence[0] - 1.959963984540054 * fit.prevalence_se[0]
    assert wald < 0
    assert 0 < intervals["prevalence"][0, 0] < fit.prevalence[0]
    assert np.all((intervals["probability"] >= 0) & (intervals["probability"] <= 1))
    # class 1's probability lies on 0: the profile interval runs from there
    assert fit.probability_at_boundary[0]
    assert intervals["probability"][0, 0] == 0
    assert fit.estimates[0]["probability_ci_method"] == "profile"


def test_positive_classes_and_prevalence_given():
    fit = talven.fit(counts_of("example.dat"), classes=2, positive=1, prevalence=0.1).of(2)
    assert fit.positive_classes == (1,)
    p = fit.probability[0]
    assert fit.rules[0]["sensitivity"] == pytest.approx(1 - (1 - p) ** 4, rel=1e-12)
    se, sp = fit.rules[1]["sensitivity"], fit.rules[1]["specificity"]
    assert fit.rules[1]["ppv_given"] == pytest.approx(0.1 * se / (0.1 * se + 0.9 * (1 - sp)))
    with pytest.raises(ValueError, match=r"prevalence: 1\.5 is not a prevalence"):
        talven.fit(counts_of("example.dat"), classes=2, prevalence=1.5)
    with pytest.raises(ValueError, match="positive: 11 is not a class number"):
        talven.fit(counts_of("example.dat"), classes=2, positive=11)


def test_rules_frame_has_interval_columns(example):
    pandas = pytest.importorskip("pandas")
    frame = example.of(2).rules_frame()
    assert isinstance(frame, pandas.DataFrame)
    assert list(frame["at_least"]) == [1, 2, 3, 4]
    assert (frame["specificity_ci_lower"] < frame["specificity"]).all()
    assert math.isnan(example.of(2).average_posterior.sum()) is False
