#include "statistics/exact_tail.h"

#include <boost/math/special_functions/gamma.hpp>
#include <cmath>
#include <limits>

namespace {

// The library's errors come back as values, never as exceptions: a
// result that underflows is 0 (or the denormal reached), a domain error NaN.
using namespace boost::math::policies;
using QuietPolicy =
    policy<domain_error<ignore_error>, pole_error<ignore_error>, overflow_error<ignore_error>,
           underflow_error<ignore_error>, denorm_error<ignore_error>,
           evaluation_error<ignore_error>, rounding_error<ignore_error>>;

}  // namespace

double exactChiSquareTail(double x, double df) {
    if (!(df > 0) || std::isnan(x)) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    if (x <= 0) {
        return 1;
    }
    if (std::isinf(x)) {
        return 0;
    }
    return boost::math::gamma_q(df / 2, x / 2, QuietPolicy());
}

std::optional<double> exactFitTail(double chiSquare, double degreesOfFreedom) {
    if (degreesOfFreedom > 0) {
        return exactChiSquareTail(chiSquare, degreesOfFreedom);
    }
    return std::nullopt;
}
