/*
 * Fits latent class models of several raters' yes or no ratings by maximum likelihood and derives
 * standard errors, intervals and a test of equal accuracy from the fits. A design is first checked
 * for identification; its starts then run through accelerated EM, and the best one is polished by
 * damped Newton steps. Vectors, gradients and matrices follow the order freeRaterParameters gives
 * for one design, so a vector must be read back with the design it was built from. analyseRaters
 * takes the designs in turn, fits the tied model before the free one, and hands the estimates on
 * as starts for the next design. Random draws come from engines seeded per task, which keeps the
 * results independent of the threads.
 */
#include "analysis/rater_analysis.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <map>
#include <numeric>
#include <set>

#include "analysis/task_runner.h"
#include "statistics/chi_square_tail.h"
#include "statistics/random_draws.h"

namespace {

// Stands for the log likelihood of a trial outside the parameter space, so that the finiteness
// test rejects it without an evaluation there.
constexpr double NEGATIVE_INFINITY = -std::numeric_limits<double>::infinity();

using Vector = std::vector<double>;

// The vector x holds the free parameters only, so the design passed here must be the one x was
// made with: polish works with its held design throughout, whose vectors are shorter once a
// probability is held.
double logLikelihoodOf(const RaterPatterns& patterns, const RaterDesign& design, const Vector& x) {
    return raterLogLikelihood(patterns, design, raterEstimatesOf(design, x));
}

/// Inside the space: probabilities in 0..1, prevalences not negative and
/// summing to at most 1, and nothing that is not a number.
bool feasible(const RaterDesign& design, const Vector& x) {
    // The entries of x are matched to the parameters by position. The finiteness test comes first
    // because a comparison such as x > 1 is false for a NaN and would let it through.
    const std::vector<RaterParameter> parameters = freeRaterParameters(design);
    double sum = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (!std::isfinite(x[i]) || x[i] < 0) {
            return false;
        }
        // A prevalence needs no upper limit of its own, as none is negative and their sum may not
        // pass 1. With free prevalences 0.5 and 0.6 the sum is 1.1 and the point is rejected,
        // since the last class, which takes the remainder, would have -0.1.
        if (parameters[i].rater == NO_RATER) {
            sum += x[i];
        } else if (x[i] > 1) {
            return false;
        }
    }
    return sum <= 1;
}

/// The EM map of the free-parameter vector.
Vector emMap(const RaterPatterns& patterns, const RaterDesign& design, const Vector& x) {
    // The value the pass hands back through its last argument is dropped; squaremFit evaluates the
    // log likelihood of the points it compares itself.
    double ignored = 0;
    return raterParameterVector(
        design, raterEmPass(patterns, design, raterEstimatesOf(design, x), ignored));
}

// The Euclidean length; 0 for an empty vector, which lets squaremFit end after one cycle when a
// design leaves nothing free.
double norm(const Vector& v) {
    double sum = 0;
    for (double value : v) {
        sum += value * value;
    }
    return std::sqrt(sum);
}

/// SQUAREM (scheme S3) from the start to a steady log likelihood: never
/// below the EM pass it extrapolates.
RaterFit squaremFit(const RaterPatterns& patterns, const RaterDesign& design,
                    const RaterEstimates& start, const RaterFitOptions& options) {
    // The fixed values are laid on a copy before the vector is formed, so that the first log
    // likelihood already belongs to the design and the caller's start stays as it was.
    RaterEstimates laid = start;
    layRaterFixedValues(design, laid);
    Vector x = raterParameterVector(design, laid);
    double logL = logLikelihoodOf(patterns, design, x);
    RaterFit fit;
    // The cap on the extrapolation length adapts: it grows fourfold when a step reaches it and
    // shrinks when such a step fails. At 1 it forces alpha to -1 in the first cycle, which is
    // therefore two plain EM steps.
    double stepMax = 1;
    // The limit is tested between cycles only, and a cycle counts two or three EM passes, so the
    // count can end slightly above it: with a limit of 1000, a cycle begun at 999 ends at 1001 or
    // 1002. The separate log likelihood evaluations are not counted.
    while (fit.evaluations < options.maxEvaluations) {
        const Vector x1 = emMap(patterns, design, x);
        const Vector x2 = emMap(patterns, design, x1);
        fit.evaluations += 2;
        Vector r(x.size());
        Vector v(x.size());
        // r is the first EM step and v the change from it to the second. For a sequence closing in
        // geometrically, x = 0, x1 = 0.5, x2 = 0.75 give r = 0.5 and v = -0.25, so alpha = -0.5 /
        // 0.25 = -2 and the trial is 0 + 4 * 0.5 + 4 * -0.25 = 1, the limit of the sequence.
        for (std::size_t i = 0; i < x.size(); ++i) {
            r[i] = x1[i] - x[i];
            v[i] = x2[i] - 2 * x1[i] + x[i];
        }
        const double rNorm = norm(r);
        const double vNorm = norm(v);
        // The second EM point is the fallback of the cycle; an extrapolated point replaces it only
        // when its log likelihood is at least as high.
        Vector next = x2;
        double nextLogL = logLikelihoodOf(patterns, design, x2);
        if (vNorm > 0 && rNorm > 0) {
            // Alpha is kept between -stepMax and -1. At -1 the extrapolation formula gives x + 2r
            // + v, which is x2 itself, so anything nearer 0 would fall short of the plain EM
            // steps.
            double alpha = std::max(-stepMax, std::min(-1.0, -rNorm / vNorm));
            if (alpha == -stepMax) {
                stepMax *= 4;
            }
            Vector trial(x.size());
            // An extrapolation that leaves the space is shortened by halving its distance from -1:
            // alpha runs -5, -3, -2, -1.5 and so on. Once it is within 0.0001 of -1 it is set to
            // -1, which ends the loop and leaves x2 as the next point.
            for (int halving = 0; halving < 60 && alpha < -1; ++halving) {
                for (std::size_t i = 0; i < x.size(); ++i) {
                    trial[i] = x[i] - 2 * alpha * r[i] + alpha * alpha * v[i];
                }
                if (feasible(design, trial)) {
                    break;
                }
                alpha = (alpha - 1) / 2;
                if (alpha > -1.0001) {
                    alpha = -1;
                }
            }
            // The extrapolated point gets one EM pass of its own before it is compared, because
            // the extrapolation by itself gives no assurance of raising the likelihood.
            if (alpha < -1) {
                const Vector stabilised = emMap(patterns, design, trial);
                fit.evaluations += 1;
                const double stabilisedLogL = logLikelihoodOf(patterns, design, stabilised);
                if (std::isfinite(stabilisedLogL) && stabilisedLogL >= nextLogL) {
                    next = stabilised;
                    nextLogL = stabilisedLogL;
                } else if (alpha == -stepMax / 4) {
                    stepMax = std::max(1.0, stepMax / 4);
                }
            }
        }
        const double change = nextLogL - logL;
        x = next;
        // Both values must be finite for the fit to count as steady, as the difference of two
        // infinities is a NaN. The tolerance is relative to the size of the log likelihood, so it
        // means the same for small and large tables.
        const bool steady = std::isfinite(nextLogL) && std::isfinite(logL) &&
                            std::fabs(change) <= options.relativeChange * std::fabs(nextLogL);
        logL = nextLogL;
        // A first EM step of length 0 means x is a fixed point of the map, from which further
        // cycles would not move.
        if (steady || rNorm == 0) {
            break;
        }
    }
    fit.estimates = raterEstimatesOf(design, x);
    fit.logLikelihood = logL;
    return fit;
}

