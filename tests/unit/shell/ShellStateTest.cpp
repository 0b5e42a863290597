/*
 * Checks the saved state of a kq::ShellProcessor from both sides: the bytes a save writes, and
 * what a restore accepts, corrects or ignores. A chunk is the magic "VC2!", a little-endian text
 * length, the XML text and a closing zero. The tests take a chunk from a real save or build one
 * from text with chunkOf, pass it to restore, then read the processor's values and often save
 * again. The second save matters because a value can look right in the processor and still be
 * written out wrongly. stateVersion tells the two outcomes apart: it rises by one for an accepted
 * chunk and stays put for an ignored one.
 */
#include "ShellFixtures.h"

#include <support/StateChunk.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
using kqtest::chunkOf;

juce::MemoryBlock saved (kq::ShellProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// Reads a chunk without help from the processor, so that the format is checked independently. The
// text starts after the 8 header bytes, and jmin stops a length that is too large from reading
// past the block. The block must hold at least 8 bytes; text that does not parse gives null.
std::unique_ptr<juce::XmlElement> xmlOf (const juce::MemoryBlock& block)
{
    const auto size = (int) block.getSize();
    const auto length = (int) juce::ByteOrder::littleEndianInt (static_cast<const char*> (block.getData()) + 4);
    return juce::parseXML (
        juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, juce::jmin (length, size - 8)));
}

void restore (kq::ShellProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}

TEST (SavedState, FreshChunkBytesAndLayout)
{
    kq::ShellProcessor p;
    const auto block = saved (p);
    const auto* bytes = static_cast<const unsigned char*> (block.getData());
    // Eight header bytes and the closing zero make 9, so anything larger has some text. This is an
    // ASSERT because the lines below read at fixed offsets and subtract 9 from the size.
    ASSERT_GT (block.getSize(), 9u);

    EXPECT_EQ (std::memcmp (bytes, "VC2!", 4), 0);
    // The length counts the text alone, without header or closing zero: a text of 100 bytes makes
    // a block of 109.
    EXPECT_EQ ((size_t) juce::ByteOrder::littleEndianInt (bytes + 4), block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const juce::String text (juce::CharPointer_UTF8 (reinterpret_cast<const char*> (bytes + 8)), block.getSize() - 9);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <KQPLUGIN")) << text;
    EXPECT_FALSE (text.containsChar ('\n'));

    const auto xml = xmlOf (block);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "KQPLUGIN");
    // Asked separately because getStringAttribute also returns an empty string for a missing
    // attribute. The ui and eng attributes must be present though empty, while an unset scale must
    // leave no winScale.
    EXPECT_TRUE (xml->hasAttribute ("ui"));
    EXPECT_EQ (xml->getStringAttribute ("ui"), "");
    EXPECT_FALSE (xml->hasAttribute ("winScale"));
    EXPECT_TRUE (xml->hasAttribute ("eng"));
    EXPECT_EQ (xml->getStringAttribute ("eng"), "");

    juce::StringArray ids;
    for (auto* child : xml->getChildIterator())
    {
        EXPECT_EQ (child->getTagName(), "PARAM");
        ids.add (child->getStringAttribute ("id"));
    }
    ids.sort (false); // the tree keeps them in its own (alphabetical) order
    EXPECT_EQ (ids, (juce::StringArray{"bypass", "depth", "div", "freq", "mix", "res"}));
}

// Source and target have separate logs, so the engine text can reach targetLog only by way of the
// chunk. The values chosen for the source have to show up in a target that was never given them
// directly.
TEST (SavedState, RoundTripCarriesParametersUiScaleAndEngineState)
{
    auto log = std::make_shared<kqtest::ProbeLog>();
    log->state = "engine text";
    kq::ShellProcessor source (kqtest::probeDefinition (log));
    kqtest::setParam (source, "level", 7.25f);
    kqtest::setParam (source, "mode", 2.0f);
    kqtest::setParam (source, "bypass", 1.0f);
    source.setUiState ("{\"tab\":2}");
    source.winScale = 1.25;
    const auto block = saved (source);

    auto targetLog = std::make_shared<kqtest::ProbeLog>();
    kq::ShellProcessor target (kqtest::probeDefinition (targetLog));
    restore (target, block);

    EXPECT_FLOAT_EQ (kqtest::paramValue (target, "level"), 7.25f);
    EXPECT_FLOAT_EQ (kqtest::paramValue (target, "mode"), 2.0f);
    EXPECT_FLOAT_EQ (kqtest::paramValue (target, "bypass"), 1.0f);
    EXPECT_EQ (target.getUiState(), "{\"tab\":2}");
    EXPECT_DOUBLE_EQ (target.winScale.load(), 1.25);
    EXPECT_EQ (targetLog->restored, "engine text");
    // A fresh processor starts at 0, so 1 means that the whole chunk counted as a single restore.
    EXPECT_EQ (target.stateVersion.load(), 1);

    // Saving changes nothing, and saving again gives the same bytes.
    EXPECT_EQ (saved (source), block);
}

