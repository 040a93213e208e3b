#include "statistics/random_draws.h"

#include <algorithm>
#include <boost/random/binomial_distribution.hpp>
#include <cmath>

#include "estimation/model_setup.h"

std::uint64_t splitMix64(std::uint64_t& state) {
    state += 0x9E3779B97F4A7C15ULL;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// Each part of the task's name is folded into the state and mixed again, so
// that neighbouring seeds, models or indices give unrelated generators.
std::uint64_t taskSeed(std::uint64_t seed, int model, int stream, std::uint64_t index) {
    std::uint64_t state = seed;
    std::uint64_t mixed = splitMix64(state);
    state = mixed ^ static_cast<std::uint64_t>(model);
    mixed = splitMix64(state);
    state = mixed ^ static_cast<std::uint64_t>(stream);
    mixed = splitMix64(state);
    state = mixed ^ index;
    return splitMix64(state);
}

// 53 bits fill a double's significand: every value k / 2^53 is exact.
double drawUnit(RandomEngine& engine) {
    return static_cast<double>(engine() >> 11) * 0x1.0p-53;
}

double drawUniform(RandomEngine& engine, double low, double high) {
    return low + (high - low) * drawUnit(engine);
}

// 1 - u lies in (0, 1], so the logarithm is finite.
double drawExponential(RandomEngine& engine) {
    return -std::log(1.0 - drawUnit(engine));
}

// C independent standard exponentials divided by their sum are a draw from
// the flat Dirichlet distribution on the C shares.
Estimates drawRandomStart(RandomEngine& engine, const ClassDesign& design) {
    const int classes = classCount(design);
    const auto prevalenceFixed = [&](int j) {
        return design.constraintsInUse && design.prevalenceFixed[j];
    };
    const auto probabilityFixed = [&](int j) {
        return design.constraintsInUse && design.probabilityFixed[j];
    };
    Estimates start;
    double weight[MAX_CLASSES + 1] = {};
    double freeWeight = 0;
    double fixedShare = 0;
    for (int j = 1; j <= classes; ++j) {
        weight[j] = drawExponential(engine);
        if (prevalenceFixed(j)) {
            fixedShare += design.prevalenceConstraint[j];
        } else {
            freeWeight += weight[j];
        }
    }
    const double freeShare = 1.0 - fixedShare;
    for (int j = 1; j <= classes; ++j) {
        if (prevalenceFixed(j)) {
            start.prevalence[j] = design.prevalenceConstraint[j];
        } else {
            // All free weights 0 is possible only if every uniform was 0.
            start.prevalence[j] = freeWeight > 0 ? freeShare * (weight[j] / freeWeight) : 0.0;
        }
    }
    for (int j = 1; j <= classes; ++j) {
        const double drawn = drawUniform(engine, 0.02, 0.98);
        start.positiveProbability[j] =
            probabilityFixed(j) ? design.probabilityConstraint[j] : drawn;
    }
    return layFixedValues(design, start);
}

// The count of each cell in turn is binomial, of the cases not yet placed
// and the cell's share of the proportions not yet passed: the product of
// these conditional binomials is the multinomial. The shares not yet passed
// are the sums from the right, so that the last cell with a proportion
// takes every case left. A cell of share 0 draws nothing and takes none.
std::vector<double> drawMultinomial(RandomEngine& engine, long cases,
                                    const std::vector<double>& proportions) {
    std::vector<double> counts(proportions.size(), 0.0);
    std::vector<double> rest(proportions.size() + 1, 0.0);
    for (std::size_t k = proportions.size(); k-- > 0;) {
        rest[k] = rest[k + 1] + proportions[k];
    }
    long left = cases;
    for (std::size_t k = 0; k < proportions.size() && left > 0; ++k) {
        if (!(proportions[k] > 0)) {
            continue;
        }
        const double share = rest[k + 1] > 0 ? std::min(1.0, proportions[k] / rest[k]) : 1.0;
        const long drawn =
            share < 1 ? boost::random::binomial_distribution<long, double>(left, share)(engine)
                      : left;
        counts[k] = static_cast<double>(drawn);
        left -= drawn;
    }
    return counts;
}
