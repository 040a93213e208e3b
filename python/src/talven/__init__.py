"""Latent class models for a mixture of binomials, fitted as ``talven fit`` fits them.

Each case was observed on a number of binary trials (raters who judge it
positive or negative, test items scored right or wrong); the cases come from
C latent classes, each with its own prevalence and its own probability of a
positive outcome. ``fit`` estimates them by maximum likelihood for every C
asked for, with the estimates, standard errors and fit statistics of
``talven fit``, to the last bit for the same starts, seed and bootstrap.

>>> import talven
>>> fits = talven.fit([30, 20, 15, 20, 15], classes=range(1, 4))
>>> best = fits.best                     # the lowest SBC
>>> best.classes, best.status
(2, 'converged')
>>> best.prevalence.round(4), best.probability.round(4)
(array([0.5201, 0.4799]), array([0.1309, 0.7437]))
>>> fits.of(3).status                    # 5 parameters, 4 trials
'needs constraints'
>>> sorted(fits.to_dict())               # the JSON object of talven fit -f json
['data', 'models', 'program', 'version']
"""

from __future__ import annotations

import copy
import numbers
from collections.abc import Iterable, Mapping, Sequence
from typing import Any, Optional, Union

import numpy as np

from . import _core
from ._core import Error
from ._plot import plot_fit
from ._summary import Text

__all__ = ["Error", "Fit", "Fits", "fit", "MAX_CLASSES"]

try:
    from importlib.metadata import PackageNotFoundError, version

    __version__ = version("talven")
except (ImportError, PackageNotFoundError):  # run from a tree that was not installed
    __version__ = "unknown"

#: The most classes of a model.
MAX_CLASSES = _core.MAX_CLASSES

# The columns of a table of cases, one row per (trials, positives) pair.
_TABLE_COLUMNS = ("trials", "positives", "cases")


#: What ``classes`` takes: one number of classes or several.
Classes = Union[int, Iterable[int]]


