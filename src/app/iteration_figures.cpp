/*
 * Copies values from the table, the estimates and the statistics into the two plain structures the
 * iteration screen is drawn from, computing nothing anew. observedFigures needs only the table and
 * the number of classes, while passFigures takes the results of one pass.
 */
#include "app/iteration_figures.h"

ObservedFigures observedFigures(const ScoreTable& table, int classes) {
    ObservedFigures observed;
    observed.trials = trialCount(table);
    observed.classes = classes;
    // Scores run from 0 to the number of trials inclusive, so 4 trials fill 5 entries.
    for (int k = 0; k <= observed.trials; ++k) {
        observed.count[k] = table.count[k];
        observed.observedProportion[k] = table.observedProportion[k];
    }
    observed.totalCases = table.totalCases;
    observed.stopCriterion = STOP_CRITERION;
    return observed;
}

PassFigures passFigures(const ScoreTable& table, int classes, float pass,
                        const Estimates& estimates, const ModelProbabilities& probabilities,
                        const FitStatistics& statistics, double change, bool stoppedByCriterion) {
    PassFigures figures;
    figures.trials = trialCount(table);
    figures.classes = classes;
    figures.iteration = pass;
    figures.totalCases = table.totalCases;
    for (int k = 0; k <= figures.trials; ++k) {
        figures.expectedProportion[k] = probabilities.expectedProportion[k];
    }
    figures.pearsonChiSquare = statistics.pearsonChiSquare;
    figures.lrChiSquare = statistics.lrChiSquare;
    figures.degreesOfFreedom = statistics.degreesOfFreedom;
    figures.logLikelihood = statistics.logLikelihood;
    figures.logLikelihoodChange = change;
    figures.stoppedByCriterion = stoppedByCriterion;
    // Classes are numbered from 1, so slot 0 is left as the structure initialised it.
    for (int j = 1; j <= figures.classes; ++j) {
        figures.prevalence[j] = estimates.prevalence[j];
        figures.positiveProbability[j] = estimates.positiveProbability[j];
    }
    return figures;
}
