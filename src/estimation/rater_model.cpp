/*
 * Fits a latent class model to yes/no ratings: each class has a prevalence and, for every rater, a
 * probability of a positive rating, and ratings are independent within a class. Raw ratings are
 * first condensed into distinct patterns of two bit masks with a case count, and the later steps
 * work on those patterns. The likelihood, the EM pass, the posteriors, the derivatives and the
 * expected counts share one path: a table of logs made from the estimates, then the scaled class
 * densities of each pattern. freeRaterParameters sets the order of the free parameters, which the
 * parameter vector, the gradient and the Hessian all follow. Classes count from 1 and raters from
 * 0, and nothing is kept between calls.
 */
#include "estimation/rater_model.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <map>
#include <utility>

#include "estimation/trials_model.h"

namespace {

constexpr double NEGATIVE_INFINITY = -std::numeric_limits<double>::infinity();

// Bit r of a mask belongs to rater r, so mask 5 (binary 101) names raters 0 and 2. The rater must
// be below 32, the width of the mask.
bool rated(std::uint32_t mask, int rater) {
    return ((mask >> rater) & 1u) != 0;
}

/// ln p and ln(1 - p) of every class and rater: what each pattern sums.
struct LogProbabilities {
    double positive[MAX_CLASSES + 1][MAX_RATERS] = {};
    double negative[MAX_CLASSES + 1][MAX_RATERS] = {};
    double prevalence[MAX_CLASSES + 1] = {};
};

LogProbabilities logProbabilities(const RaterDesign& design, const RaterEstimates& estimates) {
    LogProbabilities logs;
    for (int j = 1; j <= design.classes; ++j) {
        logs.prevalence[j] = std::log(estimates.prevalence[j]);
        for (int r = 0; r < design.raters; ++r) {
            // A probability of 0 gives -infinity here, and one of 1 gives it in the line below.
            // That is harmless until a pattern holds the rating ruled out, because a term is added
            // only for a rating that was made.
            logs.positive[j][r] = std::log(estimates.probability[j][r]);
            // log1p keeps small probabilities: with p = 1e-20, 1 - p rounds to 1 and its log to 0,
            // while log1p gives -1e-20.
            logs.negative[j][r] = std::log1p(-estimates.probability[j][r]);
        }
    }
    return logs;
}

/// ln f_j of the pattern: the log probability of its ratings in class j.
double classLogDensity(const LogProbabilities& logs, int j, int raters,
                       const RatingPattern& pattern) {
    double sum = 0;
    for (int r = 0; r < raters; ++r) {
        // A rater who gave no rating adds nothing, which equals summing over both of the possible
        // ratings. With probabilities 0.8 and 0.9, a positive from rater 0 and a negative from
        // rater 1 give ln 0.8 + ln 0.1 = ln 0.08.
        if (rated(pattern.observed, r)) {
            sum += rated(pattern.positive, r) ? logs.positive[j][r] : logs.negative[j][r];
        }
    }
    return sum;
}

/// A pattern's class densities scaled by their largest: scaled[j] =
/// f_j / exp(top), weighted[j] = pi_j scaled[j]; returns ln of the pattern's
/// probability (-infinity when it has none).
double scaledDensities(const LogProbabilities& logs, const RaterDesign& design,
                       const RaterEstimates& estimates, const RatingPattern& pattern,
                       ClassWeights& scaled, ClassWeights& weighted) {
    double logDensity[MAX_CLASSES + 1] = {};
    double top = NEGATIVE_INFINITY;
    for (int j = 1; j <= design.classes; ++j) {
        logDensity[j] = classLogDensity(logs, j, design.raters, pattern);
        // Only classes with some prevalence set the scale, so the largest of their scaled
        // densities is exactly 1. A class of prevalence 0 may then have a scaled density above 1;
        // its weight is still 0, but the derivative by its prevalence uses the density.
        if (estimates.prevalence[j] > 0) {
            top = std::max(top, logDensity[j]);
        }
    }
    // Cleared before the early return, so that an impossible pattern leaves weights that sum to 0.
    // raterPosteriors and raterDerivatives recognise such a pattern by that sum.
    scaled.fill(0);
    weighted.fill(0);
    if (top == NEGATIVE_INFINITY) {
        return NEGATIVE_INFINITY;
    }
    double sum = 0;
    for (int j = 1; j <= design.classes; ++j) {
        // Subtracting the top before exp keeps tiny densities from underflowing together. Log
        // densities -800 and -801 with prevalences 0.5 each scale to 1 and 0.368, the sum is
        // 0.684, and the result is -800 + ln 0.684 = -800.38.
        scaled[j] = std::exp(logDensity[j] - top);
        weighted[j] = estimates.prevalence[j] * scaled[j];
        sum += weighted[j];
    }
    // Written as a negation so that a sum that is not a number also counts as no probability.
    if (!(sum > 0)) {
        return NEGATIVE_INFINITY;
    }
    return top + std::log(sum);
}

/// The probability a free parameter stands for, in class j's rater r (with
/// equal accuracy rater 0 speaks for the class).
bool classFixed(const RaterDesign& design, int j, double& value) {
    for (int r = 0; r < design.raters; ++r) {
        // With equal accuracy the lowest-numbered fixed rater decides for the whole class. When
        // none is fixed, value is left as the caller set it, which layRaterFixedValues relies on.
        if (design.probabilityFixed[j][r]) {
            value = design.probabilityValue[j][r];
            return true;
        }
    }
    return false;
}

/// d ln f / dp of one rating and its second derivative.
void ratingScore(bool positive, double p, double& first, double& second) {
    // A positive rating needs p above 0 and a negative one p below 1 for finite results. At p =
    // 0.8 a positive gives 1.25 and -1.5625, a negative -5 and -25.
    if (positive) {
        first = 1 / p;
        second = -1 / (p * p);
    } else {
        first = -1 / (1 - p);
        second = -1 / ((1 - p) * (1 - p));
    }
}

}  // namespace