def fit(
    data: Any,
    trials: Optional[int] = None,
    classes: Classes = range(1, 6),
    constraints: Any = None,
    starts: Optional[int] = None,
    seed: int = 1,
    bootstrap: int = 0,
    threads: Optional[int] = None,
    id: Optional[Any] = None,
    positive: Optional[Any] = None,
    prevalence: Optional[float] = None,
    model: str = "equal",
    rater_constraints: Any = None,
) -> Fits:
    """Fits models of every number of classes in ``classes`` to the data.

    data
        One of: a sequence (or 1-D array) of counts, the numbers of cases
        with 0, 1, ..., N positive outcomes (fractions allowed, not
        negative); counts labelled by their scores (a pandas Series with an
        integer index, such as ``value_counts()`` of the scores, or a mapping
        of scores to counts), scores not given having no cases; a case-by-trial matrix (2-D array, or a pandas DataFrame)
        of ratings 0 and 1 with NaN for a rating not made; a mapping (or
        DataFrame) with the columns ``trials``, ``positives`` and ``cases``,
        one row per pair (rows of one pair add up). A case may have fewer
        trials than another; up to 1000 trials.
    trials
        For counts, N (1 to 1000): the counts of scores 0..N are used and
        any later ones are not looked at. None: all the counts (N is their
        number less 1, or the largest score of labelled counts). A matrix gives every case its trials, and so does a table.
    classes
        The numbers of classes C, 1 to MAX_CLASSES (an int, or several).
    constraints
        Fixed values: a mapping of C to 2 rows of C values, first the C
        prevalences, then the C probabilities of a positive outcome; a
        value from 0 to 1 fixes its parameter, NaN, None or -1 leaves it
        free. With one C the two rows may be given alone.
        A model whose parameters outnumber what the trials can identify
        (2C - 1 > N) is fitted only with fixed values; without them its
        status is "needs constraints".
    starts
        Random starts besides the usual start values; the best fit is kept,
        its classes in ascending order of their probability. None: the
        library's default, 20, as ``talven fit``.
    seed
        The seed of every random start and bootstrap table.
    bootstrap
        Parametric bootstrap tables per model: p values of the LR
        chi-square, and of C - 1 against C classes.
    threads
        Threads of the starts and the replicates; None: the processors
        available. The results are the same on any number of threads.
    id
        For ratings: the cases' ids, the name of a column of a DataFrame
        (taken out of the ratings), or a sequence of one id per row. The
        ids (without ``id``, a DataFrame's index) are the index of every
        model's ``posterior``, then a DataFrame, and ``Fits.ids``.
    positive
        The positive classes of the decision rules (an int or several, the
        classes as reported, in the order of P(positive)); None: of two
        classes the one with the higher P(positive), of more those above 0.5.
    prevalence
        A prevalence (above 0 and below 1) at which the rules' predictive
        values are given too (``ppv_given``, ``npv_given``); None for none.
    model
        "equal" (every trial of a class equally accurate, the default),
        "raters" (each rater, a column of a ratings matrix, with its own
        P(positive) in each class: ``rater_probabilities``, C by raters, with
        ``rater_probabilities_ci`` and ``confint()``) or
        "both" (for each C the equal model, then the rater-specific one with
        ``equal_accuracy_test``). Ratings only.
    rater_constraints
        Fixed values of the rater-specific model: a mapping of C to C rows of
        one value per rater, NaN, None or -1 for a free P(positive).

    Returns a ``Fits``, one ``Fit`` per number of classes, in ascending
    order. The analysis runs with the GIL released; with random starts or a
    bootstrap, Ctrl-C (KeyboardInterrupt) stops it once the tasks under way
    have finished.

    Raises ``talven.Error`` (a ValueError) with TALVEN's message for data or
    fixed values it refuses, ValueError or TypeError for other arguments.

    >>> fits = fit([30, 20, 15, 20, 15], classes=2)
    >>> fits
    <talven.Fits of N = 4, 100 cases:
      <talven.Fit 2 classes, converged: log L -157.4342407, SBC 328.6839919>>
    >>> fit([30, 20, 15, 20, 15], classes=2.5)
    Traceback (most recent call last):
    ...
    TypeError: classes: 2.5 is not a whole number
    """
    chosen = _classes_of(classes)
    data, ids = _ids_of(data, id)
    cells = _cells_of(data, trials)
    if not isinstance(model, str):
        raise TypeError("model: 'equal', 'raters' or 'both'")
    columns = getattr(data, "columns", None)
    names = [str(name) for name in columns] if columns is not None else []
    fixed = {}
    for c, rows in (rater_constraints or {}).items():
        fixed[int(c)] = [
            [np.nan if value is None else float(value) for value in row] for row in rows
        ]
    found = _core.analyse(
        cells,
        chosen,
        _constraints_of(constraints, chosen),
        None if starts is None else _whole("starts", starts),
        _whole("seed", seed),
        _whole("bootstrap", bootstrap),
        0 if threads is None else _whole("threads", threads),
        _positive_of(positive),
        None if prevalence is None else _prevalence_of(prevalence),
        model,
        names,
        fixed,
    )
    if ids is not None and "trials" in found and len(ids) != len(found["trials"]):
        raise ValueError(f"id: {len(ids)} ids for {len(found['trials'])} cases")
    return Fits(found, ids)


def _is_whole(value):
    """An int, or a float (numpy's too) of a whole value such as 2.0."""
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        return False
    return isinstance(value, numbers.Integral) or float(value).is_integer()


def _positive_of(positive):
    """The positive classes asked for, ascending, each once; [] for the default."""
    if positive is None:
        return []
    if isinstance(positive, numbers.Integral):
        positive = [positive]
    chosen = sorted({_whole("positive", j) for j in positive})
    if not chosen:
        raise ValueError("positive: no class is given")
    return chosen


def _prevalence_of(prevalence):
    """prevalence as a float, refused outside 0..1 (in the library's words)."""
    if isinstance(prevalence, bool) or not isinstance(prevalence, numbers.Real):
        raise TypeError(f"prevalence: {prevalence!r} is not a number")
    refusal = _core.option_refusal("prevalence", float(prevalence))
    if refusal:
        raise ValueError(refusal)
    return float(prevalence)


def _whole(name, value):
    """value as an int, refused when it is no whole number within the library's
    limits of the option (in its words)."""
    if not _is_whole(value):
        raise TypeError(f"{name}: {value!r} is not a whole number")
    refusal = _core.option_refusal(name, float(value))
    if refusal:
        raise ValueError(refusal)
    return int(value)


