# A text progress bar on long analyses: the library tells how far the fits
# from many starts and the bootstrap's refits are (through .talven_analyse's
# progress callback), and a bar appears once an analysis has run for a
# second (the option talven.progress_delay), so that quick fits print
# nothing. talven_fit shows it when R is
# interactive (progress = interactive()).

# Seconds before a bar appears: the option talven.progress_delay, else 1.
progress_reporter <- function(delay = getOption("talven.progress_delay", 1)) {
  begun <- Sys.time()
  bar <- NULL
  shown_phase <- NULL
  function(phase, done, total, each) {
    if (total <= 0) {
      return(invisible())
    }
    if (!is.null(bar) && !identical(phase, shown_phase)) {
      close(bar)
      bar <<- NULL
    }
    if (is.null(bar)) {
      if (done >= total || as.numeric(Sys.time() - begun, units = "secs") < delay) {
        return(invisible())
      }
      cat(if (phase == "starts") sprintf("fits from %d starts\n", each)
          else "bootstrap refits\n")
      bar <<- utils::txtProgressBar(min = 0, max = total, style = 3)
      shown_phase <<- phase
    }
    utils::setTxtProgressBar(bar, done)
    if (done >= total) {
      close(bar)
      bar <<- NULL
    }
    invisible()
  }
}
