# talven_fit(): the data as cells, the checked choices, the analysis in the
# C++ core, and its models as talven_fit objects.

talven_condition <- function(message, call, class = character()) {
  structure(class = c(class, "talven_error", "error", "condition"),
            list(message = message, call = call))
}

talven_stop <- function(message, call, class = character()) {
  stop(talven_condition(message, call, class))
}

# A whole number within the library's limits of the option (classes,
# trials, starts, seed, bootstrap, threads), or a refusal in its words:
# "starts: 1.5 is not a number of random starts (0 to 1000000)".
whole_number <- function(value, name, call) {
  if (!is.numeric(value) || length(value) != 1L) {
    talven_stop(sprintf("%s: %s is not a number", name, deparse1(value)), call)
  }
  refusal <- .talven_option_refusal(name, as.numeric(value))
  if (nzchar(refusal)) {
    talven_stop(refusal, call)
  }
  value
}

# A number within the library's limits of the option (prevalence), or a
# refusal in its words.
number_within <- function(value, name, call) {
  if (!is.numeric(value) || length(value) != 1L) {
    talven_stop(sprintf("%s: %s is not a number", name, deparse1(value)), call)
  }
  refusal <- .talven_option_refusal(name, as.numeric(value))
  if (nzchar(refusal)) {
    talven_stop(refusal, call)
  }
  as.numeric(value)
}

# The positive classes of the decision rules: NULL (the default) or class
# numbers, ascending, each once.
checked_positive <- function(positive, call) {
  if (is.null(positive)) {
    return(integer())
  }
  if (!is.numeric(positive) || length(positive) == 0L) {
    talven_stop(sprintf("positive: %s is not a set of class numbers", deparse1(positive)), call)
  }
  for (j in positive) {
    whole_number(j, "positive", call)
  }
  sort(unique(as.integer(positive)))
}

# The numbers of classes, ascending, each once (as `talven fit -c` takes
# them).
checked_classes <- function(classes, call) {
  if (!is.numeric(classes) || length(classes) == 0L) {
    talven_stop(sprintf("classes: %s is not a set of numbers of classes", deparse1(classes)),
                call)
  }
  for (c in classes) {
    whole_number(c, "classes", call)
  }
  sort(unique(as.integer(classes)))
}

# One set of fixed values: a data frame (or list, or matrix) with columns
# prevalence and probability, a row per class, NA for a free parameter.
checked_fixed_values <- function(values, call) {
  if (is.matrix(values)) {
    values <- as.data.frame(values)
  }
  if (!is.list(values) || !all(c("prevalence", "probability") %in% names(values))) {
    talven_stop(paste("constraints: a data frame with the columns prevalence and",
                      "probability, a row per class, NA for a free parameter"), call)
  }
  prevalence <- values[["prevalence"]]
  probability <- values[["probability"]]
  both <- c(prevalence, probability)
  most <- .talven_limits()$classes
  if (!(is.numeric(both) || is.logical(both)) || length(prevalence) != length(probability) ||
      length(prevalence) < 1L || length(prevalence) > most) {
    talven_stop(sprintf(paste("constraints: prevalence and probability are two numeric",
                              "columns of 1 to %d rows (one per class)"), most), call)
  }
  list(prevalence = as.numeric(prevalence), probability = as.numeric(probability))
}

# NULL, one set of fixed values or a list of them, each for C = its rows.
checked_constraints <- function(constraints, classes, call) {
  if (is.null(constraints)) {
    return(list())
  }
  one <- is.data.frame(constraints) || is.matrix(constraints) ||
    (is.list(constraints) && "prevalence" %in% names(constraints))
  sets <- lapply(if (one) list(constraints) else constraints, checked_fixed_values, call = call)
  sizes <- vapply(sets, function(set) length(set$prevalence), integer(1))
  # A list named by the numbers of classes must name each set by its own.
  named <- if (one) character() else names(constraints)
  misnamed <- which(nzchar(named) & named != as.character(sizes))
  if (length(misnamed) > 0L) {
    talven_stop(sprintf("constraints[[\"%s\"]]: %d rows are the fixed values of %d classes",
                        named[misnamed[1L]], sizes[misnamed[1L]], sizes[misnamed[1L]]), call)
  }
  if (anyDuplicated(sizes)) {
    talven_stop(sprintf("constraints: two sets of fixed values for %d classes",
                        sizes[anyDuplicated(sizes)]), call)
  }
  unasked <- setdiff(sizes, classes)
  if (length(unasked) > 0L) {
    talven_stop(sprintf("constraints for %d classes, which classes does not include",
                        unasked[1L]), call)
  }
  sets
}

