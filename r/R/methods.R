# The methods of talven_fits (the models of one analysis) and talven_fit
# (one model).

# ---- talven_fits: a list of models, indexed by their numbers of classes ----

# fits[[3]] is the model of 3 classes, as fits[["3"]] is, whatever its
# place; `[` subsets by place, name or logical as for a list, keeping the
# class, and as.list gives the plain list (for code that indexes by place,
# such as mapply).
`[[.talven_fits` <- function(x, i, ...) {
  name <- if (is.numeric(i)) as.character(i) else i
  if (is.character(name) && length(name) == 1L && !name %in% names(x)) {
    talven_stop(sprintf("no model of %s classes: the models are of %s classes", name,
                        paste(names(x), collapse = ", ")), sys.call())
  }
  .subset2(x, name)
}

`[.talven_fits` <- function(x, i, ...) {
  if (missing(i)) {
    return(x)
  }
  models <- .subset(x, i)
  if (anyNA(names(models))) {
    talven_stop(sprintf("no such models: the models are of %s classes",
                        paste(names(x), collapse = ", ")), sys.call())
  }
  structure(models, class = "talven_fits", data = attr(x, "data"),
            options = attr(x, "options"), call = attr(x, "call"))
}

as.list.talven_fits <- function(x, ...) {
  stats::setNames(unclass(x)[seq_along(x)], names(x))
}

# The value of one field of a model: its own, or of its starts or bootstrap.
field_value <- function(fit, field, group) {
  value <- switch(group, model = fit[[field]], starts = fit$starts[[field]],
                  bootstrap = fit$bootstrap[[field]], raters = fit[[field]],
                  test = fit$equal_accuracy_test[[field]])
  if (is.null(value) || length(value) == 0L) {
    return(NA)
  }
  if (length(value) > 1L) {
    # The warnings, in one cell as the command line's CSV has them.
    return(paste(value, collapse = "; "))
  }
  value
}

as.data.frame.talven_fits <- function(x, row.names = NULL, optional = FALSE, ...) {
  columns <- .talven_table_columns()
  fits <- unclass(x)
  present <- c(model = TRUE,
               starts = any(vapply(fits, function(fit) !is.null(fit$starts), logical(1))),
               bootstrap = any(vapply(fits, function(fit) !is.null(fit$bootstrap), logical(1))),
               raters = any(vapply(fits, function(fit) identical(fit$model, "raters"),
                                   logical(1))),
               test = any(vapply(fits, function(fit) !is.null(fit$equal_accuracy_test),
                                 logical(1))))
  columns <- columns[present[columns$group], ]
  table <- lapply(seq_len(nrow(columns)), function(c) {
    unlist(lapply(fits, field_value, field = columns$field[c], group = columns$group[c]),
           use.names = FALSE)
  })
  names(table) <- columns$column
  as.data.frame(table, row.names = row.names, stringsAsFactors = FALSE)
}

# The columns of the comparison table that print and summary show.
COMPARISON_COLUMNS <- c("classes", "status", "iterations", "log_likelihood", "free_parameters",
                        "df", "lr_chi_square", "lr_p", "aic", "sbc", "entropy_r2",
                        "bootstrap_lr_p", "bootstrap_blrt_p")

comparison_table <- function(x) {
  table <- as.data.frame(x)
  table[intersect(COMPARISON_COLUMNS, names(table))]
}

# The model with figures that has the lowest SBC, or NULL.
lowest_sbc <- function(x) {
  fits <- Filter(function(fit) fitted_status(fit$status), unclass(x))
  if (length(fits) == 0L) {
    return(NULL)
  }
  fits[[which.min(vapply(fits, function(fit) fit$sbc, numeric(1)))]]
}

data_line <- function(data) {
  sprintf("%s cases of %d trials", format(data$cases), data$trials)
}

