# What the tests share: the cases fitted both by talven_fit and by the
# talven program, the program's JSON of them, and the comparison of the two.

# Each case: the data of a frequency file (title, counts), the numbers of
# classes, fixed values per C, and the analysis's options. The program's
# JSON of each is kept in fixtures/NAME.json (scripts/record-r-fixtures.sh).
# The R fit of a case uses `r_threads` threads where the program used
# `threads`: the results never depend on them.
CLI_CASES <- list(
  list(name = "example", title = "Four raters, clinic sample",
       counts = c(30, 20, 15, 20, 15), classes = 1:5,
       constraints = list("3" = data.frame(prevalence = c(NA, NA, NA),
                                           probability = c(0.05, NA, 0.95))),
       options = list()),
  list(name = "twelve-items", title = "Twelve-item screening test, 400 pupils",
       counts = c(36, 49, 58, 31, 36, 30, 39, 20, 27, 14, 24, 25, 11), classes = 1:5,
       constraints = list(), options = list()),
  list(name = "example-starts-bootstrap", title = "Four raters, clinic sample",
       counts = c(30, 20, 15, 20, 15), classes = 1:3,
       constraints = list("3" = data.frame(prevalence = c(NA, NA, NA),
                                           probability = c(0.05, NA, 0.95))),
       options = list(starts = 4, seed = 11, bootstrap = 25, threads = 3), r_threads = 1),
  list(name = "rugged-starts-bootstrap",
       title = "Twelve trials, 329 cases, a rugged likelihood",
       counts = c(89, 76, 56, 33, 22, 11, 3, 0, 2, 3, 7, 13, 14), classes = 1:3,
       constraints = list(), options = list(starts = 8, seed = 3, bootstrap = 20, threads = 2),
       r_threads = 4)
)

# The case fitted by talven_fit (once per run of the tests).
fit_case <- local({
  fitted <- list()
  function(case) {
    if (is.null(fitted[[case$name]])) {
      fitted[[case$name]] <<- fit_case_now(case)
    }
    fitted[[case$name]]
  }
})

fit_case_now <- function(case) {
  options <- case$options
  if (!is.null(case$r_threads)) {
    options$threads <- case$r_threads
  }
  constraints <- if (length(case$constraints) > 0L) case$constraints
  do.call(talven_fit, c(list(case$counts, classes = case$classes, constraints = constraints),
                        options))
}

# The talven program to compare with: TALVEN_PROGRAM, or build/talven of the
# repository these tests are run from; NULL when there is none.
talven_program <- function() {
  candidates <- c(Sys.getenv("TALVEN_PROGRAM"), test_path("..", "..", "..", "build", "talven"))
  found <- candidates[nzchar(candidates) & file.exists(candidates)]
  if (length(found) == 0L) NULL else normalizePath(found[1L])
}

# The program's output of the case in a format (json or csv), run on the
# case's data and constraint files written afresh (named data.dat and
# fixed-C.con).
program_output <- function(case, program, format = "json") {
  force(program)
  folder <- tempfile("talven-case-")
  dir.create(folder)
  owd <- setwd(folder)
  on.exit({
    setwd(owd)
    unlink(folder, recursive = TRUE)
  })
  writeLines(c(case$title, paste(case$counts, collapse = " ")), "data.dat")
  arguments <- c("fit", "data.dat", "-c", paste(case$classes, collapse = ","), "-f", format)
  for (classes in names(case$constraints)) {
    values <- case$constraints[[classes]]
    file <- paste0("fixed-", classes, ".con")
    fixed <- c(values$prevalence, values$probability)
    writeLines(paste(ifelse(is.na(fixed), -1, fixed), collapse = " "), file)
    arguments <- c(arguments, "-k", paste0(classes, "=", file))
  }
  option_names <- c(starts = "--starts", seed = "--seed", bootstrap = "--bootstrap",
                    threads = "--threads")
  # The defaults of the starts are the library's, the same for both.
  options <- case$options
  for (name in names(options)) {
    arguments <- c(arguments, option_names[[name]], format(options[[name]], scientific = FALSE))
  }
  output <- suppressWarnings(system2(program, arguments, stdout = TRUE))
  if (!is.null(attr(output, "status"))) {
    stop(sprintf("talven %s: exit status %d", paste(arguments, collapse = " "),
                 attr(output, "status")))
  }
  paste(output, collapse = "\n")
}

