#!/usr/bin/env python3
"""The same inputs through `talven fit`, the R package and the Python module:
every figure identical to the last bit, or the same refusal.

Run by scripts/run-tests.sh once the program is built and the package and the
module are installed:

    same_answers.py PROGRAM R_LIBRARY PYTHON_LIBRARY

Each front end prints, per model, its classes, status and figures as %.17g
(C's printf in all three, so equal doubles print alike), or its refusal; the
driver compares the lines. A front end that is not installed (no Rscript, no
module) is skipped with a line that says so.
"""

import json
import math
import os
import shutil
import subprocess
import sys
import tempfile

# The figures compared, of every model with figures; then its estimates and
# the classification (P(class | score) of every n and score, cell posteriors);
# of a rater-specific model its prevalences with their intervals, every
# rater's P(positive) with its interval, class by class, and of two classes
# each rater's sensitivity and specificity intervals.
FIGURES = ("log_likelihood", "df", "pearson_chi_square", "pearson_p", "lr_chi_square", "lr_p",
           "aic", "sbc", "abic", "caic", "entropy_r2")

# Each case: its name, the data in the three front ends' syntax, the classes,
# fixed values per C (None for a free parameter) and, for a refusal, the end
# of the message every front end gives.
CASES = [
    dict(name="counts", form="counts", counts=[30, 20, 15, 20, 15], classes=[1, 2, 3]),
    dict(name="labelled counts with a gap", form="labelled", labelled={0: 5, 1: 3, 3: 4, 4: 6},
         classes=[1, 2]),
    dict(name="ratings with missing cells", form="ratings",
         ratings=[[1, 1, None, 1], [0, 0, 0, None], [1, None, 1, 1], [0, 1, 0, 0],
                  [1, 1, 1, 1], [None, 0, 0, 0], [1, 1, 0, 1], [0, 0, None, None],
                  [1, 1, 1, None], [0, 0, 1, 0]],
         classes=[1, 2]),
    dict(name="the rater-specific model with its intervals", form="ratings", model="raters",
         ratings=[[1, 1, None, 1], [0, 0, 0, None], [1, None, 1, 1], [0, 1, 0, 0],
                  [1, 1, 1, 1], [None, 0, 0, 0], [1, 1, 0, 1], [0, 0, None, None],
                  [1, 1, 1, None], [0, 0, 1, 0]],
         classes=[1, 2]),
    dict(name="a table", form="table",
         table=[[3, 0, 10], [3, 1, 4], [3, 2, 5], [3, 3, 12], [5, 0, 6], [5, 2, 3], [5, 5, 7]],
         classes=[1, 2]),
    dict(name="a constraint table with free marks", form="counts", counts=[30, 20, 15, 20, 15],
         classes=[3], constraints={3: ([None, None, None], [0.05, None, 0.95])}),
    dict(name="N = 2", form="counts", counts=[3, 4, 5], classes=[1, 2]),
    dict(name="an infinite count", form="counts", counts=[1, math.inf, 2, 3], classes=[1],
         refusal='Not a number: "inf"'),
    dict(name="a negative count", form="counts", counts=[1, -2, 2, 3], classes=[1],
         refusal='Negative count: "-2"'),
    dict(name="an all-zero count", form="counts", counts=[0, 0, 0, 0], classes=[1],
         refusal='Counts sum to 0: "0"'),
    dict(name="C = 11", form="counts", counts=[30, 20, 15, 20, 15], classes=[11],
         refusal='"11": the number of classes is 1 to 10'),
    dict(name="trials beyond the limit", form="counts", counts=[30, 20, 15, 20, 15],
         classes=[1], trials=1001, refusal="1001 is outside 1..1000"),
]


def number(value):
    return "NA" if value is None or (isinstance(value, float) and math.isnan(value)) else (
        "%.17g" % value)


def lines_of_json(models):
    """The lines of the models of talven fit's JSON (or of to_dict())."""
    lines = []
    for model in models:
        line = [str(model["classes"]), model["status"]]
        if model["log_likelihood"] is not None and model.get("model") == "raters":
            line += [number(model[name]) for name in FIGURES]
            for entry in model["estimates"]:
                line += [number(entry["prevalence"])] + interval(entry["prevalence_ci"])
            line += [number(v) for v in flatten(model["rater_probabilities"])]
            for row in model["rater_probabilities_ci"]:
                for cell in row:
                    line += interval(cell)
            for rater in (model["rater_accuracy"] or {}).get("raters", []):
                line += interval(rater["sensitivity_ci"]) + interval(rater["specificity_ci"])
        elif model["log_likelihood"] is not None:
            line += [number(model[name]) for name in FIGURES]
            for entry in model["estimates"]:
                line += [number(entry["prevalence"]), number(entry["probability"])]
            line += [number(v) for v in flatten(model["classification"])]
        lines.append(" ".join(line))
    return lines


