#include "estimation/free_parameter_likelihood.h"

#include <cmath>
#include <limits>

#include "app/screen_scheme.h"
#include "console/screen_grid.h"

NewtonWorkspace newtonWorkspace;

void resetNewtonWorkspace() {
    newtonWorkspace = NewtonWorkspace{};
}

int freeParameterTotal() {
    return static_cast<int>(classParameters.freeParameterCount);
}

int prevalenceParameterTotal() {
    return classCount() - 1 - static_cast<int>(classParameters.fixedPrevalenceCount);
}

namespace {

/// The first class whose prevalence is not fixed; 0 when all are fixed.
int firstFreePrevalenceClass() {
    for (int j = 1; j <= classCount(); ++j) {
        if (classParameters.prevalenceFixed[j] != 1) {
            return j;
        }
    }
    return 0;
}

/// Working prevalences from entries 1..P; the dependent class takes what the
/// fixed and the other free ones leave, so all the prevalences sum to 1.
/// Returns the number of entries read.
int unpackPrevalences() {
    NewtonWorkspace& w = newtonWorkspace;
    double sum = 0;
    double fixedSum = 0;
    bool anyFixed = false;
    int i = 0;
    for (int j = 1; j <= classCount(); ++j) {
        if (classParameters.prevalenceFixed[j] == 1) {
            w.workingPrevalence[j] = classParameters.prevalenceConstraint[j];
            fixedSum = fixedSum + w.workingPrevalence[j];
            anyFixed = true;
        } else if (j != w.dependentClass) {
            ++i;
            w.workingPrevalence[j] = w.freeParameter[i];
            sum = sum + w.workingPrevalence[j];
        }
    }
    if (w.dependentClass != 0) {
        // Without a fixed prevalence this is exactly 1 - sum.
        w.workingPrevalence[w.dependentClass] = anyFixed ? (1 - fixedSum) - sum : 1 - sum;
    }
    return i;
}

/// Working probabilities from entries i + 1.., in the order they were packed.
void unpackProbabilities(int i) {
    NewtonWorkspace& w = newtonWorkspace;
    for (int j = 1; j <= classCount(); ++j) {
        if (classParameters.probabilityFixed[j] == 1) {
            w.workingProbability[j] = classParameters.probabilityConstraint[j];
        } else {
            ++i;
            w.workingProbability[j] = w.freeParameter[i];
        }
    }
}

/// Score probabilities of the working model; the coefficient multiplies the
/// sum over the classes (not each term, as in the E-step).
void computeWorkingExpectedProportions() {
    NewtonWorkspace& w = newtonWorkspace;
    const int n = trialCount();
    for (int k = 0; k <= n; ++k) {
        double sum = 0;
        for (int j = 1; j <= classCount(); ++j) {
            const double p = w.workingProbability[j];
            sum = sum + (w.workingPrevalence[j] * std::pow(p, static_cast<double>(k))) *
                            std::pow(1 - p, static_cast<double>(n - k));
        }
        w.workingExpectedProportion[k] = sum * estimationTables.binomialCoefficient[k];
    }
}

/// Kernel log likelihood of the counts; a score the working model makes
/// impossible (or a non-number) adds nothing instead of -infinity.
double workingKernelLogLikelihood() {
    const NewtonWorkspace& w = newtonWorkspace;
    double sum = 0;
    for (int k = 0; k <= trialCount(); ++k) {
        if (w.workingExpectedProportion[k] > 0) {
            sum = sum + w.workingCount[k] * std::log(w.workingExpectedProportion[k]);
        }
    }
    return sum;
}

/// "Calculating..." on row 24 during Newton-Raphson, "Calculating standard
/// errors" on row 23 for the standard errors.
void showCalculatingStatus() {
    if (!newtonWorkspace.standardErrorMode) {
        setColours(static_cast<int>(screenScheme.accentColour),
                   static_cast<int>(screenScheme.normalBackground));
        blankColumns(24, 1, 64);
        writeText("Calculating...");
    } else {
        setNormalColours();
        blankColumns(24, 50, 78);
        moveCursor(23, 50);
        writeText("Calculating standard errors");
    }
    setNormalColours();
}

}  // namespace

