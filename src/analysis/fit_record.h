#pragma once

// Everything known about one fitted model, in one value: the fit itself (a
// ModelFit: the design, the loop's result, how it was reached), how it came
// out, the null model, the information criteria, the standard errors, the
// classification and, when the analysis made them, what its many starts and
// its bootstrap found. The report, the run log, the command line's outputs
// and its chart all read this record (and the data: the title and the score
// table); nobody rebuilds it.
//
// The record is made in stages after the fit, in the order the interactive
// run takes them with its screens in between: recordOfFit, addNullModel,
// addStandardErrors, addInformationCriteria, addClassification. fitRecord
// takes them all at once, completedRecord the same of a ModelFit as the
// accelerated method hands it on.

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "analysis/model_fit.h"
#include "analysis/rater_record.h"
#include "analysis/solution_warning.h"
#include "estimation/model_values.h"
#include "estimation/parameter_errors.h"
#include "estimation/trials_model.h"
#include "statistics/class_membership.h"
#include "statistics/classification_quality.h"
#include "statistics/decision_rules.h"
#include "statistics/goodness_of_fit.h"
#include "statistics/proportion_intervals.h"

/// How a model came out.
enum class ModelStatus {
    CONVERGED,          ///< the change fell below the criterion (or the user ended the loop)
    NOT_IDENTIFIED,     ///< fitted, but with fewer than 0 degrees of freedom
    NEEDS_CONSTRAINTS,  ///< 2C - 1 > N and nothing fixed: not fitted
    STOPPED,            ///< the pass limit came first: no figures
    FAILED,             ///< the fit or its null model failed (failure): no figures
};

/// How the starts of one model went.
struct StartsSummary {
    int random = 0;  ///< K, the random starts besides the usual one
    /// Starts made from the fit of one class fewer (the accelerated method).
    int fromFewerClasses = 0;
    double bestLogLikelihood = 0;           ///< log L of the best fit, the one kept
    int reachedBest = 0;                    ///< starts (usual one included) within SAME_MAXIMUM
    double standardStartLogLikelihood = 0;  ///< log L the usual start reached
    bool standardStartIsBest = true;        ///< the usual start's fit is the one kept
    /// How far the usual start ended below the best: best log L - its log L.
    double standardStartDistance = 0;
    /// What the stop rule can leave of that distance: the convergence slack
    /// of both fits (at least SAME_MAXIMUM).
    double explainedDistance = 0;
    /// The usual start ended below the best by more than the stop rule
    /// explains: another maximum, not the same one reached less closely.
    bool standardStartFallsShort = false;
};

/// The parametric bootstrap of one model.
struct BootstrapSummary {
    int replicates = 0;         ///< B, as asked for
    long cases = 0;             ///< cases of every replicate table: the total, rounded
    bool casesRounded = false;  ///< the total was not a whole number
    /// False when the total rounds to fewer than one case: no table can be
    /// drawn, so nothing was, and there are no p values.
    bool possible = true;
    int failedReplicates = 0;      ///< replicates whose refit failed: left out of lrP
    int failedBlrtReplicates = 0;  ///< replicates of C - 1 whose two refits did not both succeed
    std::optional<double> lrP;     ///< (r + 1) / (B + 1) of the LR chi-square; none when df <= 0
    std::optional<double> blrtP;   ///< of C - 1 against C classes, when C - 1 was fitted too
    double blrtStatistic = 0;      ///< 2 (log L of C - log L of C - 1) on the data
    /// Why there is no BLRT p value, when there is none: no model of C - 1
    /// classes fitted, or that model not nested in this one. Empty otherwise.
    std::string blrtNote;
    /// The estimates of the model's own refits that succeeded, in the order
    /// of their replicates (each refit's classes as it left them): what the
    /// percentile intervals are taken from.
    std::vector<Estimates> refits;
    /// Every refit left out, of this model's own test and of the BLRT.
    int failedRefits() const { return failedReplicates + failedBlrtReplicates; }
};

