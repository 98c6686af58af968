#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <string_view>

/*
    What the design text's readers share: parsing the text through the guarded XML reader, finding
    elements by name ignoring case, and reading attributes (names matched exactly) with fallbacks.
    Numbers are read the same whatever the C locale says.
*/
namespace design
{
/** The ranges every design reader holds positions, sizes and font sizes to. */
namespace limits
{
constexpr int maxPosition = 10000;
constexpr int maxSize = 10000;
constexpr int minFontSize = 1;
constexpr int maxFontSize = 1000;
} // namespace limits


/**
    The design text parsed as XML, or null (with the log line "Design text: too large to read; " or
    "Design text: not readable as XML; " followed by consequence) when it cannot be read. An empty
    text gives null quietly.
*/
std::unique_ptr<juce::XmlElement> parseDesignText (std::string_view text, const char* consequence);

/** Whether the element's tag is the name, ignoring case. */
bool isNamed (const juce::XmlElement& element, const char* name);

/** The parent's first child of the name (ignoring case), or null. */
const juce::XmlElement* firstChildNamed (const juce::XmlElement& parent, const char* name);

/** The integer of an attribute, clamped to low .. high; the fallback when it is absent or does not
    start with a number. */
int intAttribute (const juce::XmlElement& element, const char* name, int fallback, int low, int high);

/** The real number of an attribute, unclamped; the fallback when it is absent or does not start
    with a number. */
double realAttribute (const juce::XmlElement& element, const char* name, double fallback);

/** The text of an attribute; the fallback when it is absent. */
juce::String textAttribute (const juce::XmlElement& element, const char* name, const char* fallback);

} // namespace design
