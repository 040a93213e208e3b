\name{talven_fit}
\alias{talven_fit}
\alias{talven}
\title{Fit latent class models for a mixture of binomials}
\description{
Fits, for every number of classes asked for, the latent class model of
cases observed on \eqn{N} binary trials (raters who each judge a case
positive or negative, test items scored right or wrong): the cases come from
\eqn{C} classes, each with its own prevalence and its own probability of a
positive outcome, estimated by maximum likelihood. The estimates, standard
errors, fit statistics, information criteria, posterior class
probabilities, random starts and parametric bootstrap are those of
\code{talven fit} given the same data, starts, seed and replicates, to the
last bit.
}
\usage{
talven_fit(data, trials = NULL, classes = 1:5, constraints = NULL, starts = NULL,
           seed = 1, bootstrap = 0, threads = NULL, id = NULL,
           progress = interactive(), positive = NULL, prevalence = NULL,
           model = c("equal", "raters", "both"), rater_constraints = NULL)
}
\arguments{
\item{data}{the cases, in one of three forms:
  \itemize{
  \item a numeric vector of score counts: how many cases had 0, 1, \dots,
    \eqn{N} positive outcomes (\eqn{N + 1} counts, \eqn{N} of 1 to 1000,
    fractional counts allowed), read by position; counts with names (a
    named vector, a one-way \code{table} of the scores) are read by their
    scores, a score not named having no cases, \eqn{N} being \code{trials}
    or the largest score;
  \item a case-by-trial matrix or data frame of ratings, a row per case
    and a column per trial, each 0, 1 or \code{NA} for a rating not made
    (logical \code{TRUE} and \code{FALSE} too); a row without any rating is
    left out;
  \item a data frame with the columns \code{trials}, \code{positives} and
    \code{cases}: how many cases had that many trials and positives (rows
    of one pair are summed; other columns are ignored).
  }
  Cases may have different numbers of trials (ratings with \code{NA} in
  some of a case's trials, a table of several numbers of trials), up to
  1000. Their models' \code{expected} and \code{classification} are then
  lists by the number of trials \eqn{n} (named by it), and the data's
  \code{groups} give each \eqn{n}'s counts.}
\item{trials}{\eqn{N}, the number of trials of a case. \code{NULL} takes it
  from the data. For score counts only the first \eqn{N + 1} counts are
  used, as \code{talven fit -n N} does; for ratings and tables it must be
  the largest number of trials of a case.}
\item{classes}{the numbers of classes to fit, 1 to 10; a model is fitted
  for each, in ascending order. A model of \eqn{C} classes with
  \eqn{2C - 1 > N} parameters needs fixed values (\code{constraints}); without
  them it is not fitted and its status is \code{"needs constraints"}.}
\item{constraints}{fixed values of the parameters of one number of classes:
  a data frame (or list, or matrix) with the numeric columns
  \code{prevalence} and \code{probability} and a row per class, each value
  from 0 to 1 fixing that parameter, or \code{NA} (or -1) leaving it free. It applies
  to the model of as many classes as it has rows. A list of such data frames
  gives fixed values to several numbers of classes (named by them, if at
  all: \code{list("3" = ...)}). When \eqn{C - 1}
  prevalences are fixed the last is their rest to 1; fixed prevalences that
  sum above 1, or all \eqn{C} given summing below 1, are refused.}
\item{starts}{\eqn{K}: random starts of every model besides its usual start
  values; the best fit is kept, its classes in ascending order of their
  probability. 0 fits from the usual start alone; \code{NULL} takes the
  default of \code{talven fit}, 20.}
\item{seed}{the seed of every random number of the analysis (of the starts
  and the bootstrap), a whole number from 0 to \eqn{2^{64} - 1} (R's doubles
  hold every one up to \eqn{2^{53}} exactly).}
\item{bootstrap}{\eqn{B}: parametric bootstrap replicates of every model,
  giving the bootstrap p value of its LR chi-square and the bootstrap
  likelihood ratio test (BLRT) of \eqn{C - 1} against \eqn{C} classes. 0 for
  none.}
\item{threads}{threads of the starts and the replicates; \code{NULL} for
  the processors available. The results are the same on any number of
  threads.}
\item{id}{for ratings: the cases' ids, a column of \code{data} (its name or
  number), taken out of the ratings, or a vector of one id per row. They
  name the rows of \code{predict(type = "case")} and the column \code{id} of
  \code{augment}.}
\item{progress}{show a text progress bar (\code{\link[utils]{txtProgressBar}})
  of the fits from the starts and of the bootstrap's refits, once the
  analysis has run for a second (the option \code{talven.progress_delay}, in
  seconds); by default in an interactive session only.}
\item{positive}{the positive classes of the decision rules (numbers of the
  classes as reported, in the order of P(positive)); \code{NULL}: of two
  classes the one with the higher P(positive), of more those above 0.5. See
  \code{\link{rules}}.}
\item{prevalence}{a prevalence (above 0 and below 1) at which the rules'
  predictive values are given too (\code{ppv_given}, \code{npv_given});
  \code{NULL} for none.}
\item{model}{the model of the classes. \code{"equal"} (the default): every
  trial of a case of one class is positive with that class's probability.
  \code{"raters"} (ratings only: a matrix or data frame of one column per
  rater): every rater has its own probability of a positive rating in each
  class (the latent class model of binary items), a missing rating left out
  of its case's likelihood; its fits have \code{rater_probabilities} and
  \code{rater_standard_errors} (class-by-rater matrices),
  \code{rater_probabilities_ci} (class by rater by lower, upper: 95 \%
  intervals, see \code{confint}),
  \code{bivariate_residuals}, \code{patterns} and, for two classes,
  \code{rater_accuracy}. \code{"both"}: for each number of classes the
  equal-accuracy model, then the rater-specific one (named \code{"C raters"})
  with \code{equal_accuracy_test} (\code{lr}, \code{df}, \code{p},
  \code{bootstrap_p} with \code{bootstrap}); \code{anova(equal, raters)}
  shows the test. Of ratings, every model's \code{log_likelihood} and
  criteria are those of the rating patterns, \code{score_log_likelihood} the
  equal-accuracy model's of its scores.}
\item{rater_constraints}{fixed probabilities of the rater-specific model: a
  matrix of \eqn{C} rows (classes) and one column per rater, \code{NA} for
  a free value, or a list of such matrices for several numbers of classes.}
}
\details{
\code{update(fits, classes = 1:3)} (or of one model) calls
\code{talven_fit} again with the arguments changed.

A long analysis stops at an interrupt (Ctrl-C): \code{talven_fit} then ends
with an error of classes \code{talven_interrupt} and \code{interrupt} and
the message \code{"Interrupted"}.

Data and choices that cannot be analysed are refused with an error of class
\code{talven_error} whose message says what was wrong and where, in the
words of \code{talven fit} where it has them (for example
\code{data: Negative count: "-3"}, or
\code{constraints for 3 classes: Constraint value above 1: "1.5"}). A model
whose fit fails is not an error: its status carries the failure's message.
}
\value{
An object of class \code{talven_fits}: a list of one \code{talven_fit} per
number of classes, named by it, so that \code{fits[[3]]} and
\code{fits[["3"]]} are both the model of 3 classes (see
\code{\link{talven_fits}}). Each \code{talven_fit} is a list of the fields
of a model in the JSON of \code{talven fit} (\code{classes}, \code{status},
\code{iterations}, \code{log_likelihood}, \code{parameters},
\code{free_parameters}, \code{df}, \code{pearson_chi_square},
\code{pearson_p}, \code{lr_chi_square}, \code{lr_p},
\code{null_lr_chi_square}, \code{normed_fit_index}, \code{aic}, \code{sbc},
\code{abic}, \code{caic}, \code{entropy_r2}, \code{standard_errors_note},
\code{condition_number}, \code{warnings} and their \code{warning_codes},
\code{standard_errors}, the
data frame \code{estimates}, \code{expected} and the matrix
\code{classification}, and the lists \code{starts} and \code{bootstrap}
when the analysis made them), \code{NA} where the model has none; a model
with figures also has \code{vcov} and \code{components} (the expected counts
of every score in every class), and every model the data's \code{trials},
\code{counts} and \code{cases} in \code{data}. See
\code{\link{talven_fit-methods}} for what can be asked of a model.
}
\seealso{\code{\link{talven_fits}}, \code{\link{talven_fit-methods}},
\code{\link{tidy.talven_fit}}, \code{\link{talven-data}}, the vignette
\code{vignette("talven")}}
\examples{
# Four raters, 100 cases: how many had 0, 1, 2, 3 and 4 positive ratings.
fits <- talven_fit(c(30, 20, 15, 20, 15), classes = 1:3,
                   constraints = data.frame(prevalence = c(NA, NA, NA),
                                            probability = c(0.05, NA, 0.95)))
fits
summary(fits[[2]])
AIC(fits[[2]])
predict(fits[[2]])

# The same cases as ratings, a row per case.
ratings <- t(sapply(rep(0:4, c(30, 20, 15, 20, 15)), function(k) as.integer(1:4 <= k)))
coef(talven_fit(ratings, classes = 2)[[2]])

# Ratings with the cases' ids in their first column.
rated <- talven_fit(clinic_ratings, classes = 1:2, id = "case")
head(predict(rated[[2]], type = "case"))
update(rated, classes = 2)

# A bootstrap of C - 1 against C classes.
anova(talven_fit(c(30, 20, 15, 20, 15), classes = 1:2, bootstrap = 19, threads = 2))
}
\keyword{models}
\keyword{multivariate}