/// The design with the probabilities the estimates put on a bound fixed
/// there (with equal accuracy, the classes), so that the derivatives are
/// those of the parameters left free.
RaterDesign heldDesign(const RaterDesign& design, const RaterEstimates& estimates, double margin) {
    // The value fixed is the estimate itself and not the bound near it, so the held design has the
    // same likelihood at these estimates. Prevalences are left to activeParameters, as the design
    // is changed for probabilities only.
    RaterDesign held = design;
    for (const RaterParameter& parameter : freeRaterParameters(design)) {
        if (parameter.rater == NO_RATER) {
            continue;
        }
        // A probability shared by all raters is read and fixed in slot 0, the slot tiedDesignOf
        // uses for a tied class too.
        const int r = std::max(parameter.rater, 0);
        const double p = estimates.probability[parameter.classIndex][r];
        if (p <= margin || p >= 1 - margin) {
            held.probabilityFixed[parameter.classIndex][r] = true;
            held.probabilityValue[parameter.classIndex][r] = p;
        }
    }
    return held;
}

/// The parameters of `parameters` left free by prevalences on their bound: a
/// class j < C of prevalence within margin of 0 loses its prevalence and
/// probabilities, class C its probabilities.
std::vector<std::size_t> activeParameters(const std::vector<RaterParameter>& parameters,
                                          const RaterEstimates& estimates, int classes,
                                          double margin) {
    // The result holds positions in `parameters`, in ascending order, not the parameters
    // themselves. The probabilities of an empty class must go because the likelihood does not
    // depend on them: their rows of the information would be zero and the Cholesky factorisation
    // would fail.
    std::vector<std::size_t> active;
    for (std::size_t a = 0; a < parameters.size(); ++a) {
        const int j = parameters[a].classIndex;
        const bool empty = estimates.prevalence[j] <= margin;
        if (!empty || (parameters[a].rater == NO_RATER && j == classes)) {
            active.push_back(a);
        }
    }
    return active;
}

/// Solves (A + lambda I) x = b for a symmetric A by Cholesky; false when it
/// is not positive definite.
bool choleskySolve(Vector a, std::size_t n, double lambda, Vector b, Vector& x) {
    // The matrix and right side are taken by value, as both are overwritten. Only the lower
    // triangle is read. For n = 0 the result is true with an empty x, and on failure x is left as
    // it was.
    for (std::size_t i = 0; i < n; ++i) {
        a[i * n + i] += lambda;
    }
    for (std::size_t j = 0; j < n; ++j) {
        double diagonal = a[j * n + j];
        for (std::size_t k = 0; k < j; ++k) {
            diagonal -= a[j * n + k] * a[j * n + k];
        }
        // Written as a negated comparison so that a NaN pivot is refused as well as one that is
        // zero or negative. This refusal is how polish learns that it must damp, and how
        // raterStandardErrors learns that there is no covariance.
        if (!(diagonal > 0) || !std::isfinite(diagonal)) {
            return false;
        }
        a[j * n + j] = std::sqrt(diagonal);
        for (std::size_t i = j + 1; i < n; ++i) {
            double value = a[i * n + j];
            for (std::size_t k = 0; k < j; ++k) {
                value -= a[i * n + k] * a[j * n + k];
            }
            a[i * n + j] = value / a[j * n + j];
        }
    }
    // With the factor L in the lower triangle, this solves L y = b from the top down, and the loop
    // after it solves L' x = y from the bottom up, reading L by columns as its transpose.
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t k = 0; k < i; ++k) {
            b[i] -= a[i * n + k] * b[k];
        }
        b[i] /= a[i * n + i];
    }
    // The index is unsigned, so the test decrements after comparing with 0; a plain i >= 0 would
    // hold for ever.
    for (std::size_t i = n; i-- > 0;) {
        for (std::size_t k = i + 1; k < n; ++k) {
            b[i] -= a[k * n + i] * b[k];
        }
        b[i] /= a[i * n + i];
    }
    x = b;
    return true;
}

/// The inverse of a symmetric positive definite matrix; false when it is
/// not one.
bool choleskyInverse(const Vector& a, std::size_t n, Vector& inverse) {
    // Column c of the inverse is the solution for the c-th unit vector. The factorisation is
    // repeated for each column, which is affordable at the few parameters of these models. On
    // failure the contents of `inverse` are not to be used; for n = 0 it is empty and the result
    // is true.
    inverse.assign(n * n, 0);
    for (std::size_t c = 0; c < n; ++c) {
        Vector unit(n, 0);
        unit[c] = 1;
        Vector column;
        if (!choleskySolve(a, n, 0, unit, column)) {
            return false;
        }
        for (std::size_t r = 0; r < n; ++r) {
            inverse[r * n + c] = column[r];
        }
    }
    return true;
}

/// The information (minus the Hessian) and gradient of the active
/// parameters.
void reducedSystem(const RaterDerivatives& derivatives, const std::vector<std::size_t>& active,
                   Vector& information, Vector& gradient) {
    // The derivatives cover the full parameter list, so the row width of the Hessian is `count`
    // and not n; `active` maps the reduced positions back to it. The sign is turned because the
    // information is positive definite at a regular maximum, as the Cholesky solver needs.
    const std::size_t count = derivatives.gradient.size();
    const std::size_t n = active.size();
    information.assign(n * n, 0);
    gradient.assign(n, 0);
    for (std::size_t a = 0; a < n; ++a) {
        gradient[a] = derivatives.gradient[active[a]];
        for (std::size_t b = 0; b < n; ++b) {
            information[a * n + b] = -derivatives.hessian[active[a] * count + active[b]];
        }
    }
}

// The largest absolute component, 0 for an empty vector, which polish reads as nothing left to
// climb.
double largestOf(const Vector& v) {
    double largest = 0;
    for (double value : v) {
        largest = std::max(largest, std::fabs(value));
    }
    return largest;
}

/// Lays the free probabilities within margin of a bound on it, where that
/// does not lower the log likelihood.
void layOnBounds(const RaterPatterns& patterns, const RaterDesign& design, RaterFit& fit,
                 double margin) {
    // The changes are made on a copy and accepted or refused as a whole, so one probability whose
    // move costs likelihood keeps the others off their bounds too. An equal log likelihood is
    // accepted. A probability shared by all raters is laid in every rater's slot.
    RaterEstimates laid = fit.estimates;
    for (const RaterParameter& parameter : freeRaterParameters(design)) {
        if (parameter.rater == NO_RATER) {
            continue;
        }
        const int j = parameter.classIndex;
        for (int r = 0; r < design.raters; ++r) {
            if (parameter.rater != r && parameter.rater != ALL_RATERS) {
                continue;
            }
            double& p = laid.probability[j][r];
            p = p <= margin ? 0 : p >= 1 - margin ? 1 : p;
        }
    }
    const double laidLogL = raterLogLikelihood(patterns, design, laid);
    if (std::isfinite(laidLogL) && laidLogL >= fit.logLikelihood) {
        fit.estimates = laid;
        fit.logLikelihood = laidLogL;
    }
}