// Every parameter is moved off its default, for example div from 4 to 6 and mix from 100 to 40, so
// one that is lost on the way shows up as a difference.
TEST (SavedState, LiteRoundTripOfNonDefaultValues)
{
    kq::ShellProcessor source;
    kqtest::setParam (source, "freq", 2500.0f);
    kqtest::setParam (source, "res", 60.0f);
    kqtest::setParam (source, "depth", 4.5f);
    kqtest::setParam (source, "div", 6.0f);
    kqtest::setParam (source, "mix", 40.0f);
    kqtest::setParam (source, "bypass", 1.0f);

    kq::ShellProcessor target;
    restore (target, saved (source));
    for (auto* id : {"freq", "res", "depth", "div", "mix", "bypass"})
        EXPECT_NEAR (kqtest::paramValue (target, id), kqtest::paramValue (source, id), 1e-3f) << id;
    // The loop only compares the two processors and would pass if both had stayed at the default
    // of 900. This line ties the result to the value that was set, with more room for the log
    // range's rounding.
    EXPECT_NEAR (kqtest::paramValue (target, "freq"), 2500.0f, 0.01f);
}

// A chunk that is refused must leave no trace at all: not in the parameters, the UI text, the
// scale or the version, nor in the bytes of the next save.
TEST (SavedState, ChunksThatMustBeIgnored)
{
    kq::ShellProcessor donor;
    // The donor's mix of 10 differs from the 55 set in each row below, so a damaged chunk that is
    // applied after all changes a value that is checked.
    kqtest::setParam (donor, "mix", 10.0f);
    const auto good = saved (donor);
    const auto goodText = xmlOf (good)->toString (juce::XmlElement::TextFormat().singleLine());

    // Each call starts from a fresh copy of the good chunk, so a row has one defect and fails for
    // that reason alone.
    auto withBytes = [&] (std::function<void (juce::MemoryBlock&)> change)
    {
        auto copy = good;
        change (copy);
        return copy;
    };

    struct Row
    {
        const char* what;
        juce::MemoryBlock chunk;
    };
    // The eight-byte row keeps the header but has no text. Four bytes of 0xff read as -1 when the
    // length is taken as signed. The foreign root is put into otherwise valid text, so only its
    // name can be the reason to refuse it.
    const Row rows[] = {
        {"empty", juce::MemoryBlock()},
        {"eight bytes", withBytes ([] (juce::MemoryBlock& b) { b.setSize (8); })},
        {"wrong magic", withBytes ([] (juce::MemoryBlock& b) { static_cast<char*> (b.getData())[0] = 'X'; })},
        {"length 0", withBytes ([] (juce::MemoryBlock& b) { std::memset (static_cast<char*> (b.getData()) + 4, 0, 4); })},
        {"negative length",
         withBytes ([] (juce::MemoryBlock& b) { std::memset (static_cast<char*> (b.getData()) + 4, 0xff, 4); })},
        {"not XML", chunkOf ("this is no xml at all")},
        {"another product's root", chunkOf (goodText.replace ("KQPLUGIN", "OTHERPLUGIN"))},
        {"a JUCE private block", chunkOf ("<JUCEPrivateData Bypass=\"1\"/>")},
    };

    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.what);
        kq::ShellProcessor p;
        p.setUiState ("kept");
        p.winScale = 1.5;
        kqtest::setParam (p, "mix", 55.0f);
        // Taken after the three changes above, so that comparing whole chunks also covers the
        // parameters that are not checked by name.
        const auto before = saved (p);

        restore (p, r.chunk);

        EXPECT_EQ (p.stateVersion.load(), 0);
        EXPECT_EQ (p.getUiState(), "kept");
        EXPECT_DOUBLE_EQ (p.winScale.load(), 1.5);
        EXPECT_FLOAT_EQ (kqtest::paramValue (p, "mix"), 55.0f);
        EXPECT_EQ (saved (p), before);
    }
}

