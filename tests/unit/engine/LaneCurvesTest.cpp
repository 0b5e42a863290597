// The filter bank's lane forms of the curves, which the audio path runs, against the scalar forms
// in circuits::, which the script twin mirrors: the same bits for every input the engine can
// give them, in every lane build. Built with the engine's own flags (tests/CMakeLists.txt), and
// each lane build's forms flattened into a function of that instruction set, as the engine
// builds its per-sample loop.

#include "DoubleInputs.h"

#include <engine/FilterBank.h>
#include <engine/FilterCircuits.h>
#include <engine/RendaxEngine.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#if defined(__SSE__) || defined(_M_X64)
#include <xmmintrin.h>
#define LANE_TEST_MXCSR 1
#endif

namespace rendax
{

void PrintTo (LaneBuild build, std::ostream* out)
{
    *out << (build == LaneBuild::avx512 ? "avx512" : build == LaneBuild::avx2 ? "avx2" : "baseline");
}

/** The lane forms under test, each over one run of lanes. */
enum class LaneForm
{
    clip,      // FilterBank::clip at LANES lanes, as the plain loops and the means' midpoints take it
    clipFours, // the same in fours, as the ladder's stages take it where the compiler has vector values
    integrals, // the curve's antiderivative at n points: POINTS or 2 LANES
    means,     // the curve's mean over LANES lines, from a[e] to b[e]
    tableAt,   // Bite's table read at POINTS points
};

struct LaneRun
{
    LaneForm form;
    const double* a;
    const double* b;
    double* out;
    int n;
    const FilterBank* bank;
};

/** FilterBank's friend: runs one of its lane forms. */
struct LaneFormsUnderTest
{
    static constexpr int LANES = FilterBank::LANES, POINTS = FilterBank::POINTS;

    static KQFX_INLINE void run (const LaneRun& r) noexcept
    {
        switch (r.form)
        {
            case LaneForm::clip:
                for (int e = 0; e < LANES; ++e)
                    r.out[e] = FilterBank::clip (r.a[e]);
                break;
            case LaneForm::clipFours:
#if RENDAX_VECTOR_VALUES
                for (int e = 0; e < LANES; e += 4)
                {
                    FilterBank::Four x, y;
                    FilterBank::loadFour (x, r.a + e);
                    FilterBank::clipFour (x, y);
                    FilterBank::storeFour (r.out + e, y);
                }
#else
                for (int e = 0; e < LANES; ++e)
                    r.out[e] = FilterBank::clip (r.a[e]);
#endif
                break;
            case LaneForm::integrals: // at the counts the filter takes them, known when compiled, as there
                if (r.n == POINTS)
                    FilterBank::clipIntegrals (r.a, r.out, POINTS);
                else
                    FilterBank::clipIntegrals (r.a, r.out, 2 * LANES);
                break;
            case LaneForm::means:
                FilterBank::softClipMeans (r.a, r.b, r.out);
                break;
            case LaneForm::tableAt:
                r.bank->tableAt (r.a, r.out);
                break;
        }
    }
};

} // namespace rendax

namespace
{
using namespace rendax;
using namespace rendax::testinputs;

// Each lane build's forms: all of them inlined into one function of that instruction set, as the
// engine's per-sample loop is.
#if defined(__GNUC__)
#define LANE_TEST_FLATTEN __attribute__ ((flatten))
#else
#define LANE_TEST_FLATTEN
#endif

LANE_TEST_FLATTEN void runBaseline (const LaneRun& r) noexcept { LaneFormsUnderTest::run (r); }
#if defined(__GNUC__) && defined(__x86_64__)
__attribute__ ((target ("avx2"))) LANE_TEST_FLATTEN void runAvx2 (const LaneRun& r) noexcept { LaneFormsUnderTest::run (r); }
__attribute__ ((target ("avx512f"))) LANE_TEST_FLATTEN void runAvx512 (const LaneRun& r) noexcept { LaneFormsUnderTest::run (r); }
#endif

constexpr int LANES = FilterBank::LANES;
constexpr int POINTS = FilterBank::POINTS;
constexpr double inf = std::numeric_limits<double>::infinity();

/** A lane build, and whether this processor runs it. */
struct Build
{
    const char* name;
    bool (*runs)();
    void (*run) (const LaneRun&) noexcept;
};

void PrintTo (const Build& build, std::ostream* out) { *out << build.name; }

std::vector<Build> builds()
{
    std::vector<Build> all{{"baseline", [] { return true; }, runBaseline}};
#if defined(__GNUC__) && defined(__x86_64__)
    all.push_back ({"avx2", [] { return (bool) __builtin_cpu_supports ("avx2"); }, runAvx2});
    all.push_back ({"avx512", [] { return (bool) __builtin_cpu_supports ("avx512f"); }, runAvx512});
#endif
    return all;
}

/** The same bits, or both not a number (a NaN's sign and payload aside: nothing reads them). */
bool same (double a, double b) { return std::isnan (a) ? std::isnan (b) : bitsOf (a) == bitsOf (b); }

/** Inputs of the curves: the values the filter's lanes can carry, up to a runaway within a chunk. */
std::vector<double> curveInputs()
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double tiny = std::numeric_limits<double>::denorm_min(), least = std::numeric_limits<double>::min();
    const double most = std::numeric_limits<double>::max();
    std::vector<double> v{0.0,    -0.0,    tiny,  -tiny,  1e-310, -1e-310, least, -least, 1e-300, -1e-300,
                          1e-160, -1e-160, 1e-20, -1e-20, 1e-8,   -1e-8,   0.5,   -0.5,   1.0,    -1.0,
                          2.0,    -2.0,    6.0,   -6.0,   1e3,    -1e3,    1e6,   -1e6,   1e20,   -1e20,
                          1e154,  -1e154,  1e200, -1e200, most,   -most,   inf,   -inf,   nan,    -nan};
    // The knees at +-5, where the curve turns flat and its antiderivative changes piece.
    for (const double x : around ({circuits::soft::KNEE_X, -circuits::soft::KNEE_X}, 400))
        v.push_back (x);
    // Where the antiderivative's log1p input q = (0.6 x)^2 / 3 crosses the edges of that routine's
    // pieces: q tiny (2^-54, 2^-29), 1 + q passing the root of 2 in its octave (0.41421, 1.82843),
    // and 1 + q at and just past a power of 2 (1, 3).
    for (const double q : {0x1p-54, 0x1p-29, std::sqrt (2.0) - 1.0, 2.0 * std::sqrt (2.0) - 1.0, 1.0, 1.0 + 0x1p-20, 3.0})
        for (const double x : around ({std::sqrt (3.0 * q) / circuits::LADDER_C}, 40))
        {
            v.push_back (x);
            v.push_back (-x);
        }
    for (const double x : randomIn (-8.0, 8.0, 100000, 11))
        v.push_back (x);
    for (const double x : randomMagnitudes (-320.0, 308.0, 20000, 12))
        v.push_back (x);
    return v;
}