/// Newton steps on the analytic derivatives from the fit, damped and
/// backtracked so that every step stays inside the space and raises log L.
void polish(const RaterPatterns& patterns, const RaterDesign& design, RaterFit& fit,
            const RaterFitOptions& options) {
    // The order matters: laying first lets heldDesign fix such probabilities at exactly 0 or 1,
    // and the vector x is formed only after that, in the parameters of the held design. Which
    // parameters are held and which are active is settled here once and does not change during the
    // steps.
    layOnBounds(patterns, design, fit, options.boundMargin);
    const RaterDesign held = heldDesign(design, fit.estimates, options.boundMargin);
    const std::vector<RaterParameter> parameters = freeRaterParameters(held);
    const std::vector<std::size_t> active =
        activeParameters(parameters, fit.estimates, design.classes, options.boundMargin);
    Vector x = raterParameterVector(held, fit.estimates);
    // The damping carries over from one Newton step to the next, so a stretch that needed it does
    // not search for a suitable value afresh. At 0 the step is Newton's own.
    double lambda = 0;
    const auto markFlatness = [&] {
        // The limit grows with the cases because the gradient is a sum over them: for 500 cases it
        // is 0.0005, and for one case or fewer it is 0.000001. The negated comparison also marks a
        // NaN gradient as flat.
        fit.flat = !(fit.largestGradient <= 1e-6 * std::max(1.0, patterns.totalCases));
    };
    for (int step = 0; step < options.polishSteps; ++step) {
        const RaterDerivatives derivatives =
            raterDerivatives(patterns, held, raterEstimatesOf(held, x));
        Vector information;
        Vector gradient;
        reducedSystem(derivatives, active, information, gradient);
        fit.largestGradient = largestOf(gradient);
        if (active.empty() || fit.largestGradient == 0) {
            break;
        }
        bool moved = false;
        // Up to eight tries share one set of derivatives. A try fails when the damped information
        // is not positive definite or when no length of its step raises the log likelihood, and
        // either failure increases lambda for the next.
        for (int attempt = 0; attempt < 8 && !moved; ++attempt) {
            Vector direction;
            if (!choleskySolve(information, active.size(), lambda, gradient, direction)) {
                double diagonal = 0;
                for (std::size_t a = 0; a < active.size(); ++a) {
                    diagonal = std::max(diagonal, std::fabs(information[a * active.size() + a]));
                }
                // The first damping is scaled to the largest diagonal entry, so that it is small
                // but noticeable at any number of cases: for an entry of 500 it is 0.000005, then
                // 0.00005 and so on. The floor of 1 keeps it above 0 when the diagonal vanishes.
                lambda = lambda > 0 ? lambda * 10 : 1e-8 * std::max(diagonal, 1.0);
                continue;
            }
            // The slope of log L along the step. As the matrix that was solved with is positive
            // definite, it is positive for any gradient other than zero, so a short enough step
            // climbs.
            double gain = 0;
            for (std::size_t a = 0; a < active.size(); ++a) {
                gain += gradient[a] * direction[a];
            }
            // For a log likelihood of -1000 the threshold is 1e-12. Below it the line search
            // further down could not tell a rise from rounding, so progress is judged by the
            // gradient instead.
            if (!(gain > 1e-15 * std::max(1.0, std::fabs(fit.logLikelihood)))) {
                // What the step would gain is within the rounding of log L:
                // the full step is taken when it keeps log L to its
                // rounding and lowers the gradient, else the polish ends.
                Vector trial = x;
                for (std::size_t a = 0; a < active.size(); ++a) {
                    trial[active[a]] += direction[a];
                }
                const double trialLogL = feasible(held, trial)
                                             ? logLikelihoodOf(patterns, held, trial)
                                             : NEGATIVE_INFINITY;
                bool lower = false;
                // The allowance is 1e-10 for a log likelihood of -1000. The trial must also lower
                // the largest gradient component, which keeps such steps from wandering about
                // within the rounding.
                if (std::isfinite(trialLogL) &&
                    trialLogL >= fit.logLikelihood - 1e-13 * std::fabs(fit.logLikelihood)) {
                    Vector trialInformation;
                    Vector trialGradient;
                    reducedSystem(raterDerivatives(patterns, held, raterEstimatesOf(held, trial)),
                                  active, trialInformation, trialGradient);
                    lower = largestOf(trialGradient) < fit.largestGradient;
                    if (lower) {
                        x = trial;
                        // The larger of the two values is kept, so that the log likelihood of a
                        // fit does not drop by a rounding error and later comparisons with it stay
                        // monotone.
                        fit.logLikelihood = std::max(trialLogL, fit.logLikelihood);
                        fit.estimates = raterEstimatesOf(held, x);
                        fit.largestGradient = largestOf(trialGradient);
                        moved = true;
                        break;
                    }
                }
                markFlatness();
                return;  // at the maximum to the resolution of log L
            }
            // The step is halved from its full length down to 2^-33, the last power of two above
            // 1e-10. A trial outside the space is passed over without an evaluation; the next half
            // may lie inside, as the space is convex and x belongs to it.
            for (double t = 1; t > 1e-10; t /= 2) {
                Vector trial = x;
                for (std::size_t a = 0; a < active.size(); ++a) {
                    trial[active[a]] += t * direction[a];
                }
                if (!feasible(held, trial)) {
                    continue;
                }
                const double trialLogL = logLikelihoodOf(patterns, held, trial);
                // The rise must be strict, or a step along a flat ridge could be accepted again
                // and again without progress.
                if (std::isfinite(trialLogL) && trialLogL > fit.logLikelihood) {
                    x = trial;
                    fit.logLikelihood = trialLogL;
                    fit.estimates = raterEstimatesOf(held, x);
                    moved = true;
                    break;
                }
            }
            if (!moved) {
                // More damping shortens the direction and turns it towards the gradient, which
                // helps where the quadratic model is poor far from x.
                lambda = lambda > 0 ? lambda * 10 : 1e-6;
            } else {
                lambda /= 10;
                // After a success the damping falls tenfold and is dropped once negligible, so
                // that the last steps near the maximum are undamped and converge quadratically.
                if (lambda < 1e-12) {
                    lambda = 0;
                }
            }
        }
        // No damping that was tried gave a rise, so the polish ends with the last accepted point,
        // which is already stored in the fit.
        if (!moved) {
            markFlatness();
            return;
        }
        ++fit.newtonSteps;
    }
    markFlatness();
}

/// The usual start: equal prevalences, class j's probabilities spread from
/// 0.2 to 0.8.
RaterEstimates usualStart(const RaterDesign& design) {
    RaterEstimates start;
    const int classes = design.classes;
    for (int j = 1; j <= classes; ++j) {
        start.prevalence[j] = 1.0 / classes;
        // Three classes get 0.2, 0.5 and 0.8, and a single class 0.5, which also avoids a division
        // by 0. The classes must differ at the start: EM treats identical classes alike and would
        // never separate them.
        const double p = classes == 1 ? 0.5 : 0.2 + 0.6 * (j - 1) / (classes - 1);
        for (int r = 0; r < design.raters; ++r) {
            start.probability[j][r] = p;
        }
    }
    layRaterFixedValues(design, start);
    return start;
}

// Exponential draws divided by their sum are spread evenly over all prevalences that add up to 1,
// and the small addition keeps the sum above 0. The probabilities stay off 0 and 1, which EM
// cannot leave. Changing the order of the draws changes every result that belongs to a seed.
RaterEstimates randomStartFrom(RandomEngine& engine, const RaterDesign& design) {
    RaterEstimates start;
    double sum = 0;
    for (int j = 1; j <= design.classes; ++j) {
        start.prevalence[j] = drawExponential(engine) + 1e-12;
        sum += start.prevalence[j];
    }
    for (int j = 1; j <= design.classes; ++j) {
        start.prevalence[j] /= sum;
        for (int r = 0; r < design.raters; ++r) {
            start.probability[j][r] = drawUniform(engine, 0.02, 0.98);
        }
    }
    layRaterFixedValues(design, start);
    return start;
}

