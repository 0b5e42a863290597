#pragma once

// Inputs for the tests that hold the lane forms to the library's or the scalar forms' bits.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <random>
#include <vector>

namespace rendax::testinputs
{

inline std::uint64_t bitsOf (double x)
{
    std::uint64_t b;
    std::memcpy (&b, &x, sizeof (b));
    return b;
}

/** Steps of 1 ulp either way from each value. */
inline std::vector<double> around (std::initializer_list<double> centres, int steps)
{
    std::vector<double> v;
    for (const double c : centres)
    {
        double up = c, down = c;
        for (int i = 0; i < steps; ++i)
        {
            v.push_back (up);
            v.push_back (down);
            up = std::nextafter (up, std::numeric_limits<double>::infinity());
            down = std::nextafter (down, -std::numeric_limits<double>::infinity());
        }
    }
    return v;
}

inline std::vector<double> randomIn (double lo, double hi, int count, unsigned seed)
{
    std::mt19937_64 random (seed);
    std::uniform_real_distribution<double> d (lo, hi);
    std::vector<double> v ((size_t) count);
    for (auto& x : v)
        x = d (random);
    return v;
}

/** 10^e for e uniform in lo..hi, with either sign. */
inline std::vector<double> randomMagnitudes (double lo, double hi, int count, unsigned seed)
{
    auto v = randomIn (lo, hi, count, seed);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = (i % 2 == 0 ? 1.0 : -1.0) * std::pow (10.0, v[i]);
    return v;
}

} // namespace rendax::testinputs
