# The rater-specific model (model = "raters" or "both"): the figures of the
# program's --model both on the same ratings, the methods, and the refusal
# of counts.

ratings_file <- function() {
  test_path("..", "..", "..", "examples", "ratings.csv")
}

test_that("both families give the program's figures and the test of equal accuracy", {
  skip_if_not(file.exists(ratings_file()))
  ratings <- utils::read.csv(ratings_file())
  fits <- talven_fit(ratings[, -1], classes = 1:2, model = "both", starts = 5)
  expect_equal(names(fits), c("1", "1 raters", "2", "2 raters"))
  equal <- fits[["2"]]
  raters <- fits[["2 raters"]]
  expect_equal(raters$equal_accuracy_test$lr, 8.8275, tolerance = 1e-4)
  expect_equal(raters$equal_accuracy_test$df, 6)
  expect_equal(dimnames(raters$rater_probabilities)$rater, names(ratings)[-1])
  expect_length(coef(raters), 10)
  expect_equal(dim(vcov(raters)), c(9L, 9L))
  expect_equal(as.numeric(logLik(raters)), raters$log_likelihood)
  expect_equal(attr(logLik(raters), "df"), 9)
  expect_equal(dim(predict(raters, type = "case")), c(100L, 2L))
  table <- anova(equal, raters)
  expect_equal(table$LR[2], raters$equal_accuracy_test$lr)
  expect_equal(table[["Pr(>Chi)"]][2], raters$equal_accuracy_test$p, tolerance = 1e-10)
  program <- talven_program()
  skip_if(is.null(program))
  output <- system2(program, c("fit", normalizePath(ratings_file()), "-i", "ratings", "--id",
                               "case", "--model", "both", "-c", "1-2", "--starts", "5", "-f",
                               "json"), stdout = TRUE)
  json <- parsed_json(paste(output, collapse = "\n"))
  for (i in seq_along(json$models)) {
    expect_equal(unclass(fits)[[i]]$log_likelihood, json$models[[i]]$log_likelihood,
                 tolerance = 1e-12)
    expect_equal(unclass(fits)[[i]]$model, json$models[[i]]$model)
  }
  expect_equal(unname(raters$rater_probabilities[2, ]),
               unlist(json$models[[4]]$rater_probabilities[[2]]), tolerance = 1e-12)
  # confint: the program's intervals, every prevalence then every rater's
  # P(positive) as coef names them, each around its estimate
  intervals <- confint(raters)
  expect_equal(rownames(intervals), names(coef(raters)))
  expect_true(all(intervals[, 1] < coef(raters) & coef(raters) < intervals[, 2]))
  expect_equal(unname(intervals["probability_2_rater_b", ]),
               unlist(json$models[[4]]$rater_probabilities_ci[[2]][[2]]), tolerance = 1e-12)
  expect_equal(unname(intervals["prevalence_1", ]),
               unlist(json$models[[4]]$estimates[[1]]$prevalence_ci), tolerance = 1e-12)
  accuracy <- raters$rater_accuracy$raters
  expect_equal(accuracy$specificity_ci_upper[1],
               json$models[[4]]$rater_accuracy$raters[[1]]$specificity_ci[[2]], tolerance = 1e-12)
})

test_that("fixed values of raters are kept, and counts are refused for the rater model", {
  skip_if_not(file.exists(ratings_file()))
  ratings <- utils::read.csv(ratings_file())[, -1]
  fixed <- matrix(NA_real_, 2, 4)
  fixed[1, 4] <- 0
  fit <- talven_fit(ratings, classes = 2, model = "raters", rater_constraints = fixed,
                    starts = 3)[["2"]]
  expect_equal(fit$rater_probabilities[1, 4], 0)
  # a fixed value has no interval, the free ones theirs
  expect_true(all(is.na(confint(fit)["probability_1_rater_d", ])))
  expect_false(anyNA(confint(fit)["probability_1_rater_a", ]))
  expect_equal(fit$free_parameters, 8)
  expect_error(talven_fit(c(30, 20, 15, 20, 15), model = "raters"),
               "needs ratings, one column per rater", class = "talven_error")
})