/// The starts of C classes from a fit of C - 1: each class split in two,
/// once exactly (the same log likelihood) and once with its probabilities
/// pulled apart.
std::vector<RaterEstimates> splitStarts(const RaterEstimates& fewer, const RaterDesign& design) {
    // The estimates given must be those of one class fewer, as slot C is filled with the second
    // half of class j. Each class gives two starts, so a fit of three classes has four from a fit
    // of two.
    std::vector<RaterEstimates> starts;
    const int classes = design.classes;
    for (int j = 1; j < classes; ++j) {
        for (int pulled = 0; pulled < 2; ++pulled) {
            RaterEstimates start = fewer;
            start.prevalence[j] = fewer.prevalence[j] / 2;
            start.prevalence[classes] = fewer.prevalence[j] / 2;
            for (int r = 0; r < design.raters; ++r) {
                const double p = fewer.probability[j][r];
                // Half the distance to the nearer bound keeps both halves inside 0 to 1: p = 0.3
                // gives 0.15 and 0.45, and p = 0.9 gives 0.85 and 0.95. Since the halves have
                // equal prevalence, each rater's overall rate of positives stays the same until
                // fixed values are laid.
                const double apart = pulled != 0 ? 0.5 * std::min(p, 1 - p) : 0;
                start.probability[j][r] = p - apart;
                start.probability[classes][r] = p + apart;
            }
            layRaterFixedValues(design, start);
            starts.push_back(start);
        }
    }
    return starts;
}

/// Puts the classes in ascending order of their mean probability (then
/// prevalence), for a design that fixes nothing.
void orderClasses(const RaterDesign& design, RaterEstimates& estimates) {
    // With a fixed probability the class number carries a meaning of its own, and moving the
    // classes would part the estimates from their constraint. Without one the numbering is
    // arbitrary and the likelihood does not change with it.
    if (fixedRaterProbabilities(design) > 0) {
        return;
    }
    std::vector<int> order(static_cast<std::size_t>(design.classes));
    std::iota(order.begin(), order.end(), 1);
    const auto mean = [&](int j) {
        double sum = 0;
        for (int r = 0; r < design.raters; ++r) {
            sum += estimates.probability[j][r];
        }
        return sum / design.raters;
    };
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return mean(a) != mean(b) ? mean(a) < mean(b)
                                  : estimates.prevalence[a] < estimates.prevalence[b];
    });
    // The permutation reads from a copy, as writing in place would overwrite classes that are
    // still to be moved.
    const RaterEstimates before = estimates;
    for (int j = 1; j <= design.classes; ++j) {
        const int from = order[static_cast<std::size_t>(j - 1)];
        estimates.prevalence[j] = before.prevalence[from];
        for (int r = 0; r < design.raters; ++r) {
            estimates.probability[j][r] = before.probability[from][r];
        }
    }
}

/// The best of the fits (the highest log L, ties to the first).
std::size_t bestIndex(const std::vector<RaterFit>& fits) {
    std::size_t best = 0;
    for (std::size_t i = 1; i < fits.size(); ++i) {
        // The second condition is needed for a first fit that is a NaN, against which every
        // comparison is false; a finite fit then still replaces it. The list must not be empty, as
        // callers index it with the result.
        if (fits[i].logLikelihood > fits[best].logLikelihood ||
            (!std::isfinite(fits[best].logLikelihood) && std::isfinite(fits[i].logLikelihood))) {
            best = i;
        }
    }
    return best;
}

/// The fixed starts and the random ones of a design's fit.
struct StartSet {
    std::vector<RaterEstimates> fixed;  ///< the usual start first, then those from other fits
    int random = 0;                     ///< random starts after them
    int model = 1;                      ///< the model number of their seeds
};

/// Every start of the set to SQUAREM's end on the threads, then the best
/// polished; the count of starts within 1e-6 of it.
Outcome<RaterFit> bestOfStarts(const RaterPatterns& patterns, const RaterDesign& design,
                               const StartSet& starts, const AnalysisOptions& options,
                               const RaterFitOptions& fitOptions, int& startsAtBest,
                               double& usualLogLikelihood) {
    const std::size_t count = starts.fixed.size() + static_cast<std::size_t>(starts.random);
    const auto task = [&](std::size_t i) {
        // The fixed starts take the first indices and the random ones the rest. A random start is
        // seeded by its index and not by the thread that runs it, so the outcome does not depend
        // on the scheduling; adding a fixed start, however, shifts the seeds of the random ones.
        if (i < starts.fixed.size()) {
            return squaremFit(patterns, design, starts.fixed[i], fitOptions);
        }
        RandomEngine engine(taskSeed(options.seed, starts.model, RATER_START_STREAM, i));
        return squaremFit(patterns, design, randomStartFrom(engine, design), fitOptions);
    };
    const Outcome<std::vector<RaterFit>> fits = runTasks<RaterFit>(
        count, options.threads, task, [&](std::size_t) { return goesOn(options); });
    Outcome<RaterFit> outcome;
    if (!fits.ok()) {
        outcome.failure = fits.failure;
        return outcome;
    }
    // Relies on the usual start being the first fixed one. The value is that start's end before
    // any polish.
    usualLogLikelihood = fits.value.front().logLikelihood;
    const std::size_t best = bestIndex(fits.value);
    outcome.value = fits.value[best];
    startsAtBest = 0;
    // The count compares the fits as EM left them, so it has to come before the polish, which
    // raises the best one alone and could put starts of the same maximum more than the margin
    // below it.
    for (const RaterFit& fit : fits.value) {
        startsAtBest += fit.logLikelihood >= outcome.value.logLikelihood - 1e-6 ? 1 : 0;
    }
    if (std::isfinite(outcome.value.logLikelihood)) {
        polish(patterns, design, outcome.value, fitOptions);
    }
    return outcome;
}

/// The best fit of a few starts on the calling thread (a bootstrap
/// replicate's), polished.
RaterFit quickBest(const RaterPatterns& patterns, const RaterDesign& design,
                   std::vector<RaterEstimates> starts, RandomEngine& engine, int random,
                   const RaterFitOptions& options) {
    // The random starts continue the engine the replicate was drawn with, so a replicate depends
    // on its own seed only. At least one start, given or random, is needed.
    for (int i = 0; i < random; ++i) {
        starts.push_back(randomStartFrom(engine, design));
    }
    std::vector<RaterFit> fits;
    for (const RaterEstimates& start : starts) {
        fits.push_back(squaremFit(patterns, design, start, options));
    }
    RaterFit best = fits[bestIndex(fits)];
    if (std::isfinite(best.logLikelihood)) {
        polish(patterns, design, best, options);
    }
    return best;
}