// Works in three passes: read each row into its masks, number the distinct patterns, then count
// the cases. The strides let the same code read either layout: row by row with strides (columns,
// 1), column by column with (1, rows).
RaterPatterns raterPatternsOf(const int* ratings, long rows, int columns, long rowStride,
                              long columnStride) {
    RaterPatterns result;
    result.raters = columns;
    std::map<std::pair<std::uint32_t, std::uint32_t>, long> index;
    // A negative row count is taken as 0, since the cast to an unsigned size would turn it into a
    // huge one.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> rowPatterns(
        static_cast<std::size_t>(std::max(rows, 0L)));
    for (long i = 0; i < rows; ++i) {
        std::uint32_t observed = 0;
        std::uint32_t positive = 0;
        for (int c = 0; c < columns; ++c) {
            const int rating = ratings[i * rowStride + c * columnStride];
            // A value other than 0 or 1 counts as no rating. A positive bit is set only along with
            // its observed bit, so the positive mask is a subset of the observed one. Each column
            // takes one bit, which limits the columns to 32.
            if (rating == 0 || rating == 1) {
                observed |= 1u << c;
                positive |= rating == 1 ? 1u << c : 0u;
            }
        }
        rowPatterns[static_cast<std::size_t>(i)] = {observed, positive};
        if (observed != 0) {
            index.emplace(std::make_pair(observed, positive), 0);
        }
    }
    long next = 0;
    // The map is walked in key order, so the numbering depends on which patterns occur and not on
    // the order of the rows. Two raters with rows (1,0), (1,1), (1,0) give masks (3,1), (3,3),
    // (3,1): two patterns with 2 and 1 cases, and patternOfCase 0, 1, 0.
    for (auto& [pattern, position] : index) {
        position = next++;
        result.patterns.push_back(RatingPattern{pattern.first, pattern.second, 0});
    }
    result.patternOfCase.reserve(rowPatterns.size());
    for (const auto& pattern : rowPatterns) {
        // A row without ratings still gets an entry, -1, so that patternOfCase stays aligned with
        // the rows. It is left out of totalCases; check for -1 before using the entry as an index.
        if (pattern.first == 0) {
            ++result.casesWithoutRating;
            result.patternOfCase.push_back(-1);
            continue;
        }
        const long position = index.at(pattern);
        result.patterns[static_cast<std::size_t>(position)].cases += 1;
        result.totalCases += 1;
        result.patternOfCase.push_back(position);
    }
    return result;
}