def _classes_of(classes):
    """The numbers of classes asked for, ascending, each once."""
    if isinstance(classes, numbers.Real) and not isinstance(classes, bool):
        classes = [classes]
    elif isinstance(classes, (str, bytes)) or not isinstance(classes, Iterable):
        raise TypeError(f"classes: {classes!r} is not a number of classes, nor several")
    chosen = sorted({_whole("classes", c) for c in classes})
    if not chosen:
        raise ValueError("classes: no number of classes is given")
    return chosen


def _trials_of(trials):
    """trials as a number for the library to check, or None."""
    if trials is None:
        return None
    if isinstance(trials, bool) or not isinstance(trials, numbers.Real):
        raise TypeError(f"trials: {trials!r} is not a whole number")
    return float(trials)


def _is_labelled(data):
    """Counts labelled by their scores: a pandas Series (its index the
    scores), or a mapping of whole numbers to counts."""
    if isinstance(data, Mapping):
        return len(data) > 0 and all(
            isinstance(key, numbers.Integral) and not isinstance(key, bool) for key in data
        )
    return hasattr(data, "index") and hasattr(data, "to_numpy") and not hasattr(data, "columns")


def _labelled_cells(data, trials):
    """The labelled counts through the library: absent scores have no cases."""
    if isinstance(data, Mapping):
        scores, counts = list(data.keys()), list(data.values())
    else:
        scores, counts = data.index, data
    try:
        labels = np.asarray(scores, dtype=float)
    except (TypeError, ValueError):
        raise ValueError(
            f"data: the labels of labelled counts are scores, whole numbers, not {list(scores)!r}"
        ) from None
    return _core.labelled_cells(labels, _numbers(counts), trials)


def _is_frame(data):
    """A pandas DataFrame (or another frame of named columns)."""
    return hasattr(data, "columns") and hasattr(data, "to_numpy") and hasattr(data, "index")


def _ids_of(data, id):
    """The data without its id column, and the cases' ids: those of ``id``
    (a column of a frame, or one id per row), else a frame's index, else
    None."""
    if id is None:
        if _is_frame(data) and not _is_table(data):
            return data, list(data.index)
        return data, None
    if _is_frame(data):
        if _is_table(data):
            raise ValueError("id: a table of trials, positives and cases has no cases of its own")
        if isinstance(id, str) or not isinstance(id, Iterable):
            if id not in data.columns:
                raise ValueError(
                    f"id: {id!r} is not a column of the ratings: {list(map(str, data.columns))}"
                )
            return data.drop(columns=[id]), list(data[id])
        return data, list(id)
    if isinstance(data, Mapping) or np.ndim(data) != 2:
        raise ValueError("id: the cases' ids are of ratings (a DataFrame or a 2-D array)")
    if isinstance(id, str) or not isinstance(id, Iterable):
        raise ValueError(f"id: {id!r}: the ratings are an array: give one id per row")
    return data, list(id)


def _ratings_frame(data):
    """A frame of ratings as numbers, refused at its first column that is not
    numeric (a first column of names needs id=)."""
    for place, (name, column) in enumerate(data.items()):
        kind = getattr(column, "dtype", None)
        if kind is not None and kind.kind not in "biuf":
            hint = f"; a column of case names needs id={name!r}" if place == 0 else ""
            raise Error(f"data: column {name!r} is not numeric: ratings are 0, 1 or NaN{hint}")
    return _numbers(data)


def _is_table(data):
    """A mapping of columns, or a data frame with the table's columns."""
    if isinstance(data, Mapping):
        return True
    columns = getattr(data, "columns", None)
    return columns is not None and all(name in columns for name in _TABLE_COLUMNS)


