# What makes the models feel like R's own: update, predict on new data, the
# words of print, the criteria of the whole set, the broom generics, case
# ids, the progress bar, the bundled data and the plot of several n.

test_that("update refits with changed arguments, from the whole set or one model", {
  counts <- c(30, 20, 15, 20, 15)
  fits <- talven_fit(counts, classes = 1:2, progress = FALSE)
  more <- update(fits, classes = 1:3)
  expect_identical(names(more), c("1", "2", "3"))
  expect_identical(more[[2]]$log_likelihood, fits[[2]]$log_likelihood)
  expect_identical(names(update(fits[[2]], classes = 2)), "2")
})

test_that("print words the counts as the fit made them: evaluations, or EM passes", {
  fits <- talven_fit(four_raters, classes = 2, progress = FALSE)
  expect_identical(c(fits[[2]]$evaluations, fits[[2]]$em_passes), c(23L, 22L))
  expect_output(print(fits[[2]]), paste("converged after 23 evaluations of the accelerated",
                                        "fit \\(EM from the usual start: 22 passes\\)"))
  classic <- fits[[2]]
  classic$method <- "classic"
  expect_output(print(classic), "converged after 23 EM passes")
})

test_that("logLik, AIC and BIC take the whole set, a model a row", {
  fits <- talven_fit(four_raters, classes = 1:3,
                     constraints = data.frame(prevalence = NA, probability = c(0.05, NA, 0.95)),
                     progress = FALSE)
  log_l <- logLik(fits)
  expect_identical(as.numeric(log_l), vapply(1:3, function(c) fits[[c]]$log_likelihood, 0))
  expect_identical(attr(log_l, "df"), c(`1` = 1L, `2` = 3L, `3` = 3L))
  expect_output(print(log_l), "'log Lik.' -157.4342 \\(df=3\\), 2 classes")
  aic <- AIC(fits)
  expect_identical(rownames(aic), c("1", "2", "3"))
  expect_identical(aic$AIC, vapply(1:3, function(c) fits[[c]]$aic, 0))
  expect_identical(BIC(fits)$BIC, vapply(1:3, function(c) fits[[c]]$sbc, 0))
  expect_equal(AIC(fits)$AIC, unname(stats::AIC(log_l, k = 2)), tolerance = 1e-12)
  # a model that needs fixed values has none
  unfitted <- talven_fit(four_raters, classes = 2:3, progress = FALSE)
  expect_identical(AIC(unfitted)$AIC, c(fits[[2]]$aic, NA))
})

test_that("predict with newdata predicts the new cases, unless scores are asked for", {
  fit <- talven_fit(four_raters, classes = 2, progress = FALSE)[[2]]
  expect_identical(predict(fit, newdata = c(4, 0)),
                   predict(fit, newdata = c(4, 0), type = "case"))
  expect_error(predict(fit, newdata = c(4, 0), type = "score"), "newdata asks for cases",
               class = "talven_error")
})

test_that("ids of ratings name the cases of predict and augment", {
  fits <- talven_fit(clinic_ratings, classes = 2, id = "case", progress = FALSE)
  by_case <- predict(fits[[2]], type = "case")
  expect_identical(rownames(by_case), clinic_ratings$case)
  plain <- talven_fit(clinic_ratings[-1], classes = 2, progress = FALSE)
  expect_identical(unname(by_case), unname(predict(plain[[2]], type = "case")))
  expect_identical(predict(talven_fit(clinic_ratings, classes = 2, id = 1, progress = FALSE)[[2]],
                           type = "case"), by_case)
  expect_error(talven_fit(clinic_ratings, classes = 2), 'a column of case names needs id = "case"',
               class = "talven_error")
  expect_error(talven_fit(clinic_ratings, id = "who"), "not a column", class = "talven_error")
  expect_error(talven_fit(four_raters, id = "case"), "a column of ratings",
               class = "talven_error")
})

test_that("tidy, glance and augment give the estimates, the fit and the cases", {
  fits <- talven_fit(clinic_ratings, classes = 1:3, id = "case", progress = FALSE)
  two <- fits[[2]]
  estimates <- tidy(two)
  expect_identical(estimates$term, names(coef(two)))
  expect_identical(estimates$estimate, unname(coef(two)))
  expect_identical(estimates$std.error, unname(sqrt(diag(vcov(two)))))
  # the model of 3 classes needs fixed values: no rows
  expect_identical(nrow(tidy(fits)), 2L + 4L)
  glanced <- glance(fits)
  expect_identical(glanced$classes, 1:3)
  expect_identical(glanced$BIC, vapply(1:3, function(c) fits[[c]]$sbc, 0))
  cases <- augment(two)
  expect_identical(cases$id, clinic_ratings$case)
  expect_identical(as.matrix(cases[c(".posterior_1", ".posterior_2")]),
                   unname(predict(two, type = "case")), ignore_attr = TRUE)
  expect_identical(cases$.class, unname(max.col(predict(two, type = "case"))))
  expect_identical(names(augment(two, data = clinic_ratings))[1:5], names(clinic_ratings))
  scores <- augment(talven_fit(four_raters, classes = 2, progress = FALSE)[[2]])
  expect_identical(scores$score, 0:4)
  expect_equal(sum(scores$.resid^2), fits[[2]]$pearson_chi_square, tolerance = 1e-12)
  unfitted <- talven_fit(four_raters, classes = 3, progress = FALSE)[[3]]
  expect_identical(nrow(tidy(unfitted)), 0L)
  expect_identical(glance(unfitted)$status, "needs constraints")
})

test_that("a long analysis shows a text progress bar, a quick one nothing", {
  withr_delay <- options(talven.progress_delay = 0)
  on.exit(options(withr_delay))
  shown <- capture.output(talven_fit(four_raters, classes = 1:2, bootstrap = 5, progress = TRUE))
  expect_match(shown[1], "fits from 21 starts")
  expect_true(any(grepl("100%", shown)))
  expect_true(any(grepl("bootstrap refits", shown)))
  options(talven.progress_delay = 60)
  expect_silent(talven_fit(four_raters, classes = 1:2, progress = TRUE))
})

test_that("the bundled data are the examples' counts and ratings", {
  expect_identical(twelve_items, stats::setNames(c(36, 49, 58, 31, 36, 30, 39, 20, 27, 14, 24,
                                                   25, 11), 0:12))
  expect_identical(sum(four_raters), 100)
  expect_identical(dim(clinic_ratings), c(100L, 5L))
  expect_identical(sum(is.na(panel_ratings)), 61L)
})

test_that("a model of several numbers of trials draws a panel per n", {
  fit <- talven_fit(panel_ratings, classes = 2, id = "case", progress = FALSE)[[2]]
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  panels <- 0L
  setHook("plot.new", function() panels <<- panels + 1L)
  on.exit(setHook("plot.new", NULL, "replace"), add = TRUE)
  expect_identical(plot(fit), fit)
  expect_identical(panels, length(fit$data$groups))
})

test_that("a jump out of the progress bar (an interrupt while it draws) stops the analysis", {
  cells <- .talven_count_cells(c(30, 20, 15, 20, 15), NULL)
  jumping <- function(...) invokeRestart("abort")
  result <- .talven_analyse(cells$cells, cells$form, 1:2, list(), NULL, 1, 0L, 1L, jumping,
                            integer(), NULL)
  expect_identical(result$error, "Interrupted")
  expect_true(result$interrupted)
})
