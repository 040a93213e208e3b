# The methods of the fits and of each model.

EXAMPLE_COUNTS <- c(30, 20, 15, 20, 15)
EXAMPLE_FIXED <- data.frame(prevalence = c(NA, NA, NA), probability = c(0.05, NA, 0.95))
example_fits <- function() {
  talven_fit(EXAMPLE_COUNTS, classes = 2:4, constraints = EXAMPLE_FIXED)
}

test_that("the models are found by their numbers of classes, not their places", {
  fits <- example_fits()
  expect_identical(fits[[3]]$classes, 3L)
  expect_identical(fits[[3]], fits[["3"]])
  expect_identical(fits[[2]]$classes, 2L)
  expect_identical(names(fits), c("2", "3", "4"))
  # `[` takes places, names and logicals as for a list, and keeps the class.
  some <- fits[c("4", "2")]
  expect_s3_class(some, "talven_fits")
  expect_identical(names(some), c("4", "2"))
  expect_identical(attr(some, "data"), attr(fits, "data"))
  expect_identical(some[[2]], fits[[2]])
  expect_identical(names(fits[3:2]), c("4", "3"))
  expect_identical(names(fits[c(TRUE, FALSE, TRUE)]), c("2", "4"))
})

test_that("R's list functions see the models in their places", {
  fits <- example_fits()
  expect_identical(sapply(fits, function(fit) fit$classes), c("2" = 2L, "3" = 3L, "4" = 4L))
  expect_identical(vapply(fits, AIC, 0), c("2" = fits[[2]]$aic, "3" = fits[[3]]$aic, "4" = NA))
  fitted <- Filter(function(fit) fit$status == "converged", fits)
  expect_s3_class(fitted, "talven_fits")
  expect_identical(names(fitted), c("2", "3"))
  expect_identical(Map(function(fit) fit$classes, as.list(fits)),
                   list("2" = 2L, "3" = 3L, "4" = 4L))
  expect_identical(fits[[names(which.min(sapply(fitted, BIC)))]], fits[[2]])
})

# Models whose covariances show each kind of parameter: free ones, fixed
# ones (3 classes of the example), estimates held on the boundary (class 2
# of three empties) and one class.
covariance_models <- function() {
  fits <- example_fits()
  list("free" = fits[[2]], "fixed" = fits[[3]],
       "boundary" = talven_fit(c(24, 0, 0, 0, 0, 0, 0, 0, 0, 20), classes = 3)[[3]],
       "one class" = talven_fit(EXAMPLE_COUNTS, classes = 1)[[1]])
}

test_that("vcov is symmetric over coef, with the standard errors as the roots of its diagonal", {
  models <- covariance_models()
  for (name in names(models)) {
    fit <- models[[name]]
    estimates <- fit$estimates
    expect_identical(coef(fit), stats::setNames(c(estimates$prevalence, estimates$probability),
                                                coefficient_names(fit$classes)), label = name)
    covariance <- vcov(fit)
    expect_identical(dimnames(covariance), list(names(coef(fit)), names(coef(fit))))
    expect_identical(covariance, t(covariance), label = name)
    errors <- c(estimates$prevalence_se, estimates$probability_se)
    fixed <- c(estimates$prevalence_fixed, estimates$probability_fixed)
    held <- c(estimates$prevalence_at_boundary, estimates$probability_at_boundary)
    shown <- !fixed & !held
    expect_equal(sqrt(diag(covariance))[shown], stats::setNames(errors[shown], names(coef(fit))[shown]),
                 tolerance = 1e-14, label = name)
    # A fixed parameter varies with nothing; one held on the boundary has
    # no covariances.
    expect_true(all(covariance[fixed, ] == 0), label = name)
    expect_true(all(is.na(covariance[held, ])), label = name)
    # The prevalences sum to 1: their covariances with any parameter, too.
    prevalences <- seq_len(fit$classes)[!held[seq_len(fit$classes)]]
    sums <- colSums(covariance[prevalences, !held, drop = FALSE])
    expect_true(all(abs(sums) <= 1e-12 * max(abs(covariance[!held, !held]))), label = name)
  }
  expect_identical(sum(models$fixed$estimates$probability_fixed), 2L)
  expect_true(any(models$boundary$estimates$prevalence_at_boundary))
})

