#pragma once

#include "PluginDefinition.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <optional>

namespace kq
{

/** The stored file name a web view request path asks for: its last segment, query cut off,
    "index.html" for the root. Folders are ignored: the stored files are one flat name space. */
juce::String storedFileNameForPath (const juce::String& path);

/** The MIME type a stored file is served with, decided by the end of its name. */
juce::String mimeTypeForFileName (const juce::String& fileName);

/** Serves a request from the definition's stored-file table; nothing for an unknown name. */
std::optional<juce::WebBrowserComponent::Resource> provideResource (const PluginDefinition& definition, const juce::String& path);

} // namespace kq
