#include "engine/files/EmbeddedResources.h"

#include "engine/files/EmbeddedResourceTable.h"

#include <cstring>
#include <mutex>

uint32_t resourceNameHash (const char* name) noexcept
{
    uint32_t hash = 0;

    if (name != nullptr)
        for (auto* p = name; *p != 0; ++p)
            hash = hash * 31u + (uint32_t) (int8_t) *p;

    return hash;
}

juce::String resourceNameFromFileName (const juce::String& fileName)
{
    const auto folderEnd = juce::jmax (fileName.lastIndexOfChar ('/'), fileName.lastIndexOfChar ('\\'));

    return fileName.substring (folderEnd + 1).replaceCharacters (". ", "__").removeCharacters ("-");
}

const char* findEmbeddedResource (const char* name, int& size) noexcept
{
    size = 0;

    if (name == nullptr || *name == 0)
        return nullptr;

    const auto table = getLinkedResourceTable();

    if (table.findByHash == nullptr)
        return nullptr;

    int found = 0;
    const auto* data = table.findByHash (name, found);

    if (data == nullptr)
        return nullptr;

    // The generated lookup compares hashes only; a different name with the same hash would get
    // this entry, so the name itself must be one of the table's.
    for (int i = 0; i < table.numNames; ++i)
    {
        if (std::strcmp (table.names[i], name) == 0)
        {
            size = found;
            return data;
        }
    }

    return nullptr;
}

//==============================================================================
namespace
{
struct SharedDesignText
{
    std::mutex lock;
    std::string text;
};

SharedDesignText& sharedDesignText()
{
    static SharedDesignText shared;
    return shared;
}
} // namespace

std::string getDesignText()
{
    auto& shared = sharedDesignText();
    const std::lock_guard<std::mutex> guard (shared.lock);
    return shared.text;
}

void setDesignText (std::string_view bytes)
{
    auto& shared = sharedDesignText();
    const std::lock_guard<std::mutex> guard (shared.lock);
    shared.text.assign (bytes);
}

void loadDesignText()
{
    // Nothing to read: the algorithm loader already stored the design text.
}
