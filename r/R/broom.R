# The broom generics (from the generics package) for the models: tidy()
# the estimates, a row per parameter; glance() the fit, a row per model;
# augment() the data with each score's or case's expected cases, residual,
# most probable class and posterior. All read the model's own values.

# The estimates of a model with figures, a row per parameter.
tidy_rows <- function(fit) {
  if (!has_figures(fit)) {
    return(NULL)
  }
  coefficients <- coefficient_table(fit)
  classes <- seq_len(fit$classes)
  data.frame(term = rownames(coefficients),
             parameter = rep(c("prevalence", "probability"), each = fit$classes),
             class = c(classes, classes), estimate = coefficients$estimate,
             std.error = coefficients$std_error, fixed = coefficients$fixed,
             at_boundary = coefficients$at_boundary, row.names = NULL,
             stringsAsFactors = FALSE)
}

EMPTY_TIDY <- data.frame(term = character(), parameter = character(), class = integer(),
                         estimate = numeric(), std.error = numeric(), fixed = logical(),
                         at_boundary = logical(), stringsAsFactors = FALSE)

tidy.talven_fit <- function(x, ...) {
  rows <- tidy_rows(x)
  if (is.null(rows)) EMPTY_TIDY else rows
}

# Every model's estimates, its classes first; models without figures have
# no rows.
tidy.talven_fits <- function(x, ...) {
  rows <- lapply(unclass(x), function(fit) {
    rows <- tidy_rows(fit)
    if (!is.null(rows)) cbind(classes = fit$classes, rows)
  })
  rows <- Filter(Negate(is.null), rows)
  if (length(rows) == 0L) {
    return(cbind(classes = integer(), EMPTY_TIDY))
  }
  table <- do.call(rbind, rows)
  rownames(table) <- NULL
  table
}

glance.talven_fit <- function(x, ...) {
  figure <- function(value) if (is.null(value) || length(value) != 1L) NA else value
  data.frame(classes = x$classes, status = x$status, logLik = figure(x$log_likelihood),
             AIC = figure(x$aic), BIC = figure(x$sbc), free_parameters =
               figure(x$free_parameters), df.residual = figure(x$df),
             lr_chi_square = figure(x$lr_chi_square), lr_p = figure(x$lr_p),
             pearson_chi_square = figure(x$pearson_chi_square),
             entropy_r2 = figure(x$entropy_r2), nobs = x$data$cases,
             stringsAsFactors = FALSE)
}

glance.talven_fits <- function(x, ...) {
  table <- do.call(rbind, lapply(unclass(x), glance.talven_fit))
  rownames(table) <- NULL
  table
}

# The posterior of the cases as columns: the most probable class, its
# probability and every class's (.posterior_1, ...); NA for a case without
# a rating.
posterior_columns <- function(posterior) {
  rated <- !is.na(posterior[, 1L])
  best <- rep(NA_integer_, nrow(posterior))
  best[rated] <- max.col(posterior[rated, , drop = FALSE], ties.method = "first")
  columns <- data.frame(.class = best,
                        .probability = posterior[cbind(seq_len(nrow(posterior)),
                                                       ifelse(rated, best, 1L))])
  columns$.probability[!rated] <- NA_real_
  shares <- as.data.frame(unclass(posterior), row.names = NULL)
  names(shares) <- paste0(".posterior_", seq_len(ncol(posterior)))
  rownames(shares) <- NULL
  cbind(columns, shares)
}

# A row per score (and per number of trials, when the cases have several):
# the observed and expected cases, the Pearson residual and the posterior.
score_rows <- function(x) {
  if (is.null(x$data$groups)) {
    scores <- seq(0, x$data$trials)
    rows <- data.frame(score = scores, observed = as.numeric(x$data$counts),
                       .fitted = as.numeric(fitted(x)), .resid = as.numeric(residuals(x)))
    return(cbind(rows, posterior_columns(x$classification)))
  }
  residual <- residuals(x)
  rows <- lapply(seq_along(x$data$groups), function(g) {
    group <- x$data$groups[[g]]
    classification <- x$classification[[g]]
    cbind(data.frame(trials = group$trials, score = seq(0, group$trials),
                     observed = as.numeric(group$counts), .fitted = as.numeric(x$expected[[g]]),
                     .resid = as.numeric(residual[[g]])), posterior_columns(classification))
  })
  do.call(rbind, rows)
}

# augment(fit): a row per score, or for a model of ratings a row per case
# (its id, trials and positives); augment(fit, data = ratings) adds the
# columns to the ratings given, augment(fit, newdata = ...) to new cases.
augment.talven_fit <- function(x, data = NULL, newdata = NULL, ...) {
  call <- sys.call()
  require_figures(x, call)
  cases <- attr(x, "cases")
  if (is.null(newdata) && is.null(cases)) {
    if (!is.null(data)) {
      talven_stop(paste("augment: the model was fitted to score counts; newdata gives",
                        "cases (ratings, or every case's score)"), call)
    }
    return(score_rows(x))
  }
  if (is.null(newdata)) {
    posterior <- predict(x, type = "case")
    base <- data
    if (is.null(base)) {
      base <- data.frame(trials = cases$trials, positives = cases$positives)
      if (!is.null(cases$id)) {
        base <- cbind(id = cases$id, base, stringsAsFactors = FALSE)
      }
    }
  } else {
    posterior <- predict(x, newdata = newdata, type = "case")
    base <- newdata
  }
  if (NROW(base) != nrow(posterior)) {
    talven_stop(sprintf("augment: data has %d rows, the model's cases are %d", NROW(base),
                        nrow(posterior)), call)
  }
  base <- as.data.frame(base, stringsAsFactors = FALSE)
  cbind(base, posterior_columns(posterior))
}