// Entries with the same masks are merged by adding their counts, which may be fractional. Entries
// with no rating or without a count above 0 are dropped, and patternOfCase is not filled because
// there are no rows to refer to.
RaterPatterns raterPatternsOfCounts(int raters, const std::vector<RatingPattern>& patterns) {
    std::map<std::pair<std::uint32_t, std::uint32_t>, double> merged;
    for (const RatingPattern& pattern : patterns) {
        if (pattern.observed != 0 && pattern.cases > 0) {
            // Positive bits of raters who did not rate are cleared first; otherwise equal patterns
            // would get different keys and stay apart.
            merged[{pattern.observed, pattern.positive & pattern.observed}] += pattern.cases;
        }
    }
    RaterPatterns result;
    result.raters = raters;
    for (const auto& [pattern, cases] : merged) {
        result.patterns.push_back(RatingPattern{pattern.first, pattern.second, cases});
        result.totalCases += cases;
    }
    return result;
}

double ratingsLogCoefficients(const std::vector<RatedCase>& cases) {
    std::map<int, std::vector<double>> rows;
    double sum = 0;
    for (const RatedCase& rated : cases) {
        // A row of coefficients is computed once per distinct number of trials and then reused
        // from the map. The count of positives indexes that row unchecked, so it must lie within
        // it.
        if (rated.trials > 0) {
            auto found = rows.find(rated.trials);
            if (found == rows.end()) {
                found = rows.emplace(rated.trials, logBinomialRow(rated.trials)).first;
            }
            sum += found->second[static_cast<std::size_t>(rated.positives)];
        }
    }
    return sum;
}

RaterDesign raterDesign(int classes, int raters, bool equalAccuracy) {
    RaterDesign design;
    design.classes = classes;
    design.raters = raters;
    design.equalAccuracy = equalAccuracy;
    return design;
}

// With equal accuracy a class has a single probability and counts at most once, however many
// raters are marked fixed. One class with three fixed raters counts 1 that way and 3 otherwise.
int fixedRaterProbabilities(const RaterDesign& design) {
    int fixed = 0;
    for (int j = 1; j <= design.classes; ++j) {
        double value = 0;
        if (design.equalAccuracy) {
            fixed += classFixed(design, j, value) ? 1 : 0;
            continue;
        }
        for (int r = 0; r < design.raters; ++r) {
            fixed += design.probabilityFixed[j][r] ? 1 : 0;
        }
    }
    return fixed;
}

std::vector<RaterParameter> freeRaterParameters(const RaterDesign& design) {
    std::vector<RaterParameter> parameters;
    // The last class gets no prevalence parameter, as its prevalence is 1 minus the others. The
    // prevalences must come before the probabilities, because raterDerivatives tells its cases
    // apart by that order. Two classes and two raters with nothing fixed give (1, NO_RATER), (1,
    // 0), (1, 1), (2, 0), (2, 1).
    for (int j = 1; j < design.classes; ++j) {
        parameters.push_back(RaterParameter{j, NO_RATER});
    }
    for (int j = 1; j <= design.classes; ++j) {
        double value = 0;
        if (design.equalAccuracy) {
            if (!classFixed(design, j, value)) {
                parameters.push_back(RaterParameter{j, ALL_RATERS});
            }
            continue;
        }
        for (int r = 0; r < design.raters; ++r) {
            if (!design.probabilityFixed[j][r]) {
                parameters.push_back(RaterParameter{j, r});
            }
        }
    }
    return parameters;
}

std::vector<double> raterParameterVector(const RaterDesign& design,
                                         const RaterEstimates& estimates) {
    std::vector<double> vector;
    for (const RaterParameter& parameter : freeRaterParameters(design)) {
        if (parameter.rater == NO_RATER) {
            vector.push_back(estimates.prevalence[parameter.classIndex]);
        } else {
            // A probability shared by all raters is read from rater 0. Taking the maximum with 0
            // does this only while ALL_RATERS is negative.
            vector.push_back(
                estimates.probability[parameter.classIndex][std::max(parameter.rater, 0)]);
        }
    }
    return vector;
}

