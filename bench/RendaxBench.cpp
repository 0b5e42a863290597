// rendax_bench: how fast the auto filter runs on one core.
//
// Ten seconds of stereo noise in 512-sample blocks at 44.1, 48 and 96 kHz, through
//   Lite      the product's settings: Clean low-pass 24 dB, sine LFO synced to 120 BPM;
//   Heavy     the worst case: DRIVE 100, the circuit switching between Bite and Ladder every
//             0.25 s; a cross-fade takes about 0.28 s to settle, so it never does and both
//             circuits run in full all the time;
//   Ladder, Bite  DRIVE 100 with that circuit alone, so that each path's own speed shows;
//   JuceLadder the reference: juce::dsp::LadderFilter (LPF24) inside juce::dsp::Oversampling
//             (3 stages, 8x, polyphase IIR), its cutoff following the same 2 Hz sine per block;
//   JuceLadderFixed the same reference with a fixed cutoff.
// Each run reports its real-time factor (xRT: seconds of audio per second of processing); a
// summary at the end gives our time over the reference's.
//
// Flags: Google Benchmark's own; --smoke: a fraction of a second of audio, one iteration per
// case, for a quick check that everything runs; --checksum: no timing, a hash of the output
// bits of each engine case, to compare builds and machines (they must agree to the bit);
// --lanes=baseline|avx2|avx512: the engine's lane loops in that build instead of the widest
// this processor has (see rendax::LaneBuild), so that one machine compares them.

#include <engine/RendaxChoices.h>
#include <engine/RendaxEngine.h>
#include <vst3/Source/LiteMap.h>

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
constexpr int blockSize = 512;
constexpr double rates[] = {44100.0, 48000.0, 96000.0};

double audioSeconds = 10.0;
bool smoke = false;

/** Stereo noise at half scale, the same for every case at a rate. */
const juce::AudioBuffer<float>& noiseAt (double rate)
{
    static std::map<int, std::unique_ptr<juce::AudioBuffer<float>>> made;
    auto& slot = made[(int) rate];
    if (slot == nullptr)
    {
        const auto length = (int) (audioSeconds * rate);
        slot = std::make_unique<juce::AudioBuffer<float>> (2, length);
        juce::Random random (2024);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < length; ++i)
                slot->setSample (c, i, random.nextFloat() - 0.5f);
    }
    return *slot;
}

/** The Lite's settings at its defaults, through the product's own Lite map. */
std::array<float, rendax::setting::count> liteSettings()
{
    const auto full = kq::expandLiteValues ({});
    std::array<float, rendax::setting::count> s{};
    jassert (full.size() == s.size());
    std::copy (full.begin(), full.end(), s.begin());
    return s;
}

kq::HostInfo playingAt120()
{
    kq::HostInfo host;
    host.bpm = 120.0;
    host.hasBpm = true;
    host.playing = true;
    host.hasPos = true;
    return host;
}

/** Copies the block of the noise that begins at sample start into the work buffer; returns its
    length (shorter at the end of the noise). */
int loadBlock (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& work, int start)
{
    const int n = juce::jmin (blockSize, input.getNumSamples() - start);
    for (int c = 0; c < 2; ++c)
        work.copyFrom (c, 0, input, c, start, n);
    return n;
}

/** The engine cases: the Lite's settings, the worst case, and each driven circuit alone. */
enum class Case
{
    lite,
    heavy,
    ladder,
    bite,
};

const char* caseLabel (Case what)
{
    switch (what)
    {
        case Case::lite:
            return "Lite";
        case Case::heavy:
            return "Heavy";
        case Case::ladder:
            return "Ladder";
        case Case::bite:
            return "Bite";
    }
    return "";
}

/** The engine at one rate in one case, ready to run the noise from its start. */
struct EngineRun
{
    std::array<float, rendax::setting::count> s = liteSettings();
    rendax::Engine engine;
    kq::HostInfo host = playingAt120();
    bool heavy;
    int switchEvery;
    double rate;

    EngineRun (double sampleRate, Case what) :
        heavy (what == Case::heavy),
        switchEvery ((int) (0.25 * sampleRate)),
        rate (sampleRate)
    {
        namespace setting = rendax::setting;
        if (what != Case::lite)
        {
            s[setting::drive] = 100.0f;
            // Heavy starts on Bite, then the loop moves it to Ladder and back.
            s[setting::circuit] = (float) (what == Case::ladder ? rendax::Circuit::ladder : rendax::Circuit::bite);
        }
        engine.prepare (rate, blockSize, 2);
        engine.updateParams (s.data());
        juce::AudioBuffer<float> first (2, blockSize);
        first.clear();
        engine.process (first, s.data(), host);
    }

