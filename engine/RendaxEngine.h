#pragma once

#include "ChunkSettings.h"
#include "FilterBank.h"
#include "FilterCircuits.h"
#include "GlidingValues.h"
#include "Modulation.h"
#include "RendaxChoices.h"

#include <KqFx/HalfBand.h>
#include <KqFx/Processor.h>

#include <array>

namespace rendax
{

/** The auto filter: a resonant filter (Clean, Ladder or Bite), eight times oversampled, its
    cutoff swept by a tempo-synced LFO and an envelope follower.

    Built on the frame, which hands it chunks of at most 128 cleaned samples. Its delay is
    always 83 samples: that of the oversampler. The template argument selects nothing; the
    product uses 0.
*/
template <int Variant>
class EngineT : public kq::fx::Processor
{
public:
    static constexpr int fixedLatency = 83;

    EngineT();
    ~EngineT() override;

protected:
    void onPrepare() override;
    void onReset() override;
    int latency() override { return fixedLatency; }
    void processDouble (double* left, double* right, int numSamples) override;
    void addTelemetry (juce::DynamicObject& telemetry) override;

    /** The targets of the 22 gliding values from the chunk's settings. */
    void computeTargets() noexcept;

    /** The coefficient for a cutoff position in cells of the cutoff table. */
    double cutoffCoefficient (double u) const noexcept { return cutoff.coefficient (u); }

    /** The live values the page shows, as the audio thread last left them. */
    struct TelemetrySnapshot
    {
        float cutL = 0, cutR = 0, env = 0, lfoPh = 0, lfoN = 0, lfoL = 0, lfoR = 0, keyed = 0, rate = 0, circ = 0;
        bool fresh = false;
    };

    /** The chunk's per-sample work, specialised for the circuits that run: for each host sample
        the glide step, the modulation, both cutoffs and the eight filter calls. Inlined whole
        into each lane build's own copy below; the chunk runs the copy of the build in use. */
    template <bool SVF, bool TWO, bool NL, bool LAD>
    void runSamples (const double* sub, double* results, int n, bool moving) noexcept;
    template <bool SVF, bool TWO, bool NL, bool LAD>
    void runSamplesBaseline (const double* sub, double* results, int n, bool moving) noexcept;
    template <bool SVF, bool TWO, bool NL, bool LAD>
    void runSamplesAvx2 (const double* sub, double* results, int n, bool moving) noexcept;
    template <bool SVF, bool TWO, bool NL, bool LAD>
    void runSamplesAvx512 (const double* sub, double* results, int n, bool moving) noexcept;

    /** The circuit the gliding values give: a Circuit, or circuitChanging while two cross-fade. */
    int circuitNow() const noexcept;

    // The steps of a chunk, in the order processDouble takes them.

    /** After a reset or a bad value: the values jump to their targets and the LFO takes its shape
        at once. True when this chunk did so. */
    bool takeTargetsIfSnapping() noexcept;

    /** Each value's end and per-sample step over the chunk's n samples; true when any moves. */
    bool planGlides (int n) noexcept;

    /** The modulation's set-up for the chunk. */
    void beginModulation (const double* left, const double* right, int n, bool snapBlock) noexcept;

    /** The chunk into and out of `chunk`, left and right interleaved. */
    void interleave (const double* left, const double* right, int n) noexcept;
    void deinterleave (double* left, double* right, int n) const noexcept;

    /** `chunk` up to 8x, through the circuits that run, and back down in place. */
    void filterOversampled (int n, bool moving) noexcept;

    /** The values land on their planned ends; the filter memory and any bad value are cleaned. */
    void finishGlides() noexcept;

    /** The chunk's live values for the page, dropped if the reader holds them. */
    void publishTelemetry() noexcept;

    std::array<double, glide::NP> cv{}; // current values, what the circuits read
    std::array<double, glide::NP> tv{}; // targets
    std::array<double, glide::NP> ev{}; // the chunk's end values
    std::array<double, glide::NP> dv{}; // per-sample steps
    bool snap = true;                   // the next chunk copies the targets and takes the shape at once

    ChunkSettings settings;
    std::array<float, setting::count> defaults;

    circuits::CutoffTable cutoff;
    FilterBank filters;
    kq::fx::OversamplerBlock<chunkLength, 2> over; // both channels, 8x and back
    std::array<double, 2 * chunkLength> chunk{};   // the chunk on its way through, left and right interleaved
    Modulation mod;

    juce::SpinLock telemetryLock;
    TelemetrySnapshot snapshot;
};

extern template class EngineT<0>;

/** The instruction sets the engine's lane loops are built for, where the toolchain can build for
    several (GCC or Clang on x86-64; elsewhere only the baseline). Every build does the same IEEE
    operations on every lane, so all give the same bits; only the vector width differs. */
enum class LaneBuild
{
    baseline,
    avx2,
    avx512,
};

/** The build every engine runs: the widest this processor has, chosen when the program loads. */
LaneBuild laneBuild() noexcept;

/** For tests and benchmarks, which compare the builds: every engine runs `build` from its next
    chunk on. False, and nothing changed, if this processor or this toolchain has no such build. */
bool useLaneBuild (LaneBuild build) noexcept;

/** The engine the product uses. */
using Engine = EngineT<0>;

} // namespace rendax