/// A replicate of the patterns' sets of raters (each set with its own
/// cases, rounded) drawn from the estimates.
RaterPatterns drawReplicate(RandomEngine& engine, const RaterPatterns& patterns,
                            const RaterDesign& design, const RaterEstimates& estimates) {
    // Collecting the cases per set keeps the design of who rated whom in every replicate. The map
    // is ordered by mask, which makes the order of the draws, and so the replicate, reproducible.
    std::map<std::uint32_t, double> casesOfSet;
    for (const RatingPattern& pattern : patterns.patterns) {
        casesOfSet[pattern.observed] += pattern.cases;
    }
    std::vector<RatingPattern> drawn;
    for (const auto& [set, cases] : casesOfSet) {
        // Sets may hold fractional cases while whole ones are drawn, so a replicate's total can
        // differ from the data's: 12.4 cases become 12.
        const long whole = std::lround(cases);
        for (long c = 0; c < whole; ++c) {
            const double u = drawUnit(engine);
            int j = 1;
            double cumulative = estimates.prevalence[1];
            // Picks the class by running through the cumulative prevalences: for 0.3, 0.5, 0.2 and
            // u = 0.65, the sum 0.3 is passed and 0.8 is not, which gives class 2. The bound on j
            // catches a u above a sum that rounding left just short of 1.
            while (j < design.classes && u >= cumulative) {
                ++j;
                cumulative += estimates.prevalence[j];
            }
            std::uint32_t positive = 0;
            for (int r = 0; r < design.raters; ++r) {
                // A rater outside the set draws no number, as the first condition ends the test,
                // and is marked as not positive.
                if (((set >> r) & 1u) != 0 && drawUnit(engine) < estimates.probability[j][r]) {
                    positive |= 1u << r;
                }
            }
            drawn.push_back(RatingPattern{set, positive, 1});
        }
    }
    return raterPatternsOfCounts(patterns.raters, drawn);
}

/// The columns of the moments' Jacobian that a parameter has, for one
/// subset S of raters at the estimates.
double momentDerivative(const RaterParameter& parameter, std::uint32_t subset,
                        const RaterEstimates& estimates, int classes, int raters) {
    // The moment of a subset S is the probability that all its raters say positive: the sum over
    // the classes of the prevalence times the product of the probabilities in S. `skip` leaves out
    // the rater by whose probability it is differentiated; -1 leaves out none.
    const auto product = [&](int j, int skip) {
        double value = 1;
        for (int r = 0; r < raters; ++r) {
            if (((subset >> r) & 1u) != 0 && r != skip) {
                value *= estimates.probability[j][r];
            }
        }
        return value;
    };
    // The last class's prevalence is 1 less the others, so raising a free prevalence lowers it by
    // as much, hence the difference of two products.
    if (parameter.rater == NO_RATER) {
        return product(parameter.classIndex, -1) - product(classes, -1);
    }
    double sum = 0;
    // A shared probability appears once for each rater in S, and the product rule adds the terms:
    // for two raters, p = 0.3 and prevalence 0.4, the derivative is 0.4 * (0.3 + 0.3) = 0.24. A
    // rater outside S contributes nothing, and the derivative is then 0.
    for (int r = 0; r < raters; ++r) {
        if (((subset >> r) & 1u) != 0 && (parameter.rater == r || parameter.rater == ALL_RATERS)) {
            sum += product(parameter.classIndex, r);
        }
    }
    return estimates.prevalence[parameter.classIndex] * sum;
}

/// The sets of raters that rated a case, those inside another left out.
std::vector<std::uint32_t> maximalSets(const RaterPatterns& patterns) {
    std::set<std::uint32_t> sets;
    for (const RatingPattern& pattern : patterns.patterns) {
        sets.insert(pattern.observed);
    }
    std::vector<std::uint32_t> bySize(sets.begin(), sets.end());
    // Larger sets come first, so a set is compared with all that could contain it before it is
    // kept. From 0111, 0011 and 1001, the second is dropped as part of the first and the other two
    // stay. Nothing is lost, as every subset of a dropped set is also one of the set that contains
    // it.
    std::stable_sort(bySize.begin(), bySize.end(), [](std::uint32_t a, std::uint32_t b) {
        return std::popcount(a) > std::popcount(b);
    });
    std::vector<std::uint32_t> maximal;
    for (std::uint32_t set : bySize) {
        if (std::none_of(maximal.begin(), maximal.end(),
                         [&](std::uint32_t kept) { return (set & kept) == set; })) {
            maximal.push_back(set);
        }
    }
    return maximal;
}

/// The subsets of `order` raters of n inside one of the sets (Gosper's
/// enumeration of the masks of `order` bits).
std::vector<std::uint32_t> subsetsOfOrder(const std::vector<std::uint32_t>& sets, int raters,
                                          int order) {
    std::vector<std::uint32_t> subsets;
    // The masks are 64 bits wide so that neither this shift nor the carry in the loop overflows at
    // up to 32 raters. The order must be at least 1, since a mask of 0 has no lowest bit to divide
    // by.
    const std::uint64_t end = std::uint64_t{1} << raters;
    for (std::uint64_t mask = (std::uint64_t{1} << order) - 1; mask < end;) {
        const auto subset = static_cast<std::uint32_t>(mask);
        if (std::any_of(sets.begin(), sets.end(),
                        [&](std::uint32_t set) { return (subset & set) == subset; })) {
            subsets.push_back(subset);
        }
        // Moves to the next larger mask with as many bits. From 0110 the lowest bit is 2 and the
        // carry gives 1000; the changed bits 1110, shifted by 2 and divided by 2, leave 0001, and
        // together they make 1001.
        const std::uint64_t lowest = mask & (~mask + 1);
        const std::uint64_t ripple = mask + lowest;
        mask = ripple | (((ripple ^ mask) >> 2) / lowest);
    }
    return subsets;
}

/// The numerical rank of a rows x columns matrix (row-major) by
/// Gram-Schmidt with column pivoting on the columns scaled to length 1.
int numericalRank(Vector matrix, std::size_t rows, std::size_t columns) {
    // Scaling each column to length 1 makes the threshold below independent of the size of the
    // derivatives. A column of zeros is left as it is, as it has no direction, and can never be
    // picked.
    std::vector<Vector> cols(columns, Vector(rows));
    for (std::size_t c = 0; c < columns; ++c) {
        double length = 0;
        for (std::size_t r = 0; r < rows; ++r) {
            cols[c][r] = matrix[r * columns + c];
            length += cols[c][r] * cols[c][r];
        }
        length = std::sqrt(length);
        for (std::size_t r = 0; r < rows && length > 0; ++r) {
            cols[c][r] /= length;
        }
    }
    std::vector<bool> used(columns, false);
    int rank = 0;
    for (std::size_t step = 0; step < columns; ++step) {
        std::size_t pick = columns;
        double largest = 0;
        // Taking the longest remainder each time means that once it is below 1e-8 all the others
        // are too, so the columns picked so far span the matrix numerically and the search can
        // stop.
        for (std::size_t c = 0; c < columns; ++c) {
            const double length = used[c] ? 0 : norm(cols[c]);
            if (length > largest) {
                largest = length;
                pick = c;
            }
        }
        if (pick == columns || largest < 1e-8) {
            break;
        }
        used[pick] = true;
        ++rank;
        Vector q = cols[pick];
        for (double& value : q) {
            value /= largest;
        }
        for (std::size_t c = 0; c < columns; ++c) {
            if (used[c]) {
                continue;
            }
            // The projection is removed twice because one pass leaves a rounding residue along q
            // when a column is nearly parallel to it, and that residue could be counted as a
            // further dimension.
            for (int twice = 0; twice < 2; ++twice) {
                double dot = 0;
                for (std::size_t r = 0; r < rows; ++r) {
                    dot += q[r] * cols[c][r];
                }
                for (std::size_t r = 0; r < rows; ++r) {
                    cols[c][r] -= dot * q[r];
                }
            }
        }
    }
    return rank;
}

}  // namespace

