\name{talven_fit-methods}
\alias{talven_fit-methods}
\alias{print.talven_fit}
\alias{summary.talven_fit}
\alias{print.summary.talven_fit}
\alias{coef.talven_fit}
\alias{vcov.talven_fit}
\alias{logLik.talven_fit}
\alias{nobs.talven_fit}
\alias{fitted.talven_fit}
\alias{residuals.talven_fit}
\alias{predict.talven_fit}
\alias{plot.talven_fit}
\alias{as.data.frame.talven_fit}
\alias{getCall.talven_fit}
\alias{confint.talven_fit}
\alias{rules}
\alias{rules.talven_fit}
\title{What a model of talven_fit gives}
\description{
The methods of one model (\code{fits[[C]]} of \code{\link{talven_fit}}).
The parameters are ordered as \code{coef} names them: the prevalences
\code{prevalence_1}, \dots, \code{prevalence_C}, then the probabilities of a
positive outcome \code{probability_1}, \dots, \code{probability_C}. A model
without figures (status \code{"needs constraints"}, \code{"stopped"} or a
failure's message) gives \code{NA}, and \code{predict} and \code{plot}
refuse it.
}
\usage{
\method{print}{talven_fit}(x, digits = max(3L, getOption("digits") - 3L), ...)
\method{summary}{talven_fit}(object, ...)
\method{print}{summary.talven_fit}(x, digits = max(3L, getOption("digits") - 3L), ...)
\method{coef}{talven_fit}(object, ...)
\method{vcov}{talven_fit}(object, ...)
\method{logLik}{talven_fit}(object, ...)
\method{nobs}{talven_fit}(object, ...)
\method{fitted}{talven_fit}(object, ...)
\method{residuals}{talven_fit}(object, type = c("pearson", "response"), ...)
\method{predict}{talven_fit}(object, newdata = NULL, type = c("score", "case"), ...)
\method{plot}{talven_fit}(x, main = NULL, legend = TRUE, ...)
\method{as.data.frame}{talven_fit}(x, row.names = NULL, optional = FALSE, ...)
\method{getCall}{talven_fit}(x, ...)
\method{confint}{talven_fit}(object, parm, level = 0.95, ...)
rules(fit, ...)
\method{rules}{talven_fit}(fit, ...)
}
\arguments{
\item{x, object, fit}{a \code{talven_fit}.}
\item{parm}{for \code{confint}: the parameters (names or numbers of
  \code{coef}); all when missing.}
\item{level}{for \code{confint}: 0.95, the level of the intervals.}
\item{digits}{significant digits printed.}
\item{type}{for \code{residuals}: \code{"pearson"}, (observed \eqn{-}
  expected) / \eqn{\sqrt{\mathrm{expected}}} of every score, whose squares
  sum to the Pearson chi-square (a score neither observed nor expected has
  0), or \code{"response"}, observed \eqn{-} expected. For \code{predict}:
  \code{"score"}, the posterior class probabilities of every score, or
  \code{"case"}, those of every case.}
\item{newdata}{for \code{predict}: the cases, as a ratings matrix or data
  frame (a row per case, 0, 1 or \code{NA}) or a vector of every case's
  score (\code{NA} for none); \code{NULL} for the cases of the ratings the
  model was fitted to. Given without \code{type}, it asks for
  \code{type = "case"}; with \code{type = "score"} it is refused.}
\item{main}{the title of the plot; \code{NULL} names the number of
  classes.}
\item{legend}{draw a legend.}
\item{row.names, optional}{as for \code{\link{as.data.frame}}.}
\item{...}{passed on: to \code{\link[graphics]{barplot}} by \code{plot}.}
}
\details{
\code{print} names the model's status and how its fit was reached, from
its convergence fields: an accelerated fit (\code{method}
\code{"accelerated"}, the default) counts the \code{evaluations} of its
accelerated EM, beside the \code{em_passes} of the usual start's
accelerated run; a classic fit its EM passes.
\code{summary} gives the fit statistics, the information criteria, what the
starts and the bootstrap found, the estimates with their standard errors
and the warnings of the fit.

\code{vcov} is the covariance matrix of the estimates from the second
derivatives of the log likelihood at them; the dependent prevalence (1
minus the others) gets its covariances from theirs. A fixed parameter has
0 throughout, an estimate on the boundary of its range (within \eqn{10^{-5}}
of 0 or 1, held there for the derivatives, as for its standard error)
\code{NA}, and every entry is \code{NA} when the standard errors failed. The
standard errors of \code{summary} are the roots of its diagonal.

\code{logLik} has the free parameters as \code{df} and the cases as
\code{nobs}, so that \code{AIC()} and \code{BIC()} give the model's
\code{aic} and \code{sbc} exactly. \code{nobs} is the number of cases (it
may be fractional), \code{fitted} the expected count of every score.

\code{confint} gives the 95 \% intervals of the estimates, which stay in
0..1: by the delta method on the logit scale from the standard errors, and
for an estimate on the boundary the profile likelihood's interval from the
bound (the estimates' columns \code{prevalence_ci_method} and
\code{probability_ci_method} say which); \code{NA} for a fixed value. Of a
rater-specific model it has a row per parameter as \code{coef} names them
(every prevalence, then \code{probability_j_RATER}), the logit intervals
from the observed information, an estimate held on 0 or 1 from itself to
the bound (\code{rater_probabilities_ci_method} says \code{"bound"}); the
fit's \code{rater_probabilities_ci} is the class-by-rater-by-bound array,
and \code{rater_accuracy$raters} has the columns
\code{sensitivity_ci_lower} .. \code{specificity_ci_upper}.

\code{rules} gives the decision rules "\eqn{k} or more of the \eqn{n}
trials positive", a row per number of trials \eqn{n} of the data and
\eqn{k = 1..n}: the sensitivity P(score \eqn{\ge k} | positive), the
specificity P(score \eqn{< k} | negative), the predictive values PPV and NPV
at the model's prevalence of the positive classes (and \code{ppv_given},
\code{npv_given} at the prevalence given to \code{\link{talven_fit}}),
Youden's J, the share of the cases called positive, each with its 95 \%
interval by the delta method on the logit scale (columns \code{_ci_lower}
and \code{_ci_upper}; with a bootstrap also the percentile intervals of the
replicates, \code{_bootstrap_ci_lower} and \code{_bootstrap_ci_upper}), and
\code{best} marking the rule of the highest J. Where the positive classes
cannot be named (one class, classes that coincide) it is an empty data frame
whose attribute \code{note} says why. \code{summary} prints the rules with
the model's kappa and its ICL.

\code{plot} draws the observed counts of the scores as bars, the expected
counts as a line and each class's share of them as a dashed line; for
cases of several numbers of trials, a panel per number of trials \eqn{n}.
\code{predict(type = "case")} names its rows by the cases' ids when
\code{talven_fit} was given \code{id} (or \code{newdata} has row names).
\code{as.data.frame} gives the estimates, a row per class.
}
\value{
\code{coef} a named vector; \code{vcov} a matrix; \code{logLik} a
\code{logLik}; \code{fitted} and \code{residuals} vectors named by score;
\code{predict} a matrix, a row per score or per case (\code{NA} for a case
without a rating) and a column per class; \code{summary} a
\code{summary.talven_fit}; \code{as.data.frame} and \code{rules} data
frames; \code{confint} a matrix, a row per parameter;
\code{print} and \code{plot} their argument, invisibly.
}
\seealso{\code{\link{talven_fit}}, \code{\link{talven_fits}}}
\examples{
fit <- talven_fit(c(30, 20, 15, 20, 15), classes = 2)[[2]]
coef(fit)
sqrt(diag(vcov(fit)))
c(AIC(fit), BIC(fit))
residuals(fit)
predict(fit, newdata = c(0, 2, 4), type = "case")
confint(fit)
rules(fit)[, c("at_least", "sensitivity", "specificity", "best")]
plot(fit)
}
\keyword{models}
