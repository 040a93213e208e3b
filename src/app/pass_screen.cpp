#include "app/pass_screen.h"

#include <cmath>

#include "console/screen_grid.h"
#include "estimation/model_constants.h"
#include "report/iteration_screen.h"
#include "report/parameter_table.h"

namespace {

/// Width classes of a rendered figure: equal classes give texts of equal
/// length. UNKNOWN never equals anything, so such a figure is always drawn;
/// ANY stands for the figures a pass does not draw.
constexpr int UNKNOWN = -1;
constexpr int ANY = -2;
constexpr int EXACT_ZERO = 1000;
constexpr int NEGATIVE = 100;
constexpr int EXPONENT_FORM = 2000;
constexpr int UNITS_PICTURE = 10000;

/// Half a unit of the last decimal of a picture with 0..9 decimals.
constexpr double HALF_UNIT[10] = {0.5, 0.05, 0.005, 5e-4, 5e-5, 5e-6, 5e-7, 5e-8, 5e-9, 5e-10};

/// Of a value through a fixed-point picture with `fraction` decimals: its
/// sign and the number of integer digits it rounds to, which decide the
/// length of the text (the overflow mark and its longer field included).
/// Values near a change of length (a power of ten, a negative value that
/// rounds to zero) and non-numbers are UNKNOWN.
int fixedWidthClass(double value, int fraction) {
    if (!(std::fabs(value) < 1e30)) {
        return UNKNOWN;  // a non-number, an infinity, or too large to bother
    }
    if (value == 0) {
        return std::signbit(value) ? UNKNOWN : EXACT_ZERO;
    }
    const bool negative = value < 0;
    const double magnitude = std::fabs(value);
    const double half = HALF_UNIT[fraction];
    if (negative && magnitude < 2 * half) {
        return UNKNOWN;
    }
    const double rounded = magnitude + half;
    int digits = 0;
    double power = 1;
    while (rounded >= power) {
        power *= 10;
        ++digits;
    }
    // Within a hair of the next or the last power of ten the rounding could
    // go either way.
    if (power - rounded < power * 1e-12 || (digits > 0 && rounded - power / 10 < power * 1e-13)) {
        return UNKNOWN;
    }
    return (negative ? NEGATIVE : 0) + digits;
}

/// Of a value through the exponent-form picture (FIDELITY 33): one length
/// for exponents of two digits.
int exponentWidthClass(double value) {
    const double magnitude = std::fabs(value);
    return magnitude > 1e-90 && magnitude < 1e90 ? EXPONENT_FORM : UNKNOWN;
}

/// Figures of a pass: the pass number; per score the expected frequency and
/// proportion; Pearson, LR, df; log L and change; per class three values.
constexpr int SHAPE_SIZE = 1 + 2 * (MAX_TRIALS + 1) + 3 + 2 + 3 * MAX_LATENT_CLASSES;

/// The width class of every figure a pass writes, in the order it writes them.
struct PassShape {
    int trials = 0;
    int classes = 0;
    int width[SHAPE_SIZE] = {};
    int count = 0;

    void add(int widthClass) { width[count++] = widthClass; }
};

/// A probability's width with the picture chosen for it.
int probabilityWidth(double value, bool units) {
    const int width = fixedWidthClass(value, 4);
    return width == UNKNOWN ? UNKNOWN : width + (units ? UNITS_PICTURE : 0);
}

PassShape shapeOf(const PassFigures& f) {
    PassShape shape;
    shape.trials = f.trials;
    shape.classes = f.classes;
    shape.add(fixedWidthClass(f.iteration, 0));
    for (int k = 0; k <= f.trials; ++k) {
        shape.add(fixedWidthClass(f.expectedProportion[k] * f.totalCases, 0));
        shape.add(fixedWidthClass(f.expectedProportion[k], 4));
    }
    shape.add(f.pearsonChiSquare > PEARSON_EXPONENT_LIMIT ? exponentWidthClass(f.pearsonChiSquare)
                                                          : fixedWidthClass(f.pearsonChiSquare, 9));
    shape.add(fixedWidthClass(f.lrChiSquare, 9));
    shape.add(fixedWidthClass(f.degreesOfFreedom, 0));
    // A pass that shows no likelihood writes fewer cells than one that does.
    const bool likelihoodShown = !(f.stoppedByCriterion || (f.iteration == 1 && f.classes != 1));
    shape.add(likelihoodShown ? fixedWidthClass(f.logLikelihood, 9) : ANY);
    shape.add(likelihoodShown && f.classes != 1 ? fixedWidthClass(f.logLikelihoodChange, 9) : ANY);
    for (int j = 1; j <= f.classes; ++j) {
        const double p = f.prevalence[j];
        const double q = f.positiveProbability[j];
        shape.add(probabilityWidth(p, p >= UNITS_DIGIT_THRESHOLD));
        shape.add(probabilityWidth(1 - q, q <= NEGATIVE_UNITS_THRESHOLD));
        shape.add(probabilityWidth(q, q >= UNITS_DIGIT_THRESHOLD));
    }
    return shape;
}

/// Every cell the earlier shape writes, the later one writes too, with the
/// same text length.
bool shapeCovers(const PassShape& earlier, const PassShape& later) {
    if (earlier.trials != later.trials || earlier.classes != later.classes ||
        earlier.count != later.count) {
        return false;
    }
    for (int i = 0; i < earlier.count; ++i) {
        const int a = earlier.width[i];
        const int b = later.width[i];
        if (a == ANY) {
            continue;
        }
        if (a == UNKNOWN || b == ANY || a != b) {
            return false;
        }
    }
    return true;
}

/// The figures waiting to be drawn, with their colours and shape.
struct PendingPass {
    bool waiting = false;   ///< figures holds a pass not yet drawn
    PassFigures figures;    ///< that pass
    ScreenColours colours;  ///< the colours it is drawn in
    PassShape shape;        ///< the widths of its figures
};

PendingPass pending;

void draw(const PassFigures& figures, const ScreenColours& colours) {
    showIterationNumber(figures.iteration);
    refreshIterationScreen(figures, colours);
}

}  // namespace

void schedulePassDrawing(const PassFigures& figures, const ScreenColours& colours) {
    // Drawing a pass leaves the normal colours set, and the next pass's
    // number is written in the colours it finds: the waiting pass may go
    // undrawn only when those are set already (FIDELITY 36).
    const bool coloursAsLeft = console.foreground == pending.colours.normalForeground &&
                               console.background == pending.colours.normalBackground &&
                               pending.colours.normalForeground == colours.normalForeground &&
                               pending.colours.normalBackground == colours.normalBackground;
    const PassShape shape = shapeOf(figures);
    if (pending.waiting && !(coloursAsLeft && shapeCovers(pending.shape, shape))) {
        completeScreen();
    }
    pending.figures = figures;
    pending.colours = colours;
    pending.shape = shape;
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
