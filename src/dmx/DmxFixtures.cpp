/*
 * Converts soft patches, fixtures and their heads to XML, and fixtures and heads back from it.
 * Writing goes from the fixture down to its heads, each building its own element; reading takes
 * the same path and fills records that already hold values, so most attributes that are missing
 * leave their field alone. Channel links are never written, so heads that were just read drive
 * nothing until linkHeads() or setChannels() has run.
 */
#include "dmx/DmxFixtures.h"

#include "platform/NumberText.h"

#include <cmath>

namespace
{
/** Sets field from a decimal attribute when the element has it and it is a finite number. */
void readFloat (const juce::XmlElement& element, const char* attribute, float& field)
{
    if (!element.hasAttribute (attribute))
        return;

    // Not JUCE's number readers: they overflow on hostile text. Text that is no number reads as 0;
    // a number out of range, "inf" or "nan" is not taken.
    const auto text = element.getStringAttribute (attribute).trim();

    // Refused text is told apart by its characters: "abc" or an empty text has no digit and sets
    // 0, while "1e999" has digits and leaves the field as it was.
    if (const auto value = platform::parseFloat (text))
        field = *value;
    else if (!text.containsAnyOf ("0123456789") && !text.containsIgnoreCase ("inf") && !text.containsIgnoreCase ("nan"))
        field = 0.0f;
}

/** The attribute as an int; the fallback when it is missing or does not fit. */
int readInt (const juce::XmlElement& element, const char* attribute, int fallback)
{
    if (!element.hasAttribute (attribute))
        return fallback;

    return platform::parseInt (element.getStringAttribute (attribute)).value_or (fallback);
}

void readBool (const juce::XmlElement& element, const char* attribute, bool& field)
{
    // JUCE reads text that starts with 1, t or y, in either case, as true and other text as false,
    // so the 1 and 0 that createXml() writes come back unchanged.
    if (element.hasAttribute (attribute))
        field = element.getBoolAttribute (attribute, field);
}
} // namespace

//==============================================================================
juce::String DmxChannelPatch::getText() const
{
    // Channel 3 sent to 10 gives "3:10"; the run 1 .. 4 sent to 101 onwards gives "1/4:101".
    if (endFader == -1)
        return juce::String (startFader) + ":" + juce::String (targetCh);

    return juce::String (startFader) + "/" + juce::String (endFader) + ":" + juce::String (targetCh);
}

std::unique_ptr<juce::XmlElement> DmxChannelPatch::createXml() const
{
    auto element = std::make_unique<juce::XmlElement> ("DmxPatch");
    element->setAttribute ("startFader", (int) startFader);
    // Written for a single channel too, as -1, which is what tells it from a run.
    element->setAttribute ("endFader", (int) endFader);
    element->setAttribute ("targetCh", (int) targetCh);
    return element;
}

//==============================================================================
void DmxFixtureHead::setChannels (DmxChannelParam* dimmerParam, DmxChannelParam* panParam, DmxChannelParam* tiltParam,
                                  DmxChannelParam* redParam, DmxChannelParam* greenParam, DmxChannelParam* blueParam,
                                  DmxChannelParam* amberParam, DmxChannelParam* whiteParam,
                                  DmxChannelParam* colourParam) noexcept
{
    // All nine links are replaced together: a null argument clears its link and does not keep the
    // old one.
    dimmer = dimmerParam;
    pan = panParam;
    tilt = tiltParam;
    red = redParam;
    green = greenParam;
    blue = blueParam;
    amber = amberParam;
    white = whiteParam;
    colour = colourParam;
}

std::unique_ptr<juce::XmlElement> DmxFixtureHead::createXml() const
{
    auto element = std::make_unique<juce::XmlElement> ("DmxHead");
    element->setAttribute ("xpos", (double) xpos);
    element->setAttribute ("ypos", (double) ypos);
    element->setAttribute ("sz", (double) sz);
    element->setAttribute ("scale", (double) scale);
    element->setAttribute ("showLbl", (int) showLbl);
    element->setAttribute ("beamHue", (double) beamHue);
    element->setAttribute ("beamSat", (double) beamSat);
    element->setAttribute ("beamDist", (double) beamDist);
    element->setAttribute ("beamDir", (double) beamDir);
    element->setAttribute ("beamWidth", (double) beamWidth);
    element->setAttribute ("panRange", (double) panRange);
    element->setAttribute ("tiltRange", (double) tiltRange);
    element->setAttribute ("orientX", (double) orientX);
    element->setAttribute ("orientY", (double) orientY);
    element->setAttribute ("orientZ", (double) orientZ);
    element->setAttribute ("panRev", panRev ? 1 : 0);
    element->setAttribute ("tiltRev", tiltRev ? 1 : 0);
    element->setAttribute ("movingYoke", movingYoke ? 1 : 0);
    return element;
}

