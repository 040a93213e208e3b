#include "app/pass_screen.h"

#include <cmath>

#include "console/screen_grid.h"
#include "report/parameter_table.h"

namespace {

/// The figures waiting to be drawn, with their colours.
struct PendingPass {
    bool waiting = false;   ///< figures holds a pass not yet drawn
    PassFigures figures;    ///< that pass
    ScreenColours colours;  ///< the colours it is drawn in
};

PendingPass pending;

/// Width classes of a rendered figure: equal classes give texts of equal
/// length. UNKNOWN never equals anything, so such a figure is always drawn.
constexpr int UNKNOWN = -1;
constexpr int EXACT_ZERO = 1000;
constexpr int NEGATIVE = 100;

/// Of a value through a fixed-point picture with `fraction` decimals: its
/// sign and the number of integer digits it rounds to, which decide the
/// length of the text (the overflow mark and its longer field included).
/// Values near a change of length (a power of ten, a negative value that
/// rounds to zero) and non-numbers are UNKNOWN.
int fixedWidthClass(double value, int fraction) {
    if (!std::isfinite(value)) {
        return UNKNOWN;
    }
    if (value == 0) {
        return std::signbit(value) ? UNKNOWN : EXACT_ZERO;
    }
    const bool negative = value < 0;
    const double magnitude = std::fabs(value);
    const double half = 0.5 * std::pow(10.0, -fraction);
    if (negative && magnitude < 2 * half) {
        return UNKNOWN;
    }
    const double rounded = magnitude + half;
    int digits = 0;
    double power = 1;
    while (rounded >= power) {
        power *= 10;
        if (++digits > 40) {
            return UNKNOWN;
        }
    }
    // Within a hair of the next or the last power of ten the rounding could
    // go either way.
    if (power - rounded < power * 1e-12 || (digits > 0 && rounded - power / 10 < power * 1e-13)) {
        return UNKNOWN;
    }
    return (negative ? NEGATIVE : 0) + digits;
}

/// Of a value through the exponent-form picture: one length for exponents
/// of two digits.
int exponentWidthClass(double value) {
    const double magnitude = std::fabs(value);
    return std::isfinite(value) && magnitude > 1e-90 && magnitude < 1e90 ? 0 : UNKNOWN;
}

bool sameWidth(int earlier, int later) {
    return earlier != UNKNOWN && earlier == later;
}

bool sameFixedWidth(double earlier, double later, int fraction) {
    return sameWidth(fixedWidthClass(earlier, fraction), fixedWidthClass(later, fraction));
}

/// Above this the Pearson chi-square is shown in exponent form (as the
/// iteration screen decides).
constexpr double PEARSON_EXPONENT_LIMIT = 999999.99;

bool likelihoodShown(const PassFigures& figures) {
    return !(figures.stoppedByCriterion || (figures.iteration == 1 && figures.classes != 1));
}

/// A class row: the same pictures chosen, each figure as wide.
bool classRowCovers(double earlierValue, double laterValue, bool earlierUnits, bool laterUnits) {
    return earlierUnits == laterUnits && sameFixedWidth(earlierValue, laterValue, 4);
}

void draw(const PassFigures& figures, const ScreenColours& colours) {
    showIterationNumber(figures.iteration);
    refreshIterationScreen(figures, colours);
}

}  // namespace

bool passDrawingCovers(const PassFigures& a, const PassFigures& b) {
    if (a.trials != b.trials || a.classes != b.classes) {
        return false;
    }
    if (!sameFixedWidth(a.iteration, b.iteration, 0)) {
        return false;
    }
    for (int k = 0; k <= a.trials; ++k) {
        if (!sameFixedWidth(a.expectedProportion[k] * a.totalCases,
                            b.expectedProportion[k] * b.totalCases, 0) ||
            !sameFixedWidth(a.expectedProportion[k], b.expectedProportion[k], 4)) {
            return false;
        }
    }
    const bool aHuge = a.pearsonChiSquare > PEARSON_EXPONENT_LIMIT;
    const bool bHuge = b.pearsonChiSquare > PEARSON_EXPONENT_LIMIT;
    if (aHuge != bHuge || (aHuge ? !sameWidth(exponentWidthClass(a.pearsonChiSquare),
                                              exponentWidthClass(b.pearsonChiSquare))
                                 : !sameFixedWidth(a.pearsonChiSquare, b.pearsonChiSquare, 9))) {
        return false;
    }
    if (!sameFixedWidth(a.lrChiSquare, b.lrChiSquare, 9) ||
        !sameFixedWidth(a.degreesOfFreedom, b.degreesOfFreedom, 0)) {
        return false;
    }
    // A pass that shows no likelihood writes fewer cells than one that does.
    if (likelihoodShown(a)) {
        if (!likelihoodShown(b) || !sameFixedWidth(a.logLikelihood, b.logLikelihood, 9) ||
            (a.classes != 1 && !sameFixedWidth(a.logLikelihoodChange, b.logLikelihoodChange, 9))) {
            return false;
        }
    }
    for (int j = 1; j <= a.classes; ++j) {
        const double ap = a.prevalence[j];
        const double bp = b.prevalence[j];
        const double aq = a.positiveProbability[j];
        const double bq = b.positiveProbability[j];
        if (!classRowCovers(ap, bp, ap >= UNITS_DIGIT_THRESHOLD, bp >= UNITS_DIGIT_THRESHOLD) ||
            !classRowCovers(1 - aq, 1 - bq, aq <= NEGATIVE_UNITS_THRESHOLD,
                            bq <= NEGATIVE_UNITS_THRESHOLD) ||
            !classRowCovers(aq, bq, aq >= UNITS_DIGIT_THRESHOLD, bq >= UNITS_DIGIT_THRESHOLD)) {
            return false;
        }
    }
    return true;
}

void schedulePassDrawing(const PassFigures& figures, const ScreenColours& colours) {
    // Drawing a pass leaves the normal colours set, and the next pass's
    // number is written in the colours it finds: the waiting pass may go
    // undrawn only when those are set already.
    const bool coloursAsLeft = console.foreground == pending.colours.normalForeground &&
                               console.background == pending.colours.normalBackground &&
                               pending.colours.normalForeground == colours.normalForeground &&
                               pending.colours.normalBackground == colours.normalBackground;
    if (pending.waiting && !(coloursAsLeft && passDrawingCovers(pending.figures, figures))) {
        completeScreen();
    }
    pending.figures = figures;
    pending.colours = colours;
    pending.waiting = true;
    setPendingDrawing(completePassDrawing);
}

void completePassDrawing() {
    if (!pending.waiting) {
        return;
    }
    pending.waiting = false;
    draw(pending.figures, pending.colours);
}

void forgetPassDrawing() {
    pending.waiting = false;
}
