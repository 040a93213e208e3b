# The picture of a model: the observed counts of every score as bars, the
# expected counts as a line, and each class's expected counts as a dashed
# line; for cases of several numbers of trials, one such panel per number
# of trials n.

plot_panel <- function(observed, expected, components, classes, main, legend, ...) {
  colours <- grDevices::hcl.colors(max(2L, classes), "Dark 3")[seq_len(classes)]
  top <- max(observed, expected, components, na.rm = TRUE)
  middles <- graphics::barplot(observed, names.arg = names(observed), col = "grey88",
                               border = "grey60", ylim = c(0, 1.08 * top), main = main,
                               xlab = "score: positive trials of a case", ylab = "cases", ...)
  graphics::lines(middles, expected, type = "b", pch = 19, lwd = 2)
  if (classes > 1L) {
    for (j in seq_len(classes)) {
      graphics::lines(middles, components[, j], type = "b", pch = 1, lty = 2,
                      col = colours[j])
    }
  }
  if (legend) {
    labels <- if (classes > 1L) paste("class", seq_len(classes))
    graphics::legend("topright", legend = c("observed", "expected", labels),
                     fill = c("grey88", NA, rep(NA, length(labels))),
                     border = c("grey60", NA, rep(NA, length(labels))),
                     col = c(NA, "black", colours[seq_along(labels)]),
                     lty = c(NA, 1, rep(2, length(labels))),
                     pch = c(NA, 19, rep(1, length(labels))), bty = "n")
  }
}

plot.talven_fit <- function(x, main = NULL, legend = TRUE, ...) {
  require_figures(x, sys.call())
  if (is.null(main)) {
    main <- sprintf("%d %s", x$classes, if (x$classes == 1L) "class" else "classes")
  }
  if (is.null(x$data$groups)) {
    plot_panel(x$data$counts, x$expected, x$components, x$classes, main, legend, ...)
    return(invisible(x))
  }
  # A panel per number of trials n, each with that n's cases; a class's
  # expected cases of a score are the score's expected cases shared out by
  # its classification.
  groups <- x$data$groups
  shape <- grDevices::n2mfrow(length(groups))
  old <- graphics::par(mfrow = shape)
  on.exit(graphics::par(old))
  for (g in seq_along(groups)) {
    n <- groups[[g]]$trials
    observed <- stats::setNames(as.numeric(groups[[g]]$counts), seq(0, n))
    expected <- as.numeric(x$expected[[g]])
    components <- expected * x$classification[[g]]
    plot_panel(observed, expected, components, x$classes,
               sprintf("%s, n = %d (%s cases)", main, n, format(groups[[g]]$cases)),
               legend && g == 1L, ...)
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
