#include "RendaxEngine.h"

#include <atomic>

// The per-sample loop is one body: the modulation step, the coefficients and the filter's
// lanes inlined, so nothing is passed through memory per call.
#if defined(__GNUC__)
#define RENDAX_FLATTEN __attribute__ ((flatten))
#else
#define RENDAX_FLATTEN
#endif

// Where the toolchain can build for several instruction sets, the lane loops are built for the
// baseline, for AVX2 and for AVX-512 (see LaneBuild), and the widest the processor has is picked
// when the program loads. All do the same IEEE operations on every lane (no fused multiply-add),
// so the results are the same to the bit; only the vector width differs. The pick is ours, not
// the loader's, so that the tests can run each build on one machine.
#if defined(__GNUC__) && defined(__x86_64__)
#define RENDAX_LANE_BUILDS 3
#define RENDAX_AVX2 __attribute__ ((target ("avx2")))
#define RENDAX_AVX512 __attribute__ ((target ("avx512f")))
#else
#define RENDAX_LANE_BUILDS 1
#endif

namespace rendax
{

namespace
{
    constexpr double glideSeconds = 0.02; // time constant of every gliding value
    constexpr double glideSnap = 1e-6;    // a value this close to its target lands on it

    bool isNonZero (double v) noexcept { return !(v >= 0.0 && v <= 0.0); } // a NaN counts as not 0
} // namespace

template <int Variant>
EngineT<Variant>::EngineT() : defaults (settingDefaults())
{
    // Built once per process by the first engine, then shared read-only by all of them.
    static const kq::fx::OversamplerTaps taps = kq::fx::designOversamplerTaps();
    // The ladder's curve keeps a constant of its own; its one-time set-up (a guard that may
    // wait) runs here, never in the first chunk on the audio thread.
    (void) circuits::BEND_T3();

    over.hb = taps.hb.data();
    over.hb2 = taps.hb2.data();
    over.hb3 = taps.hb3.data();
    over.reset();
}

template <int Variant>
EngineT<Variant>::~EngineT() = default;

template <int Variant>
void EngineT<Variant>::onPrepare()
{
    cv.fill (0.0);
    tv.fill (0.0);
    cutoff.build (sampleRate);
    snap = true;
    mod.prepare();
    circuits::buildBiteTable (filters.HAD);
    filters.svfOn = true;
    filters.ladOn = filters.two = filters.nl = false;
}

template <int Variant>
void EngineT<Variant>::onReset()
{
    mod.reset();
    snap = true;
    filters.reset();
    over.reset();
}

template <int Variant>
void EngineT<Variant>::computeTargets() noexcept
{
    circuits::computeTargets (settings, tv.data());
}

template <int Variant>
int EngineT<Variant>::circuitNow() const noexcept
{
    const double xf = cv[glide::XF], bt = cv[glide::BT];
    if (xf >= 1.0)
        return Circuit::ladder;
    if (xf > 0.0)
        return circuitChanging;
    if (bt >= 1.0)
        return Circuit::bite;
    if (bt > 0.0)
        return circuitChanging;
    return Circuit::clean;
}

namespace
{
    bool processorRuns (LaneBuild build) noexcept
    {
#if RENDAX_LANE_BUILDS > 1
        __builtin_cpu_init(); // the pick at load may come before the compiler's own start-up has read the processor
        switch (build)
        {
            case LaneBuild::baseline:
                return true;
            case LaneBuild::avx2:
                return __builtin_cpu_supports ("avx2");
            case LaneBuild::avx512:
                return __builtin_cpu_supports ("avx512f");
        }
        return false;
#else
        return build == LaneBuild::baseline;
#endif
    }

    LaneBuild widestBuild() noexcept
    {
        for (const auto build : {LaneBuild::avx512, LaneBuild::avx2})
            if (processorRuns (build))
                return build;
        return LaneBuild::baseline;
    }

    // The baseline until the program's loading picks the widest (nothing runs before that but
    // the loading itself), then read once per chunk.
    std::atomic<int> buildInUse{(int) LaneBuild::baseline};
    [[maybe_unused]] const bool pickedAtLoad = (buildInUse.store ((int) widestBuild(), std::memory_order_relaxed), true);

    using Oversampling = kq::fx::OversamplerBlock<kq::fx::Processor::chunkLength, 2>;

    /** The oversampler's stages in one lane build. */
    struct Stages
    {
        const double* (*up) (Oversampling&, const double*, int) noexcept;
        void (*down) (Oversampling&, double*, int) noexcept;
    };

    const double* upBaseline (Oversampling& over, const double* in, int n) noexcept { return over.up (in, n); }
    void downBaseline (Oversampling& over, double* out, int n) noexcept { over.down (out, n); }
#if RENDAX_LANE_BUILDS > 1
    RENDAX_AVX2 const double* upAvx2 (Oversampling& over, const double* in, int n) noexcept { return over.up (in, n); }
    RENDAX_AVX2 void downAvx2 (Oversampling& over, double* out, int n) noexcept { over.down (out, n); }
    RENDAX_AVX512 const double* upAvx512 (Oversampling& over, const double* in, int n) noexcept { return over.up (in, n); }
    RENDAX_AVX512 void downAvx512 (Oversampling& over, double* out, int n) noexcept { over.down (out, n); }
#endif

