# An interrupt (Ctrl-C, SIGINT) stops a long analysis: talven_fit ends with
# an error of class interrupt carrying TALVEN's message.

test_that("an interrupt stops a long bootstrap with TALVEN's Interrupted", {
  skip_on_os("windows")
  started <- tempfile("talven-started-")
  # A bootstrap of a million replicates would run for hours: only the
  # interrupt ends it. It runs in a child process that the test interrupts.
  job <- parallel::mcparallel({
    file.create(started)
    tryCatch(talven_fit(c(89, 76, 56, 33, 22, 11, 3, 0, 2, 3, 7, 13, 14), classes = 1:3,
                        starts = 5, bootstrap = 1000000, threads = 2),
             interrupt = function(condition) condition)
  })
  waited <- 0
  while (!file.exists(started) && waited < 600) {
    Sys.sleep(0.05)
    waited <- waited + 1
  }
  Sys.sleep(0.5)  # well into the analysis
  tools::pskill(job$pid, tools::SIGINT)
  # A bound on the wait, only so that a failure does not hang the tests.
  result <- parallel::mccollect(job, wait = FALSE, timeout = 120)
  if (is.null(result)) {
    tools::pskill(job$pid, tools::SIGKILL)
    parallel::mccollect(job)
    fail("the analysis went on after the interrupt")
    return()
  }
  condition <- result[[1L]]
  expect_s3_class(condition, "interrupt")
  expect_s3_class(condition, "talven_error")
  expect_identical(conditionMessage(condition), "Interrupted")
})
