# talven_fit gives the talven program's figures, to the bit.

test_that("every figure of every case equals the recorded JSON of talven fit", {
  skip_if_not_installed("jsonlite")
  for (case in CLI_CASES) {
    expect_same_figures(fit_case(case), recorded_json(case), case$name)
  }
})

test_that("every figure equals the JSON of the talven program run now", {
  skip_if_not_installed("jsonlite")
  program <- talven_program()
  skip_if(is.null(program), "no talven program built beside these tests (TALVEN_PROGRAM)")
  for (case in CLI_CASES) {
    live <- parsed_json(program_output(case, program))
    expect_same_figures(fit_case(case), live, case$name)
    # The fixture is what the program says now (re-recorded by
    # scripts/record-r-fixtures.sh when the figures change on purpose).
    recorded <- recorded_json(case)
    expect_identical(recorded[c("data", "models")], live[c("data", "models")],
                     label = paste(case$name, "recorded"))
    expect_identical(readLines(fixture_file(case, "csv")),
                     strsplit(program_output(case, program, "csv"), "\n")[[1L]],
                     label = paste(case$name, "recorded CSV"))
  }
})

test_that("AIC() and BIC() are the AIC and SBC of talven fit", {
  skip_if_not_installed("jsonlite")
  for (case in CLI_CASES) {
    fits <- fit_case(case)
    recorded <- recorded_json(case)
    for (model in recorded$models) {
      label <- sprintf("%s, %d classes", case$name, model$classes)
      fit <- fits[[model$classes]]
      if (is.null(model$aic)) {
        expect_true(is.na(AIC(fit)), label = label)
        next
      }
      expect_identical(AIC(fit), model$aic, label = label)
      expect_identical(BIC(fit), model$sbc, label = label)
      expect_identical(nobs(fit), as.numeric(recorded$data$cases), label = label)
    }
  }
})

test_that("as.data.frame of the fits is the model table of talven fit's CSV", {
  for (case in CLI_CASES) {
    table <- as.data.frame(fit_case(case))
    csv <- utils::read.csv(fixture_file(case, "csv"), na.strings = "", stringsAsFactors = FALSE)
    csv$file <- NULL
    expect_identical(names(table), names(csv), label = case$name)
    for (column in names(csv)) {
      label <- paste(case$name, column)
      if (is.numeric(csv[[column]])) {
        # The CSV's shortest texts read back by R's own number reader.
        expect_equal(as.numeric(table[[column]]), as.numeric(csv[[column]]),
                     tolerance = 4 * .Machine$double.eps, label = label)
      } else if (all(csv[[column]] %in% c("true", "false", NA))) {
        expect_identical(table[[column]], csv[[column]] == "true", label = label)
      } else {
        expect_identical(table[[column]], csv[[column]], label = label)
      }
    }
  }
})