TEST (SavedState, MissingPropertiesAndLongTexts)
{
    kq::ShellProcessor p;
    p.setUiState ("old");
    p.winScale = 1.75;

    // No winScale keeps the current scale; no ui clears the text.
    restore (p, chunkOf ("<?xml version=\"1.0\"?><KQPLUGIN><PARAM id=\"mix\" value=\"20\"/></KQPLUGIN>"));
    EXPECT_DOUBLE_EQ (p.winScale.load(), 1.75);
    EXPECT_EQ (p.getUiState(), "");
    EXPECT_FLOAT_EQ (kqtest::paramValue (p, "mix"), 20.0f);
    EXPECT_EQ (p.stateVersion.load(), 1);

    // A length field beyond the data reads the bytes present.
    auto longLength = chunkOf ("<KQPLUGIN ui=\"x\"/>");
    // Byte 4 is the lowest byte of the little-endian length, so the field now claims at least 127
    // bytes while the text has 18.
    static_cast<char*> (longLength.getData())[4] = 0x7f;
    restore (p, longLength);
    EXPECT_EQ (p.getUiState(), "x");
    EXPECT_EQ (p.stateVersion.load(), 2);

    // 9000 characters, each two bytes in UTF-8: the first 8000 characters stay.
    juce::String long9000;
    // The first 8000 characters take two bytes each in UTF-8 and the last 1000 are a plain z. A
    // cut at 8000 bytes would leave only 4000 characters, and a z in the result would mean that
    // the cut came too late.
    for (int i = 0; i < 9000; ++i)
        long9000 += juce::String::charToString (i < 8000 ? 0xe9 : 'z');
    p.setUiState (long9000);
    EXPECT_EQ (p.getUiState().length(), 8000);
    EXPECT_FALSE (p.getUiState().containsChar ('z'));
}

TEST (SavedState, RootInAnyCaseIsAcceptedAndSavedExactly)
{
    kq::ShellProcessor p;
    restore (p, chunkOf ("<kqplugin ui=\"lower\"><PARAM id=\"res\" value=\"70\"/></kqplugin>"));
    EXPECT_EQ (p.stateVersion.load(), 1);
    EXPECT_EQ (p.getUiState(), "lower");
    EXPECT_FLOAT_EQ (kqtest::paramValue (p, "res"), 70.0f);
    // The name written is the processor's own spelling, not the one that arrived, so a lower-case
    // chunk becomes a normal one at the next save.
    EXPECT_EQ (xmlOf (saved (p))->getTagName(), "KQPLUGIN");
}

TEST (SavedState, RestoredValuesAreCheckedAgainstTheirRanges)
{
    struct Row
    {
        const char* id;
        const char* stored;
        float expected;
    };
    // Text that is no finite number gives the default, so "-inf" becomes 900 and not the lower end
    // of 20. A finite number outside the range moves to the nearest end: 99999 becomes 20000, and
    // "1e1" is read as 10 and then held to depth's upper end of 5. Spaces around a number do no
    // harm.
    const Row rows[] = {
        {"freq", "nan", 900}, {"freq", "inf", 900},     {"freq", "-inf", 900}, {"freq", "99999", 20000},
        {"freq", "3", 20},    {"freq", "garbage", 900}, {"freq", "", 900},     {"res", "-5", 0},
        {"res", "250", 100},  {"res", "42.5", 42.5f},   {"div", "12", 7},      {"div", "-1", 0},
        {"bypass", "nan", 0}, {"bypass", "3", 1},       {"mix", " 30 ", 30},   {"depth", "1e1", 5},
    };

    for (const auto& r : rows)
    {
        SCOPED_TRACE (juce::String (r.id) + " = '" + r.stored + "'");
        kq::ShellProcessor p;
        // The chunk names one parameter and the processor is new, so the result depends on this
        // row alone.
        restore (p, chunkOf (juce::String ("<KQPLUGIN><PARAM id=\"") + r.id + "\" value=\"" + r.stored + "\"/></KQPLUGIN>"));
        EXPECT_NEAR (kqtest::paramValue (p, r.id), r.expected, 1e-2f);

        // And what is saved next is the checked value.
        const auto xml = xmlOf (saved (p));
        // The saved text is checked as well as the live value, so that a stored "99999" is not
        // written out again after the parameter was held to 20000.
        for (auto* child : xml->getChildIterator())
        {
            if (child->getStringAttribute ("id") == r.id)
            {
                EXPECT_NEAR (child->getDoubleAttribute ("value"), r.expected, 1e-2);
            }
        }
    }
}

