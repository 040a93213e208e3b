"""The front door example's figures against talven fit's JSON, to the bit.

    talven fit DATA -f json | python3 scripts/same-front-door-figures.py EXAMPLE_OUTPUT

Every model's classes, log likelihood and estimates, in the example's lines
("classes: C", "log likelihood: L", "class j: PREVALENCE PROBABILITY", or
"not fitted: needs fixed values"); a number on each side is read as the
nearest double, so equal doubles compare equal whatever shortest text each
writer chose.
"""
import json
import sys


def words(lines):
    out = []
    for line in lines:
        for word in line.split():
            try:
                out.append(float(word))
            except ValueError:
                out.append(word)
    return out


def main():
    mine = [line for line in open(sys.argv[1]).read().splitlines() if line]
    theirs = []
    for model in json.load(sys.stdin)[0]["models"]:
        theirs.append(f"classes: {model['classes']}")
        if model["log_likelihood"] is None:
            theirs.append("not fitted: needs fixed values")
            continue
        theirs.append(f"log likelihood: {model['log_likelihood']!r}")
        for j, e in enumerate(model["estimates"], 1):
            theirs.append(f"class {j}: {e['prevalence']!r} {e['probability']!r}")
    if words(mine) != words(theirs):
        pairs = "\n".join(f"{a} | {b}" for a, b in zip(mine, theirs))
        sys.exit(f"front door example: the figures differ from talven fit's:\n{pairs}")
    print(f"front door example: {len(theirs)} lines of figures equal talven fit's")


main()
