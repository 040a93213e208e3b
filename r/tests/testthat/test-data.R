# Every form of data talven_fit takes gives the fit of its table of scores.

EXAMPLE_COUNTS <- c(30, 20, 15, 20, 15)

# The models of fits, without what says where the data came from, nor the
# log likelihood and criteria: of ratings those of the rating patterns, the
# score table's log L (score_log_likelihood) less the cases' sum of
# ln C(n, k), twice that offset in every criterion.
models_of <- function(fits) {
  lapply(unclass(fits), function(fit) {
    attr(fit, "cases") <- NULL
    attr(fit, "call") <- NULL
    if (is.numeric(fit$log_likelihood) && !is.na(fit$log_likelihood)) {
      offset <- fit$score_log_likelihood - fit$log_likelihood
      testthat::expect_gte(offset, 0)
      testthat::expect_equal(fit$aic - 2 * offset,
                             -2 * fit$score_log_likelihood + 2 * fit$free_parameters)
    }
    for (name in c("log_likelihood", "aic", "sbc", "abic", "caic")) {
      fit[[name]] <- NULL
    }
    unclass(fit)
  })
}

# The table of trials, positives and cases of a ratings matrix's cells.
cells_table <- function(ratings) {
  rated <- !is.na(ratings)
  cells <- as.data.frame(table(trials = rowSums(rated), positives = rowSums(ratings, na.rm = TRUE)))
  cells <- cells[cells$Freq > 0 & as.integer(as.character(cells$trials)) > 0, ]
  data.frame(trials = as.integer(as.character(cells$trials)),
             positives = as.integer(as.character(cells$positives)), cases = cells$Freq)
}

test_that("counts, ratings and a trials table of the same cases give the same fits", {
  reference <- models_of(talven_fit(EXAMPLE_COUNTS, classes = 1:2))
  ratings <- ratings_of_counts(EXAMPLE_COUNTS)
  shuffled <- ratings_of_counts(EXAMPLE_COUNTS, order = c(seq(100, 1, by = -2), seq(1, 99, 2)))
  named <- as.data.frame(shuffled[, c(3, 1, 4, 2)] == 1)
  names(named) <- c("rater_a", "rater_b", "rater_c", "rater_d")
  forms <- list(
    "integer counts" = as.integer(EXAMPLE_COUNTS),
    "a one-way table" = table(factor(rep(0:4, EXAMPLE_COUNTS), levels = 0:4)),
    "counts beyond N + 1 with trials = N" = list(c(EXAMPLE_COUNTS, 99, 7), trials = 4),
    "a ratings matrix" = ratings,
    "rows and columns shuffled" = shuffled[, 4:1],
    "a logical data frame" = named,
    "a case without any rating" = rbind(ratings, NA),
    "a trials table" = data.frame(trials = 4, positives = 0:4, cases = EXAMPLE_COUNTS),
    "rows split and shuffled" = data.frame(id = 1:7, trials = 4, positives = c(3, 0, 4, 1, 0, 2, 3),
                                           cases = c(5, 10, 15, 20, 20, 15, 15)),
    "a trials table of its cells" = cells_table(ratings))
  for (name in names(forms)) {
    form <- forms[[name]]
    arguments <- if (is.list(form) && !is.data.frame(form)) form else list(form)
    fits <- do.call(talven_fit, c(arguments, list(classes = 1:2)))
    expect_identical(models_of(fits), reference, label = name)
  }
})

test_that("the data of the fits say what was taken", {
  ratings <- rbind(ratings_of_counts(EXAMPLE_COUNTS), NA, NA)
  data <- attr(talven_fit(ratings, classes = 1), "data")
  expect_identical(data$form, "ratings")
  expect_identical(data$cases_without_rating, 2)
  expect_identical(data$counts, stats::setNames(EXAMPLE_COUNTS, 0:4))
  expect_identical(data$cells, data.frame(trials = rep(4L, 5), positives = 0:4,
                                          cases = EXAMPLE_COUNTS))
})

