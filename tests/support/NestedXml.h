#pragma once

#include <juce_core/juce_core.h>

namespace lumora::test
{
/** Elements named tag nested depth deep ("<a><a></a></a>" for 2), built without recursion. */
inline juce::String nestedElements (int depth, const juce::String& tag = "a")
{
    juce::MemoryOutputStream text;

    for (int i = 0; i < depth; ++i)
        text << "<" << tag << ">";

    for (int i = 0; i < depth; ++i)
        text << "</" << tag << ">";

    return text.toString();
}

/** How deep the tests nest a hostile file: far past what a reading thread's stack survives. */
constexpr int hostileDepth = 100000;
} // namespace lumora::test