    constexpr Stages stages[RENDAX_LANE_BUILDS] = {
        {upBaseline, downBaseline},
#if RENDAX_LANE_BUILDS > 1
        {upAvx2, downAvx2},
        {upAvx512, downAvx512},
#endif
    };
} // namespace

LaneBuild laneBuild() noexcept { return (LaneBuild) buildInUse.load (std::memory_order_relaxed); }

bool useLaneBuild (LaneBuild build) noexcept
{
    if (!processorRuns (build))
        return false;
    buildInUse.store ((int) build, std::memory_order_relaxed);
    return true;
}

template <int Variant>
template <bool SVF, bool TWO, bool NL, bool LAD>
RENDAX_FLATTEN void EngineT<Variant>::runSamplesBaseline (const double* sub, double* results, int n, bool moving) noexcept
{
    runSamples<SVF, TWO, NL, LAD> (sub, results, n, moving);
}

#if RENDAX_LANE_BUILDS > 1
template <int Variant>
template <bool SVF, bool TWO, bool NL, bool LAD>
RENDAX_AVX2 RENDAX_FLATTEN void EngineT<Variant>::runSamplesAvx2 (const double* sub, double* results, int n, bool moving) noexcept
{
    runSamples<SVF, TWO, NL, LAD> (sub, results, n, moving);
}

template <int Variant>
template <bool SVF, bool TWO, bool NL, bool LAD>
RENDAX_AVX512 RENDAX_FLATTEN void EngineT<Variant>::runSamplesAvx512 (const double* sub, double* results, int n,
                                                                      bool moving) noexcept
{
    runSamples<SVF, TWO, NL, LAD> (sub, results, n, moving);
}
#endif

template <int Variant>
template <bool SVF, bool TWO, bool NL, bool LAD>
KQFX_INLINE void EngineT<Variant>::runSamples (const double* sub, double* results, int n, bool moving) noexcept
{
    // Without a moving value, what the gliding values give is the same for the whole chunk.
    FilterBank::SampleCoefficients coefficients;
    if (!moving)
        filters.valueCoefficients (cv.data(), coefficients);

    for (int i = 0; i < n; ++i)
    {
        if (moving)
        {
            for (size_t j = 0; j < cv.size(); ++j)
                cv[j] += dv[j];
            filters.valueCoefficients (cv.data(), coefficients);
        }

        const auto u = mod.modulateSample (i, cv.data());
        filters.gNow[0] = cutoffCoefficient (u.uL);
        filters.gNow[1] = cutoffCoefficient (u.uR);
        filters.cutoffCoefficients (coefficients);
        const int at = FilterBank::LANES * i;
        filters.filterHostSample<SVF, TWO, NL, LAD> (sub + at, results + at, coefficients);
    }
}

template <int Variant>
void EngineT<Variant>::processDouble (double* left, double* right, int n)
{
    settings.read (params, defaults);
    computeTargets();
    const bool snapBlock = takeTargetsIfSnapping();
    const bool moving = planGlides (n);

    filters.selectCircuits (cv.data(), tv.data());
    beginModulation (left, right, n, snapBlock);

    interleave (left, right, n);
    filterOversampled (n, moving);
    deinterleave (left, right, n);

    finishGlides();
    mod.endModulationBlock();
    publishTelemetry();
}

template <int Variant>
bool EngineT<Variant>::takeTargetsIfSnapping() noexcept
{
    if (!snap)
        return false;
    cv = tv;
    mod.si = settings.choice (setting::shape, LfoShape::drift);
    snap = false;
    return true;
}

template <int Variant>
bool EngineT<Variant>::planGlides (int n) noexcept
{
    const double glideShare = 1.0 - std::exp (-n / (glideSeconds * sampleRate));
    bool moving = false;
    for (size_t j = 0; j < cv.size(); ++j)
    {
        double end = cv[j] + (tv[j] - cv[j]) * glideShare;
        if (std::abs (tv[j] - end) < glideSnap)
            end = tv[j];
        ev[j] = end;
        dv[j] = (end - cv[j]) / n;
        moving = moving || isNonZero (dv[j]);
    }
    return moving;
}

template <int Variant>
void EngineT<Variant>::beginModulation (const double* left, const double* right, int n, bool snapBlock) noexcept
{
    Modulation::BlockInputs in;
    in.n = n;
    in.settings = &settings;
    in.host = &host;
    in.sampleRate = sampleRate;
    in.cv = cv.data();
    in.tv = tv.data();
    in.keyed = keyed;
    in.keyL = keyL.data();
    in.keyR = keyR.data();
    in.left = left;
    in.right = right;
    in.snapBlock = snapBlock;
    in.cutoffLnLow = cutoff.lnLow;
    in.cutoffScale = cutoff.gScale;
    mod.beginModulationBlock (in);
}

template <int Variant>
void EngineT<Variant>::interleave (const double* left, const double* right, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        chunk[(size_t) (2 * i)] = left[i];
        chunk[(size_t) (2 * i + 1)] = right[i];
    }
}

