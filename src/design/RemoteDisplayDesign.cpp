#include "design/RemoteDisplayDesign.h"

#include "platform/Log.h"
#include "platform/NumberText.h"
#include "platform/XmlText.h"

#include <climits>
#include <cstdint>

namespace design
{
namespace
{
// The ranges of the header.
constexpr int maxPosition = 10000;
constexpr int maxSize = 10000;

/** The integer of an attribute, clamped; the fallback when it is absent or does not start with a
    number. */
int intAttribute (const juce::XmlElement& element, const char* name, int fallback, int low, int high)
{
    if (!element.hasAttribute (name))
        return fallback;

    const auto value = platform::parseInt64 (element.getStringAttribute (name));

    if (!value.has_value())
        return fallback;

    return (int) juce::jlimit<std::int64_t> (low, high, *value);
}
} // namespace

RemoteDisplay readRemoteDisplay (const juce::XmlElement& root)
{
    RemoteDisplay display;

    for (const auto* child : root.getChildIterator())
    {
        if (!child->getTagName().equalsIgnoreCase ("REMOTEDISP"))
            continue;

        display.x = intAttribute (*child, "xPos", display.x, -maxPosition, maxPosition);
        display.y = intAttribute (*child, "yPos", display.y, -maxPosition, maxPosition);
        display.width = intAttribute (*child, "width", display.width, 0, maxSize);
        display.height = intAttribute (*child, "height", display.height, 0, maxSize);
        display.showLastPreset = intAttribute (*child, "showlastpreset", 0, INT_MIN, INT_MAX) == 1;
        break;
    }

    return display;
}

RemoteDisplay readRemoteDisplay (std::string_view text)
{
    if (text.empty())
        return {};

    if (text.size() > (size_t) INT_MAX)
    {
        platform::log ("Design text: too large to read; the remote display takes its default place");
        return {};
    }

    const auto xml = xmltext::parse (juce::String::createStringFromData (text.data(), (int) text.size()));

    if (xml == nullptr)
    {
        platform::log ("Design text: not readable as XML; the remote display takes its default place");
        return {};
    }

    return readRemoteDisplay (*xml);
}

} // namespace design
