/*
 * Extracts from a Jacobian both a damped correction step and a verdict on which value combinations
 * the data can determine. Both paths form the normal matrix JᵀJ and diagonalise it with the same
 * Jacobi eigen solver, whose descending order they rely on: the first eigenvalue is the yardstick
 * for judging the rest. The step drops directions with negligible eigenvalues, while the analysis
 * flags weak ones and turns the others into variances. No state is kept between calls.
 */
#include "tune/wall_fit_analysis.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace zv {

TSymmetricEigen EigenSymmetric(std::vector<double> a, int n) {
    const auto at = [n](int r, int c) { return static_cast<std::size_t>(r * n + c); };
    // Starts as the identity and collects every rotation, so its columns end up as the
    // eigenvectors.
    std::vector<double> v(static_cast<std::size_t>(n * n), 0.0);
    for (int i = 0; i < n; ++i) {
        v[at(i, i)] = 1.0;
    }
    for (int sweep = 0; sweep < 100; ++sweep) {
        double off = 0.0, scale = 0.0;
        for (int p = 0; p < n; ++p) {
            scale += a[at(p, p)] * a[at(p, p)];
            for (int q = p + 1; q < n; ++q) {
                off += a[at(p, q)] * a[at(p, q)];
            }
        }
        // The off-diagonal weight is judged relative to the diagonal, so the matrix's units don't
        // matter. Written as a negation, the test also ends the loop for an all-zero matrix (0 > 0
        // is false) and for NaN.
        if (!(off > 1e-30 * scale)) {
            break;
        }
        for (int p = 0; p < n; ++p) {
            for (int q = p + 1; q < n; ++q) {
                const double apq = a[at(p, q)];
                if (apq == 0.0) {
                    continue;
                }
                // The rotation that zeroes a[p][q] (the stable form of the textbook formulas).
                const double theta = (a[at(q, q)] - a[at(p, p)]) / (2.0 * apq);
                // Taking the smaller root keeps |t| at most 1, a turn of at most 45 degrees. Equal
                // diagonal entries give theta 0, which must count as positive or no turn would
                // happen: for [[2, 1], [1, 2]] t is 1 and the diagonal becomes 1 and 3.
                const double t =
                    (theta >= 0 ? 1.0 : -1.0) / (std::abs(theta) + std::sqrt(theta * theta + 1.0));
                const double c = 1.0 / std::sqrt(t * t + 1.0);
                const double s = t * c;
                for (int k = 0; k < n; ++k) {
                    const double akp = a[at(k, p)], akq = a[at(k, q)];
                    a[at(k, p)] = c * akp - s * akq;
                    a[at(k, q)] = s * akp + c * akq;
                }
                // Rows are turned after the columns and read the values just written; both halves
                // together keep the matrix symmetric and its eigenvalues unchanged.
                for (int k = 0; k < n; ++k) {
                    const double apk = a[at(p, k)], aqk = a[at(q, k)];
                    a[at(p, k)] = c * apk - s * aqk;
                    a[at(q, k)] = s * apk + c * aqk;
                }
                for (int k = 0; k < n; ++k) {
                    const double vkp = v[at(k, p)], vkq = v[at(k, q)];
                    v[at(k, p)] = c * vkp - s * vkq;
                    v[at(k, q)] = s * vkp + c * vkq;
                }
            }
        }
    }
    std::vector<int> order(static_cast<std::size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    // The diagonal now holds the eigenvalues; the stable sort keeps equal ones in index order, so
    // results are repeatable.
    std::stable_sort(order.begin(), order.end(), [&](int x, int y) { return a[at(x, x)] > a[at(y, y)]; });
    TSymmetricEigen e;
    for (int k : order) {
        e.Values.push_back(a[at(k, k)]);
        std::vector<double> vec(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            vec[static_cast<std::size_t>(i)] = v[at(i, k)];
        }
        // A fixed sign, so that equal inputs report equal directions: the largest entry positive.
        const auto big = std::max_element(vec.begin(), vec.end(),
                                          [](double x, double y) { return std::abs(x) < std::abs(y); });
        if (*big < 0.0) {
            for (double& x : vec) {
                x = -x;
            }
        }
        e.Vectors.push_back(std::move(vec));
    }
    return e;
}

namespace {

// JᵀJ of a row-major rows x cols matrix, row-major.
std::vector<double> NormalMatrix(const std::vector<double>& j, int rows, int cols) {
    std::vector<double> jtj(static_cast<std::size_t>(cols * cols), 0.0);
    for (int r = 0; r < rows; ++r) {
        const double* row = j.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(cols);
        for (int a = 0; a < cols; ++a) {
            for (int b = 0; b < cols; ++b) {
                jtj[static_cast<std::size_t>(a * cols + b)] += row[a] * row[b];
            }
        }
    }
    return jtj;
}

}  // namespace

// Solves (JᵀJ with its diagonal scaled) d = -Jᵀr. With one row, j = 2 and r = 4, the step is -8 /
// 4 = -2 undamped and -8 / 8 = -1 with damping 1.
std::vector<double> DampedStep(const std::vector<double>& j, int rows, int cols, const std::vector<double>& r,
                               double damping) {
    std::vector<double> m = NormalMatrix(j, rows, cols);
    std::vector<double> g(static_cast<std::size_t>(cols), 0.0);
    for (int k = 0; k < rows; ++k) {
        const double* row = j.data() + static_cast<std::size_t>(k) * static_cast<std::size_t>(cols);
        for (int a = 0; a < cols; ++a) {
            g[static_cast<std::size_t>(a)] += row[a] * r[static_cast<std::size_t>(k)];
        }
    }
    for (int a = 0; a < cols; ++a) {
        // Scaling rather than adding a constant makes the damping relative to each column's own
        // sensitivity; a zero column stays zero and is dropped below.
        m[static_cast<std::size_t>(a * cols + a)] *= 1.0 + damping;
    }
    // The solution over the eigenvectors of the damped matrix; those without weight take no step.
    const TSymmetricEigen e = EigenSymmetric(std::move(m), cols);
    std::vector<double> step(static_cast<std::size_t>(cols), 0.0);
    for (std::size_t k = 0; k < e.Values.size(); ++k) {
        // Also prevents a division by zero: when all eigenvalues are 0, every direction is skipped
        // and the step stays zero.
        if (!(e.Values[k] > 1e-12 * e.Values.front())) {
            continue;
        }
        const std::vector<double>& v = e.Vectors[k];
        double along = 0.0;
        for (int a = 0; a < cols; ++a) {
            along += v[static_cast<std::size_t>(a)] * g[static_cast<std::size_t>(a)];
        }
        for (int a = 0; a < cols; ++a) {
            step[static_cast<std::size_t>(a)] -= v[static_cast<std::size_t>(a)] * along / e.Values[k];
        }
    }
    return step;
}

TJacobianAnalysis AnalyseJacobian(const std::vector<double>& j, int rows, int cols, double residualSumSquares,
                                  int degreesOfFreedom) {
    const TSymmetricEigen e = EigenSymmetric(NormalMatrix(j, rows, cols), cols);
    TJacobianAnalysis out;
    out.Directions = e.Vectors;
    // Singular values of J are the roots of the eigenvalues of JᵀJ; the clamp absorbs slightly
    // negative eigenvalues from rounding.
    const double largest = e.Values.empty() ? 0.0 : std::sqrt(std::max(0.0, e.Values.front()));
    for (double lambda : e.Values) {
        const double s = std::sqrt(std::max(0.0, lambda));
        out.Singular.push_back(s);
        // With a largest value of 10, 0.4 is unresolved and 0.6 is resolved. If all are 0, every
        // direction is unresolved.
        out.Unresolved.push_back(!(s > FitUnresolvedRatio * largest) || !(s > 0.0));
    }
    const double sigma2 = residualSumSquares / static_cast<double>(std::max(1, degreesOfFreedom));
    out.Uncertainty.assign(static_cast<std::size_t>(cols), 0.0);
    for (std::size_t k = 0; k < out.Singular.size(); ++k) {
        const std::vector<double>& v = out.Directions[k];
        for (int c = 0; c < cols; ++c) {
            const double w = v[static_cast<std::size_t>(c)];
            double& u = out.Uncertainty[static_cast<std::size_t>(c)];
            if (out.Unresolved[k]) {
                // A smaller weight adds nothing here, so that value's uncertainty covers the
                // resolved directions only.
                if (std::abs(w) >= UnresolvedWeight) {
                    u = std::numeric_limits<double>::infinity();
                }
            } else {
                // Sums variances: a residual sum of 8 over 2 degrees of freedom gives sigma2 = 4,
                // and weight 0.6 at singular value 10 adds 0.0144, a deviation of 0.12. An
                // infinity already set survives further additions and the root.
                u += sigma2 * w * w / (out.Singular[k] * out.Singular[k]);
            }
        }
    }
    for (double& u : out.Uncertainty) {
        u = std::sqrt(u);
    }
    return out;
}

}  // namespace zv
