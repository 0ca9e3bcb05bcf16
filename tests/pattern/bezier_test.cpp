// Cubic Bezier segments: evaluation, arc length, the head split and the arc-length bisection.
#include "pattern/bezier.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A straight segment from (1, 2) to (7, 10) (chord 10) with evenly spaced control points.
const BezierAxis kLineX{1.0, 3.0, 5.0, 7.0};
const BezierAxis kLineY{2.0, 14.0 / 3.0, 22.0 / 3.0, 10.0};

// A curved segment with uneven speed.
const BezierAxis kCurveX{-40.0, 10.0, 90.0, 120.0};
const BezierAxis kCurveY{5.0, -70.0, 60.0, 30.0};

TEST(Bezier, StraightEvenSegmentHasItsChordAsLengthAndItsMidpointAtHalf) {
    EXPECT_NEAR(bezier_length(kLineX, kLineY), 10.0, 1e-12);
    // t lies within about 0.002 of 0.5; the segment moves 10 units per unit of t.
    double x = 0, y = 0, dx = 0, dy = 0;
    bezier_point_tangent_at_fraction(0.5, kLineX, kLineY, x, y, dx, dy);
    EXPECT_NEAR(x, 4.0, 0.02);
    EXPECT_NEAR(y, 6.0, 0.02);
    EXPECT_NEAR(dx, 6.0, 1e-12);  // constant derivative 3 (c1 - c0)
    EXPECT_NEAR(dy, 8.0, 1e-12);
    EXPECT_NEAR(bezier_t_at_fraction(0.5, kLineX, kLineY), 0.5, 0.002);
}

TEST(Bezier, FractionsAtAndBeyondTheEndsGiveTheEndPointsExactly) {
    struct Case {
        double u;
        double x, y;
    };
    const Case cases[] = {{0.0, -40.0, 5.0},  {-0.5, -40.0, 5.0}, {-1e9, -40.0, 5.0},
                          {1.0, 120.0, 30.0}, {1.5, 120.0, 30.0}, {1e9, 120.0, 30.0}};
    for (const Case& c : cases) {
        double x = 0, y = 0;
        bezier_point_at_fraction(c.u, kCurveX, kCurveY, x, y);
        EXPECT_EQ(x, c.x) << "u " << c.u;
        EXPECT_EQ(y, c.y) << "u " << c.u;
    }
    EXPECT_EQ(bezier_t_at_fraction(0.0, kCurveX, kCurveY), 0.0);
    EXPECT_EQ(bezier_t_at_fraction(1.0, kCurveX, kCurveY), 1.0);
}

TEST(Bezier, ParameterAtFractionMeasuresTheHeadToTheTarget) {
    const double length = bezier_length(kCurveX, kCurveY);
    // Largest speed on the segment bounds how far the head length can be off for an error in t.
    double max_speed = 0.0;
    for (int i = 0; i <= 1000; ++i) {
        max_speed = std::fmax(max_speed, bezier_speed(i / 1000.0, kCurveX, kCurveY));
    }
    double previous_t = 0.0;
    for (double u : {0.05, 0.2, 0.35, 0.5, 0.65, 0.8, 0.95}) {
        const double t = bezier_t_at_fraction(u, kCurveX, kCurveY);
        BezierAxis hx, hy;
        bezier_split_head(t, kCurveX, hx);
        bezier_split_head(t, kCurveY, hy);
        EXPECT_NEAR(bezier_length(hx, hy), u * length, 0.002 * max_speed) << "u " << u;
        EXPECT_GT(t, previous_t) << "u " << u;
        previous_t = t;
    }
}

TEST(Bezier, SplitHeadAtOneAndZero) {
    BezierAxis head{};
    bezier_split_head(1.0, kCurveX, head);
    EXPECT_DOUBLE_EQ(head.c0, kCurveX.c0);
    EXPECT_DOUBLE_EQ(head.c1, kCurveX.c1);
    EXPECT_DOUBLE_EQ(head.c2, kCurveX.c2);
    EXPECT_DOUBLE_EQ(head.c3, kCurveX.c3);
    bezier_split_head(0.0, kCurveY, head);
    EXPECT_EQ(head.c0, kCurveY.c0);
    EXPECT_EQ(head.c1, kCurveY.c0);
    EXPECT_EQ(head.c2, kCurveY.c0);
    EXPECT_EQ(head.c3, kCurveY.c0);
}

TEST(Bezier, SplitHeadTracesTheSourceOverItsPart) {
    // The head over [0, t] evaluated at s is the source at s * t.
    for (double t : {0.25, 0.6, 0.9}) {
        BezierAxis head{};
        bezier_split_head(t, kCurveX, head);
        EXPECT_NEAR(head.c3, bezier_evaluate(t, kCurveX), 1e-9);
        for (double s : {0.0, 0.3, 0.5, 0.75, 1.0}) {
            EXPECT_NEAR(bezier_evaluate(s, head), bezier_evaluate(s * t, kCurveX), 1e-9)
                << "t " << t << " s " << s;
        }
    }
}

TEST(Bezier, EvaluationAndDerivativeAgree) {
    EXPECT_EQ(bezier_evaluate(0.0, kCurveX), kCurveX.c0);
    EXPECT_EQ(bezier_evaluate(1.0, kCurveX), kCurveX.c3);
    EXPECT_DOUBLE_EQ(bezier_evaluate(0.5, kCurveX), (-40.0 + 3 * 10.0 + 3 * 90.0 + 120.0) / 8);
    for (double t : {0.0, 0.1, 0.5, 0.77, 1.0}) {
        const double h = 1e-6;
        const double numeric =
            (bezier_evaluate(t + h, kCurveY) - bezier_evaluate(t - h, kCurveY)) / (2 * h);
        EXPECT_NEAR(bezier_derivative(t, kCurveY), numeric, 1e-5) << "t " << t;
    }
    EXPECT_DOUBLE_EQ(bezier_speed(0.0, kCurveX, kCurveY), std::hypot(150.0, -225.0));
}

TEST(Bezier, AllCoincidentSegmentKeepsItsPointAndAZeroDerivative) {
    const BezierAxis x{12.5, 12.5, 12.5, 12.5};
    const BezierAxis y{-3.0, -3.0, -3.0, -3.0};
    EXPECT_EQ(bezier_length(x, y), 0.0);
    // No head is shorter than the target 0, so t walks down to 0.5 - (1 - 2^-10).
    EXPECT_DOUBLE_EQ(bezier_t_at_fraction(0.5, x, y), 0.5 - (1.0 - 1.0 / 1024.0));
    for (double u : {0.25, 0.5, 0.75}) {
        double px = 0, py = 0, dx = 1, dy = 1;
        bezier_point_tangent_at_fraction(u, x, y, px, py, dx, dy);
        EXPECT_DOUBLE_EQ(px, 12.5);
        EXPECT_DOUBLE_EQ(py, -3.0);
        EXPECT_EQ(dx, 0.0);
        EXPECT_EQ(dy, 0.0);
    }
}

}  // namespace