print.talven_fits <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
  cat("Latent class models of", data_line(attr(x, "data")), "\n\n")
  print(comparison_table(x), digits = digits, row.names = FALSE)
  best <- lowest_sbc(x)
  if (!is.null(best)) {
    cat("\nLowest SBC:", best$classes, if (best$classes == 1L) "class\n" else "classes\n")
  }
  invisible(x)
}

summary.talven_fits <- function(object, ...) {
  fitted <- Filter(function(fit) fitted_status(fit$status), unclass(object))
  structure(list(data = attr(object, "data"), table = comparison_table(object),
                 models = lapply(fitted, summary)),
            class = "summary.talven_fits")
}

print.summary.talven_fits <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
  cat("Latent class models of", data_line(x$data), "\n\n")
  print(x$table, digits = digits, row.names = FALSE)
  for (model in x$models) {
    cat("\n")
    print(model, digits = digits)
  }
  invisible(x)
}

# ---- talven_fit: one model ----------------------------------------------

has_figures <- function(fit) {
  fitted_status(fit$status)
}

# A model without figures cannot give what is asked of it.
require_figures <- function(fit, call) {
  if (!has_figures(fit)) {
    talven_stop(sprintf("the model of %d classes has no figures: %s", fit$classes, fit$status),
                call)
  }
}

# The estimates and their standard errors, a row per parameter.
coefficient_table <- function(fit) {
  estimates <- fit$estimates
  table <- data.frame(
    estimate = c(estimates$prevalence, estimates$probability),
    std_error = c(estimates$prevalence_se, estimates$probability_se),
    fixed = c(estimates$prevalence_fixed, estimates$probability_fixed),
    at_boundary = c(estimates$prevalence_at_boundary, estimates$probability_at_boundary),
    row.names = coefficient_names(fit$classes))
  table
}

summary.talven_fit <- function(object, ...) {
  structure(list(fit = object,
                 coefficients = if (has_figures(object)) coefficient_table(object)),
            class = "summary.talven_fit")
}

model_heading <- function(fit) {
  what <- sprintf("Model of %d %s: %s", fit$classes,
                  if (fit$classes == 1L) "class" else "classes", fit$status)
  passes <- convergence_text(fit)
  if (nzchar(passes)) {
    what <- paste(what, passes)
  }
  cat(what, "\n", sep = "")
}

# How the fit shown was reached, from the record's convergence fields: an
# accelerated fit counts evaluations of its EM mapping, besides the EM
# passes the usual start took alone; a classic fit counts EM passes.
convergence_text <- function(fit) {
  count <- function(value, one, many) {
    sprintf("%s %s", format(value), if (identical(as.numeric(value), 1)) one else many)
  }
  if (identical(fit$method, "accelerated") && !is.na(fit$evaluations)) {
    text <- sprintf("after %s of the accelerated fit",
                    count(fit$evaluations, "evaluation", "evaluations"))
    if (!is.na(fit$em_passes)) {
      text <- sprintf("%s (EM from the usual start: %s)", text,
                      count(fit$em_passes, "pass", "passes"))
    }
    return(text)
  }
  if (!is.na(fit$iterations)) {
    return(sprintf("after %s", count(fit$iterations, "EM pass", "EM passes")))
  }
  ""
}

p_text <- function(p, digits) {
  if (is.na(p)) "NA" else format.pval(p, digits = digits)
}

