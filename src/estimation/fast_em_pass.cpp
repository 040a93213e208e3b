#include "estimation/fast_em_pass.h"

#include <cmath>

#include "estimation/model_setup.h"

template <int Lanes>
ClassLanes<Lanes> classLanesOf(const Estimates& estimates, int classes) {
    ClassLanes<Lanes> lanes;
    for (int l = 0; l < classes && l < Lanes; ++l) {
        lanes.prevalence[l] = estimates.prevalence[l + 1];
        lanes.probability[l] = estimates.positiveProbability[l + 1];
    }
    return lanes;
}

template <int Lanes>
Estimates estimatesOf(const ClassLanes<Lanes>& lanes, int classes) {
    Estimates estimates;
    for (int j = 1; j <= classes && j <= MAX_CLASSES && j <= Lanes; ++j) {
        estimates.prevalence[j] = lanes.prevalence[j - 1];
        estimates.positiveProbability[j] = lanes.probability[j - 1];
    }
    return estimates;
}

FastModel fastModelOf(const ScoreTable& table, const ClassDesign& design) {
    FastModel model;
    model.trials = trialCount(table);
    model.classes = classCount(design);
    model.trialCount = static_cast<double>(table.trials);
    model.totalCases = table.totalCases;
    for (int k = 0; k <= model.trials; ++k) {
        model.observedProportion[k] = table.observedProportion[k];
        model.coefficient[k] = table.binomialCoefficient[k];
    }
    model.design = design;
    return model;
}

namespace {

/// One row of lanes.
template <int Lanes>
struct LaneRow {
    alignas(64) double lane[Lanes];
};

/// The E-step's table, a row of lanes per score.
template <int Lanes>
struct JointTable {
    LaneRow<Lanes> score[MAX_TRIALS + 1];
};

/// joint[k] = ((C(N,k) pi) p^k) (1 - p)^(N-k) in every lane, the factors in
/// the order the interactive E-step multiplies them. The powers come from
/// running products started at 1, so p = 0 (or 1) gives 0^0 = 1 at score 0
/// (or N), as pow does. A product of k factors is within about k/2 units in
/// the last place of pow's rounded power.
template <int Lanes>
JointTable<Lanes> jointProbabilities(const FastModel& m, const ClassLanes<Lanes>& e) {
    LaneRow<Lanes> complement;
    LaneRow<Lanes> complementPower[MAX_TRIALS + 1];
    for (int l = 0; l < Lanes; ++l) {
        complement.lane[l] = 1 - e.probability[l];
        complementPower[0].lane[l] = 1;
    }
    for (int k = 1; k <= m.trials; ++k) {
        for (int l = 0; l < Lanes; ++l) {
            complementPower[k].lane[l] = complementPower[k - 1].lane[l] * complement.lane[l];
        }
    }
    JointTable<Lanes> joint;
    LaneRow<Lanes> power;
    for (int l = 0; l < Lanes; ++l) {
        power.lane[l] = 1;
    }
    for (int k = 0; k <= m.trials; ++k) {
        const LaneRow<Lanes>& rest = complementPower[m.trials - k];
        for (int l = 0; l < Lanes; ++l) {
            joint.score[k].lane[l] =
                ((m.coefficient[k] * e.prevalence[l]) * power.lane[l]) * rest.lane[l];
            power.lane[l] = power.lane[l] * e.probability[l];
        }
    }
    return joint;
}

/// The sums of the M-step over the scores: each class's weighted share (its
/// new prevalence) and weighted positive outcomes.
template <int Lanes>
struct WeightedSums {
    LaneRow<Lanes> share;
    LaneRow<Lanes> positives;
    double logLikelihood = 0;
    int impossibleScore = -1;  ///< an observed score of expected proportion 0; -1 if none
};

/// Spreads each observed proportion over the classes in proportion to the
/// joint probabilities and sums the shares. One division per score, o_k /
/// e_k, then a product per lane (the interactive pass divides in every lane:
/// the two differ by a unit in the last place). The log likelihood is summed
/// as the fit statistics sum it; an unobserved score adds nothing to it.
template <int Lanes>
WeightedSums<Lanes> weightedSums(const FastModel& m, const JointTable<Lanes>& joint) {
    WeightedSums<Lanes> s;
    for (int l = 0; l < Lanes; ++l) {
        s.share.lane[l] = 0;
        s.positives.lane[l] = 0;
    }
    for (int k = 0; k <= m.trials; ++k) {
        const LaneRow<Lanes>& row = joint.score[k];
        // In class order, as the interactive pass sums them.
        double expected = 0;
        for (int l = 0; l < m.classes; ++l) {
            expected = expected + row.lane[l];
        }
        const double observed = m.observedProportion[k];
        if (observed == 0) {
            // Unobserved: no weight in any class, whatever its expectation
            // (0/0 would otherwise poison the M-step).
            continue;
        }
        if (expected == 0) {
            s.impossibleScore = k;
            return s;
        }
        const double ratio = observed / expected;
        const double score = static_cast<double>(k);
        for (int l = 0; l < Lanes; ++l) {
            const double weight = row.lane[l] * ratio;
            s.share.lane[l] = s.share.lane[l] + weight;
            s.positives.lane[l] = s.positives.lane[l] + weight * score;
        }
        s.logLikelihood += observed * std::log(expected) * m.totalCases;
    }
    return s;
}

/// The M-step: the share is the new prevalence and positives / (N share) the
/// new probability; a class without weight keeps its probability rather
/// than take 0/0. The design's fixed values are laid over the result.
template <int Lanes>
ClassLanes<Lanes> maximise(const FastModel& m, const WeightedSums<Lanes>& s,
                           const ClassLanes<Lanes>& previous) {
    ClassLanes<Lanes> next;
    for (int l = 0; l < Lanes; ++l) {
        const double share = s.share.lane[l];
        next.prevalence[l] = share;
        next.probability[l] =
            share != 0 ? s.positives.lane[l] / (m.trialCount * share) : previous.probability[l];
    }
    if (!m.design.constraintsInUse) {
        return next;
    }
    return classLanesOf<Lanes>(layFixedValues(m.design, estimatesOf(next, m.classes)), m.classes);
}

}  // namespace

