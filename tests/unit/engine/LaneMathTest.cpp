#include "DoubleInputs.h"

#include <engine/LaneMath.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#if defined(__SSE__) || defined(_M_X64)
#include <xmmintrin.h>
#define LANE_TEST_MXCSR 1
#endif

namespace
{
namespace lanes = rendax::lanes;
using Port = lanes::Log1pPort;

using namespace rendax::testinputs;

struct InputSet
{
    std::string name;
    std::function<std::vector<double>()> make;
};

const std::vector<InputSet>& inputSets()
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    static const std::vector<InputSet> sets = {
        {"special values",
         [=]
         {
             return std::vector<double>{0.0,
                                        -0.0,
                                        inf,
                                        -inf,
                                        nan,
                                        -nan,
                                        -1.0,
                                        -2.0,
                                        -1e300,
                                        1e300,
                                        std::numeric_limits<double>::max(),
                                        std::numeric_limits<double>::min(),
                                        -std::numeric_limits<double>::min(),
                                        std::numeric_limits<double>::denorm_min(),
                                        -std::numeric_limits<double>::denorm_min(),
                                        1e-310,
                                        -1e-310};
         }},
        // The edges of the routine's pieces: 2^-54 and 2^-29 (tiny x), 0.41422 and -0.29289 (where
        // 1 + x is reduced), -1, 2^53 (1 + x is x), and 2^k - 1 (a reduced fraction of few bits).
        {"piece edges",
         []
         {
             auto v = around ({0x1p-54, -0x1p-54, 0x1p-29, -0x1p-29, 0x1.a827ap-2, -0x1.2bec4p-2, -1.0, 0x1p53, 1.0, 3.0, 0x1p-20,
                               7.0, 15.0, 0x1p20 - 1.0},
                              300);
             for (int k = -30; k < 60; ++k)
                 for (int i = -40; i <= 40; ++i)
                     v.push_back (std::ldexp (1.0, k) - 1.0 + i * std::ldexp (37.0, k - 52));
             return v;
         }},
        // The engine's inputs: (0.6 x)^2 / 3 up to the knee, 0..3.
        {"the ladder's range",
         []
         {
             auto v = randomIn (0.0, 3.0, 400000, 1);
             for (auto& x : randomIn (0.0, 3.0, 400000, 2))
                 v.push_back (x * x / 3.0);
             return v;
         }},
        {"-1 to 1", [] { return randomIn (-1.0, 1.0, 400000, 3); }},
        {"near -1",
         []
         {
             auto v = randomMagnitudes (-300.0, -1.0, 100000, 4);
             for (auto& x : v)
                 x = -1.0 + std::abs (x);
             return v;
         }},
        {"all magnitudes", [] { return randomMagnitudes (-320.0, 308.0, 400000, 5); }},
    };
    return sets;
}

/** The lane routines and the inputs each is made for: log1p takes any input, its 0..3 form
    only those (the ladder's, up to the knee). */
struct Routine
{
    const char* name;
    void (*run) (const double*, double*, int) noexcept;
    bool (*takes) (double);
};

const Routine routines[] = {
    {"log1p", lanes::log1p, [] (double) { return true; }},
    {"log1pZeroToThree", lanes::log1pZeroToThree, [] (double x) { return x >= 0.0 && x <= 3.0; }},
};

/** Every input the routine takes, through the port the engine uses, against std::log1p; NaN
    results only need to be NaN (their payloads never reach the output). */
void expectLibraryBits (const Routine& routine, const std::vector<double>& all, const std::string& what)
{
    std::vector<double> x;
    for (const double v : all)
        if (routine.takes (v))
            x.push_back (v);
    std::vector<double> lane (x.size());
    routine.run (x.data(), lane.data(), (int) x.size());
    int shown = 0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double library = std::log1p (x[i]);
        const bool same = std::isnan (library) ? std::isnan (lane[i]) : bitsOf (lane[i]) == bitsOf (library);
        if (!same && shown++ < 5)
            ADD_FAILURE() << routine.name << ", " << what << ": log1p (" << std::hexfloat << x[i] << ") = " << library
                          << " in the library, " << lane[i] << " over the lanes";
    }
}

void expectLibraryBitsEverywhere()
{
    for (const auto& routine : routines)
        for (const auto& set : inputSets())
            expectLibraryBits (routine, set.make(), set.name);
}

TEST (LaneMath, Log1pGivesTheLibrarysBits) { expectLibraryBitsEverywhere(); }

#if LANE_TEST_MXCSR
// The audio thread flushes denormals to zero and reads them as zero; the two must still agree.
TEST (LaneMath, Log1pGivesTheLibrarysBitsWithDenormalsOff)
{
    const unsigned saved = _mm_getcsr();
    _mm_setcsr (saved | 0x8040); // flush to zero, denormals are zero
    expectLibraryBitsEverywhere();
    _mm_setcsr (saved);
}
#endif

// Where the port is known to fit (glibc before its correctly rounded log1p, on x86-64), it must
// be the one in use: a port that stopped matching would fall back silently and only run slower.
TEST (LaneMath, Log1pRunsOverTheLanesWithGlibc)
{
#if defined(__GLIBC__) && defined(__x86_64__) && (__GLIBC__ == 2 && __GLIBC_MINOR__ < 40)
    EXPECT_NE (lanes::log1pPort(), Port::library);
#else
    GTEST_SKIP() << "no lane port is known to fit this C library";
#endif
}

// A run that makes the C library take a given build of log1p (its CPU tunables) names the port
// that must fit it, so each port is seen to be chosen and to give that build's bits.
TEST (LaneMath, Log1pChoosesThePortThatFitsTheLibrarysBuild)
{
    const char* expected = std::getenv ("KQ_EXPECT_LOG1P_PORT");
    if (expected == nullptr)
        GTEST_SKIP() << "KQ_EXPECT_LOG1P_PORT not set";
#if !(defined(__GLIBC__) && defined(__x86_64__) && (__GLIBC__ == 2 && __GLIBC_MINOR__ < 40))
    GTEST_SKIP() << "no lane port is known to fit this C library";
#endif
    const auto port = lanes::log1pPort();
    const std::string name = port == Port::fused ? "fused" : port == Port::plain ? "plain" : "library";
    EXPECT_EQ (name, expected);
}

} // namespace
