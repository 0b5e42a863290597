/*
 * Gives the tests a host's view of one VST3 bundle: it scans the bundle, creates instances, moves
 * state in and out, and pushes audio through in blocks. setBundle must run before describe or
 * load, because both read the path it stores. Problems are reported as test failures inside these
 * helpers, and callers still have to check what they get back.
 */
#include "LoadedPlugin.h"

#include <gtest/gtest.h>

#include <cstring>

namespace kqhost
{

namespace
{
    juce::File bundleUnderTest;

    juce::AudioPluginFormatManager& formats()
    {
        // Built on the first call and shared by all later loads. The manager owns the format added
        // to it, and the count check keeps it from being added twice.
        static juce::AudioPluginFormatManager manager;
        if (manager.getNumFormats() == 0)
            manager.addFormat (new juce::VST3PluginFormat());
        return manager;
    }

    constexpr const char* privateDataTag = "JUCEPrivateData";
} // namespace

void setBundle (const juce::File& b) { bundleUnderTest = b; }

juce::File bundle() { return bundleUnderTest; }

juce::PluginDescription describe()
{
    juce::OwnedArray<juce::PluginDescription> found;
    juce::VST3PluginFormat vst3;
    vst3.findAllTypesForFile (found, bundleUnderTest.getFullPathName());
    // EXPECT is used because ASSERT can't return from a function with a result. After a failed
    // scan the caller gets an empty description.
    EXPECT_EQ (found.size(), 1) << bundleUnderTest.getFullPathName();
    return found.isEmpty() ? juce::PluginDescription() : *found[0];
}

std::unique_ptr<juce::AudioPluginInstance> load (double sampleRate, int blockSize)
{
    juce::String error;
    // Each load scans the bundle again through describe, so a bad scan shows up here too.
    auto instance = formats().createPluginInstance (describe(), sampleRate, blockSize, error);
    EXPECT_NE (instance, nullptr) << error;
    return instance;
}

juce::MemoryBlock componentChunk (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock hostState;
    instance.getStateInformation (hostState);
    // Unwraps in steps: the host's binary state becomes XML, and its IComponent child holds the
    // component bytes as base64 text.
    const auto wrapper = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    if (wrapper == nullptr)
    {
        ADD_FAILURE() << "no host state";
        return {};
    }

    juce::MemoryBlock component;
    if (auto* element = wrapper->getChildByName ("IComponent"))
        component.fromBase64Encoding (element->getAllSubText());

    // JUCE's wrapper appends: int64 0, private data, int64 its size, the tag.
    const auto tagLength = std::strlen (privateDataTag);
    const auto* bytes = static_cast<const char*> (component.getData());
    const auto size = component.getSize();
    // The shortest possible trailer is the 15-character tag plus two 8-byte integers, 31 bytes.
    // Checking the size first keeps the memcmp inside the block.
    if (size < tagLength + 16 || std::memcmp (bytes + size - tagLength, privateDataTag, tagLength) != 0)
    {
        ADD_FAILURE() << "no private-data trailer";
        return component;
    }

    juce::int64 privateSize = 0;
    // Copied with memcpy because the number can sit at an unaligned address.
    std::memcpy (&privateSize, bytes + size - tagLength - 8, 8);
    // For 351 bytes with 20 bytes of private data: 351 - 15 - 8 - 20 - 8 leaves a chunk of 300.
    const auto chunkSize = size - tagLength - 8 - (size_t) privateSize - 8;
    return juce::MemoryBlock (bytes, chunkSize);
}

void restoreComponent (juce::AudioPluginInstance& instance, const juce::MemoryBlock& componentBytes)
{
    juce::XmlElement wrapper ("VST3PluginState");
    // This is JUCE's own base64 form, which carries the byte count, so it pairs with
    // fromBase64Encoding. No trailer is added.
    wrapper.createNewChildElement ("IComponent")->addTextElement (componentBytes.toBase64Encoding());
    juce::MemoryBlock hostState;
    juce::AudioProcessor::copyXmlToBinary (wrapper, hostState);
    instance.setStateInformation (hostState.getData(), (int) hostState.getSize());
}

std::vector<float> normalisedValues (juce::AudioPluginInstance& instance)
{
    std::vector<float> values;
    for (auto* p : instance.getParameters())
        values.push_back (p->getValue());
    return values;
}

// Output is as long as the input and still contains the plug-in's delay. The instance must be
// prepared, blockSize must be above zero, and right must be at least as long as left.
Stereo process (juce::AudioPluginInstance& instance, const Stereo& input, int blockSize)
{
    Stereo out;
    juce::MidiBuffer midi;
    const auto total = input.left.size();

    for (size_t pos = 0; pos < total; pos += (size_t) blockSize)
    {
        // The last block holds what is left: 9600 samples in blocks of 512 end with one of 384.
        const auto n = (int) std::min ((size_t) blockSize, total - pos);
        juce::AudioBuffer<float> buffer (2, n);
        buffer.copyFrom (0, 0, input.left.data() + pos, n);
        buffer.copyFrom (1, 0, input.right.data() + pos, n);
        instance.processBlock (buffer, midi);
        out.left.insert (out.left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
        out.right.insert (out.right.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + n);
    }
    return out;
}

} // namespace kqhost
