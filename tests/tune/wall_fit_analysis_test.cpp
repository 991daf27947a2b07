// The linear algebra behind what the measurements can tell about the walls: the eigenvectors of a
// symmetric matrix, the unresolved combinations and uncertainties of a Jacobian, and the damped
// Gauss-Newton step.
#include "tune/wall_fit_analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace zv {
namespace {

TEST(WallFitAnalysis, EigenOfASymmetricMatrix) {
    // [[2, 1], [1, 2]]: eigenvalues 3 and 1 along (1, 1) and (1, -1).
    const TSymmetricEigen e = EigenSymmetric({2.0, 1.0, 1.0, 2.0}, 2);
    ASSERT_EQ(e.Values.size(), 2u);
    EXPECT_NEAR(e.Values[0], 3.0, 1e-12);
    EXPECT_NEAR(e.Values[1], 1.0, 1e-12);
    EXPECT_NEAR(e.Vectors[0][0], std::sqrt(0.5), 1e-12);
    EXPECT_NEAR(e.Vectors[0][1], std::sqrt(0.5), 1e-12);
    EXPECT_NEAR(std::abs(e.Vectors[1][0] - e.Vectors[1][1]), std::sqrt(2.0), 1e-12);
}

TEST(WallFitAnalysis, EqualColumnsAreOneUnresolvedCombination) {
    // Three values over four points: columns 1 and 2 equal (only their sum shows), column 0 apart.
    const std::vector<double> j{1, 0, 0,  //
                                0, 2, 2,  //
                                1, 1, 1,  //
                                0, 0, 0};
    const TJacobianAnalysis a = AnalyseJacobian(j, 4, 3, 4.0, 1);
    ASSERT_EQ(a.Unresolved.size(), 3u);
    EXPECT_FALSE(a.Unresolved[0]);
    EXPECT_FALSE(a.Unresolved[1]);
    EXPECT_TRUE(a.Unresolved[2]);
    EXPECT_NEAR(a.Directions[2][0], 0.0, 1e-12);
    EXPECT_NEAR(std::abs(a.Directions[2][1]), std::sqrt(0.5), 1e-12);
    EXPECT_NEAR(a.Directions[2][1], -a.Directions[2][2], 1e-12);
    EXPECT_TRUE(std::isfinite(a.Uncertainty[0]));
    EXPECT_TRUE(std::isinf(a.Uncertainty[1]));
    EXPECT_TRUE(std::isinf(a.Uncertainty[2]));
}

TEST(WallFitAnalysis, UncertaintyOfIndependentValues) {
    // Orthogonal columns of norms 2 and 4; residual sum of squares 8 over 6 degrees of freedom:
    // sigma^2 = 4/3, so the uncertainties are sqrt(4/3) / 2 and sqrt(4/3) / 4.
    const std::vector<double> j{2, 0, 0, 4};
    const TJacobianAnalysis a = AnalyseJacobian(j, 2, 2, 8.0, 6);
    EXPECT_NEAR(a.Uncertainty[0], std::sqrt(4.0 / 3.0) / 2.0, 1e-12);
    EXPECT_NEAR(a.Uncertainty[1], std::sqrt(4.0 / 3.0) / 4.0, 1e-12);
    EXPECT_FALSE(a.Unresolved[0]);
    EXPECT_FALSE(a.Unresolved[1]);
}

// r + J d over three points and two values: J = [[1, 0], [0, 2], [1, 1]], r = (1, -2, 0.5). The
// least-squares step solves JᵀJ d = -Jᵀr, JᵀJ = [[2, 1], [1, 5]], Jᵀr = (1.5, -3.5): d = (-11/9, 17/18).
TEST(WallFitAnalysis, DampedStepIsTheLeastSquaresStepShortenedByTheDamping) {
    const std::vector<double> j{1, 0, 0, 2, 1, 1};
    const std::vector<double> r{1.0, -2.0, 0.5};
    const std::vector<double> d = DampedStep(j, 3, 2, r, 0.0);
    ASSERT_EQ(d.size(), 2u);
    EXPECT_NEAR(d[0], -11.0 / 9.0, 1e-12);
    EXPECT_NEAR(d[1], 17.0 / 18.0, 1e-12);
    // Damped: the diagonal grows by the damping, (2.2, 5.5) for 0.1; the step is shorter.
    const std::vector<double> damped = DampedStep(j, 3, 2, r, 0.1);
    const double det = 2.2 * 5.5 - 1.0;
    EXPECT_NEAR(damped[0], -(5.5 * 1.5 + 3.5) / det, 1e-12);
    EXPECT_NEAR(damped[1], (2.2 * 3.5 + 1.5) / det, 1e-12);
    EXPECT_LT(std::hypot(damped[0], damped[1]), std::hypot(d[0], d[1]));
    // A value the points do not depend on takes no step, and the others are solved as without it.
    const std::vector<double> withIdle{1, 0, 0, 0, 2, 0, 1, 1, 0};
    const std::vector<double> idle = DampedStep(withIdle, 3, 3, r, 0.0);
    EXPECT_NEAR(idle[0], -11.0 / 9.0, 1e-12);
    EXPECT_NEAR(idle[1], 17.0 / 18.0, 1e-12);
    EXPECT_EQ(idle[2], 0.0);
}

}  // namespace
}  // namespace zv