// The inverse of raterParameterVector: both walk the list from freeRaterParameters, so the vector
// must have been made for the same design. A vector that is too short leaves the remaining
// parameters at their defaults.
RaterEstimates raterEstimatesOf(const RaterDesign& design, const std::vector<double>& vector) {
    RaterEstimates estimates;
    const std::vector<RaterParameter> parameters = freeRaterParameters(design);
    double share = 1;
    for (std::size_t i = 0; i < parameters.size() && i < vector.size(); ++i) {
        const RaterParameter& parameter = parameters[i];
        if (parameter.rater == NO_RATER) {
            estimates.prevalence[parameter.classIndex] = vector[i];
            share -= vector[i];
        } else if (parameter.rater == ALL_RATERS) {
            for (int r = 0; r < design.raters; ++r) {
                estimates.probability[parameter.classIndex][r] = vector[i];
            }
        } else {
            estimates.probability[parameter.classIndex][parameter.rater] = vector[i];
        }
    }
    // The last class takes what the others leave: 0.5 and 0.3 leave 0.2. The value is not clipped,
    // so entries that sum to more than 1 make it negative.
    estimates.prevalence[design.classes] = share;
    // Fixed probabilities have no entry in the vector, so they are filled in from the design here.
    layRaterFixedValues(design, estimates);
    return estimates;
}

void layRaterFixedValues(const RaterDesign& design, RaterEstimates& estimates) {
    for (int j = 1; j <= design.classes; ++j) {
        if (design.equalAccuracy) {
            // Starts from rater 0's estimate, which classFixed replaces only when the class is
            // fixed. Either way all raters of the class end with one value.
            double value = estimates.probability[j][0];
            classFixed(design, j, value);
            for (int r = 0; r < design.raters; ++r) {
                estimates.probability[j][r] = value;
            }
            continue;
        }
        for (int r = 0; r < design.raters; ++r) {
            if (design.probabilityFixed[j][r]) {
                estimates.probability[j][r] = design.probabilityValue[j][r];
            }
        }
    }
}

double raterLogLikelihood(const RaterPatterns& patterns, const RaterDesign& design,
                          const RaterEstimates& estimates) {
    const LogProbabilities logs = logProbabilities(design, estimates);
    ClassWeights scaled;
    ClassWeights weighted;
    double sum = 0;
    for (const RatingPattern& pattern : patterns.patterns) {
        const double logProbability =
            scaledDensities(logs, design, estimates, pattern, scaled, weighted);
        // One impossible pattern makes the whole data impossible. Returning at once also avoids
        // multiplying a count of 0 by -infinity, which is not a number.
        if (logProbability == NEGATIVE_INFINITY) {
            return NEGATIVE_INFINITY;
        }
        sum += pattern.cases * logProbability;
    }
    return sum;
}

// The M-step pools, per class, the expected cases and, per rater, the
// expected cases it rated and the expected positives among them; with equal
// accuracy the raters of a class are pooled too.
RaterEstimates raterEmPass(const RaterPatterns& patterns, const RaterDesign& design,
                           const RaterEstimates& estimates, double& logLikelihood) {
    const LogProbabilities logs = logProbabilities(design, estimates);
    double classCases[MAX_CLASSES + 1] = {};
    double ratedCases[MAX_CLASSES + 1][MAX_RATERS] = {};
    double positiveCases[MAX_CLASSES + 1][MAX_RATERS] = {};
    ClassWeights scaled;
    ClassWeights weighted;
    // This is the log likelihood of the estimates passed in, not of the ones returned, so it lags
    // one pass behind the result.
    logLikelihood = 0;
    for (const RatingPattern& pattern : patterns.patterns) {
        const double logProbability =
            scaledDensities(logs, design, estimates, pattern, scaled, weighted);
        // An impossible pattern has no posterior to share out and is left out of the counts. The
        // total stays -infinity, since adding finite terms later does not change it.
        if (logProbability == NEGATIVE_INFINITY) {
            logLikelihood = NEGATIVE_INFINITY;
            continue;
        }
        logLikelihood += pattern.cases * logProbability;
        double total = 0;
        for (int j = 1; j <= design.classes; ++j) {
            total += weighted[j];
        }
        for (int j = 1; j <= design.classes; ++j) {
            // The E-step splits the pattern's cases by posterior: 10 cases with weights 0.6 and
            // 0.2 give 7.5 and 2.5. The common scale of the weights cancels in the division.
            const double share = pattern.cases * weighted[j] / total;
            classCases[j] += share;
            for (int r = 0; r < design.raters; ++r) {
                if (rated(pattern.observed, r)) {
                    ratedCases[j][r] += share;
                    positiveCases[j][r] += rated(pattern.positive, r) ? share : 0;
                }
            }
        }
    }
    // Starting from the old estimates means a probability with no expected ratings behind it keeps
    // its value instead of being divided by 0.
    RaterEstimates next = estimates;
    double allCases = 0;
    for (int j = 1; j <= design.classes; ++j) {
        allCases += classCases[j];
    }
    for (int j = 1; j <= design.classes; ++j) {
        // Divides by the cases actually shared out rather than by totalCases, so the prevalences
        // sum to 1 even when impossible patterns were skipped.
        next.prevalence[j] = allCases > 0 ? classCases[j] / allCases : estimates.prevalence[j];
        if (design.equalAccuracy) {
            double ratedSum = 0;
            double positiveSum = 0;
            for (int r = 0; r < design.raters; ++r) {
                // Counts are pooled before dividing, so raters weigh by how much they rated: 9 of
                // 10 and 15 of 30 positives give 24 / 40 = 0.6, not the mean 0.7 of the two rates.
                ratedSum += ratedCases[j][r];
                positiveSum += positiveCases[j][r];
            }
            if (ratedSum > 0) {
                for (int r = 0; r < design.raters; ++r) {
                    next.probability[j][r] = positiveSum / ratedSum;
                }
            }
            continue;
        }
        for (int r = 0; r < design.raters; ++r) {
            if (ratedCases[j][r] > 0) {
                next.probability[j][r] = positiveCases[j][r] / ratedCases[j][r];
            }
        }
    }
    // Must come last: the loop above also updates fixed probabilities, and this puts their set
    // values back.
    layRaterFixedValues(design, next);
    return next;
}