def _cells_of(data, trials):
    """The data checked and aggregated into cells by the core's glue."""
    if _is_labelled(data):
        return _labelled_cells(data, _trials_of(trials))
    if _is_table(data):
        if trials is not None:
            raise ValueError("trials: a table gives every row its trials")
        if _is_frame(data):
            # a frame's other columns are not looked at, as in R
            return _core.table_cells(*(_numbers(data[name]) for name in _TABLE_COLUMNS))
        if sorted(map(str, data.keys())) != sorted(_TABLE_COLUMNS):
            raise ValueError(
                f"data: a table has the columns 'trials', 'positives' and 'cases', "
                f"not {sorted(map(str, data.keys()))}"
            )
        return _core.table_cells(*(_numbers(data[name]) for name in _TABLE_COLUMNS))
    values = _ratings_frame(data) if _is_frame(data) else _numbers(data)
    if values.ndim == 1:
        return _core.counts_cells(values, _trials_of(trials))
    if values.ndim == 2:
        if trials is not None and trials != values.shape[1]:
            raise ValueError(
                f"trials: {trials}, but the ratings have {values.shape[1]} columns, one per trial"
            )
        return _core.ratings_cells(values)
    raise ValueError(
        "data: counts (1 dimension), ratings (2 dimensions) or a table of "
        f"trials, positives and cases, not an array of {values.ndim} dimensions"
    )


def _numbers(values):
    """values as an array of floats; missing values of a data frame as NaN."""
    if hasattr(values, "to_numpy"):  # pandas, whose missing values may be pd.NA
        return values.to_numpy(dtype=float, na_value=np.nan)
    return np.asarray(values, dtype=float)


def _constraints_of(constraints, classes):
    """The fixed values by C, each a pair of C prevalences and C probabilities."""
    if constraints is None:
        return {}
    if not isinstance(constraints, Mapping):
        if len(classes) != 1:
            raise ValueError(
                "constraints: a mapping of numbers of classes to their fixed values "
                "when several numbers of classes are fitted"
            )
        constraints = {classes[0]: constraints}
    fixed = {}
    for c, values in constraints.items():
        c = _whole("classes", c)
        if c not in classes:
            raise ValueError(f"constraints[{c}]: {c} classes are not fitted")
        rows = np.asarray(values, dtype=float)
        if rows.shape != (2, c):
            raise ValueError(
                f"constraints[{c}]: 2 rows of {c} values are needed, {c} prevalences "
                f"and {c} probabilities, not an array of shape {rows.shape}"
            )
        fixed[c] = (rows[0].tolist(), rows[1].tolist())
    return fixed


def _number(value):
    """A JSON number as a float; NaN for null (no value)."""
    return np.nan if value is None else float(value)


# The figures of a model that are one number each: float, NaN when the model
# has none (not fitted, a p value when df <= 0, a failed standard error).
_FIGURES = (
    "log_likelihood",
    "df",
    "pearson_chi_square",
    "pearson_p",
    "lr_chi_square",
    "lr_p",
    "null_lr_chi_square",
    "normed_fit_index",
    "aic",
    "sbc",
    "abic",
    "caic",
    "entropy_r2",
    "condition_number",
)

# The values of each class, of the objects of "estimates".
_CLASS_FIGURES = ("prevalence", "prevalence_se", "probability", "probability_se")
_CLASS_MARKS = (
    "prevalence_fixed",
    "probability_fixed",
    "prevalence_at_boundary",
    "probability_at_boundary",
)