# The cells of the data (how many cases had n trials and k positives) and
# what else the data says: its form, and for ratings every case's own
# trials and positives. Counts with names (a named vector, a table()) are
# labelled by their scores; other counts are read by position.
data_cells <- function(data, trials, call, id = NULL) {
  ids <- NULL
  if (!is.null(id)) {
    taken_id <- case_ids(data, id, call)
    data <- taken_id$data
    ids <- taken_id$ids
  }
  if (!is.null(trials)) {
    trials <- whole_number(trials, "trials", call)
  }
  if (is.data.frame(data) && all(c("trials", "positives", "cases") %in% names(data))) {
    columns <- data[c("trials", "positives", "cases")]
    if (!all(vapply(columns, is.numeric, logical(1)))) {
      talven_stop("data: the columns trials, positives and cases are numeric", call)
    }
    taken <- .talven_table_cells(as.numeric(columns$trials), as.numeric(columns$positives),
                                 as.numeric(columns$cases))
    if (!is.null(ids)) {
      talven_stop("id: a table of trials, positives and cases has no cases of its own", call)
    }
  } else if (is.matrix(data) || is.data.frame(data)) {
    taken <- .talven_ratings_cells(ratings_matrix(data, call))
    taken$case_ids <- ids
  } else if (!is.null(ids)) {
    talven_stop("id: the cases' ids are a column of ratings (a matrix or data frame)", call)
  } else if (is.numeric(data) && length(dim(data)) <= 1L) {
    if (!is.null(names(data))) {
      scores <- suppressWarnings(as.numeric(names(data)))
      taken <- .talven_labelled_cells(scores, as.numeric(data), trials)
    } else {
      taken <- .talven_count_cells(as.numeric(data), trials)
    }
  } else {
    talven_stop(paste("data: a vector of score counts, a case-by-trial matrix or data frame",
                      "of 0/1 (NA for a missing rating), or a data frame of trials, positives",
                      "and cases"), call)
  }
  if (!is.null(taken$error)) {
    talven_stop(taken$error, call)
  }
  largest <- max(taken$cells$trials)
  if (!is.null(trials) && taken$form %in% c("ratings", "table") && trials != largest) {
    talven_stop(sprintf("trials = %d, but the cases have up to %d trials", trials, largest),
                call)
  }
  taken
}

# The ids of the cases of ratings: a column of the data, by name or number,
# taken out of it; or a vector of one id per row.
case_ids <- function(data, id, call) {
  if (!(is.matrix(data) || is.data.frame(data))) {
    return(list(data = data, ids = id))
  }
  columns <- colnames(data)
  if (length(id) == nrow(data) && nrow(data) != 1L) {
    return(list(data = data, ids = id))
  }
  if (length(id) != 1L || (is.character(id) && !id %in% columns) ||
      (is.numeric(id) && !(id >= 1 && id <= ncol(data) && id == floor(id))) ||
      !(is.character(id) || is.numeric(id))) {
    talven_stop(sprintf(paste("id: %s is not a column of the ratings (a name or number)",
                              "nor one id per case"), deparse1(id)), call)
  }
  column <- if (is.character(id)) match(id, columns) else as.integer(id)
  ids <- if (is.data.frame(data)) data[[column]] else data[, column]
  if (anyDuplicated(ids[!is.na(ids)])) {
    talven_stop(sprintf("id: %s is given to two cases", format(ids[anyDuplicated(ids)])), call)
  }
  list(data = data[, -column, drop = FALSE], ids = ids)
}