print.summary.talven_fit <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
  fit <- x$fit
  model_heading(fit)
  if (!has_figures(fit)) {
    return(invisible(x))
  }
  f <- function(value) format(value, digits = digits)
  cat(sprintf("log likelihood %s, %d free parameters, df %s\n", f(fit$log_likelihood),
              fit$free_parameters, f(fit$df)))
  cat(sprintf("LR chi-square %s, p %s; Pearson chi-square %s, p %s\n", f(fit$lr_chi_square),
              p_text(fit$lr_p, digits), f(fit$pearson_chi_square),
              p_text(fit$pearson_p, digits)))
  cat(sprintf("AIC %s, SBC %s, aBIC %s, CAIC %s, entropy R2 %s\n", f(fit$aic), f(fit$sbc),
              f(fit$abic), f(fit$caic), f(fit$entropy_r2)))
  if (!is.null(fit$bootstrap)) {
    b <- fit$bootstrap
    cat(sprintf("Bootstrap of %d replicates: LR p %s, BLRT p (against %d %s) %s\n",
                b$replicates, p_text(b$lr_p, digits), fit$classes - 1L,
                if (fit$classes == 2L) "class" else "classes", p_text(b$blrt_p, digits)))
    if (!is.na(b$blrt_note)) {
      cat("  ", b$blrt_note, "\n", sep = "")
    }
  }
  if (!is.null(fit$starts)) {
    s <- fit$starts
    cat(sprintf("Starts: the usual and %d random; %d reached the best log likelihood\n",
                s$random, s$reached_best))
  }
  cat("\n")
  print(x$coefficients, digits = digits)
  if (!is.na(fit$standard_errors_note)) {
    cat("Standard errors:", fit$standard_errors_note, "\n")
  }
  for (warning in fit$warnings) {
    cat("Warning:", warning, "\n")
  }
  print_rules(fit, digits)
  invisible(x)
}

# ---- the users' terms: rules, intervals --------------------------------

rules <- function(fit, ...) {
  UseMethod("rules")
}

# The decision rules "k or more of n positive", a row per n and k; an empty
# data frame with the note why where the positive classes could not be named.
rules.talven_fit <- function(fit, ...) {
  if (!has_figures(fit) || !is.data.frame(fit$decision_rules)) {
    empty <- data.frame(trials = integer(), at_least = integer(), sensitivity = numeric(),
                        specificity = numeric())
    return(structure(empty, note = if (has_figures(fit)) fit$rules_note else fit$status))
  }
  structure(fit$decision_rules, positive_classes = fit$positive_classes,
            prevalence = fit$rules_prevalence)
}

# The 95 % intervals of the estimates that stay in 0..1: on the logit scale,
# and from the bound by the profile likelihood for an estimate on its bound
# (of a rater-specific model: every prevalence, then every rater's
# P(positive) as coef names them, an estimate on its bound from it to the
# bound).
confint.talven_fit <- function(object, parm, level = 0.95, ...) {
  if (!isTRUE(all.equal(level, 0.95))) {
    talven_stop("level: the intervals are of 95 %", sys.call())
  }
  raters <- identical(object$model, "raters")
  names <- if (raters) names(rater_coefficients(object)) else coefficient_names(object$classes)
  table <- matrix(NA_real_, length(names), 2L, dimnames = list(names, c("2.5 %", "97.5 %")))
  if (has_figures(object)) {
    e <- object$estimates
    bound <- function(column) if (is.null(e[[column]])) NA_real_ else e[[column]]
    if (raters) {
      ci <- object$rater_probabilities_ci
      side <- function(end) as.vector(t(matrix(ci[, , end], nrow = object$classes)))
      table[, 1L] <- c(rep_len(bound("prevalence_ci_lower"), object$classes), side(1L))
      table[, 2L] <- c(rep_len(bound("prevalence_ci_upper"), object$classes), side(2L))
    } else {
      table[, 1L] <- c(bound("prevalence_ci_lower"), bound("probability_ci_lower"))
      table[, 2L] <- c(bound("prevalence_ci_upper"), bound("probability_ci_upper"))
    }
  }
  if (!missing(parm)) {
    table <- table[parm, , drop = FALSE]
  }
  table
}

