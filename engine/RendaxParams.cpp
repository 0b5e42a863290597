/*
 * Builds the list that describes the auto filter's settings: first the continuous ones, made
 * through a small local helper, then the choices with their entry names, then the ones given by id
 * and name alone. An entry's place in the list is its number in setting::Index, so anything added,
 * moved or removed here needs the same change in that enum.
 */
#include "RendaxParams.h"

namespace rendax
{

namespace
{
    kq::ParamSpec continuous (const char* id, const char* name, const char* unit, float lo, float hi, float def,
                              kq::ScaleKind scale)
    {
        // This constructor takes the default before the unit, the other way round from the
        // helper's own arguments, and no scale, which is therefore set afterwards.
        kq::ParamSpec spec (id, name, lo, hi, def, unit);
        spec.scale = scale;
        return spec;
    }
} // namespace

std::vector<kq::ParamSpec> makeParams()
{
    using kq::ScaleKind;

    std::vector<kq::ParamSpec> specs;
    specs.reserve (setting::count);

    specs.push_back (continuous ("freq", "FREQUENCY", "Hz", 20.0f, 20000.0f, 900.0f, ScaleKind::Log));
    specs.push_back (continuous ("res", "RESONANCE", "%", 0.0f, 100.0f, 35.0f, ScaleKind::Linear));
    specs.push_back (continuous ("drive", "DRIVE", "%", 0.0f, 100.0f, 0.0f, ScaleKind::Linear));
    specs.push_back (continuous ("depth", "LFO DEPTH", "oct", 0.0f, 5.0f, 2.0f, ScaleKind::Linear));
    specs.push_back (continuous ("rate", "LFO RATE", "Hz", 0.01f, 30.0f, 0.25f, ScaleKind::Log));
    specs.push_back (continuous ("amount", "ENV AMOUNT", "oct", -6.0f, 6.0f, 0.0f, ScaleKind::Linear));
    specs.push_back (continuous ("mix", "MIX", "%", 0.0f, 100.0f, 100.0f, ScaleKind::Linear));
    specs.push_back (continuous ("out", "OUTPUT", "dB", -24.0f, 24.0f, -3.0f, ScaleKind::Decibel));
    specs.push_back (continuous ("tempo", "TEMPO", "BPM", 40.0f, 240.0f, 120.0f, ScaleKind::Linear));
    specs.push_back (continuous ("phase", "LFO PHASE", "deg", 0.0f, 180.0f, 30.0f, ScaleKind::Linear));
    specs.push_back (continuous ("sens", "ENV SENS", "dB", -24.0f, 24.0f, 0.0f, ScaleKind::Decibel));
    specs.push_back (continuous ("attack", "ENV ATTACK", "ms", 0.1f, 200.0f, 5.0f, ScaleKind::Time));
    specs.push_back (continuous ("release", "ENV RELEASE", "ms", 10.0f, 2000.0f, 150.0f, ScaleKind::Time));

    // The last argument is the default as an index into the names, counted from 0: slope's 1 picks
    // "24" and div's 4 picks "1/4". Reordering the names changes what a default or a stored index
    // means.
    specs.emplace_back ("circuit", "Circuit", juce::StringArray{"Clean", "Ladder", "Bite"}, 0);
    specs.emplace_back ("type", "Type", juce::StringArray{"LP", "HP", "BP", "Notch", "Peak"}, 0);
    specs.emplace_back ("slope", "Slope", juce::StringArray{"12", "24"}, 1);
    specs.emplace_back ("shape", "LFO", juce::StringArray{"Sine", "Tri", "Saw up", "Saw dn", "Square", "S&H", "Drift"}, 0);
    specs.emplace_back ("div", "Per", juce::StringArray{"4 bars", "2 bars", "1 bar", "1/2", "1/4", "1/8", "1/8 T", "1/16"}, 4);

    specs.emplace_back ("sync", "Sync");
    specs.emplace_back ("key", "Ext key");
    specs.emplace_back ("bypass", "Bypass");

    return specs;
}

} // namespace rendax