RaterFit fitRaterDesign(const RaterPatterns& patterns, const RaterDesign& design,
                        const RaterEstimates& start, const RaterFitOptions& options) {
    // A single start on the calling thread, without the search over several that bestOfStarts
    // makes. A fit of impossible data, whose log likelihood is not finite, is returned unpolished,
    // as the polish measures its steps against that value.
    RaterFit fit = squaremFit(patterns, design, start, options);
    if (std::isfinite(fit.logLikelihood)) {
        polish(patterns, design, fit, options);
    }
    return fit;
}

RaterEstimates randomRaterStart(std::uint64_t seed, const RaterDesign& design) {
    RandomEngine engine(seed);
    return randomStartFrom(engine, design);
}

RaterIdentification raterIdentification(const RaterPatterns& patterns, const RaterDesign& design,
                                        std::uint64_t seed) {
    RaterIdentification result;
    const std::vector<RaterParameter> parameters = freeRaterParameters(design);
    result.parameters = static_cast<int>(parameters.size());
    // With nothing free there is nothing to determine, and the rank of 0 already equals the count.
    if (parameters.empty()) {
        result.identified = true;
        return result;
    }
    // The moments of 1, 2, ... raters in turn, until their Jacobian has
    // full rank (identified) or every moment the sets determine is in it.
    const std::vector<std::uint32_t> sets = maximalSets(patterns);
    int largest = 0;
    for (std::uint32_t set : sets) {
        largest = std::max(largest, std::popcount(set));
    }
    std::vector<RaterEstimates> points;
    RandomEngine engine(seed);
    // The rank is taken at random points rather than at estimates, where equal or empty classes
    // would lower it. A random point has the highest possible rank almost surely, and the largest
    // of three guards against an unlucky or badly conditioned one.
    for (int point = 0; point < 3; ++point) {
        points.push_back(randomStartFrom(engine, design));
    }
    std::vector<std::uint32_t> subsets;
    // At most some 20,000 moments: a model those leave short of full rank is
    // taken as not identified.
    for (int order = 1;
         order <= largest && result.rank < result.parameters && subsets.size() < 20000; ++order) {
        const std::vector<std::uint32_t> more = subsetsOfOrder(sets, design.raters, order);
        subsets.insert(subsets.end(), more.begin(), more.end());
        // Fewer moments than parameters cannot give full rank, so the matrix is not built until
        // there are enough, except at the last order, where the rank is still wanted for the
        // result. Two classes and three separate raters have 7 parameters and 3 + 3 + 1 = 7
        // moments, so order 3 is the first tried; with two raters there are 5 parameters but only
        // 3 moments.
        if (subsets.size() < parameters.size() && order < largest) {
            continue;
        }
        for (const RaterEstimates& at : points) {
            Vector jacobian(subsets.size() * parameters.size());
            for (std::size_t s = 0; s < subsets.size(); ++s) {
                for (std::size_t a = 0; a < parameters.size(); ++a) {
                    jacobian[s * parameters.size() + a] = momentDerivative(
                        parameters[a], subsets[s], at, design.classes, design.raters);
                }
            }
            result.rank =
                std::max(result.rank, numericalRank(jacobian, subsets.size(), parameters.size()));
            if (result.rank == result.parameters) {
                break;
            }
        }
    }
    result.identified = result.rank == result.parameters;
    return result;
}

RaterErrors raterStandardErrors(const RaterPatterns& patterns, const RaterDesign& design,
                                const RaterEstimates& estimates, double boundMargin) {
    RaterErrors errors;
    // A probability on its bound has no zero derivative to rely on, so it is fixed before the
    // information is formed; the comparison of the two designs below tells which ones were held
    // here and not by the user.
    const RaterDesign held = heldDesign(design, estimates, boundMargin);
    for (const RaterParameter& parameter : freeRaterParameters(design)) {
        const int j = parameter.classIndex;
        for (int r = 0; r < design.raters; ++r) {
            if ((parameter.rater == r || parameter.rater == ALL_RATERS) &&
                held.probabilityFixed[j][r] != design.probabilityFixed[j][r]) {
                errors.probabilityOnBound[j][r] = true;
            }
        }
        // A shared probability is marked as held in slot 0 alone, so the flag has to be spread to
        // every rater here.
        if (parameter.rater == ALL_RATERS && held.probabilityFixed[j][0] &&
            !design.probabilityFixed[j][0]) {
            for (int r = 0; r < design.raters; ++r) {
                errors.probabilityOnBound[j][r] = true;
            }
        }
    }
    for (int j = 1; j <= design.classes; ++j) {
        // A single class has prevalence 1 by definition, which is not an estimate that ran into
        // its bound, so the test applies from two classes on.
        if (design.classes > 1 && (estimates.prevalence[j] <= boundMargin ||
                                   estimates.prevalence[j] >= 1 - boundMargin)) {
            errors.prevalenceOnBound[j] = true;
            for (int r = 0; r < design.raters; ++r) {
                errors.probabilityOnBound[j][r] = !design.probabilityFixed[j][r];
            }
        }
    }
    const std::vector<RaterParameter> parameters = freeRaterParameters(held);
    const std::vector<std::size_t> active =
        activeParameters(parameters, estimates, design.classes, boundMargin);
    const RaterDerivatives derivatives = raterDerivatives(patterns, held, estimates);
    Vector information;
    Vector gradient;
    reducedSystem(derivatives, active, information, gradient);
    Vector covariance;
    // The information is not positive definite at a saddle or along a flat direction, where there
    // are no standard errors. The bound flags set above remain valid, and raterIntervals still
    // uses them.
    if (!choleskyInverse(information, active.size(), covariance)) {
        errors.failed = true;
        return errors;
    }
    const std::size_t n = active.size();
    double lastVariance = 0;  // of class C's prevalence, 1 less the others
    for (std::size_t a = 0; a < n; ++a) {
        const RaterParameter& parameter = parameters[active[a]];
        // The parameters are stored in the order of the covariance's rows; raterEstimateGradient
        // and raterDeltaVariance depend on that match.
        errors.parameters.push_back(parameter);
        const double se = std::sqrt(covariance[a * n + a]);
        const int j = parameter.classIndex;
        if (parameter.rater == NO_RATER) {
            errors.prevalence[j] = se;
            // The variance of 1 less a sum is the variance of the sum, which adds the covariances
            // of all pairs of free prevalences. Variances 0.0004 and 0.0009 with covariance
            // -0.0002 give 0.0013 - 0.0004 = 0.0009, a standard error of 0.03.
            for (std::size_t b = 0; b < n; ++b) {
                if (parameters[active[b]].rater == NO_RATER) {
                    lastVariance += covariance[a * n + b];
                }
            }
        } else {
            for (int r = 0; r < design.raters; ++r) {
                if (parameter.rater == r || parameter.rater == ALL_RATERS) {
                    errors.probability[j][r] = se;
                }
            }
        }
    }
    if (design.classes > 1 && !errors.prevalenceOnBound[design.classes]) {
        errors.prevalence[design.classes] = std::sqrt(std::max(lastVariance, 0.0));
    }
    errors.covariance = covariance;
    return errors;
}