# The rules as summary prints them: the figures with their intervals.
print_rules <- function(fit, digits) {
  table <- rules(fit)
  if (nrow(table) == 0L) {
    if (!is.null(attr(table, "note")) && !is.na(attr(table, "note"))) {
      cat("No decision rules:", attr(table, "note"), "\n")
    }
    return(invisible())
  }
  cat(sprintf("\nDecision rules \"k or more positive\", positive class %s, prevalence %s\n",
              paste(fit$positive_classes, collapse = " "),
              format(fit$rules_prevalence, digits = digits)))
  # A figure with its interval, as "0.946 (0.852, 0.981)".
  with_ci <- function(column) {
    sprintf("%.3f (%.3f, %.3f)", table[[column]], table[[paste0(column, "_ci_lower")]],
            table[[paste0(column, "_ci_upper")]])
  }
  shown <- data.frame(n = table$trials, k = table$at_least,
                      sensitivity = with_ci("sensitivity"), specificity = with_ci("specificity"),
                      PPV = sprintf("%.3f", table$ppv), NPV = sprintf("%.3f", table$npv),
                      J = sprintf("%.3f", table$youden), best = ifelse(table$best, "*", ""))
  print(shown, row.names = FALSE, right = FALSE)
  cat(sprintf("Model kappa %s; ICL %s\n", format(fit$model_kappa, digits = digits),
              format(fit$icl, digits = digits)))
}

print.talven_fit <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
  model_heading(x)
  if (has_figures(x)) {
    cat(sprintf("log likelihood %s, AIC %s, SBC %s\n",
                format(x$log_likelihood, digits = digits), format(x$aic, digits = digits),
                format(x$sbc, digits = digits)))
    if (identical(x$model, "raters")) {
      # every rater's P(positive), a row per class after its prevalence
      print(cbind(prevalence = x$estimates$prevalence, x$rater_probabilities), digits = digits)
      if (!is.null(x$equal_accuracy_test$lr)) {
        test <- x$equal_accuracy_test
        cat(sprintf("equal accuracy: LR %s on %d df, p %s\n", format(test$lr, digits = digits),
                    as.integer(test$df), format.pval(test$p, digits = digits)))
      }
      return(invisible(x))
    }
    estimates <- x$estimates[c("class", "prevalence", "probability")]
    print(estimates, digits = digits, row.names = FALSE)
  }
  invisible(x)
}

as.data.frame.talven_fit <- function(x, row.names = NULL, optional = FALSE, ...) {
  if (!has_figures(x)) {
    return(data.frame(class = seq_len(x$classes)))
  }
  as.data.frame(x$estimates, row.names = row.names)
}

# The rater-specific model's parameters: every prevalence, then every
# rater's P(positive) class by class (probability_j_RATER).
rater_coefficients <- function(object) {
  classes <- object$classes
  raters <- object$raters
  names <- c(paste0("prevalence_", seq_len(classes)),
             as.vector(t(outer(seq_len(classes), raters, paste, sep = "_"))))
  names[-seq_len(classes)] <- paste0("probability_", names[-seq_len(classes)])
  if (!has_figures(object)) {
    return(stats::setNames(rep(NA_real_, length(names)), names))
  }
  stats::setNames(c(object$estimates$prevalence, as.vector(t(object$rater_probabilities))),
                  names)
}

coef.talven_fit <- function(object, ...) {
  if (identical(object$model, "raters")) {
    return(rater_coefficients(object))
  }
  names <- coefficient_names(object$classes)
  if (!has_figures(object)) {
    return(stats::setNames(rep(NA_real_, length(names)), names))
  }
  stats::setNames(c(object$estimates$prevalence, object$estimates$probability), names)
}

vcov.talven_fit <- function(object, ...) {
  if (!has_figures(object)) {
    names <- coefficient_names(object$classes)
    return(matrix(NA_real_, length(names), length(names), dimnames = list(names, names)))
  }
  object$vcov
}

logLik.talven_fit <- function(object, ...) {
  figures <- has_figures(object)
  structure(if (figures) object$log_likelihood else NA_real_,
            df = if (figures) object$free_parameters else NA_integer_,
            nobs = object$data$cases, class = "logLik")
}

