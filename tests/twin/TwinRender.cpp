// Renders a test signal through the native auto filter, block by block, with the
// settings and host transport that a case file gives for each block; the script
// twin renders the same case and the two outputs are compared.
//
//   rendax_twin_render case.json input.f32 output.f32
//   rendax_twin_render --table
//
// --table prints, as JSON, the native definitions that the script side must agree with:
// the engine's settings ("engine") and the Lite's ("lite": its host parameters, which
// full setting each one drives, and the values the Lite map holds for the others).
//
// case.json: { "sampleRate": 48000, "length": N, "side": false,
//              "blocks": [ { "n": 128, "settings": [21 numbers],
//                            "host": { "bpm", "hasBpm", "playing", "hasPos", "ppq" } }, ... ] }
// input.f32: N left then N right 32-bit floats (then N + N side-chain when "side" is true).
// output.f32: N left then N right 32-bit floats.

#include "engine/RendaxEngine.h"
#include "engine/RendaxParams.h"

#include <KqShell/PluginDefinition.h>
#include <juce_core/juce_core.h>
#include <vst3/Source/Plugin.h>

#include <array>
#include <cstdio>
#include <vector>

namespace
{
int fail (const juce::String& why)
{
    std::fprintf (stderr, "rendax_twin_render: %s\n", why.toRawUTF8());
    return 1;
}

kq::HostInfo hostFrom (const juce::var& h)
{
    kq::HostInfo info;
    if (h.isObject())
    {
        info.bpm = (double) h.getProperty ("bpm", 120.0);
        info.hasBpm = (bool) h.getProperty ("hasBpm", false);
        info.playing = (bool) h.getProperty ("playing", false);
        info.hasPos = (bool) h.getProperty ("hasPos", false);
        info.ppq = (double) h.getProperty ("ppq", 0.0);
    }
    return info;
}

juce::var specJson (const kq::ParamSpec& spec, int index)
{
    static const char* const types[] = {"float", "choice", "bool"};
    auto* o = new juce::DynamicObject();
    o->setProperty ("index", index);
    o->setProperty ("id", spec.id);
    o->setProperty ("name", spec.name);
    o->setProperty ("type", types[(int) spec.type]);
    o->setProperty ("min", (double) spec.minValue);
    o->setProperty ("max", (double) spec.maxValue);
    o->setProperty ("default", (double) spec.defaultValue);
    o->setProperty ("unit", spec.unit);
    o->setProperty ("scale", (int) spec.scaleKind());
    juce::Array<juce::var> choices;
    for (const auto& c : spec.choices)
        choices.add (c);
    o->setProperty ("choices", choices);
    return juce::var (o);
}

juce::var specsJson (const std::vector<kq::ParamSpec>& specs)
{
    juce::Array<juce::var> out;
    for (size_t i = 0; i < specs.size(); ++i)
        out.add (specJson (specs[i], (int) i));
    return out;
}

// The Lite map is read only through applyMap: two sets of Lite values that no setting holds
// show which full setting copies which Lite value, and which ones stay whatever the Lite
// values are.
int printTable()
{
    const auto engine = rendax::makeParams();
    const auto definition = kq::makeDefinition();
    const auto map = kq::makeLiteMap();
    const auto liteCount = definition.params.size();
    const auto fullCount = map.defaults.size();
    if (fullCount != engine.size())
        return fail ("the Lite map does not cover the engine's settings");

    std::vector<float> liteA (liteCount), liteB (liteCount);
    for (size_t i = 0; i < liteCount; ++i)
    {
        liteA[i] = -1001.0f - (float) i;
        liteB[i] = -2001.0f - (float) i;
    }
    std::vector<float> fullA (fullCount), fullB (fullCount);
    map.applyMap (liteA.data(), fullA.data());
    map.applyMap (liteB.data(), fullB.data());

    juce::Array<juce::var> bindings, fixed;
    for (size_t j = 0; j < fullCount; ++j)
    {
        if (juce::exactlyEqual (fullA[j], fullB[j]))
        {
            auto* f = new juce::DynamicObject();
            f->setProperty ("index", (int) j);
            f->setProperty ("id", engine[j].id);
            f->setProperty ("value", (double) fullA[j]);
            fixed.add (juce::var (f));
            continue;
        }
        size_t i = 0;
        while (i < liteCount && !(juce::exactlyEqual (fullA[j], liteA[i]) && juce::exactlyEqual (fullB[j], liteB[i])))
            ++i;
        if (i == liteCount)
            return fail ("the Lite map sets " + engine[j].id + " from the Lite values other than by a copy");
        auto* b = new juce::DynamicObject();
        b->setProperty ("lite", definition.params[i].id);
        b->setProperty ("liteIndex", (int) i);
        b->setProperty ("full", engine[j].id);
        b->setProperty ("fullIndex", (int) j);
        bindings.add (juce::var (b));
    }

    auto* lite = new juce::DynamicObject();
    lite->setProperty ("params", specsJson (definition.params));
    lite->setProperty ("bypassId", definition.bypassId);
    lite->setProperty ("bindings", bindings);
    lite->setProperty ("fixed", fixed);

    auto* table = new juce::DynamicObject();
    table->setProperty ("engine", specsJson (engine));
    table->setProperty ("lite", juce::var (lite));

    std::printf ("%s\n", juce::JSON::toString (juce::var (table), false).toRawUTF8());
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc == 2 && juce::String (argv[1]) == "--table")
        return printTable();
    if (argc != 4)
        return fail ("usage: rendax_twin_render case.json input.f32 output.f32 | --table");

