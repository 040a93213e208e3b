/*
 * Words a model's outcome for output and picks the fitted model with the smallest SBC by its
 * index.
 */
#include "cli/model_results.h"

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
            // Only a failure carries its own message, so it leaves the switch for errorText.
            break;
    }
    return model.errorText;
}

int lowestSbcModel(const std::vector<ModelResult>& models) {
    int best = -1;
    for (std::size_t i = 0; i < models.size(); ++i) {
        // Strict comparison keeps the earlier model on ties: 210, 198, 198 gives index 1; with
        // none fitted, -1 remains.
        if (models[i].fitted() && (best < 0 || models[i].sbc < models[best].sbc)) {
            best = static_cast<int>(i);
        }
    }
    return best;
}