nobs.talven_fit <- function(object, ...) {
  object$data$cases
}

fitted.talven_fit <- function(object, ...) {
  if (!has_figures(object)) {
    return(stats::setNames(rep(NA_real_, object$data$trials + 1L), seq(0, object$data$trials)))
  }
  object$expected
}

residuals.talven_fit <- function(object, type = c("pearson", "response"), ...) {
  type <- match.arg(type)
  if (!is.null(object$data$groups)) {
    # cases with their own numbers of trials: the residuals of every n
    return(mapply(function(group, expected) {
      single <- object
      single$data <- list(counts = as.numeric(group$counts), groups = NULL)
      single$expected <- expected
      residuals(single, type = type)
    }, object$data$groups, object$expected, SIMPLIFY = FALSE))
  }
  observed <- object$data$counts
  expected <- fitted(object)
  difference <- observed - expected
  if (type == "response") {
    return(difference)
  }
  # A score neither observed nor expected adds nothing to the Pearson
  # chi-square.
  ifelse(observed == 0 & expected == 0, 0, difference / sqrt(expected))
}

# Every case's trials and positives from ratings (or NULL for the model's
# own data).
case_scores <- function(object, newdata, call) {
  if (is.null(newdata)) {
    cases <- attr(object, "cases")
    if (is.null(cases)) {
      talven_stop(paste("predict: the data were score counts, with no cases of their own:",
                        "give newdata (ratings, or every case's score)"), call)
    }
    return(cases)
  }
  if (is.matrix(newdata) || is.data.frame(newdata)) {
    rated <- .talven_ratings_cells(ratings_matrix(newdata, call))
    return(list(trials = rated$case_trials, positives = rated$case_positives))
  }
  trials <- object$data$trials
  if (!is.numeric(newdata) || any(!is.na(newdata) &
                                  (newdata != floor(newdata) | newdata < 0 | newdata > trials))) {
    talven_stop(sprintf(paste("predict: newdata is ratings, or every case's score: a whole",
                              "number from 0 to %d (NA for none)"), trials), call)
  }
  list(trials = ifelse(is.na(newdata), 0L, trials), positives = ifelse(is.na(newdata), 0L,
                                                                     newdata))
}

# The posterior per score; per case of the model's ratings, or of newdata
# (which asks for cases when no type is given). The cases' ids (talven_fit's
# id, or newdata's own row names) name the rows.
predict.talven_fit <- function(object, newdata = NULL, type = c("score", "case"), ...) {
  call <- sys.call()
  if (missing(type) && !is.null(newdata)) {
    type <- "case"
  }
  type <- match.arg(type)
  require_figures(object, call)
  if (identical(object$model, "raters")) {
    # every case's posterior, of its own rating pattern
    if (!is.null(newdata) || type == "score") {
      talven_stop(paste("predict: a rater-specific model classifies the cases it was fitted",
                        "to (type = \"case\", no newdata)"), call)
    }
    return(object$case_posterior)
  }
  if (type == "score") {
    if (!is.null(newdata)) {
      talven_stop(paste("predict: type = \"score\" gives the posterior of every score;",
                        "newdata asks for cases (type = \"case\")"), call)
    }
    return(object$classification)
  }
  cases <- case_scores(object, newdata, call)
  posterior <- case_posterior(object, cases, call)
  ids <- cases$id
  if (is.null(ids) && is.data.frame(newdata) && is.character(attr(newdata, "row.names"))) {
    ids <- row.names(newdata)
  }
  if (!is.null(ids)) {
    rownames(posterior) <- as.character(ids)
  }
  posterior
}