    const auto here = juce::File::getCurrentWorkingDirectory();
    const auto spec = juce::JSON::parse (here.getChildFile (argv[1]));
    if (!spec.isObject())
        return fail ("the case file is not a JSON object");

    const auto sampleRate = (double) spec.getProperty ("sampleRate", 48000.0);
    const auto length = (int) spec.getProperty ("length", 0);
    const auto withSide = (bool) spec.getProperty ("side", false);
    const auto* blocks = spec.getProperty ("blocks", {}).getArray();
    if (length <= 0 || blocks == nullptr)
        return fail ("the case needs a length and blocks");

    const auto channels = withSide ? 4 : 2;
    juce::MemoryBlock input;
    if (!here.getChildFile (argv[2]).loadFileAsData (input) ||
        input.getSize() != (size_t) length * (size_t) channels * sizeof (float))
        return fail ("the input file does not hold the case's samples");

    std::vector<float> samples ((size_t) length * (size_t) channels);
    input.copyTo (samples.data(), 0, input.getSize());
    float* left = samples.data();
    float* right = left + length;
    const float* sideL = withSide ? right + length : nullptr;
    const float* sideR = withSide ? sideL + length : nullptr;

    int maxBlock = 1;
    for (const auto& b : *blocks)
        maxBlock = juce::jmax (maxBlock, (int) b.getProperty ("n", 0));

    rendax::Engine engine;
    engine.prepare (sampleRate, maxBlock, 2);

    std::array<float, 21> settings{};
    int at = 0;
    bool first = true;
    for (const auto& b : *blocks)
    {
        const auto n = juce::jmin ((int) b.getProperty ("n", 0), length - at);
        if (n <= 0)
            break;

        const auto* values = b.getProperty ("settings", {}).getArray();
        if (values == nullptr || values->size() != (int) settings.size())
            return fail ("every block needs 21 settings");
        for (size_t i = 0; i < settings.size(); ++i)
            settings[i] = (float) (double) values->getReference ((int) i);

        if (first)
        {
            engine.updateParams (settings.data()); // as the shell does once prepared
            first = false;
        }

        if (withSide)
            engine.setSidechain (sideL + at, sideR + at);

        float* chans[] = {left + at, right + at};
        juce::AudioBuffer<float> buffer (chans, 2, n);
        engine.process (buffer, settings.data(), hostFrom (b.getProperty ("host", {})));
        at += n;
    }

    if (at != length)
        return fail ("the blocks do not cover the case's length");

    if (!here.getChildFile (argv[3]).replaceWithData (samples.data(), (size_t) length * 2 * sizeof (float)))
        return fail ("could not write the output");
    return 0;
}