template <int Lanes>
Outcome<FastPassOf<Lanes>> fastEmPass(const FastModel& model, const ClassLanes<Lanes>& estimates) {
    Outcome<FastPassOf<Lanes>> outcome;
    const WeightedSums<Lanes> sums = weightedSums(model, jointProbabilities(model, estimates));
    if (sums.impossibleScore >= 0) {
        outcome.value.next = estimates;
        outcome.failure =
            Failure{FailureKind::IMPOSSIBLE_SCORE, FailureStep::WEIGHTING, sums.impossibleScore};
        return outcome;
    }
    outcome.value.next = maximise(model, sums, estimates);
    outcome.value.logLikelihood = sums.logLikelihood;
    return outcome;
}

// The two widths of the header.
template ClassLanes<CLASS_LANES> classLanesOf<CLASS_LANES>(const Estimates&, int);
template ClassLanes<WIDE_CLASS_LANES> classLanesOf<WIDE_CLASS_LANES>(const Estimates&, int);
template Estimates estimatesOf<CLASS_LANES>(const ClassLanes<CLASS_LANES>&, int);
template Estimates estimatesOf<WIDE_CLASS_LANES>(const ClassLanes<WIDE_CLASS_LANES>&, int);
template Outcome<FastPassOf<CLASS_LANES>> fastEmPass<CLASS_LANES>(const FastModel&,
                                                                  const ClassLanes<CLASS_LANES>&);
template Outcome<FastPassOf<WIDE_CLASS_LANES>> fastEmPass<WIDE_CLASS_LANES>(
    const FastModel&, const ClassLanes<WIDE_CLASS_LANES>&);