case_posterior <- function(object, cases, call) {
  if (!is.null(object$data$groups)) {
    # cases with their own numbers of trials: each its (n, k) cell's
    classes <- colnames(object$classification[[1L]])
    posterior <- matrix(NA_real_, length(cases$trials), length(classes),
                        dimnames = list(case = NULL, class = classes))
    for (i in seq_along(cases$trials)) {
      of_n <- object$classification[[as.character(cases$trials[i])]]
      if (cases$trials[i] > 0L && !is.null(of_n)) {
        posterior[i, ] <- of_n[cases$positives[i] + 1L, ]
      }
    }
    return(posterior)
  }
  trials <- object$data$trials
  other <- which(cases$trials != 0L & cases$trials != trials)
  if (length(other) > 0L) {
    talven_stop(sprintf(paste("predict: case %d has %d trials, the model's cases %d: cases",
                              "with other numbers of trials are not supported yet"),
                        other[1L], cases$trials[other[1L]], trials), call)
  }
  rows <- ifelse(cases$trials == 0L, NA_integer_, cases$positives + 1L)
  posterior <- object$classification[rows, , drop = FALSE]
  dimnames(posterior) <- list(case = NULL, class = colnames(object$classification))
  posterior
}

# anova(equal, raters): the likelihood-ratio test of equal accuracy, of two
# fits of one number of classes to the same ratings, the equal-accuracy
# model's log L of the rating patterns against the rater-specific one's.
anova.talven_fit <- function(object, ...) {
  call <- sys.call()
  others <- list(...)
  if (length(others) != 1L || !inherits(others[[1L]], "talven_fit")) {
    talven_stop("anova: give two fits, the equal-accuracy model and the rater-specific one",
                call)
  }
  fits <- list(object, others[[1L]])
  models <- vapply(fits, function(fit) if (is.null(fit$model)) "equal" else fit$model,
                   character(1))
  if (!setequal(models, c("equal", "raters")) || fits[[1L]]$classes != fits[[2L]]$classes) {
    talven_stop("anova: the two fits are the equal-accuracy and rater-specific models of one C",
                call)
  }
  for (fit in fits) {
    require_figures(fit, call)
  }
  fits <- fits[order(models)]
  log_l <- vapply(fits, function(fit) as.numeric(fit$log_likelihood), numeric(1))
  npar <- vapply(fits, function(fit) as.numeric(fit$free_parameters), numeric(1))
  test <- fits[[2L]]$equal_accuracy_test
  lr <- if (!is.null(test$lr)) test$lr else max(0, 2 * (log_l[2L] - log_l[1L]))
  df <- if (!is.null(test$df)) test$df else npar[2L] - npar[1L]
  boot <- if (!is.null(test$bootstrap_p)) test$bootstrap_p else NA_real_
  table <- data.frame(
    Model = c("equal", "raters"), Classes = fits[[1L]]$classes, LogLik = log_l, Npar = npar,
    Df = c(NA, df), LR = c(NA, lr), "Pr(>Chi)" = c(NA, stats::pchisq(lr, df, lower.tail = FALSE)),
    "Boot Pr(>Chi)" = c(NA, boot), check.names = FALSE, row.names = NULL)
  heading <- c("The test of equal accuracy within the classes",
               "LogLik: of the rating patterns; LR: 2 (log L raters - log L equal)\n")
  structure(table, heading = heading, class = c("talven_anova", "anova", "data.frame"))
}

# ---- the whole set: update, logLik, AIC, BIC -------------------------------

# The call of talven_fit that made the models, for update().
getCall.talven_fits <- function(x, ...) {
  attr(x, "call")
}

getCall.talven_fit <- function(x, ...) {
  attr(x, "call")
}

# The log likelihood of every model, named by its classes (NA for a model
# without figures), with the free parameters of each as df.
logLik.talven_fits <- function(object, ...) {
  fits <- unclass(object)
  figures <- vapply(fits, has_figures, logical(1))
  value <- vapply(fits, function(fit) if (has_figures(fit)) fit$log_likelihood else NA_real_,
                  numeric(1))
  df <- vapply(fits, function(fit) if (has_figures(fit)) fit$free_parameters else NA_integer_,
               integer(1))
  names(value) <- names(object)
  structure(ifelse(figures, value, NA_real_), df = df, nobs = attr(object, "data")$cases,
            class = c("talven_logLik", "logLik"))
}

