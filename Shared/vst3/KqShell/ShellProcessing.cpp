/*
 * Turns each host block into engine output, mixed with a delayed dry signal when bypass is on.
 * processBlock fixes the parameters and transport, then cuts the block into slices no longer than
 * the prepared length; processSlice takes the side-chain key, stores the dry copy, runs the engine
 * and mixes. prepareToPlay must run first because it sizes the buffers; until then processBlock
 * leaves the audio alone and the timer does nothing. The delay position and bypass fade carry over
 * between slices and blocks. Definitions without audio leave early, after their MIDI work.
 */
#include "ShellProcessor.h"

#include <cmath>

namespace kq
{

namespace
{
    bool isAcceptedDenominator (int d) { return d == 1 || d == 2 || d == 4 || d == 8 || d == 16 || d == 32; }

    float finiteOrZero (float x) { return std::isfinite (x) ? x : 0.0f; }

    // The mask drops the channel, so 0x90 to 0x9f all match. A velocity of 0 means note-off in
    // MIDI and is not counted.
    bool isNoteOn (const juce::MidiMessageMetadata& event)
    {
        // Read from the raw bytes: building a MidiMessage for a long SysEx would allocate.
        return event.numBytes >= 3 && (event.data[0] & 0xf0) == 0x90 && event.data[2] > 0;
    }
} // namespace

HostInfo ShellProcessor::readHostInfo()
{
    HostInfo info;

    if (auto* head = getPlayHead())
    {
        if (const auto position = head->getPosition())
        {
            if (const auto tempo = position->getBpm(); tempo.hasValue() && std::isfinite (*tempo) && *tempo > 1.0)
            {
                info.bpm = *tempo;
                info.hasBpm = true;
            }

            info.playing = position->getIsPlaying();

            if (const auto quarters = position->getPpqPosition(); quarters.hasValue() && std::isfinite (*quarters))
            {
                info.ppq = *quarters;
                info.hasPos = true;
            }

            // A metre is taken whole or not at all: 7/8 passes, while 4/3 or 65/4 leaves the
            // values HostInfo starts with.
            if (const auto metre = position->getTimeSignature();
                metre.hasValue() && metre->numerator >= 1 && metre->numerator <= 64 && isAcceptedDenominator (metre->denominator))
            {
                info.numerator = metre->numerator;
                info.denominator = metre->denominator;
            }
        }
    }

    // Stored even without a play head, so the editor then sees HostInfo's starting values and not
    // those of an earlier block.
    bpm.store ((float) info.bpm);
    playing.store (info.playing);
    ppq.store (info.ppq);
    hasPos.store (info.hasPos);
    return info;
}

float ShellProcessor::restingBypassFade() const
{
    // 1 means fully dry, 0 fully engine. An engine that handles bypass itself keeps the fade at 0,
    // as does a definition with no bypass parameter, whose index is -1.
    const auto on = bypassIndex >= 0 && rawValues[(size_t) bypassIndex]->load() > 0.5f;
    return on && !definition.engineHandlesBypass ? 1.0f : 0.0f;
}

void ShellProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    readParams (values.data());
    engine->prepare (sampleRate, maximumExpectedSamplesPerBlock, definition.noAudio ? 0 : getTotalNumOutputChannels());
    setLatencySamples (engine->updateParams (values.data()));

    // Blocks longer than this are processed in slices of this length, so the
    // audio thread never has to grow a buffer.
    const auto sliceLength = juce::jmax (1, maximumExpectedSamplesPerBlock);
    dryBuffer.setSize (2, sliceLength);
    sidechainBuffer.setSize (2, sliceLength);
    dryBuffer.clear();
    sidechainBuffer.clear();

    // Starting at the resting value means a session opened with bypass on is dry from its first
    // sample, without a fade.
    bypassFade = restingBypassFade();
    if (std::isfinite (sampleRate) && sampleRate > 0.0)
    {
        preparedRate = sampleRate;
        // A full fade takes 20 ms: at 48000 Hz that is 960 samples, so each step is 1/960. An
        // unusable rate keeps the earlier step and rate.
        fadeStep = 1.0f / (float) (sampleRate * 0.02);
    }