/// What a model of cells (trials_model.h) says of each cell of their grid
/// (cellGrid): the expected cases, M_n P(k | n), in grid order. The score
/// table's figures (the E-step table, the classification by score) have no
/// place for cells of many numbers of trials; these take it.
struct CellsFigures {
    std::vector<double> expected;  ///< the expected cases of every grid cell
};

/// The model the classes of a record follow.
enum class ClassModel {
    /// Every trial of a case of class j is positive with class j's one
    /// probability (the model of the score tables and cells).
    EQUAL,
    /// Every rater has its own probability in each class (rater_record.h).
    RATERS,
};

/// What a model says in its users' terms: intervals of its estimates that
/// stay in 0..1, its decision rules, the agreement it implies and how well
/// it classifies (accuracy_figures.h makes them).
struct AccuracyFigures {
    /// 95 % intervals of every free prevalence and probability: on the
    /// logit scale by the delta method, or for an estimate on its bound the
    /// profile likelihood's from the bound.
    EstimateIntervals intervals;
    bool prevalenceProfiled[MAX_CLASSES + 1] = {};  ///< the prevalence's interval is the profile's
    bool probabilityProfiled[MAX_CLASSES + 1] =
        {};                         ///< the probability's interval is the profile's
    DecisionRules rules;            ///< the rules "k or more of n" of every n
    double modelKappa = 0;          ///< the kappa the model implies
    Interval modelKappaCi;          ///< its delta-method logit interval
    ClassificationQuality quality;  ///< entropy, average posteriors, table
    double icl = 0;                 ///< SBC + 2 EN
};

/// One model: C classes fitted to a table, or why not. The fit is the
/// ModelFit the record is made of, held as it came: `design` (its classes
/// in the order kept), `fit` (passes, estimates, probabilities, statistics)
/// and `convergence` (the method and how the fit ended).
struct FitRecord : ModelFit {
    /// The model of the classes. A RATERS record holds its own figures in
    /// `raters`; fitRecordOfRaters copies into the fields every model has
    /// (design, status, the log likelihood, Pearson and LR chi-square and
    /// df of the rating patterns, criteria, entropy R2, the prevalences and
    /// their errors, convergence, starts) what they mean for it, and leaves
    /// the class probabilities, the null model and the classification not a
    /// number or empty.
    ClassModel model = ClassModel::EQUAL;
    std::optional<RaterRecord> raters;          ///< the rater-specific model's record, when RATERS
    ModelStatus status = ModelStatus::FAILED;   ///< how it came out
    Failure failure;                            ///< the core's failure when FAILED
    NullModel null;                             ///< the one-class model and the fit index
    InformationCriteria criteria;               ///< AIC, SBC, aBIC and CAIC
    StandardErrors errors;                      ///< standard errors with their boundary marks
    Classification classification;              ///< P(class | score)
    double entropyR2 = 0;                       ///< of the classification; 1 for one class
    std::optional<StartsSummary> starts;        ///< when fitted from many starts
    std::optional<BootstrapSummary> bootstrap;  ///< when bootstrapped
    /// Fitted to the cells of a trials table: what it expects of each cell.
    /// None for a score table, whose figures are `fit.probabilities` and
    /// `classification`; of cells, those stay empty and `fit.statistics`,
    /// `null`, `criteria`, `errors` and `entropyR2` are over the grid.
    std::optional<CellsFigures> cells;
    /// The figures in the users' terms, when the analysis made them.
    std::optional<AccuracyFigures> accuracy;
    /// What the fit hides though it converged (an empty class, two classes
    /// that coincide, standard errors failed or unreliable), as values that
    /// the api's warning table words; made by addSolutionWarnings
    /// (solution_checks.h), empty until then.
    std::vector<SolutionWarning> warnings;

    /// True when the model has figures (CONVERGED or NOT_IDENTIFIED).
    bool fitted() const {
        return status == ModelStatus::CONVERGED || status == ModelStatus::NOT_IDENTIFIED;
    }
    /// C of the design.
    int classes() const { return classCount(design); }
};