// Works on the fields as they stand, so a newly built head gets the class defaults for whatever
// the element leaves out.
void DmxFixtureHead::readXml (const juce::XmlElement& element)
{
    readFloat (element, "xpos", xpos);
    readFloat (element, "ypos", ypos);
    readFloat (element, "sz", sz);
    readFloat (element, "scale", scale);

    if (element.hasAttribute ("showLbl"))
        showLbl = readInt (element, "showLbl", showLbl);

    readFloat (element, "beamHue", beamHue);
    readFloat (element, "beamSat", beamSat);
    readFloat (element, "beamDist", beamDist);
    readFloat (element, "beamDir", beamDir);
    readFloat (element, "beamWidth", beamWidth);
    readFloat (element, "panRange", panRange);
    readFloat (element, "tiltRange", tiltRange);
    readFloat (element, "orientX", orientX);
    readFloat (element, "orientY", orientY);
    readFloat (element, "orientZ", orientZ);
    readBool (element, "panRev", panRev);
    readBool (element, "tiltRev", tiltRev);
    readBool (element, "movingYoke", movingYoke);

    // The clamps come after all the reading and also cover values that were kept. An xpos of 1.2
    // becomes 0.95, and a scale text without a number, read as 0, ends at 0.2.
    xpos = xpos < 0.0f ? 0.0f : juce::jmin (xpos, 0.95f);
    ypos = ypos < 0.0f ? 0.0f : juce::jmin (ypos, 0.95f);
    scale = scale < 0.2f ? 0.2f : juce::jmin (scale, 4.0f);
}

// Compares exactly, without a tolerance. The fields are the ones createXml() writes and readXml()
// reads; a new saved field has to be added in all three places, or a change to it goes unnoticed
// here.
bool DmxFixtureHead::hasSameLayout (const DmxFixtureHead& other) const noexcept
{
    return xpos == other.xpos && ypos == other.ypos && sz == other.sz && scale == other.scale &&
           showLbl == other.showLbl && beamHue == other.beamHue && beamSat == other.beamSat &&
           beamDist == other.beamDist && beamDir == other.beamDir && beamWidth == other.beamWidth &&
           panRange == other.panRange && tiltRange == other.tiltRange && orientX == other.orientX &&
           orientY == other.orientY && orientZ == other.orientZ && panRev == other.panRev && tiltRev == other.tiltRev &&
           movingYoke == other.movingYoke;
}

//==============================================================================
std::unique_ptr<juce::XmlElement> DmxFixtureMapping::createXml() const
{
    auto element = std::make_unique<juce::XmlElement> ("DmxFixture");
    element->setAttribute ("name", name);
    element->setAttribute ("disp", disp);
    element->setAttribute ("from", (int) from);
    element->setAttribute ("to", (int) to);
    element->setAttribute ("colour", (int) colour);

    // The parent element takes ownership of each child, hence release(). Heads are written in list
    // order and read back in that order, so the first head stays first.
    for (const auto& head : heads)
        element->addChildElement (head.createXml().release());

    return element;
}

// Fills the record in stages, and the order matters: the range is read before the check against
// channelCount and before the heads, which take from as their index. As an example of the path
// rebuilding, the name "C:/ORVIX/DmxLibrary/a.dmx" with the data folder "/data/" becomes
// "/data/DmxLibrary/a.dmx".
void DmxFixtureMapping::readXml (const juce::XmlElement& element, const juce::String& dataFolder, int channelCount)
{
    if (element.hasAttribute ("name"))
        name = element.getStringAttribute ("name");

    if (element.hasAttribute ("disp"))
        disp = element.getStringAttribute ("disp");

    // The fallback is 0 and not the present value, so a reused record cannot keep a stale range. A
    // missing from then fails the callers' check for from < 1.
    from = readInt (element, "from", 0);
    to = readInt (element, "to", 0);

    // Library paths of older installations resolve in the current library.
    if (name.contains ("ORVIX"))
        name = dataFolder + name.fromFirstOccurrenceOf ("DmxLibrary", true, false);

    // A fixture reaching past the last channel keeps its previous colour and heads, although name,
    // disp and range are already taken: with 512 channels, a to of 513 stops here and 512 goes on.
    if (to > channelCount)
        return;

    if (element.hasAttribute ("colour"))
        colour = readInt (element, "colour", colour);

    // Without this, reading into a record that already has heads would append the new ones to the
    // old.
    heads.clear();

    for (auto* child : element.getChildWithTagNameIterator ("DmxHead"))
    {
        // A fresh head for each child, so an attribute missing from one falls back to the default
        // and not to the previous head's value.
        DmxFixtureHead head (from);
        head.readXml (*child);
        heads.push_back (head);
    }
}
