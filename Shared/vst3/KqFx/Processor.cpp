/*
 * Runs a product's audio hooks inside a common frame of dry/wet mix, output gain, bypass, latency
 * changes and metering. process stages the settings, announces changes through onParamsChanged and
 * cuts the block into chunks. Each chunk is copied to double precision, processed by
 * processDouble, blended with a dry signal delayed by the same latency and written back in place.
 * Smoothed values, gate and dry lines carry over from chunk to chunk, and prepare must run first
 * because it allocates the dry lines. Meter values reach writeTelemetry through atomics.
 */
#include "Processor.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace kq::fx
{

namespace
{
    constexpr double latencyFadeSeconds = 0.01;
    constexpr double smoothingSeconds = 0.02;
    // An exponential glide never quite arrives; within this distance it lands on the target, so a
    // full bypass becomes exactly 1.
    constexpr double smoothingSnap = 1.0e-5;

    double glide (double current, double target, double factor) noexcept
    {
        const auto v = current + (target - current) * factor;
        return std::abs (target - v) < smoothingSnap ? target : v;
    }

    // Within one reading interval the held value can only rise; writeTelemetry takes it and sets
    // it back to 0.
    void raiseHeldPeak (std::atomic<float>& held, double chunkPeak) noexcept
    {
        const auto peak = (float) chunkPeak;
        if (peak > held.load (std::memory_order_relaxed))
            held.store (peak, std::memory_order_relaxed);
    }
} // namespace

Processor::Processor() : lastValues ((size_t) numParams, 0.0f), staged ((size_t) numParams, 0.0f) { params = staged.data(); }

Processor::~Processor() = default;

void Processor::prepare (double newSampleRate, int maxBlockSize, int numOutputChannels)
{
    juce::ignoreUnused (maxBlockSize, numOutputChannels);

    // A rate that is not finite or not positive would poison every division below.
    if (std::isfinite (newSampleRate) && newSampleRate > 0.0)
        sampleRate = newSampleRate;
    publishedRate.store (sampleRate);

    byp = 0.0;
    mix = 1.0;
    gain = 1.0;
    gate = 1.0;
    lat = 0;
    wait = 0;
    dpos = 0;
    chunkPeakIn = chunkPeakOut = 0.0;
    // Makes the next block jump to its mix, gain and bypass targets, and its first chunk adopt the
    // latency without a fade.
    ready = started = false;

    for (auto& line : dry)
        line.assign ((size_t) DLEN, 0.0f);

    std::fill (staged.begin(), staged.end(), 0.0f);
    params = staged.data();

    // The hooks run once the rate is settled, and see settings that are all 0 until the first
    // block or updateParams stages real ones.
    onPrepare();
    onReset();

    reportedLatency.store (0);
    busySeconds = audioSeconds = 0.0;
}

// Only the reported figure changes here. The delay in use, lat, follows in stepLatencyGate, where
// the switch can be hidden by a fade.
int Processor::updateParams (const float* settings)
{
    stageSettings (settings);
    onParamsChanged();
    const auto latencyNow = juce::jlimit (0, latencyLimit, latency());
    std::fill (staged.begin(), staged.end(), 0.0f);
    reportedLatency.store (latencyNow);
    return latencyNow;
}

int Processor::latencySamples() const { return reportedLatency.load(); }

double Processor::tailSeconds (const float*) const { return 0.0; }

void Processor::idle (const float*) {}

juce::String Processor::getState() const { return {}; }

void Processor::setState (const juce::String&) {}

// The samples are not copied, so both arrays must stay valid until the next process call returns;
// it drops the pointers on every exit.
void Processor::setSidechain (const float* left, const float* right)
{
    keyInL = left;
    keyInR = right != nullptr ? right : left;
}

// A non-null array must hold numParams floats. With null, the values staged before stay in force.
void Processor::stageSettings (const float* settings)
{
    if (settings != nullptr)
        std::copy (settings, settings + numParams, staged.begin());
    params = staged.data();
}

// A non-negative mixOverride wins over the setting at mixIndex; with neither, the result is fully
// wet. The source is in percent, so 25 gives 0.25.
double Processor::mixTarget() const
{
    double m = 100.0;
    if (mixOverride >= 0.0)
        m = mixOverride;
    else if (mixIndex >= 0)
        m = params[mixIndex];

    // A setting that is not a number rests at full wet instead of silencing every chunk.
    return std::isfinite (m) ? m / 100.0 : 1.0;
}

// Converts decibels to a factor: -20 dB gives 0.1, and no output setting means 0 dB, a factor of
// 1.
double Processor::gainTarget() const
{
    const double dB = outIndex >= 0 ? (double) params[outIndex] : 0.0;
    const auto g = std::pow (10.0, dB / 20.0); // -inf dB is silence; NaN or +inf rests at unity
    return std::isfinite (g) ? g : 1.0;
}

double Processor::bypassTarget() const { return (bypassIndex >= 0 && params[bypassIndex] > 0.5f) ? 1.0 : 0.0; }

void Processor::clearDryLines()
{
    for (auto& line : dry)
        std::fill (line.begin(), line.end(), 0.0f);
}

// Expects a non-negative amount. The limit is tested by subtraction so that the test itself cannot
// overflow: at INT_MAX - 3, adding 8 gives INT_MAX. A failed exchange reloads current, so a reset
// by writeTelemetry in between is respected.
void addSaturating (std::atomic<int>& counter, int amount) noexcept
{
    auto current = counter.load (std::memory_order_relaxed);
    while (!counter.compare_exchange_weak (current, current > INT_MAX - amount ? INT_MAX : current + amount,
                                           std::memory_order_relaxed))
    {
    }
}

void Processor::process (juce::AudioBuffer<float>& block, const float* settings, const HostInfo& hostRecord)
{
    const auto n = block.getNumSamples();
    const auto chans = juce::jmin (block.getNumChannels(), 2);

    // Before the first prepare there are no dry lines: leave the block alone.
    if (n <= 0 || chans <= 0 || dry[0].empty())
    {
        keyInL = keyInR = nullptr;
        return;
    }

    const auto t0 = juce::Time::getHighResolutionTicks();

    host = hostRecord;
    auto* left = block.getWritePointer (0);
    auto* right = chans == 2 ? block.getWritePointer (1) : nullptr;

    stageSettings (settings);

    if (!ready)
    {
        // Starting on the targets avoids an audible glide from the defaults set in prepare.
        mix = mixTarget();
        gain = gainTarget();
        byp = bypassTarget();
        ready = true;
        std::copy (staged.begin(), staged.end(), lastValues.begin());
        onParamsChanged();
    }
    else if (std::memcmp (staged.data(), lastValues.data(), staged.size() * sizeof (float)) != 0)
    {
        // The comparison is of bytes, not values, so a NaN that stays put does not trigger
        // onParamsChanged on every block.
        std::copy (staged.begin(), staged.end(), lastValues.begin());
        onParamsChanged();
    }

    for (int offset = 0; offset < n; offset += chunkLength)
    {
        const auto len = juce::jmin (chunkLength, n - offset);
        processChunk (left + offset, right != nullptr ? right + offset : nullptr, len, offset);

        // Moves the copied transport to the next chunk's start, in quarter notes: at 120 bpm and
        // 48 kHz, 24000 samples add 1.
        if (host.playing && host.hasPos)
            host.ppq += len / sampleRate * host.bpm / 60.0;
    }

    keyInL = keyInR = nullptr;

    busySeconds += (double) (juce::Time::getHighResolutionTicks() - t0) / (double) juce::Time::getHighResolutionTicksPerSecond();
    audioSeconds += n / sampleRate;

    // Averages the load over at least one second of audio, so single slow blocks do not make the
    // figure jump.
    if (audioSeconds >= 1.0)
    {
        load.store ((float) (busySeconds / audioSeconds));
        busySeconds = audioSeconds = 0.0;
    }
}

// The order matters: the input is copied before the output overwrites it, and the latency gate
// runs before the dry lines are written because it may change lat and clear them.
void Processor::processChunk (float* left, float* right, int n, int offset)
{
    Chunk wetL, wetR;

    readSidechain (n, offset);
    readInput (left, right, wetL, wetR, n);
    const auto fade = stepLatencyGate (n);
    writeDryLines (wetL, wetR, n);

    processDouble (wetL.data(), wetR.data(), n);

    const auto ramps = stepSmoothing (n);
    if (mixAndGuard (left, right, wetL, wetR, n, ramps, fade))
        recoverFromRunaway();

    finishChunk (left, right, n);
}

void Processor::readSidechain (int n, int offset)
{
    // The pointers are the whole block's, hence the offset.
    keyed = keyInL != nullptr;
    // Testing the left pointer is enough, since setSidechain points the right one at the left when
    // it is null.
    if (keyed)
    {
        for (int i = 0; i < n; ++i)
        {
            keyL[(size_t) i] = clean (keyInL[offset + i]);
            keyR[(size_t) i] = clean (keyInR[offset + i]);
        }
    }
    else
    {
        std::fill (keyL.begin(), keyL.begin() + n, 0.0);
        std::fill (keyR.begin(), keyR.begin() + n, 0.0);
    }
}

// A mono input is doubled into wetR, so the later steps can work on two channels throughout.
void Processor::readInput (const float* left, const float* right, Chunk& wetL, Chunk& wetR, int n)
{
    for (int i = 0; i < n; ++i)
    {
        wetL[(size_t) i] = clean (left[i]);
        wetR[(size_t) i] = right != nullptr ? clean (right[i]) : wetL[(size_t) i];
        chunkPeakIn = std::max ({chunkPeakIn, std::abs (wetL[(size_t) i]), std::abs (wetR[(size_t) i])});
    }
}

Processor::Ramp Processor::stepLatencyGate (int n)
{
    // A change of the engine's delay fades down, switches while silent, waits for the new
    // delay to fill and fades back up.
    const auto want = juce::jlimit (0, latencyLimit, latency());
    // The share of the fade this chunk covers: at 48 kHz the fade lasts 480 samples, so 48 samples
    // move the gate by 0.1.
    const auto step = n / (latencyFadeSeconds * sampleRate);
    const auto gate0 = gate;
    double gate1;

    if (wait > 0)
        wait -= n;

    // If the engine returns to the old latency before the gate has closed, the fade simply
    // reverses and nothing is reset.
    if (want == lat && wait <= 0)
    {
        gate1 = std::min (gate0 + step, 1.0);
    }
    else
    {
        gate1 = std::max (gate0 - step, 0.0);

        // Tests the gate at the chunk's start: a chunk that only reaches 0 at its end is still
        // audible, so the switch waits for the next one.
        if (want != lat && (gate0 <= 0.0 || !started))
        {
            lat = want;
            reportedLatency.store (want);
            // Holds the gate shut while the new delay fills. A wait of 83 with chunks of 32 runs
            // 51, 19, -13, and the third chunk after the switch starts the fade up.
            wait = started ? want : 0;
            onReset();
            clearDryLines();
            gate1 = started ? 0.0 : 1.0;
        }
    }

    gate = gate1;
    started = true;
    return {gate0, gate1};
}

void Processor::writeDryLines (const Chunk& wetL, const Chunk& wetR, int n)
{
    // Write before read, so with no delay the dry sample is this input rounded to 32 bits.
    auto* dry0 = dry[0].data();
    auto* dry1 = dry[1].data();
    for (int i = 0; i < n; ++i)
    {
        const auto w = (dpos + i) & DMASK;
        dry0[w] = (float) wetL[(size_t) i];
        dry1[w] = (float) wetR[(size_t) i];
        // Early in the ring the difference is negative, and the mask wraps it to the end: position
        // 0 with a delay of 3 reads the third slot from the end. The delay must stay shorter than
        // the ring.
        const auto r = (dpos + i - lat) & DMASK;
        dryL[(size_t) i] = dry0[r];
        dryR[(size_t) i] = dry1[r];
    }
    dpos = (dpos + n) & DMASK;
}

Processor::Smoothing Processor::stepSmoothing (int n)
{
    // The factor follows the chunk's length, so two chunks of 48 glide as far as one of 96, which
    // at 48 kHz covers about 9.5 % of the distance.
    const auto c = 1.0 - std::exp (-n / (smoothingSeconds * sampleRate));
    const auto m0 = mix, g0 = gain, b0 = byp;
    const auto m1 = glide (m0, mixTarget(), c);
    const auto g1 = glide (g0, gainTarget(), c);
    const auto b1 = glide (b0, bypassTarget(), c);
    mix = m1;
    gain = g1;
    byp = b1;
    return {{m0, m1}, {g0, g1}, {b0, b1}};
}

bool Processor::mixAndGuard (float* left, float* right, const Chunk& wetL, const Chunk& wetR, int n, const Smoothing& ramps,
                             const Ramp& fade)
{
    bool ranAway = false;

    for (int i = 0; i < n; ++i)
    {
        const auto t = (double) (i + 1) / n; // lands exactly on 1 at the chunk's last sample
        const auto b = ramps.bypass.at (t);
        const auto g = ramps.gain.at (t);
        const auto m = ramps.mix.at (t);
        const auto gl = fade.at (t);
        // At full bypass wetShare is 0 and totalGain is 1, leaving the delayed dry signal at its
        // own level. Halfway, with a gain of 0.5 and full mix, they are 0.5 and 0.75.
        const auto wetShare = m * (1.0 - b);
        const auto totalGain = g + b * (1.0 - g);
        // Bends the linear gate into an S-curve with flat ends, so fades start and stop without a
        // corner; 0.25 becomes about 0.156.
        const auto s = gl * gl * (3.0 - 2.0 * gl);

        auto yL = (dryL[(size_t) i] + wetShare * (wetL[(size_t) i] - dryL[(size_t) i])) * totalGain * s;
        auto yR = (dryR[(size_t) i] + wetShare * (wetR[(size_t) i] - dryR[(size_t) i])) * totalGain * s;

        // Phrased as "not inside the bounds" because NaN fails every comparison and is thus caught
        // too. Both channels are silenced together.
        if (!(yL > -runawayBound && yL < runawayBound && yR > -runawayBound && yR < runawayBound))
        {
            yL = yR = 0.0;
            ranAway = true;
        }

        left[i] = (float) yL;
        if (right != nullptr)
            right[i] = (float) yR;

        chunkPeakOut = std::max ({chunkPeakOut, std::abs (yL), std::abs (yR)});
    }

    return ranAway;
}

// Clears what could feed the runaway back into the next chunk. A smoothed value that is not finite
// must be replaced, as glide would carry it on forever; finite ones keep gliding.
void Processor::recoverFromRunaway()
{
    onReset();
    clearDryLines();
    if (!std::isfinite (mix))
        mix = 1.0;
    if (!std::isfinite (gain))
        gain = 1.0;
    if (!std::isfinite (byp))
        byp = 0.0;
}

void Processor::finishChunk (float* left, float* right, int n)
{
    raiseHeldPeak (heldPeakIn, chunkPeakIn);
    raiseHeldPeak (heldPeakOut, chunkPeakOut);

    // Runs after the held peaks are raised but before the chunk peaks are cleared, so changes it
    // makes to the samples are not in those peaks. For mono both pointers are the same array.
    postProcess (left, right != nullptr ? right : left, n);

    chunkPeakIn = chunkPeakOut = 0.0;
    addSaturating (chunksSinceRead, 1);
    addSaturating (samplesSinceRead, n);
}

void Processor::writeTelemetry (juce::DynamicObject& telemetry)
{
    telemetry.setProperty ("type", "meter");
    // exchange reads and clears in one step, so a peak raised in between is kept for the next
    // read.
    telemetry.setProperty ("inPk", (double) heldPeakIn.exchange (0.0f));
    telemetry.setProperty ("outPk", (double) heldPeakOut.exchange (0.0f));
    telemetry.setProperty ("latency", reportedLatency.load());
    telemetry.setProperty ("load", (double) load.load());
    telemetry.setProperty ("overruns", 0);
    telemetry.setProperty ("sr", publishedRate.load());
    // True only if at least one chunk ran since the last read, which tells a stopped host from a
    // silent one.
    telemetry.setProperty ("live", chunksSinceRead.exchange (0) > 0);
    telemetry.setProperty ("span", samplesSinceRead.exchange (0));
    addTelemetry (telemetry);
}

void Processor::handleMessage (const juce::var& message)
{
    const auto type = message.getProperty ("type", {}).toString();

    // A "set" message is unpacked into its key and value; anything else, including one without a
    // type, goes on whole.
    if (type == "set")
        onSet (message.getProperty ("k", {}).toString(), message.getProperty ("v", {}));
    else
        onMessage (message);
}

} // namespace kq::fx
