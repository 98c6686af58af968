#include "engine/files/EmbeddedResources.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <string>

// This binary links the resource table of fixtures/resources (see CMakeLists.txt):
//   hello-world.txt   "Hello, world!\nA second line.\n"
//   design prefs.xml  a one-line XML text (a blank in the file name)
//   pixel-001.png     the first 16 bytes of a PNG file (bytes above 127 and zero bytes)

namespace
{
std::string bytesOf (const char* data, int size)
{
    return data == nullptr ? std::string() : std::string (data, (size_t) size);
}

//==============================================================================
TEST (ResourceNameHash, FollowsTheRuleModulo2To32)
{
    struct Case
    {
        const char* name;
        uint32_t hash;
    };

    const Case cases[] = {
        {"abc", 96354u},
        {"", 0u},
        {"Aa", 2112u},
        {"BB", 2112u},
        {"\xe9", 0xffffffe9u},     // 233 counts as 233 - 256 = -23
        {"a\xff", 97u * 31u - 1u}, // 255 counts as -1
        // Long enough to wrap; the values the generated table switches on for these names.
        {"helloworld_txt", 0x1a02a7b1u},
        {"knob075_png", 0x8d220642u},
    };

    for (const auto& c : cases)
        EXPECT_EQ (resourceNameHash (c.name), c.hash) << '"' << c.name << '"';

    EXPECT_EQ (resourceNameHash (nullptr), 0u);
}

TEST (ResourceNameFromFileName, DropsTheFolderAndRewritesDotsBlanksAndDashes)
{
    struct Case
    {
        const char* fileName;
        const char* resourceName;
    };

    const Case cases[] = {
        {"knob-075.png", "knob075_png"},
        {"ORVIX\\button-up-002.png", "buttonup002_png"},
        {"Backgrounds/bg-standard.png", "bgstandard_png"},
        {"a/b\\c d-e.f.g", "c_de_f_g"},
        {"Lumora_pub", "Lumora_pub"},
        {"design prefs.xml", "design_prefs_xml"},
        {"--", ""},
        {"", ""},
    };

    for (const auto& c : cases)
        EXPECT_EQ (resourceNameFromFileName (c.fileName), juce::String (c.resourceName)) << '"' << c.fileName << '"';
}

//==============================================================================
TEST (FindEmbeddedResource, FindsEveryFixtureFileByItsResourceNameWithItsExactBytes)
{
    const auto files = juce::File (LUMORA_TEST_RESOURCE_FOLDER).findChildFiles (juce::File::findFiles, false);
    ASSERT_EQ (files.size(), 3);

    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFileName());
        juce::MemoryBlock expected;
        ASSERT_TRUE (file.loadFileAsData (expected));

        int size = -1;
        const auto* data = findEmbeddedResource (resourceNameFromFileName (file.getFileName()).toRawUTF8(), size);

        ASSERT_NE (data, nullptr);
        EXPECT_EQ (bytesOf (data, size), std::string ((const char*) expected.getData(), expected.getSize()));
        EXPECT_EQ (data[size], 0) << "no zero byte after the resource";
    }
}

TEST (FindEmbeddedResource, ATextResourceIsItsFileWithAZeroByteAfterIt)
{
    int size = -1;
    const auto* data = findEmbeddedResource ("helloworld_txt", size);

    ASSERT_NE (data, nullptr);
    EXPECT_EQ (bytesOf (data, size), "Hello, world!\nA second line.\n");
    EXPECT_EQ (data[size], 0);
}

TEST (FindEmbeddedResource, ABinaryResourceKeepsItsZeroBytesAndHighBytes)
{
    int size = -1;
    const auto* data = findEmbeddedResource ("pixel001_png", size);

    ASSERT_NE (data, nullptr);
    EXPECT_EQ (bytesOf (data, size), std::string ("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16));
}

TEST (FindEmbeddedResource, NamesThatAreNotAnEntrysNameFindNothing)
{
    // Same hash as "helloworld_txt": 'i' * 31 + 'F' == 'h' * 31 + 'e'.
    ASSERT_EQ (resourceNameHash ("iFlloworld_txt"), resourceNameHash ("helloworld_txt"));

    const char* const names[] = {
        "iFlloworld_txt",
        "helloworld txt",   // a blank instead of the underscore
        "design prefs_xml", // the blank of the file name kept
        "hello-world.txt",  // the file name itself
        "helloworld_tx",    // a prefix of the name
        "helloworld_txt ",  // the name and more
        "HELLOWORLD_TXT",   // names are case-sensitive
        "unknown_png",      // no such entry
        "",                 // empty
        nullptr,            // none
    };

    for (const auto* name : names)
    {
        int size = 123;
        EXPECT_EQ (findEmbeddedResource (name, size), nullptr) << (name != nullptr ? name : "(null)");
        EXPECT_EQ (size, 0) << (name != nullptr ? name : "(null)");
    }
}

TEST (FindEmbeddedResource, LooksUpWithoutTouchingTheHeap)
{
    int size = 0;
    const char* found = nullptr;
    const char* missed = nullptr;

    LUMORA_EXPECT_NO_ALLOCATIONS (found = findEmbeddedResource ("pixel001_png", size));
    LUMORA_EXPECT_NO_ALLOCATIONS (missed = findEmbeddedResource ("iFlloworld_txt", size));

    EXPECT_NE (found, nullptr);
    EXPECT_EQ (missed, nullptr);
}

//==============================================================================
TEST (DesignText, IsEmptyUntilSetAndKeepsEveryByte)
{
    EXPECT_TRUE (getDesignText().empty());

    const std::string bytes ("<ZARN4PREFS a=\"\xc3\xa9\"/>\0\xff tail", 27);
    setDesignText (bytes);
    EXPECT_EQ (getDesignText(), bytes);

    // The control surface's load leaves what the algorithm loader stored.
    loadDesignText();
    EXPECT_EQ (getDesignText(), bytes);

    setDesignText ("<ZARN4PREFS/>");
    EXPECT_EQ (getDesignText(), "<ZARN4PREFS/>");
}
} // namespace
