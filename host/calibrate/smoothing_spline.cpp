// A natural cubic smoothing spline of one variable (the Reinsch form: values and second
// derivatives at the knots from one banded system), with its leave-one-out predictions.
#include "calibrate/smoothing_spline.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <stdexcept>

namespace host::calibrate {

namespace {

// The second-difference matrix Q (n x (n - 2)): column c has entries in rows c, c + 1, c + 2.
struct SecondDifferences {
    std::vector<double> below;   // Q[c][c]
    std::vector<double> centre;  // Q[c + 1][c]
    std::vector<double> above;   // Q[c + 2][c]
};

SecondDifferences second_differences(const std::vector<double>& h) {
    SecondDifferences q;
    for (std::size_t c = 0; c + 1 < h.size(); ++c) {
        q.below.push_back(1.0 / h[c]);
        q.centre.push_back(-1.0 / h[c] - 1.0 / h[c + 1]);
        q.above.push_back(1.0 / h[c + 1]);
    }
    return q;
}

// A symmetric positive definite matrix with two bands on each side of its diagonal, as its
// L D L^T factors (L unit lower triangular).
class PentadiagonalFactors {
public:
    // diagonal[i] = M[i][i], first[i] = M[i][i + 1], second[i] = M[i][i + 2].
    PentadiagonalFactors(const std::vector<double>& diagonal, const std::vector<double>& first,
                         const std::vector<double>& second)
        : d_(diagonal.size()), l1_(diagonal.size(), 0.0), l2_(diagonal.size(), 0.0) {
        for (std::size_t i = 0; i < d_.size(); ++i) {
            double di = diagonal[i];
            if (i >= 2) {
                l2_[i] = second[i - 2] / d_[i - 2];
                di -= l2_[i] * l2_[i] * d_[i - 2];
            }
            if (i >= 1) {
                const double coupled = i >= 2 ? l2_[i] * l1_[i - 1] * d_[i - 2] : 0.0;
                l1_[i] = (first[i - 1] - coupled) / d_[i - 1];
                di -= l1_[i] * l1_[i] * d_[i - 1];
            }
            d_[i] = di;
        }
    }

    std::vector<double> solve(std::vector<double> b) const {
        const std::size_t m = b.size();
        for (std::size_t i = 0; i < m; ++i) {
            b[i] -= (i >= 1 ? l1_[i] * b[i - 1] : 0.0) + (i >= 2 ? l2_[i] * b[i - 2] : 0.0);
        }
        for (std::size_t i = m; i-- > 0;) {
            b[i] /= d_[i];
            b[i] -= (i + 1 < m ? l1_[i + 1] * b[i + 1] : 0.0) + (i + 2 < m ? l2_[i + 2] * b[i + 2] : 0.0);
        }
        return b;
    }

