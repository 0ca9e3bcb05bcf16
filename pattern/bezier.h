// Cubic Bezier segments of a mask path: arc length and points at even fractions of the arc,
// so that the growth renders can step along a custom contour at even distances.
//
// All arithmetic is in double precision. No allocation, no checks: a segment whose control
// points all coincide has length 0 and still gives its common point and a zero derivative.
#pragma once

// The four control coordinates of one axis. For a path segment from vertex g to g + 1:
// c0 = position of g, c1 = its out-tangent point, c2 = the in-tangent point of g + 1,
// c3 = position of g + 1. A 2D segment is a pair of axes (x, y).
struct BezierAxis {
    double c0, c1, c2, c3;
};

// The axis at parameter t, in Bernstein form with s = 1 - t:
// B(t) = s (s (s c0 + 3 t c1) + 3 t^2 c2) + t^2 (t c3).
double bezier_evaluate(double t, const BezierAxis& axis) noexcept;

// dB/dt = 3 (t^2 (c3 - 3 c2 + 3 c1 - c0) + 2 t (c0 - 2 c1 + c2) + (c1 - c0)).
double bezier_derivative(double t, const BezierAxis& axis) noexcept;

// Length of the 2D derivative at t: sqrt(x'(t)^2 + y'(t)^2).
double bezier_speed(double t, const BezierAxis& x, const BezierAxis& y) noexcept;

// Arc length by the midpoint rule with ten samples: sum of speed((i + 0.5) / 10), i = 0..9,
// divided by 10.
double bezier_length(const BezierAxis& x, const BezierAxis& y) noexcept;

// De Casteljau head: `head` receives the control coordinates of the part [0, t] of `source`.
// d0 = c0; d1 = c0 + t (c1 - c0); d2 = c0 + t^2 (c2 - 2 c1 + c0) + 2 t (c1 - c0);
// d3 = c0 + t^3 (c3 - 3 c2 + 3 c1 - c0) + 3 t^2 (c0 - 2 c1 + c2) + 3 t (c1 - c0) = B(t).
void bezier_split_head(double t, const BezierAxis& source, BezierAxis& head) noexcept;

// Parameter t at fraction u of the arc length. u <= 0 gives 0, u >= 1 gives 1; otherwise a
// ten-step bisection from t = 0.5, h = 0.5 on the length of the head [0, t] against
// u * bezier_length: shorter than the target moves t up by h, otherwise down, then h halves.
// t ends within about 0.002 of the exact value (about -0.5 for an all-coincident segment).
double bezier_t_at_fraction(double u, const BezierAxis& x, const BezierAxis& y) noexcept;

// The point at fraction u of the arc length: B(t) of both axes at bezier_t_at_fraction(u).
void bezier_point_at_fraction(double u, const BezierAxis& x, const BezierAxis& y, double& out_x,
                              double& out_y) noexcept;

// The point and the derivative (not normalised) at fraction u of the arc length.
void bezier_point_tangent_at_fraction(double u, const BezierAxis& x, const BezierAxis& y,
                                      double& out_x, double& out_y, double& out_dx,
                                      double& out_dy) noexcept;