// The result has one entry per pattern in the order of patterns.patterns, so patternOfCase leads
// from a row of ratings to its posterior.
std::vector<ClassWeights> raterPosteriors(const RaterPatterns& patterns, const RaterDesign& design,
                                          const RaterEstimates& estimates) {
    const LogProbabilities logs = logProbabilities(design, estimates);
    std::vector<ClassWeights> posteriors(patterns.patterns.size());
    ClassWeights scaled;
    ClassWeights weighted;
    for (std::size_t p = 0; p < patterns.patterns.size(); ++p) {
        scaledDensities(logs, design, estimates, patterns.patterns[p], scaled, weighted);
        double total = 0;
        for (int j = 1; j <= design.classes; ++j) {
            total += weighted[j];
        }
        posteriors[p].fill(0);
        // A pattern that the estimates make impossible keeps zeros in every class instead of a
        // division by 0.
        for (int j = 1; j <= design.classes && total > 0; ++j) {
            posteriors[p][j] = weighted[j] / total;
        }
    }
    return posteriors;
}

// Per pattern, with g_j = f_j / L and u_j = pi_j g_j (the posterior), the
// derivatives of ln L of the pattern are
//   d/dpi_j = g_j - g_C (j < C),  d/dq = u_j s_q (q a probability of class j),
// where s_q sums d ln f_j / dp over the pattern's ratings that q stands for;
// and the second derivatives are (1/L) d2L less the product of the firsts,
//   (1/L) d2L / dpi_j dq = (delta(j, class q) - delta(C, class q)) g_. s_q,
//   (1/L) d2L / dq dq' = delta(class) u_j (s_q s_q' + delta(q, q') ds_q).
RaterDerivatives raterDerivatives(const RaterPatterns& patterns, const RaterDesign& design,
                                  const RaterEstimates& estimates) {
    const std::vector<RaterParameter> parameters = freeRaterParameters(design);
    const std::size_t count = parameters.size();
    const int classes = design.classes;
    RaterDerivatives result;
    result.gradient.assign(count, 0);
    result.hessian.assign(count * count, 0);
    const LogProbabilities logs = logProbabilities(design, estimates);
    ClassWeights scaled;
    ClassWeights weighted;
    std::vector<double> first(count);
    std::vector<double> score(count);   // s_q
    std::vector<double> change(count);  // ds_q
    for (const RatingPattern& pattern : patterns.patterns) {
        const double logProbability =
            scaledDensities(logs, design, estimates, pattern, scaled, weighted);
        result.logLikelihood += pattern.cases * logProbability;
        double total = 0;
        for (int j = 1; j <= classes; ++j) {
            total += weighted[j];
        }
        // An impossible pattern adds nothing to the derivatives, but it has already made the log
        // likelihood -infinity, which is how a caller can tell.
        if (!(total > 0)) {
            continue;
        }
        for (std::size_t a = 0; a < count; ++a) {
            const RaterParameter& parameter = parameters[a];
            const int j = parameter.classIndex;
            score[a] = 0;
            change[a] = 0;
            if (parameter.rater == NO_RATER) {
                // The scale exp(top) is in both the densities and the total, so it cancels.
                // Raising this prevalence lowers that of the last class, hence the difference:
                // with prevalences 0.5 and 0.5 and scaled densities 1 and 0.5, the total is 0.75
                // and the derivative 0.667.
                first[a] = (scaled[j] - scaled[classes]) / total;
                continue;
            }
            for (int r = 0; r < design.raters; ++r) {
                if ((parameter.rater == r || parameter.rater == ALL_RATERS) &&
                    rated(pattern.observed, r)) {
                    double s = 0;
                    double ds = 0;
                    ratingScore(rated(pattern.positive, r), estimates.probability[j][r], s, ds);
                    score[a] += s;
                    change[a] += ds;
                }
            }
            first[a] = weighted[j] / total * score[a];
        }
        for (std::size_t a = 0; a < count; ++a) {
            result.gradient[a] += pattern.cases * first[a];
            // Only b >= a is computed and then mirrored, so pa can be a prevalence while pb is a
            // probability, but not the reverse.
            for (std::size_t b = a; b < count; ++b) {
                const RaterParameter& pa = parameters[a];
                const RaterParameter& pb = parameters[b];
                // Stays 0 for two prevalences, since the pattern's probability is linear in them,
                // and for probabilities of different classes, which share no term. Only the
                // product of the first derivatives remains: a first derivative of 0.667 gives
                // -0.444 per case on the diagonal.
                double second = 0;
                if (pa.rater == NO_RATER && pb.rater != NO_RATER) {
                    const int k = pb.classIndex;
                    // The sign is +1 when the probability belongs to the prevalence's own class,
                    // -1 when it belongs to the last class, whose prevalence falls as this one
                    // rises, and 0 for other classes.
                    const double sign = (pa.classIndex == k ? 1.0 : 0.0) - (k == classes ? 1 : 0);
                    second = sign * scaled[k] / total * score[b];
                } else if (pa.rater != NO_RATER && pb.classIndex == pa.classIndex) {
                    second = weighted[pa.classIndex] / total *
                             (score[a] * score[b] + (a == b ? change[a] : 0));
                }
                const double value = pattern.cases * (second - first[a] * first[b]);
                result.hessian[a * count + b] += value;
                if (b != a) {
                    result.hessian[b * count + a] += value;
                }
            }
        }
    }
    return result;
}

