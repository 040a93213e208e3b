#include "cli/model_results.h"

#include <cmath>

std::string statusText(const ModelResult& model) {
    switch (model.status) {
        case ModelStatus::CONVERGED:
            return "converged";
        case ModelStatus::NOT_IDENTIFIED:
            return "not identified";
        case ModelStatus::NEEDS_CONSTRAINTS:
            return "needs constraints";
        case ModelStatus::STOPPED:
            return "stopped";
        case ModelStatus::FAILED:
            break;
    }
    return model.errorText;
}

void computeAdjustedCriteria(ModelResult& model, double cases) {
    const double minusTwiceLogL = -2 * model.logLikelihood;
    const double q = model.freeParameters;
    // The sample-size adjusted BIC replaces n by (n + 2) / 24; the consistent
    // AIC adds one more q to the SBC.
    model.abic = minusTwiceLogL + q * std::log((cases + 2) / 24);
    model.caic = minusTwiceLogL + q * (std::log(cases) + 1);
}

double classificationEntropyR2(const std::vector<std::vector<double>>& classification,
                               const std::vector<double>& counts, double cases, int classes) {
    if (classes <= 1) {
        return 1;
    }
    double entropy = 0;
    for (std::size_t k = 0; k < classification.size() && k < counts.size(); ++k) {
        double rowEntropy = 0;
        for (double p : classification[k]) {
            // p ln p tends to 0 with p: a class a score never falls in adds nothing.
            if (p > 0) {
                rowEntropy -= p * std::log(p);
            }
        }
        entropy += counts[k] * rowEntropy;
    }
    return 1 - entropy / (cases * std::log(static_cast<double>(classes)));
}

int lowestSbcModel(const std::vector<ModelResult>& models) {
    int best = -1;
    for (std::size_t i = 0; i < models.size(); ++i) {
        if (models[i].fitted() && (best < 0 || models[i].sbc < models[best].sbc)) {
            best = static_cast<int>(i);
        }
    }
    return best;
}