double raterDeltaVariance(const RaterErrors& errors, const std::vector<double>& gradient) {
    // The quadratic form of the gradient in the covariance. A failed covariance or a gradient of
    // another length gives a NaN rather than 0, which would pass for an estimate known exactly.
    const std::size_t n = errors.parameters.size();
    if (errors.failed || gradient.size() != n || errors.covariance.size() != n * n) {
        return std::nan("");
    }
    double variance = 0;
    for (std::size_t a = 0; a < n; ++a) {
        for (std::size_t b = 0; b < n; ++b) {
            variance += gradient[a] * errors.covariance[a * n + b] * gradient[b];
        }
    }
    return variance;
}

std::vector<double> raterEstimateGradient(const RaterErrors& errors, const RaterDesign& design,
                                          const RaterParameter& estimate) {
    std::vector<double> gradient(errors.parameters.size(), 0.0);
    // The last class's prevalence is not a parameter, so it has no entry of its own to find and
    // depends on all the free prevalences at once. Any other estimate is itself a parameter and
    // gets a single 1; one that was held or fixed is not in the list and keeps a gradient of
    // zeros.
    const bool lastPrevalence = estimate.rater == NO_RATER && estimate.classIndex == design.classes;
    for (std::size_t a = 0; a < gradient.size(); ++a) {
        const RaterParameter& parameter = errors.parameters[a];
        if (lastPrevalence) {
            // class C's prevalence is 1 less the others
            gradient[a] = parameter.rater == NO_RATER ? -1.0 : 0.0;
        } else if (parameter.classIndex == estimate.classIndex &&
                   (parameter.rater == estimate.rater ||
                    (parameter.rater == ALL_RATERS && estimate.rater >= 0))) {
            gradient[a] = 1.0;
        }
    }
    return gradient;
}

int raterPositiveClass(const RaterDesign& design, const RaterEstimates& estimates) {
    if (design.classes != 2) {
        return 0;
    }
    // The sums over the raters serve as means, since both classes have the same number of raters.
    // The array is indexed by class number, so entry 0 stays unused; a tie goes to class 2.
    double mean[3] = {};
    for (int j = 1; j <= 2; ++j) {
        for (int r = 0; r < design.raters; ++r) {
            mean[j] += estimates.probability[j][r];
        }
    }
    return mean[2] >= mean[1] ? 2 : 1;
}

namespace {

/// The interval of an estimate held on its bound: from it to the nearer of
/// 0 and 1.
Interval boundInterval(double estimate) {
    // An estimate of 0.000001 gives the interval from 0 to 0.000001, and one exactly on its bound
    // gives an interval of no width.
    const double bound = estimate < 0.5 ? 0.0 : 1.0;
    return Interval{true, std::min(estimate, bound), std::max(estimate, bound)};
}

/// An estimate held within the margin of 0 or 1.
bool nearBound(double estimate, double margin) {
    return estimate <= margin || estimate >= 1 - margin;
}

}  // namespace

RaterIntervals raterIntervals(const RaterDesign& design, const RaterEstimates& estimates,
                              const RaterErrors& errors, double boundMargin) {
    RaterIntervals intervals;
    const auto logitOf = [&](const RaterParameter& parameter, double estimate) {
        return logitInterval(
            estimate, raterDeltaVariance(errors, raterEstimateGradient(errors, design, parameter)));
    };
    for (int j = 1; j <= design.classes && design.classes > 1; ++j) {
        const double pi = estimates.prevalence[j];
        if (errors.prevalenceOnBound[j]) {
            intervals.prevalence[j] = boundInterval(pi);
            intervals.prevalenceMethod[j] = RaterIntervalMethod::BOUND;
        } else if (!errors.failed) {
            intervals.prevalence[j] = logitOf({j, NO_RATER}, pi);
        }
        // The method is set to logit only when an interval came out, so a record does not name a
        // method for figures it does not have.
        if (intervals.prevalence[j].available &&
            intervals.prevalenceMethod[j] == RaterIntervalMethod::NONE) {
            intervals.prevalenceMethod[j] = RaterIntervalMethod::LOGIT;
        }
    }
    for (int j = 1; j <= design.classes; ++j) {
        for (int r = 0; r < design.raters; ++r) {
            const double p = estimates.probability[j][r];
            Interval& interval = intervals.probability[j][r];
            RaterIntervalMethod& method = intervals.probabilityMethod[j][r];
            if (design.probabilityFixed[j][r] || errors.prevalenceOnBound[j]) {
                continue;  // a fixed value, or a class held empty: nothing to say
            }
            if (errors.probabilityOnBound[j][r]) {
                if (nearBound(p, boundMargin)) {
                    interval = boundInterval(p);
                    method = RaterIntervalMethod::BOUND;
                }
            } else if (!errors.failed) {
                interval = logitOf({j, r}, p);
                method = interval.available ? RaterIntervalMethod::LOGIT : method;
            }
        }
    }
    intervals.positiveClass = raterPositiveClass(design, estimates);
    if (intervals.positiveClass != 0) {
        const int positive = intervals.positiveClass;
        // The class numbers are 1 and 2, so 3 less the one is the other.
        const int negative = 3 - positive;
        for (int r = 0; r < design.raters; ++r) {
            intervals.sensitivity[r] = intervals.probability[positive][r];
            const Interval& other = intervals.probability[negative][r];
            const double p = estimates.probability[negative][r];
            if (intervals.probabilityMethod[negative][r] == RaterIntervalMethod::LOGIT) {
                // the logit of 1 - p from p's own digits
                intervals.specificity[r] = logitIntervalOfParts(
                    1 - p, p,
                    raterDeltaVariance(errors,
                                       raterEstimateGradient(errors, design, {negative, r})));
            } else if (other.available) {
                // Reached for an interval of the bound method. Taking 1 less the ends exchanges
                // them: 0 to 0.01 for the probability becomes 0.99 to 1 for the specificity.
                intervals.specificity[r] = Interval{true, 1 - other.upper, 1 - other.lower};
            }
        }
    }
    return intervals;
}

std::optional<RaterDesign> tiedDesignOf(const RaterDesign& design) {
    RaterDesign tied = raterDesign(design.classes, design.raters, true);
    for (int j = 1; j <= design.classes; ++j) {
        int fixed = 0;
        double value = 0;
        for (int r = 0; r < design.raters; ++r) {
            if (design.probabilityFixed[j][r]) {
                // One value must serve all raters of the class, so two different fixed values
                // leave no tied model. A single fixed rater is enough to fix the class: if only
                // one rater has 0.9 fixed, the tied model has 0.9 for all of them.
                if (fixed > 0 && design.probabilityValue[j][r] != value) {
                    return std::nullopt;
                }
                value = design.probabilityValue[j][r];
                ++fixed;
            }
        }
        if (fixed > 0) {
            tied.probabilityFixed[j][0] = true;
            tied.probabilityValue[j][0] = value;
        }
    }
    return tied;
}

RaterEstimates spreadEstimates(const Estimates& estimates, int classes, int raters) {
    // Every rater starts with the class's one probability, so the result satisfies equal accuracy
    // and can seed a tied fit as well as a free one.
    RaterEstimates spread;
    for (int j = 1; j <= classes; ++j) {
        spread.prevalence[j] = estimates.prevalence[j];
        for (int r = 0; r < raters; ++r) {
            spread.probability[j][r] = estimates.positiveProbability[j];
        }
    }
    return spread;
}