TEST (SavedState, ThePreviousStatesPropertiesNeverComeBack)
{
    kq::ShellProcessor p;

    // A scale that is no number arrives as 0 (unset): the next save has no scale at all,
    // rather than the stale text.
    restore (p, chunkOf ("<KQPLUGIN ui=\"a\" winScale=\"abc\" eng=\"foreign\"/>"));
    EXPECT_DOUBLE_EQ (p.winScale.load(), 0.0);
    auto xml = xmlOf (saved (p));
    EXPECT_FALSE (xml->hasAttribute ("winScale"));
    EXPECT_EQ (xml->getStringAttribute ("eng"), "") << "the engine's own state, not the chunk's";
    EXPECT_EQ (xml->getStringAttribute ("ui"), "a");

    // NaN is no scale either.
    restore (p, chunkOf ("<KQPLUGIN winScale=\"nan\"/>"));
    // NaN equals nothing, itself included, so this comparison also fails if the NaN is let
    // through.
    EXPECT_DOUBLE_EQ (p.winScale.load(), 0.0);

    // A UI text cut on restore is saved cut.
    restore (p, chunkOf ("<KQPLUGIN ui=\"" + juce::String::repeatedString ("u", 9000) + "\"/>"));
    EXPECT_EQ (xmlOf (saved (p))->getStringAttribute ("ui").length(), 8000);

    // The live tree holds parameters only.
    EXPECT_FALSE (p.tree.copyState().hasProperty ("ui"));
    EXPECT_FALSE (p.tree.copyState().hasProperty ("winScale"));
    EXPECT_FALSE (p.tree.copyState().hasProperty ("eng"));

    // An editor scale set after a restore is what the next save writes.
    restore (p, chunkOf ("<KQPLUGIN winScale=\"1.5\"/>"));
    // Differs from the 1.5 just restored, so the save must read the live member and not remember
    // the chunk's number.
    p.winScale = 2.0;
    EXPECT_DOUBLE_EQ (xmlOf (saved (p))->getDoubleAttribute ("winScale"), 2.0);
}

// Tells two cases apart: a parameter that the chunk leaves out keeps its current value, while one
// that is named without a value goes back to its default. So freq stays at 2000, but res drops
// from 80 to 35.
TEST (SavedState, ParametersAChunkDoesNotNameKeepTheirValueThroughTheNextSave)
{
    kq::ShellProcessor p;
    kqtest::setParam (p, "freq", 2000.0f);
    kqtest::setParam (p, "res", 80.0f);

    // An older or partial chunk: only mix, and a res without a value (which means its default).
    restore (p, chunkOf ("<KQPLUGIN><PARAM id=\"mix\" value=\"30\"/><PARAM id=\"res\"/></KQPLUGIN>"));
    EXPECT_NEAR (kqtest::paramValue (p, "freq"), 2000.0f, 0.01f);
    EXPECT_NEAR (kqtest::paramValue (p, "res"), 35.0f, 1e-3f);
    EXPECT_NEAR (kqtest::paramValue (p, "mix"), 30.0f, 1e-3f);

    // A new processor starts with freq at 900, so finding 2000 here proves that the kept value was
    // written to the chunk and did not merely survive in memory.
    kq::ShellProcessor reloaded;
    restore (reloaded, saved (p));
    EXPECT_NEAR (kqtest::paramValue (reloaded, "freq"), 2000.0f, 0.01f);
    EXPECT_NEAR (kqtest::paramValue (reloaded, "res"), 35.0f, 1e-3f);
    EXPECT_NEAR (kqtest::paramValue (reloaded, "mix"), 30.0f, 1e-3f);
}

TEST (SavedState, EveryChildCarryingAnIdIsChecked)
{
    // The tree takes values from any child with a parameter's id, duplicates included.
    kq::ShellProcessor p;
    // The bad value comes second in each pair, and once under a tag other than PARAM, so checking
    // only the first match or only PARAM children would let it through.
    restore (p, chunkOf ("<KQPLUGIN><PARAM id=\"res\" value=\"20\"/><OTHER id=\"res\" value=\"nan\"/>"
                         "<PARAM id=\"mix\" value=\"10\"/><PARAM id=\"mix\" value=\"900\"/></KQPLUGIN>"));
    const auto res = kqtest::paramValue (p, "res");
    const auto mix = kqtest::paramValue (p, "mix");
    // Only the range is checked, because which duplicate wins is left open: mix may end as 10 or
    // as 900 held to 100, and both pass.
    EXPECT_TRUE (std::isfinite (res));
    EXPECT_GE (res, 0.0f);
    EXPECT_LE (res, 100.0f);
    EXPECT_GE (mix, 0.0f);
    EXPECT_LE (mix, 100.0f);
}

} // namespace
