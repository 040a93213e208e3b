# Every refusal is an R error of class talven_error with a message that says
# what was wrong and where.

EXAMPLE_COUNTS <- c(30, 20, 15, 20, 15)
ratings <- ratings_of_counts(EXAMPLE_COUNTS)
bad_rating <- ratings
bad_rating[2, 3] <- 2L
fixed_3 <- function(prevalence, probability = c(NA, NA, NA)) {
  data.frame(prevalence = prevalence, probability = probability)
}

test_that("data that is not of a form talven_fit takes is refused", {
  form <- paste("data: a vector of score counts, a case-by-trial matrix or data frame of 0/1",
                "(NA for a missing rating), or a data frame of trials, positives and cases")
  refusals <- list(
    list(quote(talven_fit("30 20 15")), form),
    list(quote(talven_fit(list(30, 20, 15, 20))), form),
    list(quote(talven_fit(array(1, c(2, 2, 2)))), form),
    # Counts, refused as the data file's reader refuses them.
    list(quote(talven_fit(c(30, NA, 15, 20, 15))), 'data[2]: Not a number: "NA"'),
    list(quote(talven_fit(c(30, -3, 15, 20, 15))), 'data[2]: Negative count: "-3"'),
    list(quote(talven_fit(c(0, 0, 0, 0))), 'data: Counts sum to 0: "0"'),
    list(quote(talven_fit(c(1e308, 1e308, 1, 1))), 'data: Overflow: "total of the counts"'),
    list(quote(talven_fit(c(Inf, 1, 1, 1))), 'data[1]: Not a number: "inf"'),
    list(quote(talven_fit(7)), "data: 1 count: N is 1 to 1000, so at least 2 counts are needed"),
    # trials
    list(quote(talven_fit(EXAMPLE_COUNTS, trials = 2.5)),
         "trials: 2.5 is outside 1..1000"),
    list(quote(talven_fit(EXAMPLE_COUNTS, trials = 6)), "data: trials = 6 needs 7 counts (scores 0..6): the data has 5 counts"),
    list(quote(talven_fit(ratings, trials = 5)), "trials = 5, but the cases have up to 4 trials"),
    # Ratings
    list(quote(talven_fit(bad_rating)), "data: row 2, column 3: 2 is not 0, 1 or missing"),
    list(quote(talven_fit(data.frame(a = c(1, 0), x = c(0.5, 1), c = 1, d = 0))),
         "data: row 1, column x: 0.5 is not 0, 1 or missing"),
    list(quote(talven_fit(data.frame(a = 1, b = "1", c = 0, d = 1))),
         "data: column b is not numeric: ratings are 0, 1 or NA"),
    list(quote(talven_fit(matrix("1", 3, 4))),
         "data: a ratings matrix is numeric or logical: ratings are 0, 1 or NA"),
    list(quote(talven_fit(matrix(NA, 3, 4))), "data: no case has a rating (3 cases without one)"),
    list(quote(talven_fit(matrix(0L, 0, 4))), "data: no cases"),
    # Trials tables
    list(quote(talven_fit(data.frame(trials = 0, positives = 0, cases = 1))),
         'data["trials"][1]: 0 is not a number of trials (a whole number from 1 to 1000)'),
    list(quote(talven_fit(data.frame(trials = 2.5, positives = 0, cases = 1))),
         'data["trials"][1]: 2.5 is not a number of trials (a whole number from 1 to 1000)'),
    list(quote(talven_fit(data.frame(trials = 4, positives = c(1, 5), cases = 1))),
         paste('data["positives"][2]: 5 is not a number of positives of 4 trials',
               "(a whole number from 0 to 4)")),
    list(quote(talven_fit(data.frame(trials = 4, positives = 1, cases = -1))),
         'data["cases"][1]: -1 is not a number of at least 0'),
    list(quote(talven_fit(data.frame(trials = 4, positives = 1, cases = NA_real_))),
         'data["cases"][1]: NA is not a number of at least 0'),
    list(quote(talven_fit(data.frame(trials = 4, positives = 0:4, cases = 0))),
         'data: Counts sum to 0: "0"'),
    list(quote(talven_fit(data.frame(trials = 4, positives = 0:1, cases = 1e308))),
         'data: Overflow: "total of the counts"'),
    list(quote(talven_fit(data.frame(trials = numeric(), positives = numeric(),
                                     cases = numeric()))),
         "data: the table has no rows"),
    list(quote(talven_fit(data.frame(trials = "4", positives = 1, cases = 1))),
         "data: the columns trials, positives and cases are numeric"))
  for (refusal in refusals) {
    expect_refusal(eval(refusal[[1]]), refusal[[2]], label = deparse1(refusal[[1]]))
  }
})

