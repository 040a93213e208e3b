#!/usr/bin/env python3
"""Writes a ratings file drawn from a rater-specific latent class model, for
the benchmark and the checks of the rater model against other programs.

    bench/simulate_ratings.py CASES MISSING SEED > ratings.csv

Five raters, three classes of prevalences 0.5, 0.3, 0.2; every rating is
missing with probability MISSING (0 for complete data)."""

import random
import sys

PREVALENCE = [0.5, 0.3, 0.2]
PROBABILITY = [
    [0.05, 0.10, 0.02, 0.20, 0.08],
    [0.60, 0.35, 0.50, 0.70, 0.30],
    [0.95, 0.85, 0.97, 0.90, 0.80],
]


def main():
    cases = int(sys.argv[1]) if len(sys.argv) > 1 else 4000
    missing = float(sys.argv[2]) if len(sys.argv) > 2 else 0.0
    generator = random.Random(int(sys.argv[3]) if len(sys.argv) > 3 else 1)
    print("case," + ",".join("rater_%d" % (r + 1) for r in range(5)))
    for i in range(cases):
        u = generator.random()
        j = 0
        while j + 1 < len(PREVALENCE) and u >= PREVALENCE[j]:
            u -= PREVALENCE[j]
            j += 1
        cells = []
        for p in PROBABILITY[j]:
            rating = "1" if generator.random() < p else "0"
            cells.append("NA" if generator.random() < missing else rating)
        print("c%05d,%s" % (i + 1, ",".join(cells)))


if __name__ == "__main__":
    main()