# A ratings matrix or data frame as an integer matrix of 0, 1 and NA,
# refused at the first other value.
ratings_matrix <- function(data, call) {
  labels <- colnames(data)
  if (is.null(labels)) {
    labels <- as.character(seq_len(ncol(data)))
  }
  if (is.data.frame(data)) {
    kinds <- vapply(data, function(column) is.numeric(column) || is.logical(column), logical(1))
    if (!all(kinds)) {
      first <- which(!kinds)[1L]
      # a first column of names is the cases' ids, which id takes out
      hint <- if (first == 1L) sprintf("; a column of case names needs id = \"%s\"", labels[1L])
      talven_stop(sprintf("data: column %s is not numeric: ratings are 0, 1 or NA%s",
                          labels[first], if (is.null(hint)) "" else hint), call)
    }
    data <- as.matrix(data)
  }
  if (!(is.numeric(data) || is.logical(data))) {
    talven_stop("data: a ratings matrix is numeric or logical: ratings are 0, 1 or NA", call)
  }
  bad <- which(!is.na(data) & data != 0 & data != 1)
  if (length(bad) > 0L) {
    row <- (bad[1L] - 1L) %% nrow(data) + 1L
    column <- (bad[1L] - 1L) %/% nrow(data) + 1L
    talven_stop(sprintf("data: row %d, column %s: %s is not 0, 1 or missing", row,
                        labels[column], format(data[bad[1L]])), call)
  }
  matrix(as.numeric(data), nrow = nrow(data), ncol = ncol(data))
}

fitted_status <- function(status) {
  status %in% c("converged", "not identified")
}

# One model of the analysis as a talven_fit: the fields of the command
# line's JSON, made R values, with names on scores and classes.
new_talven_fit <- function(model, data) {
  classes <- model$classes
  scores <- as.character(seq(0, data$trials))
  class_names <- paste0("class_", seq_len(classes))
  fitted <- fitted_status(model$status)
  model$warnings <- if (fitted) as.character(unlist(model$warnings)) else character()
  model$warning_codes <- if (fitted) as.character(unlist(model$warning_codes)) else character()
  if (identical(model$model, "raters")) {
    # every rater's P(positive) in every class: a class-by-rater matrix
    raters <- as.character(unlist(model$raters))
    model$raters <- raters
    for (name in c("rater_probabilities", "rater_standard_errors", "rater_fixed",
                   "rater_at_boundary")) {
      rows <- model[[name]]
      if (is.matrix(rows)) {
        dimnames(rows) <- list(class = class_names, rater = raters)
        model[[name]] <- rows
      } else if (!is.null(rows) && length(rows) > 0L) {
        values <- do.call(rbind, lapply(rows, function(row) {
          vapply(row, function(value) if (is.null(value)) NA else value,
                 if (name %in% c("rater_fixed", "rater_at_boundary")) logical(1) else numeric(1))
        }))
        dimnames(values) <- list(class = class_names, rater = raters)
        model[[name]] <- values
      }
    }
    if (fitted) {
      # every rater's interval in every class: a class-by-rater-by-bound
      # array, NA where there is none
      bounds <- array(NA_real_, c(classes, length(raters), 2L),
                      list(class = class_names, rater = raters, c("lower", "upper")))
      methods <- matrix(NA_character_, classes, length(raters),
                        dimnames = list(class = class_names, rater = raters))
      for (j in seq_len(classes)) {
        row <- model$rater_probabilities_ci[[j]]
        if (is.matrix(row)) {
          bounds[j, , ] <- row
        }
        methods[j, ] <- as.character(unlist(lapply(model$rater_probabilities_ci_method[[j]],
                                                   function(m) if (is.null(m)) NA else m)))
      }
      model$rater_probabilities_ci <- bounds
      model$rater_probabilities_ci_method <- methods
      model$estimates$prevalence <- as.numeric(model$estimates$prevalence)
      model$estimates$prevalence_se <- as.numeric(model$estimates$prevalence_se)
      colnames(model$case_posterior) <- class_names
    }
    model$data <- data
    return(structure(model, class = "talven_fit"))
  }
  if (fitted) {
    estimates <- model$estimates
    for (column in c("prevalence", "prevalence_se", "probability", "probability_se")) {
      estimates[[column]] <- as.numeric(estimates[[column]])
    }
    model$estimates <- estimates
    if (is.null(data$groups)) {
      model$expected <- stats::setNames(as.numeric(model$expected), scores)
      dimnames(model$classification) <- list(score = scores, class = class_names)
      dimnames(model$components) <- list(score = scores, class = class_names)
    } else {
      # cases with their own numbers of trials: expected cases and
      # classification of every number of trials n, named by n
      ns <- as.character(vapply(data$groups, function(group) group$trials, numeric(1)))
      model$expected <- stats::setNames(lapply(model$expected, as.numeric), ns)
      model$classification <- stats::setNames(lapply(model$classification, function(rows) {
        dimnames(rows) <- list(score = seq(0, nrow(rows) - 1), class = class_names)
        rows
      }), ns)
    }
    parameters <- coefficient_names(classes)
    dimnames(model$vcov) <- list(parameters, parameters)
  }
  model$data <- data
  structure(model, class = "talven_fit")
}