    // The inverse's entries Z[i][i], Z[i][i + 1], Z[i][i + 2] (Takahashi's recursion,
    // Z = D^-1 L^-1 + (I - L^T) Z, from the last row up).
    void inverse_bands(std::vector<double>& z0, std::vector<double>& z1, std::vector<double>& z2) const {
        const std::size_t m = d_.size();
        z0.assign(m + 2, 0.0);
        z1.assign(m + 2, 0.0);
        z2.assign(m + 2, 0.0);
        for (std::size_t i = m; i-- > 0;) {
            const double a = i + 1 < m ? l1_[i + 1] : 0.0;
            const double b = i + 2 < m ? l2_[i + 2] : 0.0;
            z2[i] = -a * z1[i + 1] - b * z0[i + 2];
            z1[i] = -a * z0[i + 1] - b * z1[i + 1];
            z0[i] = 1.0 / d_[i] - a * z1[i] - b * z2[i];
        }
    }

private:
    std::vector<double> d_;
    std::vector<double> l1_;  // L[i][i - 1]
    std::vector<double> l2_;  // L[i][i - 2]
};

void check_points(const WeightedPoints& points, double smoothing) {
    const std::size_t n = points.x.size();
    if (n < 3 || points.y.size() != n || points.w.size() != n) {
        throw std::invalid_argument("a smoothing spline needs at least three points, each with x, y and a weight");
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (!std::isfinite(points.x[i]) || !std::isfinite(points.y[i]) || !std::isfinite(points.w[i]) ||
            !(points.w[i] > 0.0) || (i > 0 && !(points.x[i] > points.x[i - 1]))) {
            throw std::invalid_argument("a smoothing spline needs ascending finite x, finite y and weights above 0");
        }
    }
    if (!std::isfinite(smoothing) || smoothing < 0.0) {
        throw std::invalid_argument("the smoothing must be finite and at least 0");
    }
}

}  // namespace

SmoothingSpline::SmoothingSpline(const WeightedPoints& points, double smoothing) : x_(points.x) {
    check_points(points, smoothing);
    const std::size_t n = x_.size();
    const std::size_t m = n - 2;
    std::vector<double> h(n - 1);
    for (std::size_t i = 0; i + 1 < n; ++i) {
        h[i] = x_[i + 1] - x_[i];
    }
    const SecondDifferences q = second_differences(h);
    const std::vector<double>& w = points.w;

    // (R + smoothing Q^T W^-1 Q) gamma = Q^T y.
    std::vector<double> diagonal(m);
    std::vector<double> first(m, 0.0);
    std::vector<double> second(m, 0.0);
    std::vector<double> rhs(m);
    for (std::size_t c = 0; c < m; ++c) {
        diagonal[c] = (h[c] + h[c + 1]) / 3.0 +
                      smoothing * (q.below[c] * q.below[c] / w[c] + q.centre[c] * q.centre[c] / w[c + 1] +
                                   q.above[c] * q.above[c] / w[c + 2]);
        if (c + 1 < m) {
            first[c] = h[c + 1] / 6.0 + smoothing * (q.centre[c] * q.below[c + 1] / w[c + 1] +
                                                     q.above[c] * q.centre[c + 1] / w[c + 2]);
        }
        if (c + 2 < m) {
            second[c] = smoothing * q.above[c] * q.below[c + 2] / w[c + 2];
        }
        rhs[c] = q.below[c] * points.y[c] + q.centre[c] * points.y[c + 1] + q.above[c] * points.y[c + 2];
    }
    const PentadiagonalFactors factors(diagonal, first, second);
    const std::vector<double> gamma = factors.solve(rhs);

    // Row i of Q has entries in columns i - 2, i - 1 and i.
    const auto q_row = [&](std::size_t i, std::size_t c) {
        return c + 2 == i ? q.above[c] : c + 1 == i ? q.centre[c] : q.below[c];
    };
    std::vector<double> z0;
    std::vector<double> z1;
    std::vector<double> z2;
    factors.inverse_bands(z0, z1, z2);
    const auto z = [&](std::size_t a, std::size_t b) {
        const std::size_t lo = std::min(a, b);
        const std::size_t gap = std::max(a, b) - lo;
        return gap == 0 ? z0[lo] : gap == 1 ? z1[lo] : z2[lo];
    };

    values_.resize(n);
    held_out_.resize(n);
    leverage_.resize(n);
    second_.assign(n, 0.0);
    for (std::size_t c = 0; c < m; ++c) {
        second_[c + 1] = gamma[c];
    }
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t c_first = i >= 2 ? i - 2 : 0;
        const std::size_t c_last = std::min(i, m - 1);
        // The residual is smoothing (Q gamma)_i / w_i and 1 - leverage is smoothing (Q Z Q^T)_ii / w_i,
        // so the leave-one-out residual, their quotient, needs no division by a small 1 - leverage.
        double q_gamma = 0.0;
        double q_z_q = 0.0;
        for (std::size_t a = c_first; a <= c_last; ++a) {
            q_gamma += q_row(i, a) * gamma[a];
            for (std::size_t b = c_first; b <= c_last; ++b) {
                q_z_q += q_row(i, a) * z(a, b) * q_row(i, b);
            }
        }
        values_[i] = points.y[i] - smoothing * q_gamma / w[i];
        held_out_[i] = points.y[i] - q_gamma / q_z_q;
        leverage_[i] = 1.0 - smoothing * q_z_q / w[i];
    }
}

double SmoothingSpline::value(double x) const {
    const std::size_t n = x_.size();
    if (x <= x_.front()) {
        return values_.front() + slope(x_.front()) * (x - x_.front());
    }
    if (x >= x_.back()) {
        return values_.back() + slope(x_.back()) * (x - x_.back());
    }
    const std::size_t i =
        std::min<std::size_t>(std::size_t(std::upper_bound(x_.begin(), x_.end(), x) - x_.begin()) - 1, n - 2);
    const double h = x_[i + 1] - x_[i];
    const double b = (x - x_[i]) / h;
    const double a = 1.0 - b;
    return a * values_[i] + b * values_[i + 1] + ((a * a * a - a) * second_[i] + (b * b * b - b) * second_[i + 1]) * h * h / 6.0;
}

double SmoothingSpline::slope(double x) const {
    const std::size_t n = x_.size();
    const double clamped = std::clamp(x, x_.front(), x_.back());
    const std::size_t i =
        std::min<std::size_t>(std::size_t(std::upper_bound(x_.begin(), x_.end(), clamped) - x_.begin()) - 1, n - 2);
    const double h = x_[i + 1] - x_[i];
    const double b = (clamped - x_[i]) / h;
    const double a = 1.0 - b;
    return (values_[i + 1] - values_[i]) / h +
           h / 6.0 * (-(3.0 * a * a - 1.0) * second_[i] + (3.0 * b * b - 1.0) * second_[i + 1]);
}

bool SmoothingSpline::monotone(int direction, double tolerance) const {
    const auto fine = [&](double x) { return direction * slope(x) >= -tolerance; };
    for (std::size_t i = 0; i + 1 < x_.size(); ++i) {
        if (!fine(x_[i]) || !fine(x_[i + 1])) {
            return false;
        }
        // The slope is quadratic between two knots; its turning point is where f'' is 0.
        if ((second_[i] > 0.0) != (second_[i + 1] > 0.0) && second_[i] != second_[i + 1]) {
            const double b = second_[i] / (second_[i] - second_[i + 1]);
            if (!fine(x_[i] + b * (x_[i + 1] - x_[i]))) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace host::calibrate
