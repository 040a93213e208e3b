\name{talven_fits}
\alias{talven_fits}
\alias{[[.talven_fits}
\alias{[.talven_fits}
\alias{print.talven_fits}
\alias{summary.talven_fits}
\alias{print.summary.talven_fits}
\alias{as.data.frame.talven_fits}
\alias{as.list.talven_fits}
\alias{anova.talven_fits}
\alias{print.talven_anova}
\alias{plot.talven_fits}
\alias{logLik.talven_fits}
\alias{print.talven_logLik}
\alias{AIC.talven_fits}
\alias{BIC.talven_fits}
\alias{getCall.talven_fits}
\title{The models of one analysis}
\description{
What \code{\link{talven_fit}} returns: a list of one \code{talven_fit} per
number of classes, named by it, with the data in the attribute
\code{"data"}.
}
\usage{
\method{[[}{talven_fits}(x, i, ...)
\method{[}{talven_fits}(x, i, ...)
\method{print}{talven_fits}(x, digits = max(3L, getOption("digits") - 3L), ...)
\method{summary}{talven_fits}(object, ...)
\method{print}{summary.talven_fits}(x, digits = max(3L, getOption("digits") - 3L), ...)
\method{as.data.frame}{talven_fits}(x, row.names = NULL, optional = FALSE, ...)
\method{as.list}{talven_fits}(x, ...)
\method{anova}{talven_fits}(object, ...)
\method{print}{talven_anova}(x, digits = max(3L, getOption("digits") - 3L), ...)
\method{plot}{talven_fits}(x, classes = NULL, ...)
\method{logLik}{talven_fits}(object, ...)
\method{print}{talven_logLik}(x, digits = getOption("digits"), ...)
\method{AIC}{talven_fits}(object, ..., k = 2)
\method{BIC}{talven_fits}(object, ...)
\method{getCall}{talven_fits}(x, ...)
}
\arguments{
\item{x, object}{a \code{talven_fits} (for \code{print}, what
  \code{anova} gave).}
\item{i}{for \code{[[}, a number of classes (or its name): \code{fits[[3]]}
  is the model of 3 classes, whatever its place. For \code{[}, places,
  names or a logical vector, as for a list: \code{fits[c("2", "4")]} are
  the models of 2 and 4 classes.}
\item{digits}{significant digits printed.}
\item{row.names, optional}{as for \code{\link{as.data.frame}}.}
\item{classes}{the number of classes of the model to draw; \code{NULL} for
  the model with figures that has the lowest SBC.}
\item{k}{the penalty per parameter of \code{AIC}; 2 gives the models'
  \code{aic}.}
\item{...}{passed on (to \code{\link{plot.talven_fit}} by \code{plot}).}
}
\details{
\code{lapply}, \code{sapply}, \code{vapply} and \code{Filter} work on a
\code{talven_fits} as on a list (through \code{as.list}, the plain list of
the models); functions that index a list by place with \code{[[}, such as
\code{mapply} and \code{Map}, need \code{as.list(fits)}.

\code{print} shows the comparison of the models (status, EM passes, log
likelihood, free parameters, degrees of freedom, LR chi-square and its p
value, AIC, SBC, entropy R2 and, after a bootstrap, its p values) and
names the model with the lowest SBC; \code{summary} adds each model's
estimates with their standard errors.

\code{logLik} gives every model's log likelihood, named by its classes,
with its free parameters as \code{df} (\code{NA} for a model without
figures); \code{AIC} and \code{BIC} a data frame of \code{df} and the
model's \code{aic} or \code{sbc}, a row per model, as \code{AIC(m1, m2)}
gives for several models. \code{getCall} is the call of \code{talven_fit},
so that \code{update(fits, classes = 1:3)} fits again.

\code{as.data.frame} gives the model table of \code{talven fit -f csv}: a
row per model and the same columns (those of the starts and of the
bootstrap when the analysis made them), the warnings of a model joined by
\code{"; "} in one cell.

\code{anova} sets each model with figures against the one of a class fewer:
\code{Resid. Df} and \code{Resid. Dev} are its degrees of freedom and LR
chi-square against the observed scores, \code{Pr(>Dev)} the chi-square p
value of that and \code{Boot Pr(>Dev)} its bootstrap p value;
\code{Deviance} is \eqn{2} (log likelihood of \eqn{C} classes \eqn{-} that of
\eqn{C - 1}) on \code{Df} more parameters, and \code{BLRT Pr(>Dev)} its
bootstrap likelihood ratio test. The difference has no chi-square
distribution (a class fewer is a boundary of the larger model), so it gets
only the bootstrap's p value: fit with \code{bootstrap} > 0 for it. The
table is an \code{anova} data frame of class \code{talven_anova} too, whose
\code{print} shows its p values as p values.
}
\value{
\code{[[} a \code{talven_fit}; \code{[} a \code{talven_fits};
\code{as.list} a list;
\code{summary} a \code{summary.talven_fits}; \code{as.data.frame} a data
frame; \code{anova} an \code{anova} data frame; \code{print} and
\code{plot} their argument (\code{plot} the model drawn), invisibly.
}
\seealso{\code{\link{talven_fit}}, \code{\link{talven_fit-methods}}}
\examples{
fits <- talven_fit(c(30, 20, 15, 20, 15), classes = 1:2, bootstrap = 19, threads = 2)
fits[[2]]
as.data.frame(fits)
anova(fits)
AIC(fits)
logLik(fits)
}
\keyword{models}
