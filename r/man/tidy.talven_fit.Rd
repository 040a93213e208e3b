\name{tidy.talven_fit}
\alias{tidy.talven_fit}
\alias{tidy.talven_fits}
\alias{glance.talven_fit}
\alias{glance.talven_fits}
\alias{augment.talven_fit}
\title{Tidy data frames of the models: estimates, fit and cases}
\description{
The methods of the broom generics \code{tidy}, \code{glance} and
\code{augment} (of the \pkg{generics} package, which \pkg{broom} uses too)
for the models of \code{\link{talven_fit}}.
}
\usage{
\method{tidy}{talven_fit}(x, ...)
\method{tidy}{talven_fits}(x, ...)
\method{glance}{talven_fit}(x, ...)
\method{glance}{talven_fits}(x, ...)
\method{augment}{talven_fit}(x, data = NULL, newdata = NULL, ...)
}
\arguments{
\item{x}{a \code{talven_fit} (one model) or \code{talven_fits} (the models
  of one analysis).}
\item{data}{for a model of ratings: the ratings it was fitted to, whose
  columns come first; \code{NULL} gives every case's \code{id} (when
  \code{talven_fit} had one), \code{trials} and \code{positives}.}
\item{newdata}{new cases, as for \code{\link{predict.talven_fit}}: ratings,
  or every case's score.}
\item{...}{not used.}
}
\value{
\code{tidy}: a data frame of a row per parameter, \code{term} (as
\code{coef} names it), \code{parameter} (\code{"prevalence"} or
\code{"probability"}), \code{class}, \code{estimate}, \code{std.error},
\code{fixed} and \code{at_boundary}; of a \code{talven_fits}, every model's
rows with its \code{classes} first (a model without figures has none).

\code{glance}: a row per model, \code{classes}, \code{status},
\code{logLik}, \code{AIC}, \code{BIC} (the SBC), \code{free_parameters},
\code{df.residual}, \code{lr_chi_square}, \code{lr_p},
\code{pearson_chi_square}, \code{entropy_r2} and \code{nobs} (the cases).

\code{augment}: of a model of score counts, a row per score (and per number
of trials \code{trials}, when the cases have several) with its
\code{observed} and expected (\code{.fitted}) cases and its Pearson
residual (\code{.resid}); of a model of ratings (or with \code{newdata}), a
row per case. Either has the most probable class \code{.class}, its
posterior probability \code{.probability} and every class's
\code{.posterior_1}, \dots (\code{NA} for a case without a rating).
}
\seealso{\code{\link{talven_fit}}, \code{\link{predict.talven_fit}}}
\examples{
fits <- talven_fit(clinic_ratings, classes = 1:2, id = "case")
tidy(fits)
glance(fits)
head(augment(fits[[2]]))
augment(talven_fit(four_raters, classes = 2)[[2]])
}
\keyword{models}
