/*
 * Checks the state the plug-in saves and restores: the byte layout of its chunk, a round trip
 * between two instances, chunks it must ignore, and values it must bring back into range.
 * kqhost::componentChunk and restoreComponent strip and add the host's wrapping, so the tests can
 * work on the plug-in's own bytes. chunkOf builds well-formed chunks around any text.
 */
#include "LoadedPlugin.h"

#include <support/StateChunk.h>

#include <gtest/gtest.h>

#include <cstring>

namespace
{
using kqtest::chunkOf;

void setNonDefaults (juce::AudioPluginInstance& instance)
{
    // The values follow host order: freq, res, depth, div, mix, bypass. Each differs from its
    // default, so a restore that does nothing is noticed. 2/7 is exactly choice 2 of Note, so
    // rounding to a choice does not move it.
    const float values[] = {0.8f, 0.6f, 0.9f, 2.0f / 7.0f, 0.25f, 1.0f};
    for (int i = 0; i < 6; ++i)
        instance.getParameters()[i]->setValueNotifyingHost (values[i]);
}

TEST (State, ChunkBytes)
{
    auto instance = kqhost::load();
    ASSERT_NE (instance, nullptr);
    const auto chunk = kqhost::componentChunk (*instance);
    const auto* bytes = static_cast<const unsigned char*> (chunk.getData());
    // Nine bytes are the frame alone: 4 of marker, 4 of length and the closing zero. Anything
    // larger also has text, and the reads below stay in bounds.
    ASSERT_GT (chunk.getSize(), 9u);

    EXPECT_EQ (std::memcmp (bytes, "VC2!", 4), 0);
    // The length counts the text only, so a chunk of 309 bytes must say 300.
    EXPECT_EQ ((size_t) juce::ByteOrder::littleEndianInt (bytes + 4), chunk.getSize() - 9);
    EXPECT_EQ (bytes[chunk.getSize() - 1], 0);

    const auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "KQPLUGIN");
    EXPECT_TRUE (xml->hasAttribute ("ui"));
    EXPECT_TRUE (xml->hasAttribute ("eng"));
    EXPECT_FALSE (xml->hasAttribute ("winScale"));

    juce::StringArray ids;
    for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
        ids.add (child->getStringAttribute ("id"));
    // Sorted because the order of the PARAM elements is not part of what is checked.
    ids.sort (false);
    EXPECT_EQ (ids, (juce::StringArray{"bypass", "depth", "div", "freq", "mix", "res"}));
}

TEST (State, RoundTripOfNonDefaultValues)
{
    auto source = kqhost::load();
    ASSERT_NE (source, nullptr);
    setNonDefaults (*source);
    // Read back from the source instead of reusing the array, so the comparison is with what the
    // plug-in really holds.
    const auto wanted = kqhost::normalisedValues (*source);

    juce::MemoryBlock hostState;
    // This trip uses the complete host state, wrapper included, as a saved project would.
    source->getStateInformation (hostState);

    auto target = kqhost::load();
    ASSERT_NE (target, nullptr);
    target->setStateInformation (hostState.getData(), (int) hostState.getSize());
    const auto got = kqhost::normalisedValues (*target);

    ASSERT_EQ (got.size(), wanted.size());
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR (got[i], wanted[i], 1e-5f) << i;
    EXPECT_EQ (target->getParameters()[0]->getCurrentValueAsText(), source->getParameters()[0]->getCurrentValueAsText());
    EXPECT_EQ (target->getParameters()[3]->getCurrentValueAsText(), "1 bar");
    // Equal chunks also cover what the parameter list does not show, such as the root's other
    // attributes.
    EXPECT_EQ (kqhost::componentChunk (*target), kqhost::componentChunk (*source));
}

TEST (State, ChunksThatMustBeIgnored)
{
    auto donor = kqhost::load();
    ASSERT_NE (donor, nullptr);
    // The donor's values differ from the defaults, so a bad chunk that was accepted after all
    // would change the new instance's values.
    setNonDefaults (*donor);
    const auto good = kqhost::componentChunk (*donor);
    const auto goodXml = juce::AudioProcessor::getXmlFromBinary (good.getData(), (int) good.getSize());
    ASSERT_NE (goodXml, nullptr);
    const auto goodText = goodXml->toString (juce::XmlElement::TextFormat().singleLine());

    // Works on a copy, so each row differs from the good chunk in a single respect.
    auto changed = [&] (int offset, char byte)
    {
        auto copy = good;
        static_cast<char*> (copy.getData())[offset] = byte;
        return copy;
    };
    auto zeroLength = good;
    // Bytes 4 to 7 hold the text length; the text itself stays in place.
    std::memset (static_cast<char*> (zeroLength.getData()) + 4, 0, 4);

    struct Row
    {
        const char* what;
        juce::MemoryBlock chunk;
    };
    // The last two rows go through chunkOf, which writes a matching marker and length, so only
    // their text can be the reason for refusal. Replacing the root name changes the opening and
    // the closing tag alike.
    const Row rows[] = {
        {"eight bytes", juce::MemoryBlock (good.getData(), 8)},
        {"wrong magic", changed (0, 'X')},
        {"length 0", zeroLength},
        {"not XML", chunkOf ("no xml here")},
        {"another product's root", chunkOf (goodText.replace ("KQPLUGIN", "OTHERPLUGIN"))},
    };

    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.what);
        // Each row gets a new instance, so one row can't affect the next.
        auto instance = kqhost::load();
        ASSERT_NE (instance, nullptr);
        const auto before = kqhost::normalisedValues (*instance);
        const auto chunkBefore = kqhost::componentChunk (*instance);

        kqhost::restoreComponent (*instance, r.chunk);

        const auto after = kqhost::normalisedValues (*instance);
        for (size_t i = 0; i < after.size(); ++i)
            EXPECT_NEAR (after[i], before[i], 1e-6f) << i;
        EXPECT_EQ (kqhost::componentChunk (*instance), chunkBefore);
    }

    // The same path takes a good chunk, so the rows above were refused for their faults.
    auto instance = kqhost::load();
    ASSERT_NE (instance, nullptr);
    kqhost::restoreComponent (*instance, good);
    // Index 4 is Mix, which the donor had at 0.25 and a new instance has at 1.
    EXPECT_NEAR (instance->getParameters()[4]->getValue(), 0.25f, 1e-5f);
}

TEST (State, RestoredValuesOutsideTheirRangesAreMended)
{
    auto instance = kqhost::load();
    ASSERT_NE (instance, nullptr);
    // The values are in each parameter's own units, not normalised. NaN falls back to the default
    // of 900 Hz, 500 % is held at 100, and -20 % at 0.
    kqhost::restoreComponent (*instance,
                              chunkOf ("<KQPLUGIN ui=\"\" eng=\"\"><PARAM id=\"freq\" value=\"nan\"/>"
                                       "<PARAM id=\"res\" value=\"500\"/><PARAM id=\"mix\" value=\"-20\"/></KQPLUGIN>"));
    const auto& params = instance->getParameters();
    EXPECT_EQ (params[0]->getCurrentValueAsText(), "900");
    EXPECT_EQ (params[1]->getCurrentValueAsText(), "100");
    EXPECT_EQ (params[4]->getCurrentValueAsText(), "0.00");
}

} // namespace
