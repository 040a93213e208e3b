"""What makes the module feel like Python's own: ids of a frame's cases, a
frame's other columns, numbers of classes as floats, the frames of unfitted
models, the text of a model, the plot, and the examples of the docstrings."""

import doctest
import os
import subprocess
import sys
import typing
from pathlib import Path

import numpy as np
import pytest
from conftest import EXAMPLES, counts_of

import talven

COUNTS = [30, 20, 15, 20, 15]


def test_examples_of_the_docstrings_run():
    import talven._plot
    import talven._summary

    for module in (talven, talven._summary, talven._plot):
        failed, _ = doctest.testmod(
            module, optionflags=doctest.ELLIPSIS | doctest.NORMALIZE_WHITESPACE, verbose=False
        )
        assert failed == 0, module.__name__
    assert doctest.testmod(talven).attempted >= 5


def test_ids_of_a_frame_index_the_posterior():
    pandas = pytest.importorskip("pandas")
    frame = pandas.read_csv(EXAMPLES / "ratings.csv")
    with pytest.raises(talven.Error, match=r"column 'case' is not numeric.*needs id='case'"):
        talven.fit(frame)
    fits = talven.fit(frame, id="case", classes=2)
    posterior = fits.of(2).posterior
    assert isinstance(posterior, pandas.DataFrame)
    assert list(posterior.index) == list(frame["case"]) == fits.ids
    plain = talven.fit(frame.drop(columns="case").to_numpy(), classes=2)
    assert (posterior.to_numpy() == plain.of(2).posterior).all()
    # without id, the frame's own index
    indexed = talven.fit(frame.set_index("case"), classes=2)
    assert list(indexed.of(2).posterior.index) == list(frame["case"])
    # ids of an array's rows
    ids = [f"P{i:03d}" for i in range(len(frame))]
    by_array = talven.fit(frame.drop(columns="case").to_numpy(), classes=2, id=ids)
    assert list(by_array.of(2).posterior.index) == ids
    with pytest.raises(ValueError, match="id: 'who' is not a column"):
        talven.fit(frame, id="who")
    with pytest.raises(ValueError, match="id: 3 ids for 100 cases"):
        talven.fit(frame.drop(columns="case").to_numpy(), id=["a", "b", "c"])


def test_a_table_frame_has_other_columns_not_looked_at():
    pandas = pytest.importorskip("pandas")
    table = pandas.DataFrame(
        {"group": list("abcde"), "trials": [4] * 5, "positives": range(5), "cases": COUNTS}
    )
    assert talven.fit(table, classes=2).to_dict() == talven.fit(COUNTS, classes=2).to_dict()


def test_numbers_of_classes_may_be_whole_floats():
    assert [model.classes for model in talven.fit(COUNTS, classes=2.0)] == [2]
    assert [model.classes for model in talven.fit(COUNTS, classes=np.array([1.0, 2.0]))] == [1, 2]
    with pytest.raises(TypeError, match="classes: 2.5 is not a whole number"):
        talven.fit(COUNTS, classes=2.5)
    with pytest.raises(TypeError, match="classes: 'two' is not a number of classes"):
        talven.fit(COUNTS, classes="two")


def test_repr_counts_one_class():
    fits = talven.fit(COUNTS, classes=[1, 2])
    assert repr(fits.of(1)).startswith("<talven.Fit 1 class, converged")
    assert repr(fits.of(2)).startswith("<talven.Fit 2 classes, converged")


def test_frame_of_models_has_the_figures_of_fitted_ones_beside_unfitted_ones():
    pytest.importorskip("pandas")
    table = talven.fit(COUNTS, classes=[1, 2, 3]).to_frame()
    assert not {"estimates", "expected", "classification"} & set(table.columns)
    for column in ("log_likelihood", "aic", "sbc", "df"):
        assert table[column].notna().tolist() == [True, True, False], column


def test_summary_is_the_text_of_talven_fit(talven_json):
    binary = Path(os.environ.get("TALVEN_BINARY", EXAMPLES.parent / "build" / "talven")).resolve()
    for classes, options in [("1-3", []), ("2", ["--starts", "4", "--bootstrap", "5"])]:
        text = subprocess.run(
            [str(binary), "fit", "example.dat", "-c", classes, *options, "-f", "text"],
            cwd=EXAMPLES, capture_output=True, text=True, check=True,
        ).stdout
        chosen = range(1, 4) if classes == "1-3" else 2
        fits = talven.fit(counts_of("example.dat"), classes=chosen,
                          **({} if not options else dict(starts=4, bootstrap=5)))
        lines = set(text.splitlines())
        for model in fits:
            summary = model.summary()
            assert isinstance(summary, str)
            assert set(summary.splitlines()) <= lines, model.classes
            assert f"{model.classes} class" in summary
    assert fits.of(2).summary().splitlines() == text.splitlines()[2:]


def test_plots_draw_a_panel_per_number_of_trials():
    matplotlib = pytest.importorskip("matplotlib")
    matplotlib.use("Agg")
    fits = talven.fit(COUNTS, classes=[1, 2])
    ax = fits.plot()
    assert ax.get_title() == "2 classes"
    assert len(ax.lines) == 3 and len(ax.patches) == 5  # expected, two classes; five bars
    ratings = np.array(
        [[1, 1, np.nan], [0, 0, 0], [1, np.nan, np.nan], [1, 1, 1], [0, 1, 0], [0, np.nan, 0]]
    )
    axes = talven.fit(ratings, classes=1).of(1).plot()
    assert sorted(a.get_title() for a in axes.flat if a.get_visible()) == [
        "1 class, n = 1 (1 cases)", "1 class, n = 2 (2 cases)", "1 class, n = 3 (3 cases)"
    ]
    with pytest.raises(ValueError, match="has no figures"):
        talven.fit(COUNTS, classes=3).of(3).plot()


def test_plot_says_what_is_missing_without_matplotlib():
    code = (
        "import sys; sys.modules['matplotlib'] = None; import talven; "
        "talven.fit([30, 20, 15, 20, 15], classes=2).plot()"
    )
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True)
    assert done.returncode != 0
    assert "plot needs matplotlib, which is not installed" in done.stderr


def test_the_package_is_typed():
    assert (Path(talven.__file__).parent / "py.typed").is_file()
    hints = typing.get_type_hints(talven.fit)
    assert hints["return"] is talven.Fits and hints["seed"] is int
