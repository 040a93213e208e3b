# The picture of a model: the observed counts of every score as bars, the
# expected counts as a line, and each class's expected counts as a dashed
# line.

plot.talven_fit <- function(x, main = NULL, legend = TRUE, ...) {
  require_figures(x, sys.call())
  if (!is.null(x$data$groups)) {
    talven_stop(paste("plot: the cases have several numbers of trials; talven fit --plot",
                      "draws a panel per number of trials"), sys.call())
  }
  observed <- x$data$counts
  expected <- x$expected
  components <- x$components
  if (is.null(main)) {
    main <- sprintf("%d %s", x$classes, if (x$classes == 1L) "class" else "classes")
  }
  colours <- grDevices::hcl.colors(max(2L, x$classes), "Dark 3")[seq_len(x$classes)]
  top <- max(observed, expected, components, na.rm = TRUE)
  middles <- graphics::barplot(observed, names.arg = names(observed), col = "grey88",
                               border = "grey60", ylim = c(0, 1.08 * top), main = main,
                               xlab = "score: positive trials of a case", ylab = "cases", ...)
  graphics::lines(middles, expected, type = "b", pch = 19, lwd = 2)
  if (x$classes > 1L) {
    for (j in seq_len(x$classes)) {
      graphics::lines(middles, components[, j], type = "b", pch = 1, lty = 2,
                      col = colours[j])
    }
  }
  if (legend) {
    classes <- if (x$classes > 1L) paste("class", seq_len(x$classes))
    graphics::legend("topright", legend = c("observed", "expected", classes),
                     fill = c("grey88", NA, rep(NA, length(classes))),
                     border = c("grey60", NA, rep(NA, length(classes))),
                     col = c(NA, "black", colours[seq_along(classes)]),
                     lty = c(NA, 1, rep(2, length(classes))),
                     pch = c(NA, 19, rep(1, length(classes))), bty = "n")
  }
  invisible(x)
}

# The model of `classes` classes, by default the one with the lowest SBC.
plot.talven_fits <- function(x, classes = NULL, ...) {
  fit <- if (is.null(classes)) lowest_sbc(x) else x[[classes]]
  if (is.null(fit)) {
    talven_stop("plot: no model has figures", sys.call())
  }
  plot(fit, ...)
}
