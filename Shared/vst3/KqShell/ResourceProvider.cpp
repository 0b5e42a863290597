/*
 * Answers a web view's requests from files compiled into the program. provideResource reduces the
 * path to a bare file name, searches the definition's table for it, and returns a copy of the
 * bytes with a MIME type chosen from the name.
 */
#include "ResourceProvider.h"

#include <cstring>

namespace kq
{

// For example, "/fonts/a.woff2?v=2" gives "a.woff2", and "/" leaves an empty name that becomes
// "index.html".
juce::String storedFileNameForPath (const juce::String& path)
{
    // The last "/" is searched over the whole path, query included, before the query is cut.
    auto name = path.fromLastOccurrenceOf ("/", false, false);

    if (name.containsChar ('?'))
        name = name.upToFirstOccurrenceOf ("?", false, false);

    return name.isEmpty() ? juce::String ("index.html") : name;
}

juce::String mimeTypeForFileName (const juce::String& fileName)
{
    static const std::pair<const char*, const char*> types[] = {
        {".html", "text/html"}, {".css", "text/css"},      {".js", "text/javascript"}, {".woff2", "font/woff2"},
        {".png", "image/png"},  {".svg", "image/svg+xml"}, {".jpg", "image/jpeg"},     {".json", "application/json"},
    };

    // Case is ignored here, whereas provideResource matches the name itself case-sensitively.
    for (const auto& [ending, type] : types)
        if (fileName.endsWithIgnoreCase (ending))
            return type;

    return "application/octet-stream";
}

std::optional<juce::WebBrowserComponent::Resource> provideResource (const PluginDefinition& definition, const juce::String& path)
{
    // The definition leaves these pointers null by default, so a product without stored files
    // answers every request with nothing.
    if (definition.resourceNames == nullptr || definition.getResource == nullptr || definition.getOriginalFilename == nullptr)
        return std::nullopt;

    const auto name = storedFileNameForPath (path);
    const auto wanted = name.toStdString();

    for (int i = 0; i < definition.resourceCount; ++i)
    {
        // The table lists generated resource names, so each has to be translated to its original
        // file name before comparing.
        const auto* resourceName = definition.resourceNames[i];
        const auto* original = definition.getOriginalFilename (resourceName);

        if (original == nullptr || std::strcmp (original, wanted.c_str()) != 0)
            continue;

        int size = 0;
        const auto* bytes = definition.getResource (resourceName, size);

        juce::WebBrowserComponent::Resource resource;
        // A matching entry without bytes is still served, as an empty resource rather than as an
        // unknown name.
        if (bytes != nullptr && size > 0)
        {
            const auto* first = reinterpret_cast<const std::byte*> (bytes);
            resource.data.assign (first, first + size);
        }
        resource.mimeType = mimeTypeForFileName (name);
        return resource;
    }

    return std::nullopt;
}

} // namespace kq