def interval(pair):
    return [number(v) for v in (pair if pair is not None else (None, None))]


def flatten(values):
    if isinstance(values, list):
        return [v for item in values for v in flatten(item)]
    return [values]


def program_lines(case, program, folder):
    """talven fit on the case's files."""
    arguments = [program, "fit", "data", "-f", "json", "-c", ",".join(map(str, case["classes"]))]
    path = os.path.join(folder, "data")
    with open(path, "w") as out:
        if case["form"] == "counts":
            out.write("title\n" + " ".join(repr_count(c) for c in case["counts"]) + "\n")
        elif case["form"] == "labelled":
            n = max(case["labelled"])
            out.write("title\n" + " ".join(str(case["labelled"].get(k, 0)) for k in range(n + 1))
                      + "\n")
        elif case["form"] == "ratings":
            arguments += ["-i", "ratings"]
            if "model" in case:
                arguments += ["--model", case["model"]]
            for row in case["ratings"]:
                out.write(",".join("" if r is None else str(r) for r in row) + "\n")
        else:
            arguments += ["-i", "table"]
            for row in case["table"]:
                out.write(" ".join(map(str, row)) + "\n")
    if "trials" in case:
        arguments += ["-n", str(case["trials"])]
    for c, (prevalences, probabilities) in case.get("constraints", {}).items():
        con = os.path.join(folder, f"fixed-{c}.con")
        with open(con, "w") as out:
            for values in (prevalences, probabilities):
                out.write(" ".join("-1" if v is None else repr(v) for v in values) + "\n")
        arguments += ["-k", f"{c}={con}"]
    run = subprocess.run(arguments, cwd=folder, capture_output=True, text=True)
    if run.returncode != 0:
        # the message line; a usage error has its hint line after it
        return ["refused: " + run.stderr.strip().splitlines()[0]]
    return lines_of_json(json.loads(run.stdout)[0]["models"])


def repr_count(count):
    return "inf" if count == math.inf else str(count)


def r_value(value):
    if value is None:
        return "NA"
    if value == math.inf:
        return "Inf"
    return repr(value)


def r_data(case):
    if case["form"] == "counts":
        return "c(" + ", ".join(r_value(c) for c in case["counts"]) + ")"
    if case["form"] == "labelled":
        return "c(" + ", ".join(f"`{k}` = {v}" for k, v in case["labelled"].items()) + ")"
    if case["form"] == "ratings":
        rows = case["ratings"]
        cells = ", ".join(r_value(r) for row in rows for r in row)
        return f"matrix(c({cells}), nrow = {len(rows)}, byrow = TRUE)"
    columns = list(zip(*case["table"]))
    return ("data.frame(trials = c({}), positives = c({}), cases = c({}))"
            .format(*(", ".join(map(str, column)) for column in columns)))


R_PRINT = r"""
figures <- c(%s)
number <- function(v) ifelse(is.na(v), "NA", sprintf("%%.17g", v))
flat <- function(m) if (is.list(m)) unlist(lapply(m, flat)) else as.vector(t(m))
fits <- tryCatch(%s, error = function(e) e)
if (inherits(fits, "error")) {
  cat("refused:", conditionMessage(fits), "\n")
} else for (fit in fits) {
  line <- c(fit$classes, fit$status)
  if (!is.na(fit$log_likelihood) && identical(fit$model, "raters")) {
    e <- fit$estimates
    ci <- function(column) if (is.null(e[[column]])) rep(NA, fit$classes) else e[[column]]
    accuracy <- if (is.list(fit$rater_accuracy)) fit$rater_accuracy$raters
    line <- c(line, number(unlist(fit[figures])),
              number(as.vector(rbind(e$prevalence, ci("prevalence_ci_lower"),
                                     ci("prevalence_ci_upper")))),
              number(as.vector(t(fit$rater_probabilities))),
              number(as.vector(aperm(fit$rater_probabilities_ci, c(3L, 2L, 1L)))),
              if (is.data.frame(accuracy))
                number(as.vector(t(accuracy[c("sensitivity_ci_lower", "sensitivity_ci_upper",
                                              "specificity_ci_lower", "specificity_ci_upper")]))))
  } else if (!is.na(fit$log_likelihood)) {
    line <- c(line, number(unlist(fit[figures])),
              number(as.vector(rbind(fit$estimates$prevalence, fit$estimates$probability))),
              number(flat(fit$classification)))
  }
  cat(paste(line, collapse = " "), "\n")
}
"""