test_that("a ratings data frame with missing ratings gives the fit of its table", {
  ratings <- ratings_of_counts(c(6, 9, 12, 8, 5))
  # Some cases lack one or two ratings, one lacks all.
  ratings[cbind(c(3, 7, 7, 15, 22, 31, 38), c(1, 2, 4, 3, 1, 4, 2))] <- NA
  ratings[12, ] <- NA
  with_missing <- as.data.frame(ratings)
  expect_identical(models_of(talven_fit(with_missing, classes = 1:2)),
                   models_of(talven_fit(cells_table(ratings), classes = 1:2)))
})

test_that("cases of other numbers of trials fit as talven fit fits them", {
  table <- data.frame(trials = c(2, 3, 3, 5, 5), positives = c(1, 0, 3, 2, 5),
                      cases = c(4, 6, 3, 5, 2))
  fits <- talven_fit(table, classes = 1:2, starts = 3)
  expect_identical(fits[[2]]$log_likelihood, -26.72855571066385)
  expect_identical(unname(fits[[2]]$classification[["3"]][4, ]),
                   c(0.06782633193946716, 0.9321736680605328))
  expect_identical(names(fits[[2]]$expected), c("2", "3", "5"))
  expect_identical(names(residuals(fits[[2]])), NULL)
  expect_length(residuals(fits[[2]]), 3L)
  posterior <- predict(fits[[2]], newdata = rbind(c(1, 0, 1), c(NA, NA, NA), c(1, 1, 1)),
                       type = "case")
  expect_identical(posterior[1, ], fits[[2]]$classification[["3"]][3, ])
  expect_true(all(is.na(posterior[2, ])))
  # two trials, and thirteen, are counts of any N now
  expect_identical(talven_fit(c(5, 3, 2), classes = 1)[[1]]$status, "converged")
  expect_identical(talven_fit(rep(1, 14), classes = 1)[[1]]$status, "converged")
  fit <- talven_fit(EXAMPLE_COUNTS, classes = 2)[[2]]
  ratings <- ratings_of_counts(EXAMPLE_COUNTS)
  ratings[5, 2] <- NA
  expect_refusal(predict(fit, newdata = ratings[4:6, ], type = "case"),
                 paste("predict: case 2 has 3 trials, the model's cases 4: cases with other",
                       "numbers of trials are not supported yet"))
})

test_that("labelled counts are read by their scores, a score with no case among them", {
  gapped <- c(5, 3, 0, 4, 6)
  reference <- models_of(talven_fit(gapped, classes = 1:2))
  scores <- rep(c(0, 1, 3, 4), c(5, 3, 4, 6))
  forms <- list("table() of the scores" = list(table(scores)),
                "a named vector" = list(c(`0` = 5, `1` = 3, `3` = 4, `4` = 6)),
                "names in any order" = list(c(`4` = 6, `0` = 5, `3` = 4, `1` = 3)),
                "trials = N" = list(table(scores), trials = 4))
  for (name in names(forms)) {
    fits <- do.call(talven_fit, c(forms[[name]], list(classes = 1:2)))
    expect_identical(attr(fits, "data")$trials, 4L, label = name)
    expect_identical(models_of(fits), reference, label = name)
  }
  # trials beyond the largest score: the scores above it have no cases
  expect_identical(unname(attr(talven_fit(table(scores), trials = 6, classes = 1), "data")$counts),
                   c(gapped, 0, 0))
  expect_refusal(talven_fit(table(scores), trials = 3),
                 "names(data)[4]: score 4 is beyond trials = 3")
  expect_refusal(talven_fit(c(`0` = 1, `0` = 2)), "names(data)[2]: score 0 is given twice")
  expect_refusal(talven_fit(c(a = 1, b = 2)),
                 "names(data)[1]: NA is not a score (a whole number from 0 to 1000)")
})