/// The record of every model of a rater-specific model's record (see
/// FitRecord::model), with `randomStarts` the random starts it was fitted
/// from.
FitRecord fitRecordOfRaters(const RaterRecord& raters, int randomStarts);

/// The record of a fit as it came: FAILED with its failure, STOPPED when a
/// limit of passes or evaluations ended it, otherwise NOT_IDENTIFIED when
/// the degrees of freedom are below 0 and CONVERGED when not; the stages
/// below add the rest.
FitRecord recordOfFit(const Outcome<ModelFit>& outcome);

/// The record of a fit of the interactive loop as it left it (recordOfFit
/// of its classicFit), with the convergence of the classic method but
/// without its gradient.
FitRecord recordOfFit(const ClassDesign& design, const Outcome<FitResult>& outcome);

/// The loop's fit of `design` as a ModelFit: the classic method, its
/// passes as evaluations and its stop as the ending; the gradient is not
/// taken (classicConvergence takes it).
Outcome<ModelFit> classicFit(const ClassDesign& design, const Outcome<FitResult>& outcome);

/// C classes not fitted because they need fixed values that nothing gives.
FitRecord recordNeedingConstraints(int classes);

/// The null model and the normed fit index against the fit's LR
/// chi-square: of a table with a score table (TrialsTable::scores) the score
/// table's, of cells cellNullModel's (its score-table arrays left empty).
/// False when the null model fails: the record is then FAILED with its
/// failure.
bool addNullModel(FitRecord& record, const TrialsTable& table);

/// The standard errors at the final estimates (standardErrors): of a score
/// table by default the numerical ones of the interactive program, or from
/// the analytic observed information (what the accelerated method reports);
/// of cells always the analytic ones.
void addStandardErrors(FitRecord& record, const TrialsTable& table,
                       StandardErrorMethod method = StandardErrorMethod::NUMERICAL);

/// AIC, SBC, aBIC and CAIC from the log likelihood, the free parameters and
/// the cases M (of cells, the cases of all cells).
void addInformationCriteria(FitRecord& record, const TrialsTable& table);

/// Of a score table the classification probabilities of the final E-step
/// table and their entropy R2; of cells the entropy R2 of the cells'
/// posteriors (cellEntropyR2) with the expected cases of every grid cell
/// (CellsFigures), the posteriors themselves made by whoever writes them
/// (cellPosteriors).
void addClassification(FitRecord& record, const TrialsTable& table);

/// The whole record of a fit: recordOfFit, then, for a model with figures,
/// every stage in order, the fit's convergence kept as it came; the
/// standard errors as `errorsMethod` takes them (of cells always the
/// analytic ones).
FitRecord completedRecord(const TrialsTable& table, const Outcome<ModelFit>& fit,
                          StandardErrorMethod errorsMethod = StandardErrorMethod::NUMERICAL);

/// The whole record of a fit of `design` to `table`: completedRecord of
/// its classicFit. Of a score table with the
/// convergence of a classic fit (classicConvergence) and no EM passes of the
/// usual start, the standard errors as `errorsMethod` takes them; of cells
/// with the convergence of an accelerated fit (its evaluations, the ending
/// of its stop, the gradient) and the analytic standard errors.
FitRecord fitRecord(const TrialsTable& table, const ClassDesign& design,
                    const Outcome<FitResult>& outcome,
                    StandardErrorMethod errorsMethod = StandardErrorMethod::NUMERICAL);

/// The largest followable gradient component (largestFreeGradient) at
/// some estimates, a parameter within 1e-12 per case of gain of its bound
/// counted on it; not a number when the derivatives cannot be taken.
double largestGradientAt(const TrialsTable& table, const ClassDesign& design,
                         const Estimates& estimates);

/// The convergence of a classic fit: its passes as evaluations, its stop as
/// the ending, the gradient at its estimates (when it has them).
Convergence classicConvergence(const TrialsTable& table, const ClassDesign& design,
                               const Outcome<FitResult>& outcome);
