#pragma once

// Profile-likelihood intervals of estimates that lie on a bound of their
// parameter space (a class emptied to prevalence 0, a probability of a
// positive outcome at 0 or 1), where the delta method has no standard error
// and no logit to work on. The interval runs from the bound to the value u
// where the profile deviance 2 (log L of the fit - max log L with the
// parameter fixed at u) reaches the 95 % point of the chi-square of one
// degree of freedom, 3.841; it is the whole of 0..1 when the deviance never
// does (an empty class's probability, which the data do not inform).

#include "analysis/accelerated_starts.h"
#include "analysis/analysis_options.h"
#include "analysis/fit_record.h"
#include "statistics/proportion_intervals.h"

/// The 95 % point of the chi-square distribution of one degree of freedom.
inline constexpr double CHI_SQUARE_1_95 = 3.841458820694124;

/// The search for the profile deviance's crossing stops when its bracket is
/// this narrow.
inline constexpr double PROFILE_TOLERANCE = 1e-6;

/// The search ends at a point whose deviance is this close to the
/// chi-square's point.
inline constexpr double PROFILE_DEVIANCE_TOLERANCE = 1e-6;

/// Tracks of every profile fit besides the record's estimates:
/// with the parameter fixed the best fit may lie far from the model's (a
/// class on its bound that becomes the copy of another, a fourth class that
/// empties), which the fit from the model's estimates alone misses.
inline constexpr int PROFILE_RANDOM_STARTS = 5;

/// Which parameter of which class.
struct ParameterOfClass {
    bool isPrevalence = false;  ///< the prevalence; otherwise the probability
    int classNumber = 0;        ///< 1..C
};

/// The profile-likelihood interval of a free parameter of a fitted record
/// whose estimate lies on its bound (within the standard errors' margin of 0
/// or 1): each point of the profile the best fit of the record's design
/// with the parameter fixed there, by the accelerated fit as a bootstrap
/// refit searches (BOOTSTRAP_REFIT_SEARCH), from the record's estimates and
/// from PROFILE_RANDOM_STARTS tracks: random starts of the options' seed
/// (stream PROFILE_STREAM) at the first point, each track's own fit of the
/// previous point after it; the best polished. The crossing is found by
/// regula falsi (Illinois) safeguarded by halving. A point where every fit
/// fails (the data impossible there) counts as outside. None for a record
/// without figures.
Interval profileIntervalAtBound(const TrialsTable& table, const FitRecord& record,
                                const ParameterOfClass& parameter, const AnalysisOptions& options);