test_that("logLik counts the free parameters and the cases, so AIC and BIC follow", {
  fits <- example_fits()
  for (classes in 2:3) {
    fit <- fits[[classes]]
    log_l <- logLik(fit)
    expect_identical(as.numeric(log_l), fit$log_likelihood)
    expect_identical(attr(log_l, "df"), fit$free_parameters)
    expect_identical(attr(log_l, "nobs"), 100)
    expect_identical(AIC(fit), fit$aic)
    expect_identical(BIC(fit), fit$sbc)
  }
  # The 3 classes of the example have 2 of their 5 parameters fixed.
  expect_identical(attr(logLik(fits[[3]]), "df"), 3L)
  expect_true(is.na(logLik(fits[[4]])))
  expect_true(all(is.na(coef(fits[[4]]))))
})

test_that("fitted counts and Pearson residuals add up to the model's statistics", {
  models <- list(example_fits()[[2]], example_fits()[[3]],
                 # Cases only at score 0: every other score is neither observed nor expected.
                 talven_fit(c(10, 0, 0, 0, 0), classes = 1)[[1]])
  for (fit in models) {
    expected <- fitted(fit)
    expect_identical(names(expected), as.character(0:4))
    expect_equal(sum(expected), nobs(fit), tolerance = 1e-13)
    pearson <- residuals(fit)
    expect_false(anyNA(pearson))
    expect_equal(sum(pearson^2), fit$pearson_chi_square, tolerance = 1e-12)
    expect_identical(residuals(fit, type = "response"), fit$data$counts - expected)
  }
})

test_that("predict gives the posterior of every score, or of every case", {
  ratings <- rbind(ratings_of_counts(EXAMPLE_COUNTS, order = 100:1), NA)
  fit <- talven_fit(ratings, classes = 2)[[2]]
  by_score <- predict(fit)
  expect_identical(dim(by_score), c(5L, 2L))
  expect_equal(rowSums(by_score), stats::setNames(rep(1, 5), 0:4), tolerance = 1e-15)
  by_case <- predict(fit, type = "case")
  scores <- rowSums(ratings)
  expect_identical(nrow(by_case), 101L)
  expected <- by_score[scores[1:100] + 1, ]
  dimnames(expected) <- list(case = NULL, class = colnames(by_score))
  expect_identical(by_case[1:100, ], expected)
  expect_true(all(is.na(by_case[101, ])))
  # New cases: their scores, or their ratings.
  new_cases <- predict(fit, newdata = c(4, NA, 0), type = "case")
  expect_identical(new_cases[c(1, 3), ], by_case[c(1, 100), ])
  expect_true(all(is.na(new_cases[2, ])))
  expect_identical(predict(fit, newdata = ratings[c(1, 100), ], type = "case"),
                   by_case[c(1, 100), ])
})

test_that("anova sets each model against the one of a class fewer", {
  fits <- fit_case(CLI_CASES[[3]])
  table <- anova(fits)
  expect_s3_class(table, "anova")
  expect_identical(table$Classes, c(1, 2, 3))
  log_l <- vapply(unclass(fits), `[[`, 0, "log_likelihood")
  expect_identical(table$Deviance,
                   unname(c(NA, 2 * (log_l[2] - log_l[1]), 2 * (log_l[3] - log_l[2]))))
  expect_identical(table$Df, c(NA, 2, 0))
  expect_identical(table$`BLRT Pr(>Dev)`,
                   as.numeric(c(NA, fits[[2]]$bootstrap$blrt_p, fits[[3]]$bootstrap$blrt_p)))
  expect_identical(table$`Boot Pr(>Dev)`,
                   unname(vapply(unclass(fits), function(fit) fit$bootstrap$lr_p, 0)))
  expect_identical(table$`Resid. Dev`, unname(vapply(unclass(fits), `[[`, 0, "lr_chi_square")))
})

test_that("every kind of model prints, summarises and draws", {
  failing <- talven_fit(EXAMPLE_COUNTS, classes = 2,
                        constraints = data.frame(prevalence = NA, probability = c(0, 0)))
  models <- list(example_fits(), fit_case(CLI_CASES[[3]]), failing,
                 talven_fit(EXAMPLE_COUNTS, classes = 1))
  expect_identical(failing[[2]]$status,
                   'Observed score impossible under the fixed values: "score 1"')
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  for (fits in models) {
    expect_output(print(fits), "Latent class models of 100 cases of 4 trials")
    expect_output(print(summary(fits)), "Latent class models of 100 cases of 4 trials")
    for (fit in unclass(fits)) {
      expect_output(print(fit), sprintf("Model of %d class", fit$classes))
      expect_output(print(summary(fit)), fit$status, fixed = TRUE)
      expect_s3_class(as.data.frame(fit), "data.frame")
      if (fitted_status(fit$status)) {
        expect_identical(plot(fit), fit)
      }
    }
  }
  expect_identical(plot(models[[1]]), models[[1]][[2]])  # the lowest SBC
  expect_identical(plot(models[[1]], classes = 3), models[[1]][[3]])
})