# Several models' log likelihoods, one line each.
print.talven_logLik <- function(x, digits = getOption("digits"), ...) {
  df <- attr(x, "df")
  for (i in seq_along(x)) {
    cat(sprintf("'log Lik.' %s (df=%s), %s %s\n", format(unclass(x)[i], digits = digits),
                format(df[i]), names(x)[i], if (names(x)[i] == "1") "class" else "classes"))
  }
  invisible(x)
}

# The criteria of every model as AIC(m1, m2) gives them: df and the record's
# figure, a row per model named by its classes.
criterion_table <- function(object, field, heading) {
  fits <- unclass(object)
  table <- data.frame(
    df = vapply(fits, function(fit) if (has_figures(fit)) fit$free_parameters else NA_integer_,
                integer(1)),
    value = vapply(fits, function(fit) if (has_figures(fit)) fit[[field]] else NA_real_,
                   numeric(1)),
    row.names = names(object))
  names(table)[2L] <- heading
  table
}

AIC.talven_fits <- function(object, ..., k = 2) {
  if (k != 2) {
    return(stats::AIC(logLik(object), k = k))
  }
  criterion_table(object, "aic", "AIC")
}

BIC.talven_fits <- function(object, ...) {
  criterion_table(object, "sbc", "BIC")
}

anova.talven_fits <- function(object, ...) {
  fits <- Filter(has_figures, unclass(object))
  if (length(fits) == 0L) {
    talven_stop("anova: no model has figures", sys.call())
  }
  value <- function(name) vapply(fits, function(fit) as.numeric(fit[[name]]), numeric(1))
  boot <- function(name) {
    vapply(fits, function(fit) {
      if (is.null(fit$bootstrap)) NA_real_ else as.numeric(fit$bootstrap[[name]])
    }, numeric(1))
  }
  classes <- value("classes")
  log_l <- value("log_likelihood")
  npar <- value("free_parameters")
  # each model against the one of its family with one class fewer
  family <- vapply(fits, function(fit) if (is.null(fit$model)) "equal" else fit$model,
                   character(1))
  fewer <- match(paste(family, classes - 1), paste(family, classes))
  table <- data.frame(
    Classes = classes, LogLik = log_l, Npar = npar, "Resid. Df" = value("df"),
    "Resid. Dev" = value("lr_chi_square"), "Pr(>Dev)" = value("lr_p"),
    "Boot Pr(>Dev)" = boot("lr_p"), Df = npar - npar[fewer],
    Deviance = 2 * (log_l - log_l[fewer]), "BLRT Pr(>Dev)" = boot("blrt_p"),
    check.names = FALSE, row.names = NULL)
  heading <- c(
    paste("Latent class models of", data_line(attr(object, "data"))),
    "Resid. Dev: the LR chi-square against the observed scores",
    "Deviance: 2 (log L of C classes - log L of C - 1), tested by the bootstrap (BLRT)\n")
  structure(table, heading = heading, class = c("talven_anova", "anova", "data.frame"))
}

# The p values shown as p values (the anova print would round the smallest
# to 0), blanks where there is none.
print.talven_anova <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
  cat(attr(x, "heading"), sep = "\n")
  shown <- as.data.frame(unclass(x), check.names = FALSE)
  for (column in names(shown)) {
    values <- shown[[column]]
    shown[[column]] <- if (grepl("Pr\\(", column)) {
      ifelse(is.na(values), "", format.pval(values, digits = digits))
    } else {
      ifelse(is.na(values), "", format(values, digits = digits))
    }
  }
  print(shown, row.names = FALSE)
  invisible(x)
}
