#pragma once

// What `talven fit` found for one data file: the data and, per number of
// classes asked for, the model's status and figures. Every output format
// (text, JSON, CSV, the posterior CSV) is written from these values alone.

#include <optional>
#include <string>
#include <vector>

#include "analysis/fit_record.h"

/// One class's estimates. A standard error is empty when the parameter is
/// fixed, lies on the boundary (0 or 1), or when the standard errors could
/// not be computed.
struct ClassEstimate {
    double prevalence = 0;                ///< share of cases in the class
    std::optional<double> prevalenceSe;   ///< its standard error
    bool prevalenceFixed = false;         ///< fixed by the constraint file (or derived from it)
    bool prevalenceAtBoundary = false;    ///< at 0 or 1: held there for the standard errors
    double probability = 0;               ///< probability of a positive outcome
    std::optional<double> probabilitySe;  ///< its standard error
    bool probabilityFixed = false;        ///< fixed by the constraint file
    bool probabilityAtBoundary = false;   ///< at 0 or 1: held there for the standard errors
};

/// How the starts of a model went (--starts).
struct StartsResult {
    int random = 0;                         ///< K random starts besides the usual one
    double bestLogLikelihood = 0;           ///< log L of the best fit, the one shown
    int reachedBest = 0;                    ///< starts within 1e-6 of it, the usual one included
    double standardStartLogLikelihood = 0;  ///< log L from the usual start values
    bool standardStartIsBest = true;        ///< the usual start reached the best
};

/// The parametric bootstrap of a model (--bootstrap).
struct BootstrapResult {
    int replicates = 0;           ///< B
    long cases = 0;               ///< cases of each replicate: the total, rounded
    bool casesRounded = false;    ///< the total was not a whole number
    int failedReplicates = 0;     ///< refits that failed, left out of the p values
    std::optional<double> lrP;    ///< share of replicates with an LR chi-square at least this one's
    std::optional<double> blrtP;  ///< the same of 2 (log L - log L of C - 1), when C - 1 is fitted
};

/// One model: C classes fitted to the data (or the reason it was not).
struct ModelResult {
    int classes = 0;                           ///< C
    ModelStatus status = ModelStatus::FAILED;  ///< how it came out
    std::string errorText;                     ///< the core's message when FAILED
    long iterations = 0;                       ///< EM passes (also for STOPPED)
    double logLikelihood = 0;                  ///< kernel log likelihood, as the report's
    int parameters = 0;                        ///< 2C - 1, as the report counts them
    int freeParameters = 0;                    ///< parameters less the fixed ones
    double degreesOfFreedom = 0;               ///< N - free parameters
    double pearsonChiSquare = 0;               ///< Pearson chi-square
    std::optional<double> pearsonP;            ///< its tail probability; empty when df <= 0
    double lrChiSquare = 0;                    ///< likelihood-ratio chi-square
    std::optional<double> lrP;                 ///< its tail probability; empty when df <= 0
    double nullLrChiSquare = 0;  ///< LR chi-square of the one-class null model (single precision)
    double normedFitIndex = 0;   ///< (null - model) / null, never below 0
    double aic = 0;              ///< -2 log L + 2 q
    double sbc = 0;              ///< -2 log L + q ln n
    double abic = 0;             ///< -2 log L + q ln((n + 2) / 24)
    double caic = 0;             ///< -2 log L + q (ln n + 1)
    double entropyR2 = 0;        ///< 1 - classification entropy / (n ln C); 1 for C = 1
    bool standardErrorsOk = false;                    ///< the standard errors could be computed
    std::vector<ClassEstimate> estimates;             ///< classes 1..C
    std::vector<double> expected;                     ///< expected frequencies of scores 0..N
    std::vector<std::vector<double>> classification;  ///< [score][class - 1]: P(class | score)
    std::optional<StartsResult> starts;               ///< with --starts
    std::optional<BootstrapResult> bootstrap;         ///< with --bootstrap

    /// True when the model has figures (CONVERGED or NOT_IDENTIFIED).
    bool fitted() const {
        return status == ModelStatus::CONVERGED || status == ModelStatus::NOT_IDENTIFIED;
    }
};

/// A data file as read.
struct DataSummary {
    std::string file;            ///< the name as given
    std::string title;           ///< its first line
    int trials = 0;              ///< N
    std::vector<double> counts;  ///< cases with 0..N positive outcomes
    double cases = 0;            ///< the sum of the counts
};

/// Everything found for one data file.
struct DataResult {
    DataSummary data;                 ///< the data (file name only when failed)
    bool failed = false;              ///< the file could not be read: no models
    std::string error;                ///< when failed: "talven: FILE:LINE: message"
    std::vector<ModelResult> models;  ///< in the order of the classes asked for
};

/// The status as the outputs write it: "converged", "not identified",
/// "needs constraints", "stopped" or the error text.
std::string statusText(const ModelResult& model);

/// The index of the fitted model with the lowest SBC; -1 when none is fitted.
int lowestSbcModel(const std::vector<ModelResult>& models);