class Fit:
    """One model: C classes fitted to the data, or why not (``status``).

    Its attributes are the fields of a model in the JSON of ``talven fit``:
    ``classes``, ``status`` ("converged", "not identified", "needs
    constraints", "stopped" or the failure's message), ``iterations``, the
    figures (``log_likelihood``, ``df``, ``aic``, ``sbc``, ... as floats, NaN
    where the model has none), ``standard_errors`` ("ok", "unreliable" or
    "failed") and ``standard_errors_note``, ``warnings`` and their
    ``warning_codes``; per class, numpy
    arrays ``prevalence``, ``probability``, ``prevalence_se``,
    ``probability_se`` and the marks ``prevalence_fixed``, ...; per score,
    ``expected`` and ``classification`` (P(class | score), scores by
    classes), or, for cases with different numbers of trials, dicts of them
    by the number of trials n; ``posterior``, the classification of every
    case of a ratings matrix (NaN for a case without a rating), else per
    score (with ids, a pandas DataFrame indexed by them, a column per class);
    ``starts`` and ``bootstrap``, their objects or None. ``summary()`` is
    its text of ``talven fit -f text``, ``plot()`` its picture. In the
    users' terms: ``rules``, the decision rules "k or more of n positive"
    as a list of records (``rules_frame()`` as a DataFrame), with
    ``positive_classes`` and ``rules_note`` (why there are none);
    ``confint()``, the 95 % intervals of the estimates; ``icl``,
    ``model_kappa``, ``average_posterior`` and ``classification_table``.

    >>> two = fit([30, 20, 15, 20, 15], classes=2).of(2)
    >>> two.method, two.evaluations, two.em_passes
    ('accelerated', 23, 22)
    >>> two.classification.shape     # scores 0..4 by classes
    (5, 2)
    """

    classes: int
    status: str
    iterations: Optional[int]
    log_likelihood: float
    df: float
    aic: float
    sbc: float
    prevalence: np.ndarray
    probability: np.ndarray
    prevalence_se: np.ndarray
    probability_se: np.ndarray
    expected: Union[np.ndarray, dict]
    classification: Union[np.ndarray, dict]
    posterior: Any
    starts: Optional[dict]
    bootstrap: Optional[dict]

    def __init__(
        self, model, trials, rated=None, groups=None, counts=None, text="", ids=None, posterior=None
    ):
        self._model = model
        self._counts = counts
        self._text = text
        self.classes = model["classes"]
        self.status = model["status"]
        self.iterations = model["iterations"]
        self.parameters = model["parameters"]
        self.free_parameters = model["free_parameters"]
        for name in _FIGURES:
            setattr(self, name, _number(model[name]))
        self.standard_errors = model["standard_errors"]
        self.standard_errors_note = model["standard_errors_note"]
        self.warnings = tuple(model["warnings"] or ())
        self.warning_codes = tuple(model["warning_codes"] or ())
        estimates = model["estimates"]
        for name in _CLASS_FIGURES:
            setattr(self, name, self._per_class(estimates, name, float, np.nan))
        for name in _CLASS_MARKS:
            setattr(self, name, self._per_class(estimates, name, bool, False))
        if groups is None:
            scores = trials + 1
            self.expected = self._array(model["expected"], (scores,))
            self.classification = self._array(model["classification"], (scores, self.classes))
        else:
            # one entry per number of trials observed, in the order of the groups
            expected = model["expected"] or [None] * len(groups)
            classification = model["classification"] or [None] * len(groups)
            self.expected = {
                n: self._array(values, (n + 1,)) for n, values in zip(groups, expected)
            }
            self.classification = {
                n: self._array(values, (n + 1, self.classes))
                for n, values in zip(groups, classification)
            }
        raters = model.get("model") == "raters"
        self.posterior = (
            self.classification if rated is None or raters else self._per_case(*rated)
        )
        if ids is not None and rated is not None and not raters:
            self.posterior = _framed(self.posterior, ids)
        self.starts = model.get("starts")
        self.bootstrap = model.get("bootstrap")
        self.icl = _number(model["icl"])
        self.model_kappa = _number(model["model_kappa"])
        self.average_posterior = self._array(model["average_posterior"], (self.classes,))
        self.classification_table = self._array(
            model["classification_table"], (self.classes, self.classes)
        )
        #: The decision rules "k or more of n positive", one record (dict) per
        #: number of trials n and k; empty where the positive classes could
        #: not be named (``rules_note`` says why).
        self.rules = copy.deepcopy(model["decision_rules"] or [])
        self.positive_classes = tuple(model["positive_classes"] or ())
        self.rules_note = model["rules_note"]
        #: "equal" or "raters"
        self.model = model.get("model", "equal")
        if self.model == "raters":
            # every rater's P(positive) per class (classes by raters), and
            # every case's posterior of its own rating pattern
            self.raters = tuple(model.get("raters") or ())
            shape = (self.classes, len(self.raters))
            self.rater_probabilities = self._array(model.get("rater_probabilities"), shape)
            self.rater_standard_errors = self._array(model.get("rater_standard_errors"), shape)
            #: every rater's 95 % interval per class (classes by raters by
            #: lower, upper), NaN where there is none (a fixed value), and
            #: how each was made ("logit", or "bound" for an estimate held
            #: on 0 or 1, whose interval runs from it to the bound)
            rows = model.get("rater_probabilities_ci")
            self.rater_probabilities_ci = np.array(
                [[cell or (np.nan, np.nan) for cell in row] for row in rows]
                if rows is not None
                else np.full(shape + (2,), np.nan),
                dtype=float,
            ).reshape(shape + (2,))
            methods = model.get("rater_probabilities_ci_method")
            self.rater_probabilities_ci_method = (
                tuple(tuple(row) for row in methods) if methods is not None else None
            )
            #: of two classes: positive_class and per rater its sensitivity,
            #: specificity, their standard errors and intervals
            self.rater_accuracy = copy.deepcopy(model.get("rater_accuracy"))
            self.equal_accuracy_test = model.get("equal_accuracy_test")
            self.posterior = (
                posterior if posterior is not None else np.full((0, self.classes), np.nan)
            )

    def confint(self):
        """The 95 % intervals of the estimates, which stay in 0..1: by the delta
        method on the logit scale, and for an estimate on its bound the profile
        likelihood's from the bound. A dict of "prevalence" and "probability",
        each an array of classes by (lower, upper), NaN where there is none (a
        fixed value). Of a rater-specific model "probability" is every
        rater's, classes by raters by (lower, upper) (``rater_probabilities_ci``),
        an estimate held on 0 or 1 running from itself to the bound."""
        estimates = self._model["estimates"] or [{}] * self.classes
        intervals = {}
        for name in ("prevalence", "probability"):
            rows = [entry.get(f"{name}_ci") or (np.nan, np.nan) for entry in estimates]
            intervals[name] = np.array(rows, dtype=float).reshape(self.classes, 2)
        if self.model == "raters":
            intervals["probability"] = self.rater_probabilities_ci.copy()
        return intervals

    def rules_frame(self):
        """The decision rules as a pandas DataFrame, one row per rule, each
        interval as two columns NAME_lower and NAME_upper; needs pandas."""
        import pandas

        rows = []
        for rule in self.rules:
            row = {}
            for key, value in rule.items():
                if key.endswith("_ci"):
                    lower, upper = value if value is not None else (None, None)
                    row[f"{key}_lower"] = lower
                    row[f"{key}_upper"] = upper
                else:
                    row[key] = value
            rows.append(row)
        return pandas.DataFrame(rows)

    def _per_class(self, estimates, name, kind, missing):
        if estimates is None:
            return np.full(self.classes, missing, dtype=kind)
        if kind is bool:
            return np.array([entry[name] for entry in estimates], dtype=bool)
        return np.array([_number(entry[name]) for entry in estimates])

    @staticmethod
    def _array(values, shape):
        if values is None:
            return np.full(shape, np.nan)
        return np.array(values, dtype=float)  # a JSON null becomes NaN

    def _per_case(self, trials, positives):
        # The classification is per score of the one number of trials that
        # every rated case has; a case without a rating has none.
        posterior = np.full((len(trials), self.classes), np.nan)
        if isinstance(self.classification, dict):
            for case, (n, k) in enumerate(zip(trials, positives)):
                if n > 0:
                    posterior[case] = self.classification[int(n)][int(k)]
            return posterior
        rated = trials > 0
        posterior[rated] = self.classification[positives[rated]]
        return posterior

    def __getattr__(self, name):
        # Fields of the model's JSON object that have no attribute of their own.
        model = self.__dict__.get("_model", {})
        if name in model:
            return copy.deepcopy(model[name])
        raise AttributeError(f"'Fit' object has no attribute {name!r}")

    def to_dict(self) -> dict:
        """The model's object in the JSON of ``talven fit -f json``."""
        return copy.deepcopy(self._model)

    def to_frame(self) -> Any:
        """The estimates as a pandas DataFrame, one row per class (needs pandas)."""
        import pandas

        estimates = self._model["estimates"]
        if estimates is None:
            return pandas.DataFrame(index=pandas.RangeIndex(1, self.classes + 1, name="class"))
        return pandas.DataFrame(estimates).set_index("class")

    def summary(self) -> Text:
        """The model's text as ``talven fit -f text`` shows it: its rows of the
        fit table, the criteria and the starts (under their headings, '*'
        for the lowest SBC), their notes, and its estimates with standard
        errors; of the lowest SBC its decision rules and the kappas too.

        >>> fit([30, 20, 15, 20, 15], classes=[1, 2]).of(2).summary()
         C  status        log L  free  df  LR chi2       p  Pearson       p
        *2  converged  -157.434     3   1    0.048   0.827    0.048   0.827
        * lowest SBC; Pearson: Pearson chi-square; p: its p value with df
        <BLANKLINE>
         C    AIC    SBC   aBIC   CAIC  entropy  EM  evals
        *2  320.9  328.7  319.2  331.7   0.7195  22     23
        entropy: entropy R2 of the classification; EM: EM passes of the usual
        start; evals: evaluations of the accelerated fit shown
        <BLANKLINE>
         C  starts  at best   best log L  usual start  below best
         2      25       25  -157.434241  -157.434241           0
        at best: starts reaching the best log L; usual start: its log L, ! below
        <BLANKLINE>
        2 classes: estimates (standard errors)
          class  prevalence         P(positive)
              1  0.5201 (0.0741)    0.1309 (0.0390)
              2  0.4799 (0.0741)    0.7437 (0.0497)
        <BLANKLINE>
        2 classes: decision rules "k or more of 4 positive"
          positive: class 2, prevalence 0.480 (0.340, 0.623)
         k  sensitivity           specificity             PPV    NPV      J  called
         1  0.996 (0.980, 0.999)  0.571 (0.369, 0.751)  0.682  0.993  0.566   0.701
        *2  0.946 (0.852, 0.981)  0.914 (0.770, 0.971)  0.911  0.948  0.860   0.498
         3  0.728 (0.537, 0.860)  0.992 (0.957, 0.999)  0.988  0.798  0.720   0.353
         4  0.306 (0.172, 0.484)  1.000 (0.997, 1.000)  0.999  0.610  0.306   0.147
        * highest J; 95 % intervals; PPV and NPV at the prevalence estimated
        Fleiss' kappa of the data: 0.386 (se 0.055); of 2 classes: 0.384 (0.285, 0.492)
        """
        return Text(self._text)

    def plot(self, ax: Any = None, title: Optional[str] = None, legend: bool = True) -> Any:
        """Draws the observed cases of every score as bars, the expected cases
        as a line and each class's share of them as dashed lines, with
        matplotlib (python3-matplotlib); cases of several numbers of trials
        get a panel per number of trials n. ``ax``: the Axes to draw in (of
        one n only); returns the Axes, or an array of them.

        >>> fits = fit([30, 20, 15, 20, 15], classes=2)
        >>> fits.of(2).plot()  # doctest: +SKIP
        <Axes: title={'center': '2 classes'}, ...>
        """
        return plot_fit(self, self._counts, ax=ax, title=title, legend=legend)

    def __repr__(self):
        figures = "" if np.isnan(self.sbc) else (
            f": log L {self.log_likelihood:.10g}, SBC {self.sbc:.10g}"
        )
        noun = "class" if self.classes == 1 else "classes"
        return f"<talven.Fit {self.classes} {noun}, {self.status}{figures}>"