void packFreeParameters() {
    NewtonWorkspace& w = newtonWorkspace;
    w.dependentClass = firstFreePrevalenceClass();
    int i = 0;
    for (int j = 1; j <= classCount(); ++j) {
        if (classParameters.prevalenceFixed[j] != 1 && j != w.dependentClass) {
            w.freeParameter[++i] = classParameters.prevalence[j];
        }
    }
    for (int j = 1; j <= classCount(); ++j) {
        if (classParameters.probabilityFixed[j] == 0) {
            w.freeParameter[++i] = classParameters.positiveProbability[j];
        }
    }
    evaluateFreeParameters();
    w.previousWorkingLogLikelihood = w.workingLogLikelihood;
}

void evaluateFreeParameters() {
    unpackProbabilities(unpackPrevalences());
    computeWorkingExpectedProportions();
    newtonWorkspace.workingLogLikelihood = workingKernelLogLikelihood();
}

void computeGradient(int first) {
    NewtonWorkspace& w = newtonWorkspace;
    const double h = w.differenceStep;
    showCalculatingStatus();
    evaluateFreeParameters();
    const double base = w.workingLogLikelihood;
    for (int m = first; m <= freeParameterTotal(); ++m) {
        // Restored by subtraction: x + h - h need not be x, and the next
        // derivative is taken at the point so reached.
        w.freeParameter[m] = w.freeParameter[m] + h;
        evaluateFreeParameters();
        w.freeParameter[m] = w.freeParameter[m] - h;
        w.gradient[m] = (w.workingLogLikelihood - base) / h;
    }
}

void computeHessian() {
    NewtonWorkspace& w = newtonWorkspace;
    const int size = freeParameterTotal();
    const double h = w.differenceStep;
    for (int m = 1; m <= size; ++m) {
        w.savedGradient[m] = w.gradient[m];
    }
    // Row k: the gradient at x + h e_k minus the gradient at x, over h; only
    // the upper triangle is differenced, the lower one mirrors it.
    for (int k = 1; k <= size; ++k) {
        w.freeParameter[k] = w.freeParameter[k] + h;
        computeGradient(k);
        w.freeParameter[k] = w.freeParameter[k] - h;
        for (int m = k; m <= size; ++m) {
            w.hessian[k][m] = (w.gradient[m] - w.savedGradient[m]) / h;
        }
    }
    for (int r = 2; r <= size; ++r) {
        for (int s = 1; s < r; ++s) {
            w.hessian[r][s] = w.hessian[s][r];
        }
    }
}

namespace {

/// Every entry of the inverse becomes a quiet NaN: a singular matrix has no
/// inverse, and the callers' range and variance tests refuse non-numbers.
void markInverseUndefined(int size) {
    for (int r = 1; r <= size; ++r) {
        for (int c = 1; c <= size; ++c) {
            newtonWorkspace.inverseHessian[r][c] = std::numeric_limits<double>::quiet_NaN();
        }
    }
}

/// Divides row p of both matrices by the pivot, then removes column p from
/// every other row.
void eliminateColumn(int p, int size) {
    NewtonWorkspace& w = newtonWorkspace;
    const double d = w.hessianWork[p][p];
    for (int c = 1; c <= size; ++c) {
        w.hessianWork[p][c] = w.hessianWork[p][c] / d;
        w.inverseHessian[p][c] = w.inverseHessian[p][c] / d;
    }
    for (int r = 1; r <= size; ++r) {
        if (r == p) {
            continue;
        }
        const double f = w.hessianWork[r][p];
        for (int c = 1; c <= size; ++c) {
            w.hessianWork[r][c] = w.hessianWork[r][c] - w.hessianWork[p][c] * f;
            w.inverseHessian[r][c] = w.inverseHessian[r][c] - w.inverseHessian[p][c] * f;
        }
    }
}

}  // namespace

bool invertHessian() {
    NewtonWorkspace& w = newtonWorkspace;
    const int size = freeParameterTotal();
    for (int r = 1; r <= size; ++r) {
        for (int c = 1; c <= size; ++c) {
            w.hessianWork[r][c] = w.hessian[r][c];
            w.inverseHessian[r][c] = (r == c) ? 1.0 : 0.0;
        }
    }
    // Gauss-Jordan without row exchanges. A pivot of 0 (or a non-number)
    // would spread infinities whose signs can pass a variance test, so the
    // whole inverse is declared undefined instead.
    for (int p = 1; p <= size; ++p) {
        const double d = w.hessianWork[p][p];
        if (d == 0 || !std::isfinite(d)) {
            markInverseUndefined(size);
            return false;
        }
        eliminateColumn(p, size);
    }
    return true;
}