# rater_constraints: NULL, or a list of class-by-rater matrices (one per
# number of classes, its rows the classes), NA for a free P(positive).
checked_rater_constraints <- function(constraints, classes, raters, call) {
  if (is.null(constraints)) {
    return(list())
  }
  if (is.matrix(constraints)) {
    constraints <- list(constraints)
  }
  lapply(constraints, function(values) {
    if (!is.matrix(values) || !is.numeric(values) && !is.logical(values) ||
        ncol(values) != raters || !(nrow(values) %in% classes)) {
      talven_stop(sprintf(paste("rater_constraints: a matrix of C rows (a number of classes",
                                "fitted) and %d columns (the raters), NA for a free value"),
                          raters), call)
    }
    matrix(as.numeric(values), nrow = nrow(values))
  })
}

coefficient_names <- function(classes) {
  c(paste0("prevalence_", seq_len(classes)), paste0("probability_", seq_len(classes)))
}

# The models of every number of classes asked for (documented in
# man/talven_fit.Rd).
talven_fit <- function(data, trials = NULL, classes = 1:5, constraints = NULL, starts = NULL,
                       seed = 1, bootstrap = 0, threads = NULL, id = NULL,
                       progress = interactive(), positive = NULL, prevalence = NULL,
                       model = c("equal", "raters", "both"), rater_constraints = NULL) {
  call <- sys.call()
  model <- match.arg(model)
  cells <- data_cells(data, trials, call, id)
  # every case's own ratings (the id column aside): the rater-specific model
  # reads them, and every model's log L is of the rating patterns
  ratings <- NULL
  rater_names <- character()
  if (cells$form == "ratings") {
    rated <- if (is.null(id)) data else case_ids(data, id, call)$data
    ratings <- ratings_matrix(rated, call)
    rater_names <- colnames(rated)
    if (is.null(rater_names)) {
      rater_names <- as.character(seq_len(ncol(rated)))
    }
  }
  rater_fixed <- checked_rater_constraints(rater_constraints, classes,
                                           if (is.null(ratings)) 0L else ncol(ratings), call)
  classes <- checked_classes(classes, call)
  fixed_values <- checked_constraints(constraints, classes, call)
  if (!is.null(starts)) {
    starts <- whole_number(starts, "starts", call)
  }
  seed <- whole_number(seed, "seed", call)
  bootstrap <- whole_number(bootstrap, "bootstrap", call)
  threads <- if (is.null(threads)) 0L else whole_number(threads, "threads", call)
  positive <- checked_positive(positive, call)
  if (!is.null(prevalence)) {
    prevalence <- number_within(prevalence, "prevalence", call)
  }
  result <- .talven_analyse(cells$cells, cells$form, classes, fixed_values, starts, seed,
                            as.integer(bootstrap), as.integer(threads),
                            if (isTRUE(progress)) progress_reporter(), positive, prevalence,
                            model, ratings, as.character(rater_names), rater_fixed)
  if (!is.null(result$error)) {
    if (isTRUE(result$interrupted)) {
      talven_stop(result$error, call, c("talven_interrupt", "interrupt"))
    }
    talven_stop(result$error, call)
  }
  data <- result$data
  if (is.null(data$groups)) {
    names(data$counts) <- seq(0, data$trials)
  }
  fits <- lapply(result$models, new_talven_fit, data = data)
  if (cells$form == "ratings") {
    cases <- list(trials = cells$case_trials, positives = cells$case_positives,
                  id = cells$case_ids)
    fits <- lapply(fits, structure, cases = cases)
  }
  # update() calls talven_fit again with this call, its arguments named.
  matched <- match.call()
  fits <- lapply(fits, structure, call = matched)
  # with both families: "2" for the equal-accuracy model of 2 classes,
  # "2 raters" for the rater-specific one
  names(fits) <- vapply(fits, function(fit) {
    if (identical(fit$model, "raters") && model == "both") {
      paste(fit$classes, "raters")
    } else {
      as.character(fit$classes)
    }
  }, character(1))
  structure(fits, class = "talven_fits",
            data = c(data, list(form = cells$form, cells = as.data.frame(cells$cells),
                                cases_without_rating = cells$cases_without_rating)),
            options = list(starts = result$starts, seed = seed, bootstrap = bootstrap),
            call = matched)
}
