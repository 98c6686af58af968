/*
 * Turns design text into an XML tree and looks things up in it. parseDesignText() comes first and
 * hands its caller the tree; the lookups then borrow its elements, so a pointer from
 * firstChildNamed() is good only while that tree lives. The attribute helpers report no errors: an
 * absent value or an unreadable number becomes the caller's fallback.
 */
#include "design/DesignXml.h"

#include "platform/Log.h"
#include "platform/NumberText.h"
#include "platform/XmlText.h"

#include <climits>
#include <cstdint>

namespace design
{

std::unique_ptr<juce::XmlElement> parseDesignText (std::string_view text, const char* consequence)
{
    if (text.empty())
        return nullptr;

    // createStringFromData() takes its length as an int, so a larger size would not survive the
    // cast below.
    if (text.size() > (size_t) INT_MAX)
    {
        platform::log (juce::String ("Design text: too large to read; ") + consequence);
        return nullptr;
    }

    auto xml = xmltext::parse (juce::String::createStringFromData (text.data(), (int) text.size()));

    if (xml == nullptr)
        platform::log (juce::String ("Design text: not readable as XML; ") + consequence);

    return xml;
}

bool isNamed (const juce::XmlElement& element, const char* name)
{
    return element.getTagName().equalsIgnoreCase (name);
}

const juce::XmlElement* firstChildNamed (const juce::XmlElement& parent, const char* name)
{
    for (const auto* child : parent.getChildIterator())
        if (isNamed (*child, name))
            return child;

    return nullptr;
}

int intAttribute (const juce::XmlElement& element, const char* name, int fallback, int low, int high)
{
    if (!element.hasAttribute (name))
        return fallback;

    const auto value = platform::parseInt64 (element.getStringAttribute (name));

    if (!value.has_value())
        return fallback;

    // The clamp works on 64 bits before the cast: with a range of 0 .. 10000, 5000000000 gives
    // 10000 instead of a wrapped int. The fallbacks above are returned unclamped.
    return (int) juce::jlimit<std::int64_t> (low, high, *value);
}

double realAttribute (const juce::XmlElement& element, const char* name, double fallback)
{
    if (!element.hasAttribute (name))
        return fallback;

    return platform::parseDouble (element.getStringAttribute (name)).value_or (fallback);
}

juce::String textAttribute (const juce::XmlElement& element, const char* name, const char* fallback)
{
    return element.hasAttribute (name) ? element.getStringAttribute (name) : juce::String (fallback);
}

} // namespace design