    // One sample longer than the latency, so the buffer is never empty; processSlice subtracts it
    // again. A latency of 64 gives 65 samples and a delay of 64.
    delayBuffer.setSize (2, juce::jmax (0, engine->latencySamples()) + 1);
    delayBuffer.clear();

    delayWrite = 0;
    prepared.store (true);
}

void ShellProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals;
    const auto n = buffer.getNumSamples();

    // Nothing is sized before the first prepare: the host's audio passes untouched.
    if (!prepared.load())
        return;

    if (definition.noAudio)
    {
        buffer.clear();
        readParams (values.data());
        engine->processMidi (midi, n, values.data(), readHostInfo());

        // This loop reads the MIDI after the engine has handled it; a single note-on is enough to
        // light the meter.
        for (const auto event : midi)
        {
            if (isNoteOn (event))
            {
                peak.store (1.0f);
                break;
            }
        }
        return;
    }

    if (definition.wantsMidi)
    {
        readParams (values.data());
        engine->processMidi (midi, n, values.data(), readHostInfo());
    }

    if (definition.outputOnly)
    {
        buffer.clear();
        readParams (values.data());
        engine->processMidi (midi, n, values.data(), readHostInfo());
    }

    const auto* outputBus = getBus (false, 0);
    const auto* inputBus = getBus (true, 0);
    const auto outCh = outputBus != nullptr ? outputBus->getNumberOfChannels() : 0;
    const auto inCh = inputBus != nullptr ? inputBus->getNumberOfChannels() : 0;
    const auto chans = juce::jmin (buffer.getNumChannels(), juce::jmin (2, outCh));

    if (n == 0 || chans == 0)
        return;

    // A mono input feeds both sides; the copy is made per slice, after the side-chain key has
    // been taken, since a key bus's first channel can sit where the copy goes.
    const auto monoInput = inCh == 1 && chans == 2;

    // JUCE does not promise silence in output channels that have no matching input, so those
    // beyond both the processed and the input channels are cleared.
    for (auto c = juce::jmax (chans, getTotalNumInputChannels());
         c < juce::jmin (getTotalNumOutputChannels(), buffer.getNumChannels()); ++c)
        buffer.clear (c, 0, n);

    readParams (values.data());
    const auto host = readHostInfo();

    const auto sliceLength = dryBuffer.getNumSamples();
    float blockPeak = 0.0f;
    double blockSum = 0.0;

    for (int offset = 0; offset < n; offset += sliceLength)
    {
        auto sliceHost = host;
        // Moves the position on to the start of the slice. At 48000 Hz and 120 bpm, an offset of
        // 512 adds 512 / 48000 * 2, about 0.0213 quarter notes. A stopped transport does not
        // advance.
        if (offset > 0 && host.playing && host.hasPos)
            sliceHost.ppq += offset / preparedRate * host.bpm / 60.0;

        processSlice (buffer, offset, juce::jmin (sliceLength, n - offset), chans, monoInput, sliceHost, blockPeak, blockSum);
    }

    // The peak keeps the larger of the stored and the new value, while the rms is replaced each
    // block by the mean over n * chans samples.
    peak.exchange (juce::jmax (peak.load(), blockPeak));
    rms.exchange ((float) std::sqrt (blockSum / ((double) n * chans)));
}