# The object of the case's data file in the program's JSON text.
parsed_json <- function(text) {
  jsonlite::fromJSON(text, simplifyVector = FALSE)[[1L]]
}

fixture_file <- function(case, format = "json") {
  test_path("fixtures", paste0(case$name, ".", format))
}

recorded_json <- function(case) {
  parsed_json(paste(readLines(fixture_file(case)), collapse = "\n"))
}

# A value of either side in one form: JSON null and R NA both NA, numbers
# double, names dropped.
comparable <- function(value) {
  if (is.list(value)) {
    value <- lapply(value, function(v) if (is.null(v)) NA else v)
    value <- if (length(value) == 0L) NULL else unlist(value)
  }
  if (is.null(value)) {
    return(NA_real_)
  }
  value <- unname(value)
  if (is.numeric(value) || (is.logical(value) && all(is.na(value)))) {
    return(as.numeric(value))
  }
  value
}

# The rows of a JSON matrix (a list of lists) as one vector, row after row.
matrix_rows <- function(rows) {
  unlist(lapply(rows, comparable))
}

# Every field of every model of the program's JSON has the same value in the
# fits, to the bit.
expect_same_figures <- function(fits, json, label) {
  expect_identical(attr(fits, "data")$trials, as.integer(json$data$trials), label = label)
  expect_identical(comparable(attr(fits, "data")$counts), comparable(json$data$counts),
                   label = label)
  expect_identical(attr(fits, "data")$cases, as.numeric(json$data$cases), label = label)
  expect_identical(names(fits), as.character(vapply(json$models, `[[`, 0L, "classes")),
                   label = label)
  for (model in json$models) {
    fit <- fits[[model$classes]]
    expect_same_fields(fit, model, sprintf("%s, %d classes", label, model$classes))
  }
}

expect_same_fields <- function(fit, json, label) {
  expect_setequal(setdiff(names(json), "data"),
                  setdiff(names(unclass(fit)), c("data", "vcov", "components")))
  for (name in names(json)) {
    what <- paste0(label, ": ", name)
    value <- json[[name]]
    if (name %in% c("starts", "bootstrap")) {
      expect_same_fields(fit[[name]], value, what)
    } else if (name %in% c("estimates", "decision_rules") && !is.null(value)) {
      expect_same_rows(fit[[name]], value, what)
    } else if (name %in% c("classification", "classification_table") && !is.null(value)) {
      expect_identical(as.vector(t(fit[[name]])), matrix_rows(value), label = what)
    } else if (name %in% c("warnings", "warning_codes")) {
      expect_identical(fit[[name]], as.character(unlist(value)), label = what)
    } else {
      expect_identical(comparable(fit[[name]]), comparable(value), label = what)
    }
  }
}

# A data frame of R against the JSON's list of objects, column by column; a
# column of intervals ([lower, upper] or null) is R's NAME_lower and
# NAME_upper.
expect_same_rows <- function(frame, rows, what) {
  for (column in names(rows[[1L]])) {
    values <- lapply(rows, `[[`, column)
    pairs <- vapply(values, function(v) is.list(v) && length(v) == 2L, logical(1))
    if (any(pairs)) {
      for (end in 1:2) {
        bound <- lapply(values, function(v) if (is.list(v)) v[[end]] else NA)
        expect_identical(comparable(frame[[paste0(column, c("_lower", "_upper")[end])]]),
                         comparable(bound), label = paste(what, column, end))
      }
    } else {
      expect_identical(comparable(frame[[column]]), comparable(values),
                       label = paste(what, column))
    }
  }
}

# The condition of an expression's error, or NULL when it gave none.
condition_of <- function(expr) {
  tryCatch({
    expr
    NULL
  }, error = function(e) e)
}

# The expression stops with a TALVEN error whose message is exactly this.
expect_refusal <- function(expr, message, label = message) {
  condition <- condition_of(expr)
  expect_s3_class(condition, "talven_error")
  expect_identical(conditionMessage(condition), message, label = label)
}

# Ratings of the cases of score counts: a row per case, the first k of its N
# ratings 1, then rows shuffled by `order` when given.
ratings_of_counts <- function(counts, order = NULL) {
  trials <- length(counts) - 1L
  scores <- rep(seq(0, trials), counts)
  ratings <- t(vapply(scores, function(k) as.integer(seq_len(trials) <= k), integer(trials)))
  if (!is.null(order)) {
    ratings <- ratings[order, , drop = FALSE]
  }
  ratings
}
