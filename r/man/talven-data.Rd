\docType{data}
\name{talven-data}
\alias{talven-data}
\alias{twelve_items}
\alias{four_raters}
\alias{clinic_ratings}
\alias{panel_ratings}
\title{Example data: score counts and ratings}
\description{
The examples of the \code{talven} program (its \code{examples/} folder) as R
data.
\describe{
  \item{\code{twelve_items}}{a twelve-item screening test of 400 pupils: the
    numbers of pupils with 0, 1, \dots, 12 items right, named by the score.}
  \item{\code{four_raters}}{four raters, a clinic sample of 100 cases: the
    numbers of cases with 0, 1, \dots, 4 positive ratings, named by the
    score.}
  \item{\code{clinic_ratings}}{the ratings of 100 cases by four raters: a
    data frame of the column \code{case} (the cases' ids) and one column per
    rater (\code{rater_a} to \code{rater_d}) of 0 and 1.}
  \item{\code{panel_ratings}}{the ratings of 60 cases by five raters, not
    every rater rating every case: the column \code{case} and the columns
    \code{r1} to \code{r5} of 0, 1 and \code{NA} (one case has no rating),
    so that the cases have from 2 to 5 trials.}
}
}
\usage{
data(twelve_items)
data(four_raters)
data(clinic_ratings)
data(panel_ratings)
}
\format{Named numeric vectors (\code{twelve_items}, \code{four_raters}) and
data frames (\code{clinic_ratings}, \code{panel_ratings}).}
\examples{
talven_fit(twelve_items, classes = 1:3)
fit <- talven_fit(panel_ratings, classes = 2, id = "case")[[2]]
plot(fit)
}
\keyword{datasets}
