"""The module fits as `talven fit` does: its JSON and its attributes hold the
command line's figures, to the last bit, for the same choices."""

import math

import numpy as np
import pytest
from conftest import counts_of

import talven

# Each case: a data file of examples/, the command line's choices, and the
# same choices for talven.fit. The first leaves the starts to the defaults,
# which the two share; the threads differ on purpose, as the results do not
# depend on them.
RUNS = {
    "every C, the default starts": (
        "example.dat",
        ["-c", "1-5"],
        dict(classes=range(1, 6)),
    ),
    "fewer trials than counts": (
        "example.dat",
        ["-n", "3", "-c", "1-2", "--starts", "0"],
        dict(trials=3, classes=[1, 2], starts=0),
    ),
    "fixed values": (
        "example.dat",
        ["-c", "2-3", "-k", "3=example.con", "--starts", "0"],
        dict(classes=[2, 3], constraints={3: [[None, None, None], [0.05, -1, 0.95]]}, starts=0),
    ),
    "starts and bootstrap": (
        "twelve_items.dat",
        ["-c", "1-3", "--starts", "3", "--seed", "7", "--bootstrap", "20", "--threads", "2"],
        dict(classes=[1, 2, 3], starts=3, seed=7, bootstrap=20, threads=1),
    ),
}


@pytest.fixture(scope="module", params=RUNS.values(), ids=RUNS.keys())
def both(request, talven_json):
    """The command line's data set object and the module's fits of one run."""
    name, arguments, choices = request.param
    return talven_json(name, *arguments), talven.fit(counts_of(name), **choices)


def test_to_dict_is_the_command_lines_json(both):
    expected, fits = both
    found = fits.to_dict()
    del expected["data"]["file"], expected["data"]["title"]
    assert found == expected


def test_attributes_hold_the_json_figures(both):
    expected, fits = both
    assert fits.trials == expected["data"]["trials"]
    assert fits.counts.tolist() == expected["data"]["counts"]
    assert [fit.classes for fit in fits] == [model["classes"] for model in expected["models"]]
    for fit, model in zip(fits, expected["models"]):
        for name in ("status", "iterations", "standard_errors", "standard_errors_note"):
            assert getattr(fit, name) == model[name], name
        for name in ("log_likelihood", "df", "lr_chi_square", "lr_p", "aic", "sbc", "entropy_r2"):
            assert same_number(getattr(fit, name), model[name]), name
        assert fit.warnings == tuple(model["warnings"] or ())
        assert fit.warning_codes == tuple(model["warning_codes"] or ())
        assert len(fit.warning_codes) == len(fit.warnings)
        assert fit.starts == model.get("starts")
        assert fit.bootstrap == model.get("bootstrap")
        estimates = model["estimates"] or [{}] * fit.classes
        for name in ("prevalence", "prevalence_se", "probability", "probability_se"):
            assert same_numbers(getattr(fit, name), [entry.get(name) for entry in estimates]), name
        assert fit.prevalence_fixed.tolist() == [e.get("prevalence_fixed", False) for e in estimates]
        assert same_numbers(fit.expected, model["expected"] or [None] * (fits.trials + 1))
        rows = model["classification"] or [[None] * fit.classes] * (fits.trials + 1)
        assert fit.classification.shape == (fits.trials + 1, fit.classes)
        assert same_numbers(fit.classification.ravel(), [p for row in rows for p in row])


def same_number(found, expected):
    """The same double, or NaN for a JSON null."""
    return math.isnan(found) if expected is None else found == expected


def same_numbers(found, expected):
    return len(found) == len(expected) and all(map(same_number, found, expected))


@pytest.mark.parametrize("name", RUNS)
def test_criteria_follow_from_the_log_likelihood(name):
    # What a user computes from the log likelihood, the free parameters and
    # the cases agrees with TALVEN's AIC and SBC (fixed values leave fewer
    # parameters free than the model has).
    file, _, choices = RUNS[name]
    fits = talven.fit(counts_of(file), **choices)
    fitted = [fit for fit in fits if fit.status == "converged"]
    assert fitted
    for fit in fitted:
        deviance = -2 * fit.log_likelihood
        assert fit.aic == pytest.approx(deviance + 2 * fit.free_parameters, rel=1e-14)
        assert fit.sbc == pytest.approx(
            deviance + fit.free_parameters * math.log(fits.cases), rel=1e-14
        )


def test_models_needing_fixed_values_have_no_figures():
    # Three classes have 5 parameters, more than 4 trials identify.
    fits = talven.fit(counts_of("example.dat"), classes=[2, 3])
    needing = fits.of(3)
    assert needing.status == "needs constraints"
    assert np.isnan(needing.prevalence).all() and needing.prevalence.shape == (3,)
    assert np.isnan(needing.classification).all() and needing.classification.shape == (5, 3)
    assert np.isnan(needing.aic) and needing.iterations is None
    assert fits.best is fits.of(2)


def test_models_by_number_of_classes():
    fits = talven.fit(counts_of("twelve_items.dat"), classes=[3, 1, 2, 2])
    assert [fit.classes for fit in fits] == [1, 2, 3]
    assert fits.of(2) is fits[1]
    assert fits.best.sbc == min(fit.sbc for fit in fits)
    with pytest.raises(KeyError):
        fits.of(4)


def test_frames_hold_the_figures():
    pandas = pytest.importorskip("pandas")
    fits = talven.fit(counts_of("example.dat"), classes=[1, 2, 3])
    table = fits.to_frame()
    assert isinstance(table, pandas.DataFrame)
    assert list(table.index) == [1, 2, 3]
    assert table.loc[2, "aic"] == fits.of(2).aic
    assert table.loc[3, "status"] == "needs constraints"
    estimates = fits.of(2).to_frame()
    assert list(estimates.index) == [1, 2]
    assert estimates["probability"].tolist() == fits.of(2).probability.tolist()
