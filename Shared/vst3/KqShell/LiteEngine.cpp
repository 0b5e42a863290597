/*
 * Expands a short settings array into the inner engine's full one before each call that takes
 * settings, and passes the other calls straight on. process and idle expand into member arrays
 * sized once by the constructor, so neither method may overlap with itself. tailSeconds and
 * updateParams expand into local arrays and leave both members untouched.
 */
#include "LiteEngine.h"

#include "ScratchValues.h"

namespace kq
{

// The sizes are read from the member map, since mapIn has already been moved from; this relies on
// map being declared before the arrays.
LiteEngine::LiteEngine (ParamMap mapIn, std::unique_ptr<Engine> innerIn) :
    map (std::move (mapIn)),
    inner (std::move (innerIn)),
    audioValues (map.defaults.size(), 0.0f),
    idleValues (map.defaults.size(), 0.0f)
{
}

LiteEngine::~LiteEngine() = default;

void LiteEngine::prepare (double sampleRate, int maxBlockSize, int numOutputChannels)
{
    inner->prepare (sampleRate, maxBlockSize, numOutputChannels);
}

void LiteEngine::process (juce::AudioBuffer<float>& block, const float* settings, const HostInfo& host)
{
    map.applyMap (settings, audioValues.data());
    inner->process (block, audioValues.data(), host);
}

double LiteEngine::tailSeconds (const float* settings) const
{
    // Hosts may ask from any thread, the audio thread included: expand on the stack.
    ScratchValues full (map.defaults.size());
    // The result depends on the values, so the inner engine must see the expanded array, never the
    // short one.
    map.applyMap (settings, full.data());
    return inner->tailSeconds (full.data());
}

int LiteEngine::latencySamples() const { return inner->latencySamples(); }

int LiteEngine::updateParams (const float* settings)
{
    // A local array keeps this call from overwriting values that process or idle may be using.
    ScratchValues full (map.defaults.size());
    map.applyMap (settings, full.data());
    return inner->updateParams (full.data());
}

void LiteEngine::idle (const float* settings)
{
    map.applyMap (settings, idleValues.data());
    inner->idle (idleValues.data());
}

void LiteEngine::writeTelemetry (juce::DynamicObject& telemetry) { inner->writeTelemetry (telemetry); }

void LiteEngine::setSidechain (const float* left, const float* right) { inner->setSidechain (left, right); }

void LiteEngine::handleMessage (const juce::var& message) { inner->handleMessage (message); }

juce::String LiteEngine::getState() const { return inner->getState(); }

void LiteEngine::setState (const juce::String& state) { inner->setState (state); }

} // namespace kq