std::vector<double> expectedPatternCases(const RaterPatterns& patterns, const RaterDesign& design,
                                         const RaterEstimates& estimates) {
    // Cases are totalled per set of raters who rated, because the pattern probabilities sum to 1
    // within one such set and not across sets. A set of 40 cases and a pattern of probability 0.25
    // give 10 expected cases.
    std::map<std::uint32_t, double> casesOfSet;
    for (const RatingPattern& pattern : patterns.patterns) {
        casesOfSet[pattern.observed] += pattern.cases;
    }
    const LogProbabilities logs = logProbabilities(design, estimates);
    ClassWeights scaled;
    ClassWeights weighted;
    std::vector<double> expected;
    expected.reserve(patterns.patterns.size());
    for (const RatingPattern& pattern : patterns.patterns) {
        const double logProbability =
            scaledDensities(logs, design, estimates, pattern, scaled, weighted);
        expected.push_back(casesOfSet[pattern.observed] * std::exp(logProbability));
    }
    return expected;
}

std::vector<PairResidual> bivariateResiduals(const RaterPatterns& patterns,
                                             const RaterDesign& design,
                                             const RaterEstimates& estimates) {
    std::vector<PairResidual> pairs;
    for (int r = 0; r < design.raters; ++r) {
        // Takes each pair once, the lower rater first: three raters give (0,1), (0,2), (1,2).
        for (int s = r + 1; s < design.raters; ++s) {
            PairResidual pair;
            pair.first = r;
            pair.second = s;
            for (const RatingPattern& pattern : patterns.patterns) {
                if (rated(pattern.observed, r) && rated(pattern.observed, s)) {
                    pair.cases += pattern.cases;
                    // Agreement means both positive or both negative. Only cases rated by both
                    // raters of the pair enter either count.
                    if (rated(pattern.positive, r) == rated(pattern.positive, s)) {
                        pair.observed += pattern.cases;
                    }
                }
            }
            double agree = 0;
            for (int j = 1; j <= design.classes; ++j) {
                const double p = estimates.probability[j][r];
                const double q = estimates.probability[j][s];
                // Within a class the two ratings are independent, so probabilities 0.9 and 0.8
                // agree with probability 0.72 + 0.02 = 0.74; the classes are then averaged by
                // prevalence.
                agree += estimates.prevalence[j] * (p * q + (1 - p) * (1 - q));
            }
            pair.expected = pair.cases * agree;
            // The variance of a binomial count of agreements. With 100 cases, agreement 0.74 and
            // 80 observed, it is 19.24 and the residual is 6 / 4.386 = 1.37. It is 0 when no case
            // was rated by both or agreement is certain or impossible, and the residual is then
            // set to 0.
            const double variance = pair.cases * agree * (1 - agree);
            pair.residual =
                variance > 0 ? (pair.observed - pair.expected) / std::sqrt(variance) : 0;
            pairs.push_back(pair);
        }
    }
    return pairs;
}