Outcome<std::vector<RaterRecord>> analyseRaters(
    const RaterPatterns& patterns, const std::vector<RaterDesign>& designs,
    const AnalysisOptions& options, bool testEqualAccuracy,
    const std::vector<std::optional<RaterEstimates>>& tiedStarts,
    const RaterFitOptions& fitOptions) {
    Outcome<std::vector<RaterRecord>> outcome;
    // These carry over between the designs, and splitStarts takes them for fits of one class
    // fewer, so the designs have to come in ascending number of classes, one more at a time, for
    // the splits to be meaningful.
    std::optional<RaterEstimates> fewerRaters;  // the last fit of fewer classes
    std::optional<RaterEstimates> fewerTied;
    for (std::size_t d = 0; d < designs.size(); ++d) {
        const RaterDesign& design = designs[d];
        const int classes = design.classes;
        RaterRecord record;
        record.design = design;
        record.test.asked = testEqualAccuracy;
        record.freeParameters = static_cast<int>(freeRaterParameters(design).size());
        record.identification = raterIdentification(
            patterns, design, taskSeed(options.seed, classes, RATER_IDENTIFICATION_STREAM, 0));
        if (!record.identification.identified) {
            // The record is still added, so that the records stay in step with the designs even
            // where no fit is made.
            record.status = RaterStatus::NEEDS_CONSTRAINTS;
            outcome.value.push_back(record);
            continue;
        }
        int tiedParameters = 0;
        // The tied model is fitted first because its estimates are also a point of the free model
        // and serve as one of its starts.
        std::optional<RaterDesign> tiedDesign =
            testEqualAccuracy ? tiedDesignOf(design) : std::nullopt;
        if (tiedDesign && !raterIdentification(patterns, *tiedDesign,
                                               taskSeed(options.seed, classes + MAX_CLASSES,
                                                        RATER_IDENTIFICATION_STREAM, 0))
                               .identified) {
            tiedDesign.reset();  // the tied model needs constraints: nothing to test against
        }
        if (tiedDesign) {
            tiedParameters = static_cast<int>(freeRaterParameters(*tiedDesign).size());
            StartSet starts;
            // The offset gives the tied model its own seeds, distinct from those of the free model
            // with the same number of classes.
            starts.model = classes + MAX_CLASSES;
            starts.random = options.randomStarts;
            starts.fixed.push_back(usualStart(*tiedDesign));
            if (d < tiedStarts.size() && tiedStarts[d]) {
                starts.fixed.push_back(*tiedStarts[d]);
            }
            if (fewerTied && classes > 1) {
                for (const RaterEstimates& start : splitStarts(*fewerTied, *tiedDesign)) {
                    starts.fixed.push_back(start);
                }
            }
            int atBest = 0;
            double usual = 0;
            Outcome<RaterFit> tied =
                bestOfStarts(patterns, *tiedDesign, starts, options, fitOptions, atBest, usual);
            if (!tied.ok()) {
                // A failure ends the whole analysis; the records finished before it are returned
                // with it.
                outcome.failure = tied.failure;
                return outcome;
            }
            if (std::isfinite(tied.value.logLikelihood)) {
                orderClasses(*tiedDesign, tied.value.estimates);
                record.tied = tied.value;
                fewerTied = tied.value.estimates;
            }
        }
        StartSet starts;
        starts.model = classes;
        starts.random = options.randomStarts;
        starts.fixed.push_back(usualStart(design));
        // Starting from the tied estimates keeps the free search from ending below the tied fit
        // merely because its other starts found a poorer maximum, which would spoil the likelihood
        // ratio.
        if (record.tied) {
            starts.fixed.push_back(record.tied->estimates);
        }
        if (fewerRaters && classes > 1) {
            for (const RaterEstimates& start : splitStarts(*fewerRaters, design)) {
                starts.fixed.push_back(start);
            }
        }
        Outcome<RaterFit> fit = bestOfStarts(patterns, design, starts, options, fitOptions,
                                             record.startsAtBest, record.usualStartLogLikelihood);
        if (!fit.ok()) {
            outcome.failure = fit.failure;
            return outcome;
        }
        record.starts = static_cast<int>(starts.fixed.size()) + starts.random;
        record.fit = fit.value;
        if (!std::isfinite(record.fit.logLikelihood)) {
            record.status = RaterStatus::FAILED;
            outcome.value.push_back(record);
            continue;
        }
        // The classes are put in order before anything is derived from them, as the errors,
        // intervals and residuals below are computed for the class numbers as they then stand.
        orderClasses(design, record.fit.estimates);
        fewerRaters = record.fit.estimates;
        const RaterEstimates& estimates = record.fit.estimates;
        record.errors = raterStandardErrors(patterns, design, estimates, fitOptions.boundMargin);
        record.intervals = raterIntervals(design, estimates, record.errors, fitOptions.boundMargin);
        record.criteria = informationCriteria(record.fit.logLikelihood, record.freeParameters,
                                              patterns.totalCases);
        record.entropyR2 = raterEntropyR2(patterns, design, estimates);
        record.patternFit = patternFit(patterns, design, estimates);
        record.expectedCases = expectedPatternCases(patterns, design, estimates);
        record.residuals = bivariateResiduals(patterns, design, estimates);
        if (record.tied) {
            EqualAccuracyTest& test = record.test;
            test.available = true;
            // Two fits of the same maximum can differ by rounding in the wrong direction, so a
            // slightly negative ratio is set to 0.
            test.lr = std::max(0.0, 2 * (record.fit.logLikelihood - record.tied->logLikelihood));
            // Two classes and three raters have 1 + 6 = 7 free parameters against 1 + 2 = 3 when
            // tied, which gives 4 degrees of freedom.
            test.degreesOfFreedom = record.freeParameters - tiedParameters;
            test.p = fitTailProbability(test.lr, test.degreesOfFreedom);
            if (options.replicates > 0 && test.degreesOfFreedom > 0) {
                const RaterEstimates truth = record.tied->estimates;
                const auto replicate = [&](std::size_t b) {
                    // Each replicate has its own engine, which first draws the data and then the
                    // random starts of the tied and of the free fit. The data come from the tied
                    // estimates, the model under test, and the tied fit of the replicate starts
                    // the free one as it does for the real data.
                    RandomEngine engine(taskSeed(options.seed, classes, RATER_BOOTSTRAP_STREAM, b));
                    const RaterPatterns drawn = drawReplicate(engine, patterns, *tiedDesign, truth);
                    const RaterFit tied =
                        quickBest(drawn, *tiedDesign, {truth}, engine, 2, fitOptions);
                    const RaterFit free = quickBest(drawn, design, {tied.estimates, estimates},
                                                    engine, 2, fitOptions);
                    return std::max(0.0, 2 * (free.logLikelihood - tied.logLikelihood));
                };
                const Outcome<std::vector<double>> statistics =
                    runTasks<double>(static_cast<std::size_t>(options.replicates), options.threads,
                                     replicate, [&](std::size_t) { return goesOn(options); });
                if (!statistics.ok()) {
                    outcome.failure = statistics.failure;
                    return outcome;
                }
                long atOrAbove = 0;
                for (double lr : statistics.value) {
                    // The small tolerance counts a replicate that equals the observed ratio up to
                    // rounding, which matters most when both are 0 or nearly so.
                    atOrAbove += lr >= test.lr - 1e-9 * std::max(1.0, test.lr) ? 1 : 0;
                }
                test.replicates = options.replicates;
                // The observed data count as one more sample, so the p-value cannot be 0: with 99
                // replicates, 4 of them at or above the observed ratio, it is 5 / 100 = 0.05.
                test.bootstrapP = (1.0 + static_cast<double>(atOrAbove)) / (options.replicates + 1);
            }
        }
        outcome.value.push_back(record);
    }
    return outcome;
}
