/*
 * Evaluates cubic Bezier curves one axis at a time and finds points by fraction of arc length
 * instead of by t. The fraction functions first search for t by measuring head pieces of the
 * curve, then evaluate both axes at that t.
 */
#include "pattern/bezier.h"

#include <cmath>

double bezier_evaluate(double t, const BezierAxis& a) noexcept {
    const double s = 1.0 - t;
    return s * (s * (s * a.c0 + 3.0 * t * a.c1) + 3.0 * t * t * a.c2) + t * t * (t * a.c3);
}

double bezier_derivative(double t, const BezierAxis& a) noexcept {
    return 3.0 * (t * t * (a.c3 - 3.0 * a.c2 + 3.0 * a.c1 - a.c0) +
                  2.0 * t * (a.c0 - 2.0 * a.c1 + a.c2) + (a.c1 - a.c0));
}

double bezier_speed(double t, const BezierAxis& x, const BezierAxis& y) noexcept {
    const double dx = bezier_derivative(t, x);
    const double dy = bezier_derivative(t, y);
    return std::sqrt(dx * dx + dy * dy);
}

// Midpoint rule with ten samples at t = 0.05, 0.15 to 0.95: exact for constant speed, otherwise an
// approximation.
double bezier_length(const BezierAxis& x, const BezierAxis& y) noexcept {
    double sum = 0.0;
    for (int i = 0; i < 10; ++i)
        sum += bezier_speed((i + 0.5) / 10.0, x, y);
    return sum / 10.0;
}

void bezier_split_head(double t, const BezierAxis& s, BezierAxis& head) noexcept {
    // Copied first, so head may be the same object as s.
    const double c0 = s.c0, c1 = s.c1, c2 = s.c2, c3 = s.c3;
    head.c0 = c0;
    head.c1 = c0 + t * (c1 - c0);
    head.c2 = c0 + t * t * (c2 - 2.0 * c1 + c0) + 2.0 * t * (c1 - c0);
    head.c3 = c0 + t * t * t * (c3 - 3.0 * c2 + 3.0 * c1 - c0) +
              3.0 * t * t * (c0 - 2.0 * c1 + c2) + 3.0 * t * (c1 - c0);
}

double bezier_t_at_fraction(double u, const BezierAxis& x, const BezierAxis& y) noexcept {
    if (u <= 0.0) return 0.0;
    if (u >= 1.0) return 1.0;
    const double target = u * bezier_length(x, y);
    double t = 0.5;
    double h = 0.5;
    // Halving search. For evenly spaced points of length 3 and u = 0.3, the target is 0.9 and t
    // goes 0.5, 0, 0.25, 0.375, 0.3125. The last step is 1/1024.
    for (int step = 0; step < 10; ++step) {
        BezierAxis hx, hy;
        bezier_split_head(t, x, hx);
        bezier_split_head(t, y, hy);
        if (bezier_length(hx, hy) < target) {
            t = t + h;
        } else {
            t = t - h;
        }
        h = h / 2.0;
    }
    return t;
}

void bezier_point_at_fraction(double u, const BezierAxis& x, const BezierAxis& y, double& out_x,
                              double& out_y) noexcept {
    const double t = bezier_t_at_fraction(u, x, y);
    out_x = bezier_evaluate(t, x);
    out_y = bezier_evaluate(t, y);
}

void bezier_point_tangent_at_fraction(double u, const BezierAxis& x, const BezierAxis& y,
                                      double& out_x, double& out_y, double& out_dx,
                                      double& out_dy) noexcept {
    const double t = bezier_t_at_fraction(u, x, y);
    out_x = bezier_evaluate(t, x);
    out_y = bezier_evaluate(t, y);
    // Derivatives by t, not unit length; they are zero at the start when c0 equals c1 on both
    // axes.
    out_dx = bezier_derivative(t, x);
    out_dy = bezier_derivative(t, y);
}