    /** One pass over the noise, block by block, into work. */
    template <typename EachBlock>
    void pass (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& work, EachBlock&& eachBlock)
    {
        for (int start = 0; start < input.getNumSamples(); start += blockSize)
        {
            if (heavy)
                s[rendax::setting::circuit] =
                    (float) ((start / switchEvery) % 2 == 0 ? rendax::Circuit::ladder : rendax::Circuit::bite);
            const int n = loadBlock (input, work, start);
            juce::AudioBuffer<float> block (work.getArrayOfWritePointers(), 2, n);
            engine.process (block, s.data(), host);
            host.ppq += n / rate * host.bpm / 60.0;
            eachBlock (n);
        }
    }
};

void runEngine (benchmark::State& state, double rate, Case what)
{
    const auto& input = noiseAt (rate);
    juce::AudioBuffer<float> work (2, blockSize);
    juce::ScopedNoDenormals noDenormals;

    auto run = std::make_unique<EngineRun> (rate, what);
    for (auto _ : state)
    {
        run->pass (input, work, [] (int) {});
        benchmark::DoNotOptimize (work.getReadPointer (0)[0]);
        benchmark::ClobberMemory();
    }
    state.counters["xRT"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsIterationInvariantRate);
}

/** FNV-1a over the bits of every output sample of one pass: Lite and Heavy at each rate first
    (the lines builds have always been compared by), then the circuits alone. */
void printChecksums()
{
    const auto print = [] (double rate, Case what)
    {
        const auto& input = noiseAt (rate);
        juce::AudioBuffer<float> work (2, blockSize);
        auto run = std::make_unique<EngineRun> (rate, what);
        std::uint64_t hash = 14695981039346656037ull;
        run->pass (input, work,
                   [&] (int n)
                   {
                       for (int c = 0; c < 2; ++c)
                           for (int i = 0; i < n; ++i)
                           {
                               std::uint32_t bits;
                               const float y = work.getSample (c, i);
                               std::memcpy (&bits, &y, sizeof (bits));
                               hash = (hash ^ bits) * 1099511628211ull;
                           }
                   });
        std::printf ("%-6s %6d Hz  %016llx\n", caseLabel (what), (int) rate, (unsigned long long) hash);
    };
    for (const double rate : rates)
        for (const Case what : {Case::lite, Case::heavy})
            print (rate, what);
    for (const double rate : rates)
        for (const Case what : {Case::ladder, Case::bite})
            print (rate, what);
}

void runJuceLadder (benchmark::State& state, double rate, bool sweep)
{
    using Oversampling = juce::dsp::Oversampling<float>;
    const auto& input = noiseAt (rate);
    juce::AudioBuffer<float> work (2, blockSize);
    juce::ScopedNoDenormals noDenormals;

    Oversampling oversampling (2, 3, Oversampling::filterHalfBandPolyphaseIIR);
    oversampling.initProcessing ((size_t) blockSize);
    juce::dsp::LadderFilter<float> ladder;
    ladder.setMode (juce::dsp::LadderFilterMode::LPF24);
    ladder.prepare ({rate * 8.0, (juce::uint32) (blockSize * 8), 2});
    ladder.setCutoffFrequencyHz (900.0f);
    ladder.setResonance (0.35f);
    ladder.setDrive (1.0f);

    double songPosition = 0.0;
    for (auto _ : state)
    {
        for (int start = 0; start < input.getNumSamples(); start += blockSize)
        {
            if (sweep) // what the engine's LFO does: 2 octaves either way at 2 Hz
                ladder.setCutoffFrequencyHz (
                    (float) (900.0 * std::pow (2.0, 2.0 * std::sin (2.0 * juce::MathConstants<double>::pi * songPosition))));
            const int n = loadBlock (input, work, start);
            juce::dsp::AudioBlock<float> block (work.getArrayOfWritePointers(), 2, (size_t) n);
            auto up = oversampling.processSamplesUp (block);
            ladder.process (juce::dsp::ProcessContextReplacing<float> (up));
            oversampling.processSamplesDown (block);
            songPosition += n / rate * 2.0;
        }
        benchmark::DoNotOptimize (work.getReadPointer (0)[0]);
        benchmark::ClobberMemory();
    }
    state.counters["xRT"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsIterationInvariantRate);
}

/** Passes every run on to the console and keeps the CPU time per iteration for the summary:
    with --benchmark_repetitions, the best repetition, which a busy machine disturbs least. */
class SummaryReporter : public benchmark::ConsoleReporter
{
public:
    std::map<std::string, double> secondsPerRun;

