"""The picture of a model with matplotlib: observed cases of every score as
bars, the expected cases as a line and each class's share of them as dashed
lines; a panel per number of trials when the cases have several."""

import numpy as np


def _pyplot():
    """matplotlib's pyplot, or an ImportError that says what is missing."""
    try:
        import matplotlib.pyplot as pyplot
    except ImportError:
        raise ImportError(
            "talven: plot needs matplotlib, which is not installed "
            "(Debian python3-matplotlib, or pip install matplotlib)"
        ) from None
    return pyplot


def _panel(ax, observed, expected, classification, classes, title, legend):
    scores = np.arange(len(observed))
    ax.bar(scores, observed, color="0.88", edgecolor="0.6", label="observed")
    ax.plot(scores, expected, "o-", color="black", linewidth=2, label="expected")
    if classes > 1:
        # a class's expected cases of a score: the score's, shared out by its
        # classification
        components = expected[:, None] * classification
        for j in range(classes):
            ax.plot(scores, components[:, j], "o--", fillstyle="none", label=f"class {j + 1}")
    ax.set_xticks(scores)
    ax.set_xlabel("score: positive trials of a case")
    ax.set_ylabel("cases")
    ax.set_title(title)
    if legend:
        ax.legend(frameon=False)


def plot_fit(model, counts, ax=None, title=None, legend=True):
    """Draws `model` (a Fit with figures) over its data's `counts` (an array
    of one n, or a dict by n); returns the Axes, or an array of them."""
    if np.isnan(model.log_likelihood):
        raise ValueError(f"plot: the model of {model.classes} classes has no figures: {model.status}")
    pyplot = _pyplot()
    name = title or f"{model.classes} {'class' if model.classes == 1 else 'classes'}"
    if not isinstance(counts, dict):
        if ax is None:
            _, ax = pyplot.subplots()
        _panel(ax, counts, model.expected, model.classification, model.classes, name, legend)
        return ax
    if ax is not None:
        raise ValueError("plot: the cases have several numbers of trials, a panel each: ax=None")
    ns = sorted(counts)
    columns = int(np.ceil(np.sqrt(len(ns))))
    rows = int(np.ceil(len(ns) / columns))
    figure, axes = pyplot.subplots(rows, columns, squeeze=False, figsize=(4 * columns, 3 * rows))
    for place, n in enumerate(ns):
        _panel(
            axes.flat[place],
            counts[n],
            model.expected[n],
            model.classification[n],
            model.classes,
            f"{name}, n = {n} ({counts[n].sum():g} cases)",
            legend and place == 0,
        )
    for unused in axes.flat[len(ns):]:
        unused.set_visible(False)
    figure.tight_layout()
    return axes