/** Pairs of ends for the curve's mean over a line: every pair of the special values, ends either
    side of the distance below which the mean is the midpoint's value, consecutive samples of a
    signal, and far-apart ends. */
void meanInputs (std::vector<double>& a, std::vector<double>& b)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<double> special{0.0,  -0.0,  1e-300, -1e-310, 1e-20, 0.3,  -0.3,  1.0,  -1.0,  4.999999, 5.0,
                                      -5.0, 5.001, -5.001, 6.0,     -7.0,  1e6,  -1e6,  1e20, -1e20, inf,      -inf,
                                      nan,  1e300, -1e300, 2.5,     -2.5,  0.01, -0.01, 1e-6, 1e-5,  -1e-5};
    for (const double x : special)
        for (const double y : special)
        {
            a.push_back (x);
            b.push_back (y);
        }
    const double near = circuits::soft::MEAN_NEAR;
    const auto starts = randomIn (-8.0, 8.0, 4000, 21);
    for (const double d : around ({near, -near, 0.0}, 6))
        for (const double x : starts)
        {
            a.push_back (x);
            b.push_back (x + d);
        }
    for (const double d : {1e-12, 1e-7, 2e-5, 1e-3, 0.1, 1.0})
        for (const double x : starts)
        {
            a.push_back (x);
            b.push_back (x - d);
        }
    const auto signal = randomIn (-9.0, 9.0, 40001, 22);
    for (size_t i = 0; i + 1 < signal.size(); ++i)
    {
        a.push_back (signal[i]);
        b.push_back (signal[i + 1]);
    }
    const auto far = randomMagnitudes (-30.0, 30.0, 20000, 23);
    for (size_t i = 0; i + 1 < far.size(); i += 2)
    {
        a.push_back (far[i]);
        b.push_back (far[i + 1]);
    }
}

/** The first few inputs whose lane result differs from the scalar one, and how many there are. */
struct Mismatches
{
    int count = 0;
    std::string first;

    void check (const std::string& what, double lane, double scalar)
    {
        if (same (lane, scalar))
            return;
        if (++count <= 5)
        {
            char line[200];
            std::snprintf (line, sizeof (line), "\n  %s: lane %.17g (%a), scalar %.17g (%a)", what.c_str(), lane, lane, scalar,
                           scalar);
            first += line;
        }
    }
};

std::string at (double x)
{
    char s[60];
    std::snprintf (s, sizeof (s), "%.17g (%a)", x, x);
    return s;
}

/** A lane form over the inputs in runs of n lanes, the last one padded with zeros. */
std::vector<double> inRuns (const Build& build, LaneForm form, const std::vector<double>& x, int n, const FilterBank& bank)
{
    std::vector<double> out (x.size());
    for (size_t i = 0; i < x.size(); i += (size_t) n)
    {
        std::vector<double> in ((size_t) n, 0.0), result ((size_t) n);
        const size_t count = std::min ((size_t) n, x.size() - i);
        std::copy_n (x.begin() + (std::ptrdiff_t) i, count, in.begin());
        build.run ({form, in.data(), nullptr, result.data(), n, &bank});
        std::copy_n (result.begin(), count, out.begin() + (std::ptrdiff_t) i);
    }
    return out;
}

