# The figures in the users' terms: decision rules, intervals that stay in
# 0..1, the kappas.

test_that("the example's rule \"2 or more of 4\" has sensitivity 0.946 and specificity 0.914", {
  fit <- fit_case(CLI_CASES[[1L]])[["2"]]
  table <- rules(fit)
  rule <- table[table$at_least == 2L, ]
  expect_equal(rule$sensitivity, 0.946, tolerance = 5e-4 / 0.946)
  expect_equal(rule$specificity, 0.914, tolerance = 5e-4 / 0.914)
  expect_true(rule$best)
  expect_identical(sum(table$best), 1L)
  expect_identical(attr(table, "positive_classes"), 2L)
  expect_true(all(table$sensitivity_ci_lower < table$sensitivity &
                    table$sensitivity < table$sensitivity_ci_upper))
})

test_that("a model of one class has no rules, and says why", {
  table <- rules(fit_case(CLI_CASES[[1L]])[["1"]])
  expect_identical(nrow(table), 0L)
  expect_identical(attr(table, "note"), "a model of one class has no positive class")
})

test_that("confint stays in 0..1 where the Wald interval leaves it, and profiles a bound", {
  fits <- fit_case(CLI_CASES[[2L]])
  fit <- fits[["4"]]
  wald <- stats::confint.default(fit)
  expect_lt(wald["prevalence_1", 1L], 0)
  intervals <- confint(fit)
  expect_true(all(intervals >= 0 & intervals <= 1, na.rm = TRUE))
  expect_gt(intervals["prevalence_1", 1L], 0)
  # class 1's probability lies on 0: its profile interval runs from there
  expect_true(fit$estimates$probability_at_boundary[1L])
  expect_identical(fit$estimates$probability_ci_method[1L], "profile")
  expect_identical(unname(intervals["probability_1", 1L]), 0)
  expect_identical(rownames(confint(fit, "prevalence_2")), "prevalence_2")
  expect_refusal(confint(fit, level = 0.9), "level: the intervals are of 95 %")
})

test_that("positive classes and a prevalence given, and their refusals", {
  fit <- talven_fit(c(30, 20, 15, 20, 15), classes = 2, positive = 1, prevalence = 0.1)[["2"]]
  table <- rules(fit)
  expect_identical(attr(table, "positive_classes"), 1L)
  p <- fit$estimates$probability[1L]
  expect_equal(table$sensitivity[1L], 1 - (1 - p)^4)
  se <- table$sensitivity
  sp <- table$specificity
  expect_equal(table$ppv_given, 0.1 * se / (0.1 * se + 0.9 * (1 - sp)))
  expect_refusal(talven_fit(c(30, 20, 15, 20, 15), classes = 2, prevalence = 1.5),
                 "prevalence: 1.5 is not a prevalence (above 0 and below 1)")
  expect_refusal(talven_fit(c(30, 20, 15, 20, 15), classes = 2, positive = 11),
                 "positive: 11 is not a class number (1 to 10)")
})

test_that("the data's Fleiss kappa and the model's kappa", {
  fits <- fit_case(CLI_CASES[[1L]])
  data <- attr(fits, "data")
  # Fleiss (1971) from its definition, of four raters
  counts <- c(30, 20, 15, 20, 15)
  x <- 0:4
  agreement <- sum(counts * (x * (x - 1) + (4 - x) * (3 - x)) / 12) / sum(counts)
  p <- sum(counts * x) / (4 * sum(counts))
  chance <- p^2 + (1 - p)^2
  expect_equal(data$fleiss_kappa, (agreement - chance) / (1 - chance))
  expect_gt(data$fleiss_kappa_se, 0)
  fit <- fits[["2"]]
  e <- fit$estimates
  mean_p <- sum(e$prevalence * e$probability)
  expect_equal(fit$model_kappa,
               sum(e$prevalence * (e$probability - mean_p)^2) / (mean_p * (1 - mean_p)))
})

test_that("vcov of more than five classes has the standard errors on its diagonal", {
  n <- 40
  p <- c(0.05, 0.2, 0.35, 0.5, 0.7, 0.9)
  counts <- round(1e5 * sapply(0:n, function(k) sum(dbinom(k, n, p) / 6)))
  fit <- talven_fit(counts, classes = 6, starts = 2)[["6"]]
  v <- vcov(fit)
  expect_identical(dim(v), c(12L, 12L))
  expect_true(isSymmetric(unname(v)))
  expect_equal(unname(sqrt(diag(v))),
               c(fit$estimates$prevalence_se, fit$estimates$probability_se))
})
