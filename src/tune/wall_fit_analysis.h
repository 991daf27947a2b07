// What a set of measured curves can tell about the walls: from the sensitivity of the curves to
// each fitted value (a Jacobian of the offset-corrected level differences, dB per unit of
// coefficient) this finds the directions in which the walls can move without changing the curves
// (near-zero singular values), which walls they join, and the uncertainty of each value from the
// residual, and the damped Gauss-Newton step that follows it. Plain linear algebra over small
// matrices; pure functions, any thread.
#pragma once

#include <vector>

namespace zv {

// A direction is taken as one the measurements cannot resolve when its singular value is below this
// fraction of the largest: along it a step moves the curves at most a twentieth as much as a step
// of the same size in the best-determined direction.
inline constexpr double FitUnresolvedRatio = 0.05;

// Eigenvalues (descending) and unit eigenvectors of a symmetric n x n matrix, by cyclic Jacobi
// rotations. `a` is row-major; Vectors[k] belongs to Values[k].
struct TSymmetricEigen {
    std::vector<double> Values;
    std::vector<std::vector<double>> Vectors;
};
TSymmetricEigen EigenSymmetric(std::vector<double> a, int n);

// The analysis of a Jacobian `j` with `rows` rows and `cols` columns (row-major): rows are the
// residual points (level differences after each measurement's offset), columns the fitted values.
struct TJacobianAnalysis {
    std::vector<double> Singular;                 // descending, dB per unit (not divided by the rows)
    std::vector<std::vector<double>> Directions;  // unit vectors over the columns, one per value
    std::vector<bool> Unresolved;                 // per singular value: below FitUnresolvedRatio
    // One standard deviation of each value: sigma^2 times the diagonal of the pseudo-inverse of
    // JᵀJ over the resolved directions, sigma^2 = residual sum of squares / max(1, dof). A value
    // with a weight of at least UnresolvedWeight in an unresolved direction gets infinity.
    std::vector<double> Uncertainty;
};

// Weight in a unit direction from which a value counts as taking part in it.
inline constexpr double UnresolvedWeight = 0.3;

// The Levenberg-Marquardt step of the residuals `r` (one per row of `j`): the step d over the
// columns that minimises |r + J d|² + damping · Σ (JᵀJ)ₖₖ dₖ². A column the rows do not depend on
// gets no step.
std::vector<double> DampedStep(const std::vector<double>& j, int rows, int cols, const std::vector<double>& r,
                               double damping);

TJacobianAnalysis AnalyseJacobian(const std::vector<double>& j, int rows, int cols, double residualSumSquares,
                                  int degreesOfFreedom);

}  // namespace zv
