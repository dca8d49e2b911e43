// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include "blur/portable_math.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace portable {

namespace {

// pi/2 split so that k × the first two parts is exact for |k| < 2^20.
constexpr double kPiOver2Part1 = 1.57079632673412561417e+00;
constexpr double kPiOver2Part2 = 6.07710050630396597660e-11;
constexpr double kPiOver2Part3 = 2.02226624879595063154e-21;
constexpr double kTwoOverPi = 6.36619772367581382433e-01;
constexpr double kPi = 3.14159265358979311600e+00;
constexpr double kPiOver2 = 1.57079632679489655800e+00;
constexpr double kPiOver4 = 7.85398163397448279000e-01;
// ln 2 split so that k × the first part is exact for the exponents of floats.
constexpr double kLn2Part1 = 6.93147180369123816490e-01;
constexpr double kLn2Part2 = 1.90821492927058770002e-10;
constexpr double kInvLn2 = 1.44269504088896338700e+00;

// Nearest integer, halves away from zero; any nearby integer would do.
int64_t round_to_int(double v) { return static_cast<int64_t>(v >= 0.0 ? v + 0.5 : v - 0.5); }

// 2^k for the exponents a double holds as a normal number, built bit by bit.
double power_of_two(int64_t k) {
    const uint64_t bits = static_cast<uint64_t>(k + 1023) << 52;
    double v;
    std::memcpy(&v, &bits, sizeof(v));
    return v;
}

// Taylor series of sine and cosine on |r| <= pi/4; the first omitted terms
// are below 1e-19.
double sin_poly(double r) {
    const double z = r * r;
    const double p =
        -1.0 / 6.0 +
        z * (1.0 / 120.0 +
             z * (-1.0 / 5040.0 +
                  z * (1.0 / 362880.0 +
                       z * (-1.0 / 39916800.0 +
                            z * (1.0 / 6227020800.0 + z * (-1.0 / 1307674368000.0 + z * (1.0 / 355687428096000.0)))))));
    return r + r * z * p;
}

double cos_poly(double r) {
    const double z = r * r;
    const double p =
        1.0 / 24.0 +
        z * (-1.0 / 720.0 +
             z * (1.0 / 40320.0 +
                  z * (-1.0 / 3628800.0 +
                       z * (1.0 / 479001600.0 +
                            z * (-1.0 / 87178291200.0 + z * (1.0 / 20922789888000.0 + z * (-1.0 / 6402373705728000.0)))))));
    return 1.0 - 0.5 * z + z * z * p;
}

// x reduced by the multiple k of pi/2 nearest to it: x = k pi/2 + r.
double reduce_quarter_turns(double x, int64_t& k) {
    k = round_to_int(x * kTwoOverPi);
    const double kd = static_cast<double>(k);
    return ((x - kd * kPiOver2Part1) - kd * kPiOver2Part2) - kd * kPiOver2Part3;
}

// Arc tangent of t in [0, 1]: two half-angle steps bring t below 0.2, where
// the series up to t^25 leaves an error below 1e-18.
double atan_unit(double t) {
    t = t / (1.0 + std::sqrt(1.0 + t * t));
    t = t / (1.0 + std::sqrt(1.0 + t * t));
    const double z = t * t;
    // atan t = t × sum over n of (-1)^n z^n / (2n + 1), n = 0 .. 12. The
    // coefficients are the correctly rounded quotients, formed at compile time.
    static constexpr double kCoefficients[12] = {1.0 / 1,  -1.0 / 3,  1.0 / 5,  -1.0 / 7,
                                                 1.0 / 9,  -1.0 / 11, 1.0 / 13, -1.0 / 15,
                                                 1.0 / 17, -1.0 / 19, 1.0 / 21, -1.0 / 23};
    double p = 1.0 / 25.0;
    for (int n = 11; n >= 0; --n) {
        p = kCoefficients[n] + z * p;
    }
    return 4.0 * t * p;
}

}  // namespace

float sin(float x) {
    if (!std::isfinite(x)) {
        return std::numeric_limits<float>::quiet_NaN();
    }
    int64_t k = 0;
    const double r = reduce_quarter_turns(static_cast<double>(x), k);
    double v = 0.0;
    switch (k & 3) {
        case 0: v = sin_poly(r); break;
        case 1: v = cos_poly(r); break;
        case 2: v = -sin_poly(r); break;
        default: v = -cos_poly(r); break;
    }
    return static_cast<float>(v);
}

float cos(float x) {
    if (!std::isfinite(x)) {
        return std::numeric_limits<float>::quiet_NaN();
    }
    int64_t k = 0;
    const double r = reduce_quarter_turns(static_cast<double>(x), k);
    double v = 0.0;
    switch (k & 3) {
        case 0: v = cos_poly(r); break;
        case 1: v = -sin_poly(r); break;
        case 2: v = -cos_poly(r); break;
        default: v = sin_poly(r); break;
    }
    return static_cast<float>(v);
}

float exp(float x) {
    if (std::isnan(x)) {
        return x;
    }
    if (x > 89.0f) {
        return std::numeric_limits<float>::infinity();
    }
    if (x < -104.0f) {
        return 0.0f;
    }
    const double xd = static_cast<double>(x);
    const int64_t k = round_to_int(xd * kInvLn2);
    const double kd = static_cast<double>(k);
    const double r = (xd - kd * kLn2Part1) - kd * kLn2Part2;  // |r| <= 0.35
    // e^r = 1 + r × sum over n of r^(n-1) / n!, n = 1 .. 14.
    static constexpr double kInverseFactorials[15] = {
        1.0,           1.0,            1.0 / 2,           1.0 / 6,            1.0 / 24,
        1.0 / 120,     1.0 / 720,      1.0 / 5040,        1.0 / 40320,        1.0 / 362880,
        1.0 / 3628800, 1.0 / 39916800, 1.0 / 479001600,   1.0 / 6227020800.0, 1.0 / 87178291200.0};
    double p = kInverseFactorials[14];
    for (int n = 13; n >= 1; --n) {
        p = kInverseFactorials[n] + r * p;
    }
    const double e_r = 1.0 + r * p;
    return static_cast<float>(e_r * power_of_two(k));
}

float atan2(float y, float x) {
    if (std::isnan(x) || std::isnan(y)) {
        return std::numeric_limits<float>::quiet_NaN();
    }
    const double yd = static_cast<double>(y);
    const double xd = static_cast<double>(x);
    const bool x_negative = std::signbit(x);
    double a = 0.0;  // the angle for |y|
    if (std::isinf(x) && std::isinf(y)) {
        a = x_negative ? 3.0 * kPiOver4 : kPiOver4;
    } else if (std::isinf(y)) {
        a = kPiOver2;
    } else if (std::isinf(x)) {
        a = x_negative ? kPi : 0.0;
    } else if (y == 0.0f) {
        a = x_negative ? kPi : 0.0;
    } else if (x == 0.0f) {
        a = kPiOver2;
    } else {
        const double ax = std::fabs(xd), ay = std::fabs(yd);
        a = ay <= ax ? atan_unit(ay / ax) : kPiOver2 - atan_unit(ax / ay);
        if (x_negative) {
            a = kPi - a;
        }
    }
    return static_cast<float>(std::signbit(y) ? -a : a);
}

}  // namespace portable