template <int Variant>
void EngineT<Variant>::deinterleave (double* left, double* right, int n) const noexcept
{
    for (int i = 0; i < n; ++i)
    {
        left[i] = chunk[(size_t) (2 * i)];
        right[i] = chunk[(size_t) (2 * i + 1)];
    }
}

template <int Variant>
void EngineT<Variant>::filterOversampled (int n, bool moving) noexcept
{
    using Run = void (EngineT::*) (const double*, double*, int, bool) noexcept;
    // One lane build's runs, indexed by the circuits that run (which, below). Without the
    // state-variable circuit its slope and damping law change nothing: those runs are one.
#define RENDAX_RUNS(run)                                                                                                         \
    {                                                                                                                            \
        &EngineT::run<false, false, false, false>, &EngineT::run<false, false, false, true>,                                     \
            &EngineT::run<false, false, false, false>, &EngineT::run<false, false, false, true>,                                 \
            &EngineT::run<false, false, false, false>, &EngineT::run<false, false, false, true>,                                 \
            &EngineT::run<false, false, false, false>, &EngineT::run<false, false, false, true>,                                 \
            &EngineT::run<true, false, false, false>, &EngineT::run<true, false, false, true>,                                   \
            &EngineT::run<true, false, true, false>, &EngineT::run<true, false, true, true>,                                     \
            &EngineT::run<true, true, false, false>, &EngineT::run<true, true, false, true>,                                     \
            &EngineT::run<true, true, true, false>, &EngineT::run<true, true, true, true>,                                       \
    }
    static constexpr Run runs[RENDAX_LANE_BUILDS][16] = {
        RENDAX_RUNS (runSamplesBaseline),
#if RENDAX_LANE_BUILDS > 1
        RENDAX_RUNS (runSamplesAvx2),
        RENDAX_RUNS (runSamplesAvx512),
#endif
    };
#undef RENDAX_RUNS
    const int which = (filters.svfOn ? 8 : 0) + (filters.two ? 4 : 0) + (filters.nl ? 2 : 0) + (filters.ladOn ? 1 : 0);
    const int build = buildInUse.load (std::memory_order_relaxed);

    const double* sub = stages[build].up (over, chunk.data(), n);
    (this->*runs[build][which]) (sub, over.results(), n, moving);
    stages[build].down (over, chunk.data(), n);
}

template <int Variant>
void EngineT<Variant>::finishGlides() noexcept
{
    cv = ev;
    filters.cleanFilterState (cv.data());

    // A value that went bad starts again from its target, and the next chunk snaps.
    for (size_t j = 0; j < cv.size(); ++j)
    {
        if (!std::isfinite (cv[j]))
        {
            cv[j] = tv[j];
            snap = true;
        }
    }
}

template <int Variant>
void EngineT<Variant>::publishTelemetry() noexcept
{
    TelemetrySnapshot now;
    now.cutL = (float) std::exp (cutoff.lnLow + mod.lastUL / cutoff.gScale);
    now.cutR = (float) std::exp (cutoff.lnLow + mod.lastUR / cutoff.gScale);
    now.env = (float) mod.envelope();
    now.lfoPh = (float) mod.lfoPh;
    now.lfoN = (float) mod.lfoCyc;
    now.lfoL = (float) mod.lastLV;
    now.lfoR = (float) mod.lastRV;
    now.keyed = mod.ext ? 1.0f : 0.0f;
    now.rate = (float) mod.rate;
    now.circ = (float) circuitNow();
    now.fresh = true;

    // The audio thread never waits: while the reader holds the lock this chunk's values are dropped.
    if (telemetryLock.tryEnter())
    {
        snapshot = now;
        telemetryLock.exit();
    }
}

template <int Variant>
void EngineT<Variant>::addTelemetry (juce::DynamicObject& telemetry)
{
    TelemetrySnapshot values;
    {
        const juce::SpinLock::ScopedLockType lock (telemetryLock);
        if (!snapshot.fresh)
            return;
        values = snapshot;
        snapshot.fresh = false;
    }

    telemetry.setProperty ("cutL", (double) values.cutL);
    telemetry.setProperty ("cutR", (double) values.cutR);
    telemetry.setProperty ("env", (double) values.env);
    telemetry.setProperty ("lfoPh", (double) values.lfoPh);
    telemetry.setProperty ("lfoN", (int) values.lfoN);
    telemetry.setProperty ("lfoL", (double) values.lfoL);
    telemetry.setProperty ("lfoR", (double) values.lfoR);
    telemetry.setProperty ("keyed", (int) values.keyed);
    telemetry.setProperty ("rate", (double) values.rate);
    telemetry.setProperty ("circ", (int) values.circ);
}

template class EngineT<0>;

} // namespace rendax
