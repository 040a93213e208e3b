#include "cli/fit_plot.h"

#include "cli/model_fitting.h"
#include "cli/number_text.h"
#include "report/fit_picture.h"

namespace {

/// "C = 3, log L -652.874".
std::string captionOf(const ModelResult& result) {
    return "C = " + std::to_string(result.classes) + ", log L " +
           fixedNumberText(result.logLikelihood, 3);
}

/// One model's panel: the counts, the expected frequencies and each class's
/// joint probability of every score times the cases.
FitPanel panelOf(const FittedModel& model) {
    const FrequencyData& data = *model.data;
    const ModelFit& fit = *model.fit;
    FitPanel panel;
    panel.classes = fit.record.classes();
    panel.trials = data.trials;
    panel.caption = captionOf(fit.result);
    panel.observed.assign(data.count, data.count + data.trials + 1);
    panel.expected = fit.result.expected;
    for (int j = 1; j <= fit.record.classes(); ++j) {
        std::vector<double> share;
        for (int k = 0; k <= data.trials; ++k) {
            share.push_back(fit.record.fit.probabilities.joint[k][j] * data.totalCases);
        }
        panel.classShares.push_back(share);
    }
    return panel;
}

}  // namespace

std::string fitPlotSvg(const std::vector<FittedModel>& models) {
    FitPicture picture;
    bool severalData = false;
    for (const FittedModel& model : models) {
        severalData = severalData || model.data != models.front().data;
    }
    if (!models.empty()) {
        picture.title = severalData ? "talven fit" : models.front().data->title;
    }
    for (const FittedModel& model : models) {
        FitPanel panel = panelOf(model);
        if (severalData) {
            panel.caption = model.data->title + ": " + panel.caption;
        }
        picture.panels.push_back(panel);
    }
    return fitPictureSvg(picture);
}
