# Every form of data talven_fit takes gives the fit of its table of scores.

EXAMPLE_COUNTS <- c(30, 20, 15, 20, 15)

# The models of fits, without what says where the data came from.
models_of <- function(fits) {
  lapply(unclass(fits), function(fit) {
    attr(fit, "cases") <- NULL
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
  skip("waits for the core's analysis of cases with different numbers of trials")
  ratings <- ratings_of_counts(c(6, 9, 12, 8, 5))
  # Some cases lack one or two ratings, one lacks all.
  ratings[cbind(c(3, 7, 7, 15, 22, 31, 38), c(1, 2, 4, 3, 1, 4, 2))] <- NA
  ratings[12, ] <- NA
  with_missing <- as.data.frame(ratings)
  expect_identical(models_of(talven_fit(with_missing, classes = 1:2)),
                   models_of(talven_fit(cells_table(ratings), classes = 1:2)))
})

test_that("cases with different numbers of trials are refused until the core fits them", {
  ratings <- ratings_of_counts(EXAMPLE_COUNTS)
  ratings[5, 2] <- NA
  message <- paste("data: cases with different numbers of trials are not supported yet:",
                   "every case needs the same number N of trials, 3 to 12")
  expect_refusal(talven_fit(ratings), message)
  expect_refusal(talven_fit(data.frame(trials = c(4, 5), positives = 1, cases = 3)), message)
  fit <- talven_fit(EXAMPLE_COUNTS, classes = 2)[[2]]
  expect_refusal(predict(fit, newdata = ratings[4:6, ], type = "case"),
                 paste("predict: case 2 has 3 trials, the model's cases 4: cases with other",
                       "numbers of trials are not supported yet"))
})
