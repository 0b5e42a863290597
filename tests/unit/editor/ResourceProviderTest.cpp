/*
 * Checks how a request path from the page becomes the bytes and the MIME type of a file built into
 * the binary. The provider reduces the path to a file name and looks that up among the stored
 * files; the type follows from the name's ending. The expected bytes come straight from the
 * resource table, which the last test checks on its own.
 */
#include <KqShell/PluginDefinition.h>
#include <KqShell/ResourceProvider.h>
#include <OrvalePage.h>

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// Copies a resource for comparison by content. An unknown name gives a null pointer and size 0,
// hence an empty vector.
std::vector<std::byte> storedBytes (const char* resourceName)
{
    int size = 0;
    const auto* data = BinaryData::getNamedResource (resourceName, size);
    const auto* first = reinterpret_cast<const std::byte*> (data);
    return {first, first + size};
}

TEST (ResourceProvider, RequestPathsServeTheStoredFiles)
{
    const auto definition = kq::makeDefinition();

    struct Case
    {
        const char* path;
        const char* resource; // nullptr: nothing is served
        const char* mimeType;
    };
    // The text after the last slash is taken first and the query is cut from it afterwards. That
    // is why "/index.html?next=/kq-host.js" serves the script and why a folder such as "/fonts/"
    // makes no difference. An empty rest means the index page. Names must match in case, and a
    // resource's identifier is not a file name.
    const Case cases[] = {
        {"/", "index_html", "text/html"},
        {"", "index_html", "text/html"},
        {"/index.html?x=1", "index_html", "text/html"},
        {"?v=2", "index_html", "text/html"},
        {"/fonts/Italiana-n400.woff2", "Italianan400_woff2", "font/woff2"},
        {"/index.html?next=/kq-host.js", "kqhost_js", "text/javascript"},
        {"/kq-lite.css", "kqlite_css", "text/css"},
        {"/rendax-lite.js", "rendaxlite_js", "text/javascript"},
        {"/Montserrat-n600.woff2", "Montserratn600_woff2", "font/woff2"},
        {"/Index.html", nullptr, nullptr},
        {"/kq-host.JS", nullptr, nullptr},
        {"/index_html", nullptr, nullptr},
        {"/missing.png", nullptr, nullptr},
    };

    for (const auto& c : cases)
    {
        const auto served = kq::provideResource (definition, c.path);
        if (c.resource == nullptr)
        {
            EXPECT_FALSE (served.has_value()) << c.path;
            continue;
        }
        // Stops the test here, because reading an empty optional below would be undefined.
        ASSERT_TRUE (served.has_value()) << c.path;
        EXPECT_EQ (served->mimeType, juce::String (c.mimeType)) << c.path;
        EXPECT_EQ (served->data, storedBytes (c.resource)) << c.path;
    }

    const auto font = kq::provideResource (definition, "/Italiana-n400.woff2");
    ASSERT_TRUE (font.has_value());
    EXPECT_EQ (font->data.size(), 10100u);
}

TEST (ResourceProvider, MimeTypesByNameEndingIgnoringCase)
{
    struct Case
    {
        const char* name;
        const char* type;
    };
    // Case is ignored here, unlike in the lookup of files. The dot belongs to the ending, so plain
    // "html" gets the general type, as any unlisted ending does.
    const Case cases[] = {
        {"a.html", "text/html"},
        {"a.CSS", "text/css"},
        {"a.js", "text/javascript"},
        {"a.woff2", "font/woff2"},
        {"a.png", "image/png"},
        {"a.svg", "image/svg+xml"},
        {"a.jpg", "image/jpeg"},
        {"a.json", "application/json"},
        {"a.txt", "application/octet-stream"},
        {"html", "application/octet-stream"},
    };
    for (const auto& c : cases)
        EXPECT_EQ (kq::mimeTypeForFileName (c.name), juce::String (c.type)) << c.name;
}

TEST (StoredFiles, TableLooksUpByResourceName)
{
    EXPECT_EQ (BinaryData::namedResourceListSize, 15);
    EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename ("index_html"), "index.html");
    EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename ("kqhost_js"), "kq-host.js");
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename ("index.html"), nullptr);

    const auto m400 = storedBytes ("Montserratn400_woff2");
    EXPECT_EQ (m400.size(), 37956u);
    // The three weights are stored with identical bytes, so a separate file for one of them would
    // fail here.
    EXPECT_EQ (storedBytes ("Montserratn500_woff2"), m400);
    EXPECT_EQ (storedBytes ("Montserratn600_woff2"), m400);

    for (const char* name : {static_cast<const char*> (nullptr), "", "INDEX_HTML"})
    {
        // Starts at 99 so that the 0 below proves that a failed lookup writes the size.
        int size = 99;
        EXPECT_EQ (BinaryData::getNamedResource (name, size), nullptr) << (name != nullptr ? name : "null");
        EXPECT_EQ (size, 0) << (name != nullptr ? name : "null");
    }
}
} // namespace