def _framed(posterior, ids):
    """The posterior of the cases as a pandas DataFrame indexed by their ids,
    a column per class (1..C)."""
    try:
        import pandas
    except ImportError:
        raise ImportError(
            "talven: cases with ids give their posterior as a pandas DataFrame: "
            "pandas is not installed (Debian python3-pandas)"
        ) from None
    columns = pandas.RangeIndex(1, posterior.shape[1] + 1, name="class")
    return pandas.DataFrame(posterior, index=pandas.Index(ids, name="case"), columns=columns)


class Fits(Sequence):
    """The models of ``talven.fit``, one ``Fit`` per number of classes, ascending.

    A sequence (``fits[0]``, ``len(fits)``, iteration), with ``of(C)`` for
    the model of C classes, ``best`` (the lowest SBC), the data as fitted
    (``trials``, ``counts``, ``cases``, and ``cases_without_rating`` of a
    ratings matrix, ``ids`` of its cases), Fleiss' kappa of its cases
    (``fleiss_kappa``, ``fleiss_kappa_se``), ``to_dict()``, ``to_frame()`` and
    ``plot()``.

    >>> fits = fit([30, 20, 15, 20, 15], classes=[1, 2])
    >>> [model.classes for model in fits], fits.best.classes, fits.trials, fits.cases
    ([1, 2], 2, 4, 100.0)
    """

    trials: int
    counts: Union[np.ndarray, dict]
    cases: float
    ids: Optional[list]

    def __init__(self, found, ids=None):
        self._object = found["json"]
        #: The cases' ids of ratings (``id``, or a DataFrame's index); None otherwise.
        self.ids = ids if "trials" in found else None
        data = self._object["data"]
        self.trials = data["trials"]
        groups = None
        if "groups" in data:
            # cases with their own numbers of trials: the counts of every n
            groups = [group["trials"] for group in data["groups"]]
            self.counts = {
                group["trials"]: np.array(group["counts"], dtype=float) for group in data["groups"]
            }
        else:
            self.counts = np.array(data["counts"], dtype=float)
        self.cases = _number(data["cases"])
        #: Fleiss' kappa of the cases and its large-sample standard error (NaN without one).
        self.fleiss_kappa = _number(data["fleiss_kappa"])
        self.fleiss_kappa_se = _number(data["fleiss_kappa_se"])
        #: Rows of a ratings matrix without any rating, in no cell; None for other data.
        self.cases_without_rating = found.get("cases_without_rating")
        rated = (found["trials"], found["positives"]) if "trials" in found else None
        texts = found.get("texts") or [""] * len(self._object["models"])
        posteriors = found.get("rater_posteriors") or [None] * len(self._object["models"])
        self._fits = tuple(
            Fit(model, self.trials, rated, groups, self.counts, text, self.ids, posterior)
            for model, text, posterior in zip(self._object["models"], texts, posteriors)
        )

    def __getitem__(self, index):
        return self._fits[index]

    def __len__(self) -> int:
        return len(self._fits)

    def of(self, classes: int, model: Optional[str] = None) -> Fit:
        """The model of ``classes`` classes (of the family ``model``, "equal"
        or "raters", when both were fitted); KeyError when it was not asked for."""
        for fit in self._fits:
            if fit.classes == classes and (model is None or fit.model == model):
                return fit
        raise KeyError(classes)

    @property
    def best(self) -> Optional[Fit]:
        """The fitted model with the lowest SBC (the first of equals); None when none was fitted."""
        fitted = [model for model in self._fits if not np.isnan(model.sbc)]
        return min(fitted, key=lambda model: model.sbc) if fitted else None

    def to_dict(self) -> dict:
        """The data set's object in the JSON of ``talven fit -f json`` (its
        "data" without the file and title that a data file has)."""
        return copy.deepcopy(self._object)

    def to_frame(self) -> Any:
        """The models as a pandas DataFrame, one row per number of classes, with
        every field of one value (those of "starts" and "bootstrap" prefixed
        with their group's name); needs pandas."""
        import pandas

        models = self._object["models"]
        # Fields of lists (the estimates, expected cases, classification) are
        # no column, whether or not a model has them (an unfitted one has none).
        lists = {
            key
            for model in models
            for key, value in model.items()
            if isinstance(value, list) and key not in ("warnings", "warning_codes")
        }
        rows = []
        for model in models:
            row = {}
            for key, value in model.items():
                if key in ("starts", "bootstrap"):
                    row.update({f"{key}_{name}": field for name, field in value.items()})
                elif key not in lists:
                    row[key] = value
            rows.append(row)
        return pandas.DataFrame(rows).set_index("classes")

    def plot(self, classes: Optional[int] = None, **options: Any) -> Any:
        """Draws the model of ``classes`` classes (by default the lowest SBC)
        as ``Fit.plot`` does; returns its Axes."""
        chosen = self.best if classes is None else self.of(classes)
        if chosen is None:
            raise ValueError("plot: no model has figures")
        return chosen.plot(**options)

    def __repr__(self):
        lines = [f"<talven.Fits of N = {self.trials}, {self.cases:g} cases:"]
        lines += [f"  {model!r}" for model in self._fits]
        return "\n".join(lines) + ">"