double raterEntropyR2(const RaterPatterns& patterns, const RaterDesign& design,
                      const RaterEstimates& estimates) {
    // With one class the divisor below would hold ln 1 = 0, and without cases it would be 0 as
    // well.
    if (design.classes < 2 || !(patterns.totalCases > 0)) {
        return 1;
    }
    const std::vector<ClassWeights> posteriors = raterPosteriors(patterns, design, estimates);
    double entropy = 0;
    for (std::size_t p = 0; p < posteriors.size(); ++p) {
        for (int j = 1; j <= design.classes; ++j) {
            const double u = posteriors[p][j];
            // A posterior of 0 is skipped because its term tends to 0, while computing 0 times ln
            // 0 gives a non-number.
            if (u > 0) {
                entropy -= patterns.patterns[p].cases * u * std::log(u);
            }
        }
    }
    // The divisor is the entropy when every case is spread evenly over the classes, so even
    // posteriors give 0 and certain ones give 1. Two classes with posteriors 0.9 and 0.1
    // throughout give 1 - 0.325 / 0.693 = 0.531.
    return 1 - entropy / (patterns.totalCases * std::log(static_cast<double>(design.classes)));
}

PatternFit patternFit(const RaterPatterns& patterns, const RaterDesign& design,
                      const RaterEstimates& estimates) {
    std::map<std::uint32_t, double> casesOfSet;
    for (const RatingPattern& pattern : patterns.patterns) {
        casesOfSet[pattern.observed] += pattern.cases;
    }
    const std::vector<double> expected = expectedPatternCases(patterns, design, estimates);
    PatternFit fit;
    // Over every possible pattern of a set the expected cases sum to the
    // set's cases, so the unobserved ones add the set's cases less the
    // observed patterns' expected cases: X2 = sum O^2 / E - M.
    for (std::size_t p = 0; p < expected.size(); ++p) {
        const double observed = patterns.patterns[p].cases;
        // A pattern without cases adds nothing to either sum, and ln 0 is avoided. An observed
        // pattern with expected count 0 makes both statistics infinite.
        if (observed > 0) {
            fit.g2 += 2 * observed * std::log(observed / expected[p]);
            fit.pearson += observed * observed / expected[p];
        }
    }
    // With 6 and 4 cases against 5 and 5 expected, the sum is 7.2 + 3.2 = 10.4, and less the 10
    // cases it is 0.4, the same as 1/5 + 1/5 taken directly.
    fit.pearson -= patterns.totalCases;
    for (const auto& [set, cases] : casesOfSet) {
        // Each set of raters has its own total, which costs one degree of freedom: three raters
        // have 8 patterns and add 7. ldexp works in floating point, so a set of 32 raters does not
        // overflow an integer shift.
        fit.degreesOfFreedom += std::ldexp(1.0, std::popcount(set)) - 1;
    }
    // The free parameters are shared by all sets and are subtracted once. The result can be
    // negative when the design has more parameters than the patterns can support.
    fit.degreesOfFreedom -= static_cast<double>(freeRaterParameters(design).size());
    return fit;
}