def r_lines(case, library):
    call = f"talven::talven_fit({r_data(case)}, classes = c({', '.join(map(str, case['classes']))})"
    if "trials" in case:
        call += f", trials = {case['trials']}"
    if "model" in case:
        call += f', model = "{case["model"]}"'
    if "constraints" in case:
        sets = []
        for c, (prevalences, probabilities) in case["constraints"].items():
            sets.append(f'"{c}" = data.frame(prevalence = c({", ".join(map(r_value, prevalences))}),'
                        f' probability = c({", ".join(map(r_value, probabilities))}))')
        call += ", constraints = list(" + ", ".join(sets) + ")"
    call += ")"
    script = R_PRINT % (", ".join(f'"{f}"' for f in FIGURES), call)
    run = subprocess.run(["Rscript", "-e", script], capture_output=True, text=True,
                         env=dict(os.environ, R_LIBS=library))
    if run.returncode != 0:
        raise RuntimeError("Rscript failed:\n" + run.stderr)
    return [line.strip() for line in run.stdout.splitlines() if line.strip()]


def python_lines(case, library):
    script = r"""
import json, math, sys
import numpy as np
import talven
case = json.loads(sys.argv[1])
form = case["form"]
nan = float("nan")
if form == "counts":
    data = [math.inf if c == "inf" else c for c in case["counts"]]
elif form == "labelled":
    data = {int(k): v for k, v in case["labelled"].items()}
elif form == "ratings":
    data = np.array([[nan if r is None else r for r in row] for row in case["ratings"]])
else:
    columns = list(zip(*case["table"]))
    data = {"trials": columns[0], "positives": columns[1], "cases": columns[2]}
options = {"classes": case["classes"]}
if "model" in case:
    options["model"] = case["model"]
if "trials" in case:
    options["trials"] = case["trials"]
if "constraints" in case:
    options["constraints"] = {int(c): [[nan if v is None else v for v in side] for side in values]
                              for c, values in case["constraints"].items()}
try:
    fits = talven.fit(data, **options)
except (talven.Error, ValueError) as error:
    print("refused:", error)
else:
    print(json.dumps(fits.to_dict()["models"]))
"""
    encoded = dict(case)
    if "counts" in encoded:
        encoded["counts"] = ["inf" if c == math.inf else c for c in encoded["counts"]]
    run = subprocess.run([sys.executable, "-c", script, json.dumps(encoded)], capture_output=True,
                         text=True, env=dict(os.environ, PYTHONPATH=library))
    if run.returncode != 0:
        raise RuntimeError("python3 failed:\n" + run.stderr)
    out = run.stdout.strip()
    if out.startswith("refused:"):
        return [out]
    return lines_of_json(json.loads(out))


def refusal_matches(lines, expected):
    return len(lines) == 1 and lines[0].startswith("refused:") and lines[0].endswith(expected)


def main():
    program, r_library, python_library = (os.path.abspath(a) for a in sys.argv[1:4])
    front_ends = {"talven fit": lambda case, folder: program_lines(case, program, folder)}
    if shutil.which("Rscript") and os.path.isdir(os.path.join(r_library, "talven")):
        front_ends["R"] = lambda case, folder: r_lines(case, r_library)
    else:
        print("same-answers: the R package is not installed: R is left out")
    if os.path.isdir(os.path.join(python_library, "talven")):
        front_ends["Python"] = lambda case, folder: python_lines(case, python_library)
    else:
        print("same-answers: the Python module is not installed: Python is left out")
    failures = 0
    for case in CASES:
        with tempfile.TemporaryDirectory() as folder:
            answers = {name: run(case, folder) for name, run in front_ends.items()}
        if "refusal" in case:
            wrong = {name: lines for name, lines in answers.items()
                     if not refusal_matches(lines, case["refusal"])}
        else:
            first = answers["talven fit"]
            wrong = {name: lines for name, lines in answers.items()
                     if lines != first or any(line.startswith("refused:") for line in lines)}
        if wrong:
            failures += 1
            print(f"same-answers: {case['name']}: the front ends differ")
            for name, lines in answers.items():
                print(f"  {name}:")
                for line in lines:
                    print("    " + line)
        else:
            print(f"same-answers: {case['name']}: the same in {', '.join(front_ends)}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
