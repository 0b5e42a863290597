/*
 * Follows transport data from a fake play head through readHostInfo() to its three readers: the
 * returned record, the values published for the editor, and the engine during processBlock(). The
 * table test covers which tempo, position and metre values are accepted and what replaces the
 * refused ones. The other two cover a play head that stops answering or is removed, and the
 * delivery to the engine with a block.
 */
#include "ShellFixtures.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
using PositionInfo = juce::AudioPlayHead::PositionInfo;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// What the fake host reports. An empty Optional means the host gives no such value, which differs
// from giving a bad one, though both end in the same default.
struct Position
{
    juce::Optional<double> tempo;
    juce::Optional<double> quarters;
    juce::Optional<juce::AudioPlayHead::TimeSignature> metre;
    bool playing = false;
};

// Rows fill this by position, so the field order is part of the table: tempo, three flags, quarter
// position, then the metre.
struct Expected
{
    double bpm;
    bool hasBpm, playing, hasPos;
    double ppq;
    int numerator, denominator;
};

juce::AudioPlayHead::TimeSignature metre (int n, int d)
{
    juce::AudioPlayHead::TimeSignature t;
    t.numerator = n;
    t.denominator = d;
    return t;
}

TEST (HostInfo, PlayHeadValuesAreCheckedBeforeUse)
{
    struct Row
    {
        const char* what;
        Position position;
        Expected expected;
    };

    // The result when nothing usable arrives: 120 bpm, 4/4, position 0 and all flags off. The
    // tempo holds a usable number even then, so hasBpm is what tells a real 120 from the default.
    const Expected none{120, false, false, false, 0, 4, 4};
    // Rows sit on both sides of each limit: tempo 1.0 is refused and 1.0001 taken, a numerator of
    // 64 is taken and 65 refused, and a denominator of 12 is refused while 1, 8 and 32 pass. Each
    // value is judged alone, so a NaN position still leaves playing true.
    const Row rows[] = {
        {"an empty position", {}, none},
        {"tempo 1.0 is refused", {1.0, {}, {}, false}, none},
        {"tempo 1.0001 is taken", {1.0001, {}, {}, false}, {1.0001, true, false, false, 0, 4, 4}},
        {"tempo NaN", {nan, {}, {}, false}, none},
        {"tempo infinite", {inf, {}, {}, false}, none},
        {"tempo 0.5", {0.5, {}, {}, false}, none},
        {"tempo 133 playing", {133.0, {}, {}, true}, {133, true, true, false, 0, 4, 4}},
        {"position taken", {{}, 12.5, {}, true}, {120, false, true, true, 12.5, 4, 4}},
        {"negative position taken", {{}, -2.0, {}, false}, {120, false, false, true, -2.0, 4, 4}},
        {"position NaN", {{}, nan, {}, true}, {120, false, true, false, 0, 4, 4}},
        {"position infinite", {{}, -inf, {}, false}, none},
        {"metre 7/8 taken", {{}, {}, metre (7, 8), false}, {120, false, false, false, 0, 7, 8}},
        {"metre 64/32 taken", {{}, {}, metre (64, 32), false}, {120, false, false, false, 0, 64, 32}},
        {"metre 1/1 taken", {{}, {}, metre (1, 1), false}, {120, false, false, false, 0, 1, 1}},
        {"metre 3/12 refused", {{}, {}, metre (3, 12), false}, none},
        {"metre 0/4 refused", {{}, {}, metre (0, 4), false}, none},
        {"metre 65/4 refused", {{}, {}, metre (65, 4), false}, none},
        {"metre 4/0 refused", {{}, {}, metre (4, 0), false}, none},
    };

    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.what);
        // A new processor for each row keeps values published by one row from satisfying the
        // checks of the next.
        kq::ShellProcessor p (kqtest::probeDefinition (std::make_shared<kqtest::ProbeLog>()));
        kqtest::FakePlayHead head;
        PositionInfo info;
        info.setBpm (r.position.tempo);
        info.setPpqPosition (r.position.quarters);
        info.setTimeSignature (r.position.metre);
        info.setIsPlaying (r.position.playing);
        head.position = info;
        // Passes a pointer to the local head, which therefore has to outlive the read below.
        p.setPlayHead (&head);

        const auto hi = p.readHostInfo();
        EXPECT_DOUBLE_EQ (hi.bpm, r.expected.bpm);
        EXPECT_EQ (hi.hasBpm, r.expected.hasBpm);
        EXPECT_EQ (hi.playing, r.expected.playing);
        EXPECT_EQ (hi.hasPos, r.expected.hasPos);
        EXPECT_DOUBLE_EQ (hi.ppq, r.expected.ppq);
        EXPECT_EQ (hi.numerator, r.expected.numerator);
        EXPECT_EQ (hi.denominator, r.expected.denominator);

        // What the editor sees.
        EXPECT_FLOAT_EQ (p.bpm.load(), (float) r.expected.bpm);
        EXPECT_EQ (p.playing.load(), r.expected.playing);
        EXPECT_EQ (p.hasPos.load(), r.expected.hasPos);
        EXPECT_DOUBLE_EQ (p.ppq.load(), r.expected.ppq);
    }
}