    void ReportRuns (const std::vector<Run>& runs) override
    {
        for (const auto& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred && run.iterations > 0)
            {
                const double seconds = run.cpu_accumulated_time / (double) run.iterations;
                auto [slot, added] = secondsPerRun.try_emplace (run.benchmark_name(), seconds);
                if (!added && seconds < slot->second)
                    slot->second = seconds;
            }
        ConsoleReporter::ReportRuns (runs);
    }
};

std::string caseName (const char* what, double rate) { return std::string (what) + "/" + std::to_string ((int) rate); }

void printSummary (const SummaryReporter& reporter)
{
    const auto find = [&] (const std::string& name) -> double
    {
        for (const auto& [key, value] : reporter.secondsPerRun)
            if (key.rfind (name, 0) == 0)
                return value;
        return 0.0;
    };

    std::printf ("\n%-8s %10s %10s %10s %10s %12s %12s %14s %14s\n", "rate", "Lite xRT", "Heavy xRT", "Ladder xRT", "Bite xRT",
                 "JUCE xRT", "Lite/JUCE", "Heavy/JUCE", "Lite/JUCEfix");
    for (const double rate : rates)
    {
        const double lite = find (caseName ("Lite", rate)), heavy = find (caseName ("Heavy", rate));
        const double ladder = find (caseName ("Ladder", rate)), bite = find (caseName ("Bite", rate));
        const double juceSweep = find (caseName ("JuceLadder", rate)), juceFixed = find (caseName ("JuceLadderFixed", rate));
        const auto xrt = [] (double t) { return t > 0.0 ? audioSeconds / t : 0.0; };
        const auto ratio = [] (double a, double b) { return b > 0.0 ? a / b : 0.0; };
        std::printf ("%-8d %10.1f %10.1f %10.1f %10.1f %12.1f %12.3f %14.3f %14.3f\n", (int) rate, xrt (lite), xrt (heavy),
                     xrt (ladder), xrt (bite), xrt (juceSweep), ratio (lite, juceSweep), ratio (heavy, juceSweep),
                     ratio (lite, juceFixed));
    }
    std::printf ("(xRT: seconds of audio per second of processing, one core; Heavy is the worst case; ratios: our time over the "
                 "reference's)\n");
}

/** Runs the named lane build from now on; false if there is no such name or this processor or
    build of the engine cannot run it. */
bool useLanes (const char* name)
{
    using rendax::LaneBuild;
    const std::pair<const char*, LaneBuild> builds[] = {
        {"baseline", LaneBuild::baseline},
        {"avx2", LaneBuild::avx2},
        {"avx512", LaneBuild::avx512},
    };
    for (const auto& [buildName, build] : builds)
        if (std::strcmp (name, buildName) == 0)
            return rendax::useLaneBuild (build);
    return false;
}
} // namespace

int main (int argc, char** argv)
{
    std::vector<char*> args;
    bool checksum = false;
    constexpr const char* lanesFlag = "--lanes=";
    for (int i = 0; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--smoke") == 0)
            smoke = true;
        else if (std::strcmp (argv[i], "--checksum") == 0)
            checksum = true;
        else if (std::strncmp (argv[i], lanesFlag, std::strlen (lanesFlag)) == 0)
        {
            const char* name = argv[i] + std::strlen (lanesFlag);
            if (!useLanes (name))
            {
                std::fprintf (stderr, "rendax_bench: no lane build '%s' that this processor can run\n", name);
                return 2;
            }
        }
        else
            args.push_back (argv[i]);
    }
    if (smoke || checksum)
        audioSeconds = smoke ? 0.2 : 2.0;
    if (checksum)
    {
        printChecksums();
        return 0;
    }
    int count = (int) args.size();

    for (const double rate : rates)
    {
        noiseAt (rate);
        const auto add = [&] (const char* what, auto fn)
        {
            auto* b = benchmark::RegisterBenchmark (caseName (what, rate).c_str(), fn);
            b->Unit (benchmark::kMillisecond);
            if (smoke)
                b->Iterations (1);
        };
        for (const Case what : {Case::lite, Case::heavy, Case::ladder, Case::bite})
            add (caseLabel (what), [rate, what] (benchmark::State& st) { runEngine (st, rate, what); });
        add ("JuceLadder", [rate] (benchmark::State& st) { runJuceLadder (st, rate, true); });
        add ("JuceLadderFixed", [rate] (benchmark::State& st) { runJuceLadder (st, rate, false); });
    }

    benchmark::Initialize (&count, args.data());
    if (benchmark::ReportUnrecognizedArguments (count, args.data()))
        return 1;

    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    printSummary (reporter);
    benchmark::Shutdown();
    return 0;
}