test_that("choices outside their ranges are refused", {
  refusals <- list(
    list(quote(talven_fit(EXAMPLE_COUNTS, classes = 0)),
         'classes: "0": the number of classes is 1 to 10'),
    list(quote(talven_fit(EXAMPLE_COUNTS, classes = 11)),
         'classes: "11": the number of classes is 1 to 10'),
    list(quote(talven_fit(EXAMPLE_COUNTS, classes = c(1, 2.5))),
         'classes: "2.5": the number of classes is 1 to 10'),
    list(quote(talven_fit(EXAMPLE_COUNTS, classes = "2")),
         'classes: "2" is not a set of numbers of classes'),
    list(quote(talven_fit(EXAMPLE_COUNTS, classes = integer())),
         "classes: integer(0) is not a set of numbers of classes"),
    list(quote(talven_fit(EXAMPLE_COUNTS, starts = -1)),
         "starts: -1 is not a number of random starts (0 to 1000000)"),
    list(quote(talven_fit(EXAMPLE_COUNTS, starts = 1.5)),
         "starts: 1.5 is not a number of random starts (0 to 1000000)"),
    list(quote(talven_fit(EXAMPLE_COUNTS, starts = "3")),
         'starts: "3" is not a number'),
    list(quote(talven_fit(EXAMPLE_COUNTS, seed = -1)),
         "seed: -1 is not a seed (0 to 18446744073709551615)"),
    list(quote(talven_fit(EXAMPLE_COUNTS, seed = NA)), "seed: NA is not a number"),
    list(quote(talven_fit(EXAMPLE_COUNTS, bootstrap = 2e6)),
         "bootstrap: 2e+06 is not a number of replicates (0 to 1000000)"),
    list(quote(talven_fit(EXAMPLE_COUNTS, threads = 0)),
         "threads: 0 is not a number of threads (1 to 1024)"),
    list(quote(talven_fit(EXAMPLE_COUNTS, threads = c(1, 2))),
         "threads: c(1, 2) is not a number"))
  for (refusal in refusals) {
    expect_refusal(eval(refusal[[1]]), refusal[[2]], label = deparse1(refusal[[1]]))
  }
})

test_that("fixed values that are not a design are refused, in TALVEN's words where it has them", {
  shape <- paste("constraints: a data frame with the columns prevalence and probability, a row",
                 "per class, NA for a free parameter")
  columns <- paste("constraints: prevalence and probability are two numeric columns of 1 to 10",
                   "rows (one per class)")
  refusals <- list(
    list(quote(talven_fit(EXAMPLE_COUNTS, constraints = 0.5)), shape),
    list(quote(talven_fit(EXAMPLE_COUNTS, constraints = data.frame(p = 1, q = 1))), shape),
    list(quote(talven_fit(EXAMPLE_COUNTS, constraints = fixed_3(c("a", "b", "c")))), columns),
    list(quote(talven_fit(EXAMPLE_COUNTS, constraints = list(prevalence = c(NA, NA),
                                                             probability = c(NA, NA, NA)))),
         columns),
    list(quote(talven_fit(EXAMPLE_COUNTS, constraints = data.frame(prevalence = rep(NA, 11),
                                                                   probability = NA))),
         columns),
    list(quote(talven_fit(EXAMPLE_COUNTS, constraints = fixed_3(c(NA, NA, NA), c(0.1, 1.5, NA)))),
         'constraints for 3 classes: Constraint value above 1: "1.5"'),
    list(quote(talven_fit(EXAMPLE_COUNTS, constraints = fixed_3(c(-0.2, NA, NA)))),
         paste("constraints for 3 classes: -0.2 is no probability: a fixed value is 0 to 1;",
               "NA, None, NaN or -1 leaves the parameter free")),
    list(quote(talven_fit(EXAMPLE_COUNTS, constraints = fixed_3(c(0.7, 0.6, NA)))),
         'constraints for 3 classes: Fixed prevalences sum to more than 1: "1.3"'),
    list(quote(talven_fit(EXAMPLE_COUNTS, constraints = fixed_3(c(0.2, 0.3, 0.4)))),
         'constraints for 3 classes: Fixed prevalences sum to less than 1: "0.9"'),
    list(quote(talven_fit(EXAMPLE_COUNTS, constraints = list(fixed_3(NA), fixed_3(NA)))),
         "constraints: two sets of fixed values for 3 classes"),
    list(quote(talven_fit(EXAMPLE_COUNTS, constraints = list("4" = fixed_3(NA)))),
         'constraints[["4"]]: 3 rows are the fixed values of 3 classes'),
    list(quote(talven_fit(EXAMPLE_COUNTS, classes = 1:2, constraints = fixed_3(NA))),
         "constraints for 3 classes, which classes does not include"))
  for (refusal in refusals) {
    expect_refusal(eval(refusal[[1]]), refusal[[2]], label = deparse1(refusal[[1]]))
  }
})

test_that("a model is asked only for what it has", {
  fits <- talven_fit(EXAMPLE_COUNTS, classes = 1:3)
  refusals <- list(
    list(quote(fits[[7]]), "no model of 7 classes: the models are of 1, 2, 3 classes"),
    list(quote(fits[c(1, 4)]), "no such models: the models are of 1, 2, 3 classes"),
    list(quote(fits[["5"]]), "no model of 5 classes: the models are of 1, 2, 3 classes"),
    list(quote(predict(fits[[2]], type = "case")),
         paste("predict: the data were score counts, with no cases of their own: give newdata",
               "(ratings, or every case's score)")),
    list(quote(predict(fits[[2]], newdata = c(1, 5), type = "case")),
         "predict: newdata is ratings, or every case's score: a whole number from 0 to 4 (NA for none)"),
    list(quote(predict(fits[[3]])), "the model of 3 classes has no figures: needs constraints"),
    list(quote(plot(fits[[3]])), "the model of 3 classes has no figures: needs constraints"),
    list(quote(plot(fits[3])), "plot: no model has figures"),
    list(quote(anova(fits[3])), "anova: no model has figures"))
  for (refusal in refusals) {
    expect_refusal(eval(refusal[[1]]), refusal[[2]], label = deparse1(refusal[[1]]))
  }
})

test_that("a refusal of talven_fit names the call it refuses", {
  condition <- condition_of(talven_fit(EXAMPLE_COUNTS, starts = -1))
  expect_identical(conditionCall(condition), quote(talven_fit(EXAMPLE_COUNTS, starts = -1)))
})