TEST (HostInfo, WithoutPlayHeadOrPositionTheDefaultsArePublished)
{
    kq::ShellProcessor p (kqtest::probeDefinition (std::make_shared<kqtest::ProbeLog>()));
    kqtest::FakePlayHead head;
    PositionInfo playingAt;
    playingAt.setBpm (90.0);
    playingAt.setIsPlaying (true);
    playingAt.setPpqPosition (3.0);
    head.position = playingAt;
    p.setPlayHead (&head);
    p.readHostInfo();
    // Proves that the first read published real values. Without it, the fallback checks below
    // could pass on values that were never changed.
    ASSERT_TRUE (p.playing.load());

    // The play head stops answering: everything falls back, also for the editor.
    head.position = {};
    auto hi = p.readHostInfo();
    EXPECT_FALSE (hi.hasBpm || hi.playing || hi.hasPos);
    EXPECT_FLOAT_EQ (p.bpm.load(), 120.0f);
    EXPECT_FALSE (p.playing.load());
    EXPECT_DOUBLE_EQ (p.ppq.load(), 0.0);

    // Removing the play head is a separate case from one that is present but returns no position.
    // Both must lead to the same defaults.
    p.setPlayHead (nullptr);
    hi = p.readHostInfo();
    EXPECT_DOUBLE_EQ (hi.bpm, 120.0);
    EXPECT_EQ (hi.numerator, 4);
    EXPECT_EQ (hi.denominator, 4);
}

TEST (HostInfo, EngineGetsTheTransportWithEveryBlock)
{
    // The test and the probe engine share this log, so what the engine received can be read here
    // after the block.
    auto log = std::make_shared<kqtest::ProbeLog>();
    kq::ShellProcessor p (kqtest::probeDefinition (log));
    kqtest::FakePlayHead head;
    PositionInfo info;
    info.setBpm (140.0);
    info.setIsPlaying (true);
    info.setPpqPosition (8.0);
    info.setTimeSignature (metre (7, 8));
    head.position = info;
    p.setPlayHead (&head);

    // Preparation comes before the first block, with the same block size of 256 as the buffer
    // below.
    p.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    // A new AudioBuffer does not zero its samples, so it is cleared to give the engine defined
    // input.
    buffer.clear();
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);

    // The values differ from the defaults of 120, 0 and 4/4, so a match shows that the host's data
    // reached the engine.
    EXPECT_DOUBLE_EQ (log->lastHost.bpm, 140.0);
    EXPECT_TRUE (log->lastHost.hasBpm && log->lastHost.playing && log->lastHost.hasPos);
    EXPECT_DOUBLE_EQ (log->lastHost.ppq, 8.0);
    EXPECT_EQ (log->lastHost.numerator, 7);
    EXPECT_EQ (log->lastHost.denominator, 8);
}

} // namespace