void ShellProcessor::processSlice (juce::AudioBuffer<float>& buffer, int offset, int n, int chans, bool monoInput,
                                   const HostInfo& host, float& blockPeak, double& blockSum)
{
    // Side-chain key, copied so that a mono key feeds both sides.
    const float* keyL = nullptr;
    const float* keyR = nullptr;

    if (definition.hasSidechain && getBusCount (true) > 1)
    {
        const auto* keyBus = getBus (true, 1);
        // Checks that the key's channels really lie within the host's buffer before a view of them
        // is built.
        const auto fits = keyBus != nullptr && getChannelIndexInProcessBlockBuffer (true, 1, 0) + keyBus->getNumberOfChannels() <=
                                                   buffer.getNumChannels();

        if (fits && keyBus->isEnabled())
        {
            const auto key = getBusBuffer (buffer, true, 1);
            if (key.getNumChannels() > 0)
            {
                sidechainBuffer.copyFrom (0, 0, key, 0, offset, n);
                // A mono key gives min(1, 0) = 0, so channel 0 is copied again; a stereo key gives
                // channel 1.
                sidechainBuffer.copyFrom (1, 0, key, juce::jmin (1, key.getNumChannels() - 1), offset, n);
                keyL = sidechainBuffer.getReadPointer (0);
                keyR = sidechainBuffer.getReadPointer (1);
            }
        }
    }

    if (monoInput)
        buffer.copyFrom (1, offset, buffer, 0, offset, n);

    // Dry copy, delayed by the latency measured at prepare so that it lines up with the engine's output.
    const auto delayLength = delayBuffer.getNumSamples() - 1;
    for (int c = 0; c < chans; ++c)
    {
        const auto* in = buffer.getReadPointer (c, offset);
        auto* dry = dryBuffer.getWritePointer (c);
        auto* ring = delayBuffer.getWritePointer (c);
        auto position = delayWrite;

        for (int i = 0; i < n; ++i)
        {
            const auto x = finiteOrZero (in[i]);
            if (delayLength > 0)
            {
                // The old sample is read before the new one takes its place, so each sample comes
                // out exactly delayLength samples later. Non-finite input is stored as 0 and never
                // enters the ring.
                dry[i] = ring[position];
                ring[position] = x;
                if (++position == delayLength)
                    position = 0;
            }
            else
            {
                dry[i] = x;
            }
        }
    }
    // Advanced once, after the channels, because each starts from the same position. With a length
    // of 64, position 60 and 10 samples, it becomes 70 % 64 = 6.
    if (delayLength > 0)
        delayWrite = (delayWrite + n) % delayLength;

    // A view onto the host's own memory: the engine overwrites the input in place, which is why
    // the dry copy comes first.
    juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), chans, offset, n);
    engine->setSidechain (keyL, keyR);
    engine->process (block, values.data(), host);

    const auto target =
        (bypassIndex >= 0 && values[(size_t) bypassIndex] > 0.5f && !definition.engineHandlesBypass) ? 1.0f : 0.0f;

    float* out[2] = {buffer.getWritePointer (0, offset), chans > 1 ? buffer.getWritePointer (1, offset) : nullptr};
    const float* dry[2] = {dryBuffer.getReadPointer (0), dryBuffer.getReadPointer (1)};

    for (int i = 0; i < n; ++i)
    {
        // The fade moves once per sample for both channels, and the clamp stops it exactly on the
        // target. A switch made halfway turns it round from where it stands.
        if (bypassFade < target)
            bypassFade = juce::jmin (target, bypassFade + fadeStep);
        else if (bypassFade > target)
            bypassFade = juce::jmax (target, bypassFade - fadeStep);

        for (int c = 0; c < chans; ++c)
        {
            const auto y = finiteOrZero (out[c][i]);
            // At a fade of 0.25 the result is a quarter dry and three quarters engine output.
            const auto mixed = dry[c][i] * bypassFade + (1.0f - bypassFade) * y;
            out[c][i] = mixed;
            blockPeak = juce::jmax (blockPeak, std::abs (mixed));
            blockSum += (double) mixed * (double) mixed;
        }
    }
}

void ShellProcessor::timerCallback()
{
    if (!prepared.load())
        return;

    // A separate copy, because values belongs to the audio thread and this runs on the message
    // thread.
    std::vector<float> current (rawValues.size());
    readParams (current.data());
    engine->idle (current.data());

    if (engine->latencySamples() != getLatencySamples())
        setLatencySamples (engine->latencySamples());
}

} // namespace kq
