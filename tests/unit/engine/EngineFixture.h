#pragma once

#include <engine/RendaxEngine.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <vector>

namespace enginetest
{

namespace setting = rendax::setting;
using Settings = std::array<float, setting::count>;

/** The engine with its inner state open to the tests. */
class TestEngine : public rendax::EngineT<0>
{
public:
    using EngineT::cv;
    using EngineT::filters;
    using EngineT::mod;
    using EngineT::over;
    using EngineT::snap;
    using EngineT::telemetryLock;
    using EngineT::tv;
};

/** The table defaults with OUTPUT at 0 dB, so levels pass unchanged. */
inline Settings unityDefaults()
{
    auto s = rendax::settingDefaults();
    s[setting::out] = 0.0f;
    return s;
}

/** A steady filter: no LFO sweep, no envelope. */
inline Settings steady (float freq = 900.0f)
{
    auto s = unityDefaults();
    s[setting::freq] = freq;
    s[setting::depth] = 0.0f;
    return s;
}

inline kq::HostInfo playingAt (double ppq, double bpm = 120.0)
{
    kq::HostInfo h;
    h.bpm = bpm;
    h.hasBpm = true;
    h.playing = true;
    h.hasPos = true;
    h.ppq = ppq;
    return h;
}

/** Stereo float signal, processed block by block as the shell would, moving the song on. */
struct Signal
{
    std::vector<float> left, right;

    explicit Signal (size_t length = 0, float value = 0.0f) : left (length, value), right (length, value) {}

    static Signal noise (size_t length, int seed, float level = 0.5f)
    {
        Signal s (length);
        juce::Random random (seed);
        for (size_t i = 0; i < length; ++i)
        {
            s.left[i] = level * (2.0f * random.nextFloat() - 1.0f);
            s.right[i] = level * (2.0f * random.nextFloat() - 1.0f);
        }
        return s;
    }

    size_t size() const { return left.size(); }
};

inline void prepare (kq::Engine& engine, const Settings& s, double rate = 48000.0)
{
    engine.prepare (rate, 512, 2);
    engine.updateParams (s.data());
}

/** Processes the signal in place in blocks of the given sizes (cycled), allocating nothing;
    between blocks the host position moves on when it plays. key, when given, is the side-chain. */
inline void process (kq::Engine& engine, Signal& signal, const Settings& s, std::initializer_list<int> blockSizes,
                     kq::HostInfo host = {}, double rate = 48000.0, const Signal* key = nullptr)
{
    size_t pos = 0, b = 0;
    while (pos < signal.size())
    {
        const auto wanted = *(blockSizes.begin() + (b++ % blockSizes.size()));
        const auto n = (int) std::min<size_t> ((size_t) wanted, signal.size() - pos);
        float* chans[] = {signal.left.data() + pos, signal.right.data() + pos};
        juce::AudioBuffer<float> block (chans, 2, n);
        if (key != nullptr)
            engine.setSidechain (key->left.data() + pos, key->right.data() + pos);
        engine.process (block, s.data(), host);
        if (host.playing && host.hasPos)
            host.ppq += n / rate * host.bpm / 60.0;
        pos += (size_t) n;
    }
}

inline juce::DynamicObject::Ptr readTelemetry (kq::Engine& engine)
{
    juce::DynamicObject::Ptr t (new juce::DynamicObject());
    engine.writeTelemetry (*t);
    return t;
}

inline double telemetryValue (kq::Engine& engine, const char* key) { return (double) readTelemetry (engine)->getProperty (key); }

} // namespace enginetest