class LaneCurves : public testing::TestWithParam<Build>
{
};

TEST_P (LaneCurves, EqualTheScalarFormsToTheBit)
{
    const Build& build = GetParam();
    if (!build.runs())
        GTEST_SKIP() << "this processor cannot run the " << build.name << " lane build";

    const auto x = curveInputs();
    std::vector<double> a, b;
    meanInputs (a, b);

    FilterBank bank;
    circuits::buildBiteTable (bank.HAD);
    // Bite's table read: its input is the drive times the signal, over the table and beyond it.
    auto u = curveInputs();
    for (const double v : around ({bank.HAD.lo, bank.HAD.hi, 0.0, bank.HAD.lo + bank.HAD.h, bank.HAD.hi - bank.HAD.h}, 200))
        u.push_back (v);
    for (const double v : randomIn (-40.0, 40.0, 100000, 31))
        u.push_back (v);

    // Each form of one input, the runs it takes in the filter and the scalar form it stands for.
    struct Form
    {
        const char* name;
        LaneForm form;
        int n;
        const std::vector<double>& inputs;
        std::function<double (double)> scalar;
    };
    const Form forms[] = {
        {"clip, lane by lane", LaneForm::clip, LANES, x, circuits::softClip},
        {"clip, in fours", LaneForm::clipFours, LANES, x, circuits::softClip},
        {"the curve's integral at a host sample's points", LaneForm::integrals, POINTS, x, circuits::softClipIntegral},
        {"the curve's integral at both ends of every lane", LaneForm::integrals, 2 * LANES, x, circuits::softClipIntegral},
        {"Bite's table", LaneForm::tableAt, POINTS, u, [&] (double v) { return bank.HAD.at (v); }},
    };
    const auto compare = [&] (const Form& form, Mismatches& m)
    {
        const auto y = inRuns (build, form.form, form.inputs, form.n, bank);
        for (size_t i = 0; i < y.size(); ++i)
            m.check (at (form.inputs[i]), y[i], form.scalar (form.inputs[i]));
    };
    // The curve's mean over a line, from a[e] to b[e] for every lane.
    const auto compareMeans = [&] (Mismatches& m)
    {
        for (size_t i = 0; i < a.size(); i += LANES)
        {
            double from[LANES]{}, to[LANES]{}, y[LANES];
            const size_t count = std::min ((size_t) LANES, a.size() - i);
            std::copy_n (a.begin() + (std::ptrdiff_t) i, count, from);
            std::copy_n (b.begin() + (std::ptrdiff_t) i, count, to);
            build.run ({LaneForm::means, from, to, y, LANES, nullptr});
            for (size_t e = 0; e < count; ++e)
                m.check (at (from[e]) + " to " + at (to[e]), y[e], circuits::softClipMean (from[e], to[e]));
        }
    };

    // As the tests run, and as the audio thread runs: denormals flushed to zero and read as zero.
    for (const bool flushed : {false, true})
    {
#if LANE_TEST_MXCSR
        const unsigned saved = _mm_getcsr();
        if (flushed)
            _mm_setcsr (saved | 0x8040);
#else
        if (flushed)
            break;
#endif
        const auto expectNone = [&] (const char* name, const Mismatches& m)
        {
            EXPECT_EQ (m.count, 0) << name << " in the " << build.name << " lane build" << (flushed ? " with denormals off" : "")
                                   << " differs from the scalar form at" << m.first;
        };
        for (const auto& form : forms)
        {
            Mismatches m;
            compare (form, m);
            expectNone (form.name, m);
        }
        Mismatches m;
        compareMeans (m);
        expectNone ("the curve's mean over a line", m);
#if LANE_TEST_MXCSR
        _mm_setcsr (saved);
#endif
    }
}

// The engine runs the widest build this processor has, picked as the program loads; a build the
// processor lacks is refused (it would stop the program) and leaves the pick as it was.
TEST (LaneBuilds, TheWidestTheProcessorRunsIsPickedAndNoneItLacks)
{
    auto widest = LaneBuild::baseline;
#if defined(__GNUC__) && defined(__x86_64__)
    if (__builtin_cpu_supports ("avx512f"))
        widest = LaneBuild::avx512;
    else if (__builtin_cpu_supports ("avx2"))
        widest = LaneBuild::avx2;
#endif
    EXPECT_EQ (laneBuild(), widest);

    for (const auto build : {LaneBuild::avx2, LaneBuild::avx512})
        if (build > widest)
        {
            EXPECT_FALSE (useLaneBuild (build));
            EXPECT_EQ (laneBuild(), widest);
        }
    EXPECT_TRUE (useLaneBuild (LaneBuild::baseline));
    EXPECT_EQ (laneBuild(), LaneBuild::baseline);
    EXPECT_TRUE (useLaneBuild (widest));
}

INSTANTIATE_TEST_SUITE_P (EveryLaneBuild, LaneCurves, testing::ValuesIn (builds()),
                          [] (const testing::TestParamInfo<Build>& build) { return std::string (build.param.name); });

} // namespace
