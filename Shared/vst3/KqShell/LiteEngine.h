#pragma once

#include "ParamMap.h"

#include <KqFx/Engine.h>

#include <memory>
#include <vector>

namespace kq
{

/** Drives a full engine from a Lite product's values: expands them with a ParamMap
    wherever an operation takes settings, and forwards everything else. */
class LiteEngine : public Engine
{
public:
    LiteEngine (ParamMap map, std::unique_ptr<Engine> inner);
    ~LiteEngine() override;

    void prepare (double sampleRate, int maxBlockSize, int numOutputChannels) override;
    void process (juce::AudioBuffer<float>& block, const float* settings, const HostInfo& host) override;
    double tailSeconds (const float* settings) const override;
    int latencySamples() const override;
    int updateParams (const float* settings) override;
    void idle (const float* settings) override;
    void writeTelemetry (juce::DynamicObject& telemetry) override;
    void setSidechain (const float* left, const float* right) override;
    void handleMessage (const juce::var& message) override;
    juce::String getState() const override;
    void setState (const juce::String& state) override;

    Engine& getInner() noexcept { return *inner; }
    const ParamMap& getMap() const noexcept { return map; }

private:
    ParamMap map;
    std::unique_ptr<Engine> inner;
    // One array per thread that expands values, so none is ever shared.
    std::vector<float> audioValues;
    std::vector<float> idleValues;
};

} // namespace kq
