/*
 * Builds the processor from its definition and answers the host's questions about buses, MIDI,
 * tail and programs. The constructor sets up buses and parameters, caches a pointer to each raw
 * value, creates the engine and starts the timer last. From then on one index serves
 * definition.params, rawValues and values alike, and readParams copies the current values in that
 * order.
 */
#include "ShellProcessor.h"

#include "HostParameters.h"
#include "ScratchValues.h"

namespace kq
{

const juce::Identifier ShellProcessor::stateType{"KQPLUGIN"};

ShellProcessor::ShellProcessor() : ShellProcessor (makeDefinition()) {}

// The order matters: the base class reads definitionIn before it is moved from, and the tree is
// built from the member that received it, so definition must stay declared before tree.
ShellProcessor::ShellProcessor (PluginDefinition definitionIn) :
    juce::AudioProcessor (makeBuses (definitionIn)),
    definition (std::move (definitionIn)),
    tree (*this, nullptr, stateType, createParameterLayout (definition))
{
    for (const auto& param : definition.params)
        rawValues.push_back (tree.getRawParameterValue (param.id));

    values.assign (definition.params.size(), 0.0f);
    // Null when the id is unknown or the parameter is not a bool; the host is then told there is
    // no bypass parameter.
    bypassParam = dynamic_cast<juce::AudioParameterBool*> (tree.getParameter (definition.bypassId));
    bypassIndex = indexOfParam (definition.bypassId);

    // An empty factory throws std::bad_function_call here, on purpose.
    engine = definition.createEngine();

    startTimer (50);
}

ShellProcessor::~ShellProcessor()
{
    // First, so no callback reaches a half-destroyed processor.
    stopTimer();
}

juce::AudioProcessor::BusesProperties ShellProcessor::makeBuses (const PluginDefinition& d)
{
    const auto stereo = juce::AudioChannelSet::stereo();

    if (d.noAudio)
        return BusesProperties();

    if (d.outputOnly)
        return BusesProperties().withOutput ("Output", stereo, true);

    auto buses = BusesProperties().withInput ("Input", stereo, true).withOutput ("Output", stereo, true);

    // The side-chain starts disabled, so it carries a key only once the host enables it.
    if (d.hasSidechain)
        buses = buses.withInput ("Sidechain", stereo, false);

    return buses;
}

bool ShellProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();
    const auto mainIn = layouts.getMainInputChannelSet();
    const auto mainOut = layouts.getMainOutputChannelSet();
    const auto isMonoOrStereo = [&] (const juce::AudioChannelSet& set) { return set == mono || set == stereo; };

    if (definition.noAudio)
        return mainIn.isDisabled() && mainOut.isDisabled();

    if (definition.outputOnly)
        return isMonoOrStereo (mainOut) && mainIn.isDisabled();

    if (!isMonoOrStereo (mainOut))
        return false;

    // Mono to mono, stereo to stereo and mono to stereo pass; stereo to mono is refused.
    // processSlice makes the second channel for the mixed case.
    if (!(mainIn == mainOut || (mainIn == mono && mainOut == stereo)))
        return false;

    if (layouts.inputBuses.size() > 1)
    {
        const auto key = layouts.getChannelSet (true, 1);
        if (!(key.isDisabled() || isMonoOrStereo (key)))
            return false;
    }

    return true;
}

int ShellProcessor::indexOfParam (const juce::String& id) const
{
    for (size_t i = 0; i < definition.params.size(); ++i)
        if (definition.params[i].id == id)
            return (int) i;

    return -1;
}

void ShellProcessor::readParams (float* dest) const
{
    for (size_t i = 0; i < rawValues.size(); ++i)
        dest[i] = rawValues[i]->load();
}

const juce::String ShellProcessor::getName() const { return JucePlugin_Name; }

void ShellProcessor::releaseResources() {}

double ShellProcessor::getTailLengthSeconds() const
{
    // Uses its own storage so that a query from the host does not overwrite values, which the
    // audio thread works with.
    ScratchValues current (rawValues.size());
    readParams (current.data());
    return engine->tailSeconds (current.data());
}

bool ShellProcessor::acceptsMidi() const { return definition.noAudio || definition.outputOnly || definition.wantsMidi; }

bool ShellProcessor::producesMidi() const { return definition.noAudio; }

bool ShellProcessor::isMidiEffect() const { return definition.noAudio; }

juce::AudioProcessorParameter* ShellProcessor::getBypassParameter() const { return bypassParam; }

bool ShellProcessor::hasEditor() const { return true; }

int ShellProcessor::getNumPrograms() { return 1; }

int ShellProcessor::getCurrentProgram() { return 0; }

void ShellProcessor::setCurrentProgram (int) {}

const juce::String ShellProcessor::getProgramName (int) { return {}; }

void ShellProcessor::changeProgramName (int, const juce::String&) {}

} // namespace kq
