#pragma once

#include <juce_core/juce_core.h>

namespace kqtest
{

/** A state chunk as a host stores it, around any XML text: JUCE's binary XML marker, the
    text's length in bytes, the text and a closing zero. */
inline juce::MemoryBlock chunkOf (const juce::String& xmlText)
{
    juce::MemoryBlock block;
    {
        juce::MemoryOutputStream out (block, false);
        out.writeInt (0x21324356);
        const auto text = xmlText.toStdString();
        out.writeInt ((int) text.size());
        out.write (text.data(), text.size());
        out.writeByte (0);
    }
    return block;
}

} // namespace kqtest
