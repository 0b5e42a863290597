/*
 * Steps the engine through chunks of 128 samples and compares its current values cv with their
 * targets tv. The first chunk after prepare takes the targets directly, so the gliding tests
 * render one chunk before they change a setting. From then on the distance shrinks exponentially
 * with the samples rendered, ends exactly on the target, and is skipped when snap is set.
 */
#include "EngineFixture.h"

#include <functional>
#include <limits>

namespace
{
using namespace enginetest;
namespace glide = rendax::glide;

TEST (EngineGlide, FirstChunkStartsAtTheTargets)
{
    auto s = unityDefaults();
    s[setting::freq] = 3000.0f;
    s[setting::circuit] = 1.0f;
    TestEngine engine;
    prepare (engine, s);
    Signal signal (128);
    process (engine, signal, s, {128});
    for (int j = 0; j < glide::NP; ++j)
        EXPECT_EQ (engine.cv[(size_t) j], engine.tv[(size_t) j]) << "value " << j;
}

TEST (EngineGlide, FrequencyStepMovesAnEighthPerChunkAndLandsExactly)
{
    auto s = steady (900.0f);
    TestEngine engine;
    prepare (engine, s);
    Signal chunk (128);
    process (engine, chunk, s, {128});

    s[setting::freq] = 1800.0f;
    // The glide has a time constant of 20 ms, 960 samples at 48 kHz, so a chunk covers 1 -
    // exp(-128 / 960) = 0.1248 of what is left.
    const double target = std::log (1800.0), share = 1.0 - std::exp (-128.0 / (0.02 * 48000.0));
    EXPECT_NEAR (share, 0.125, 0.001);

    double expected = std::log (900.0);
    int chunks = 0;
    while (chunks < 200 && !std::equal_to<double>{}(engine.cv[glide::LNF], target))
    {
        process (engine, chunk, s, {128});
        ++chunks;
        expected += (target - expected) * share;
        if (std::abs (target - expected) < 1e-6)
            expected = target;
        // Exact equality holds because expected repeats the same double operations in the same
        // order; an equivalent formula rounded differently would fail here.
        ASSERT_EQ (engine.cv[glide::LNF], expected) << "chunk " << chunks;
    }
    EXPECT_EQ (engine.cv[glide::LNF], target);
    // The way is ln 2 = 0.693 and the landing threshold 1e-6, so it takes ln(693147) / 0.1333,
    // about 101 chunks.
    EXPECT_GT (chunks, 80);
    EXPECT_LT (chunks, 120);
}

TEST (EngineGlide, ChunkLengthDoesNotChangeTheGlide)
{
    auto s = steady (400.0f);
    TestEngine ones, whole;
    prepare (ones, s);
    prepare (whole, s);
    Signal signal (128);
    process (ones, signal, s, {128});
    process (whole, signal, s, {128});

    s[setting::freq] = 5000.0f;
    s[setting::res] = 80.0f;
    for (int k = 0; k < 10; ++k)
    {
        // 128 steps of exp(-1 / 960) multiply up to one of exp(-128 / 960), so just rounding may
        // differ. After ten rounds about 26 % of the way is left, far from the landing threshold.
        process (ones, signal, s, {1});
        process (whole, signal, s, {128});
        for (int j = 0; j < glide::NP; ++j)
            EXPECT_NEAR (ones.cv[(size_t) j], whole.cv[(size_t) j], 1e-12) << "chunk " << k << ", value " << j;
    }
}

TEST (EngineGlide, AValueThatStopsBeingANumberIsReplacedAndTheNextChunkSnaps)
{
    auto s = steady();
    TestEngine engine;
    prepare (engine, s);
    Signal signal (128, 0.1f);
    process (engine, signal, s, {128});

    s[setting::freq] = 2000.0f;
    // NaN would survive any further glide step, so the engine has to write the target itself.
    engine.cv[glide::LNF] = std::numeric_limits<double>::quiet_NaN();
    process (engine, signal, s, {128});
    EXPECT_EQ (engine.cv[glide::LNF], engine.tv[glide::LNF]);
    EXPECT_TRUE (engine.snap);

    s[setting::res] = 90.0f; // a change that would otherwise glide
    process (engine, signal, s, {128});
    EXPECT_FALSE (engine.snap);
    for (int j = 0; j < glide::NP; ++j)
        EXPECT_EQ (engine.cv[(size_t) j], engine.tv[(size_t) j]) << "value " << j;
}

} // namespace
