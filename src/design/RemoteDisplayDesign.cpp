/*
 * Fills the remote display's settings in two steps: the text overload parses and owns the tree,
 * and the element overload overwrites the defaults with what the tree holds. The result is plain
 * values, so it outlives the tree.
 */
#include "design/RemoteDisplayDesign.h"

#include "design/DesignXml.h"

#include <climits>

namespace design
{

RemoteDisplay readRemoteDisplay (const juce::XmlElement& root)
{
    RemoteDisplay display;

    if (const auto* element = firstChildNamed (root, "REMOTEDISP"))
    {
        display.x = intAttribute (*element, "xPos", display.x, -limits::maxPosition, limits::maxPosition);
        display.y = intAttribute (*element, "yPos", display.y, -limits::maxPosition, limits::maxPosition);
        display.width = intAttribute (*element, "width", display.width, 0, limits::maxSize);
        display.height = intAttribute (*element, "height", display.height, 0, limits::maxSize);
        // Read over the full int range because a clamp to 0 .. 1 would turn 2 into 1 and switch
        // the caption on.
        display.showLastPreset = intAttribute (*element, "showlastpreset", 0, INT_MIN, INT_MAX) == 1;
    }

    return display;
}

RemoteDisplay readRemoteDisplay (std::string_view text)
{
    const auto xml = parseDesignText (text, "the remote display takes its default place");

    if (xml == nullptr)
        return {};

    return readRemoteDisplay (*xml);
}

} // namespace design
