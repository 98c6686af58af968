/*
 * Reads the GUIPREFS element of a design text into plain structs, then answers from them how one
 * control looks and where its labels go. The results chain: guiPrefsOf hands out a cached or
 * freshly read GuiPrefs, lookOfControl lays the control's own element over the general values, and
 * labelOffsets turns zero offsets into placements. Numbers are clamped while reading, so the later
 * steps check no ranges. The shared state is the one-entry cache in guiPrefsOf, guarded by its
 * mutex.
 */
#include "design/ControlPrefs.h"

#include "design/DesignColour.h"
#include "design/DesignXml.h"
#include "platform/NumberText.h"

#include <cmath>
#include <mutex>
#include <string>

namespace design
{
namespace
{
constexpr int maxOffset = 10000;

int offset (const juce::XmlElement& element, const char* name)
{
    return intAttribute (element, name, 0, -maxOffset, maxOffset);
}

std::optional<float> fontSizeAttribute (const juce::XmlElement& element)
{
    if (!element.hasAttribute ("fontSize"))
        return {};

    const auto value = platform::parseDouble (element.getStringAttribute ("fontSize"));

    // Infinity would otherwise clamp to a bound, and NaN would pass through the clamp because its
    // comparisons are false.
    if (!value.has_value() || !std::isfinite (*value))
        return {};

    return (float) juce::jlimit ((double) limits::minFontSize, (double) limits::maxFontSize, *value);
}

// Absent and unreadable differ: without the attribute the GUIPREFS colour stays, while a text with
// no hexadecimal digits gives 0 and still replaces it.
std::optional<std::uint32_t> optionalColour (const juce::XmlElement& element, const char* name)
{
    if (!element.hasAttribute (name))
        return {};

    return parseColour (element.getStringAttribute (name));
}

ControlPrefs readControl (const juce::XmlElement& e)
{
    ControlPrefs control;
    control.name = e.getStringAttribute ("name");
    control.nameColour = optionalColour (e, "nameColour");
    control.valueColour = optionalColour (e, "valueColour");
    control.fontSize = fontSizeAttribute (e);
    control.nameOffsetX = offset (e, "nameOffsetX");
    control.nameOffsetY = offset (e, "nameOffsetY");
    control.valOffsetX = offset (e, "valOffsetX");
    control.valOffsetY = offset (e, "valOffsetY");
    control.icon = e.getStringAttribute ("icon");
    control.label = e.getStringAttribute ("label");
    control.draw = intAttribute (e, "draw", 0, -maxOffset, maxOffset);
    control.w = intAttribute (e, "w", -1, -1, limits::maxSize);
    control.h = intAttribute (e, "h", -1, -1, limits::maxSize);
    control.m = intAttribute (e, "m", 6, 0, limits::maxSize);
    // The fallbacks here match the ControlLook defaults, so a control with an empty CONTROLPREFS
    // draws with the same sizes, margin and colour as one without any; change both together.
    control.colour = colourAttribute (e, "colour", "FFFFFF00");
    return control;
}
} // namespace

//==============================================================================
const ControlPrefs* GuiPrefs::findControl (const juce::String& parameterName) const noexcept
{
    for (const auto& control : controls)
        if (control.name == parameterName)
            return &control;

    return nullptr;
}

GuiPrefs readGuiPrefs (std::string_view text)
{
    GuiPrefs prefs;

    const auto xml = parseDesignText (text, "the controls take their default look");

    if (xml == nullptr)
        return prefs;

    const auto* gui = firstChildNamed (*xml, "GUIPREFS");

    if (gui == nullptr)
        return prefs;

    prefs.nameColour = colourAttribute (*gui, "nameColour", "FFFFFFFF");
    prefs.valueColour = colourAttribute (*gui, "valueColour", "FFFFFFFF");
    prefs.fontSize = fontSizeAttribute (*gui);
    prefs.valOffsetX = offset (*gui, "valOffsetX");
    prefs.valOffsetY = offset (*gui, "valOffsetY");

    // Duplicate names are all kept in document order, which findControl relies on to return the
    // first.
    for (const auto* child : gui->getChildIterator())
        if (isNamed (*child, "CONTROLPREFS"))
            prefs.controls.push_back (readControl (*child));

    return prefs;
}

ControlLook lookOfControl (const GuiPrefs& prefs, const juce::String& parameterName)
{
    ControlLook look;
    look.nameColour = prefs.nameColour;
    look.valueColour = prefs.valueColour;
    look.fontSize = prefs.fontSize;
    look.valOffsetX = prefs.valOffsetX;
    look.valOffsetY = prefs.valOffsetY;

    if (const auto* control = prefs.findControl (parameterName))
    {
        look.hasControlPrefs = true;
        look.nameColour = control->nameColour.value_or (look.nameColour);
        look.valueColour = control->valueColour.value_or (look.valueColour);

        // Both sides are optional: a GUIPREFS height of 14 survives a control that gives none, and
        // with neither the height stays absent.
        if (control->fontSize.has_value())
            look.fontSize = control->fontSize;

        // Offsets are copied without a test, since 0 has a meaning of its own: a general
        // valOffsetY of 20 becomes 0 here, and labelOffsets then uses the view's height.
        look.nameOffsetX = control->nameOffsetX;
        look.nameOffsetY = control->nameOffsetY;
        look.valOffsetX = control->valOffsetX;
        look.valOffsetY = control->valOffsetY;
        look.icon = control->icon;
        look.label = control->label;
        look.draw = control->draw;
        look.w = control->w;
        look.h = control->h;
        look.m = control->m;
        look.colour = control->colour;
    }

    return look;
}

std::shared_ptr<const GuiPrefs> guiPrefsOf (std::string_view text)
{
    static std::mutex mutex;
    static std::string lastText;
    static std::shared_ptr<const GuiPrefs> lastPrefs;

    {
        const std::lock_guard<std::mutex> lock (mutex);

        // The null test matters for an empty text, which equals the initial lastText before
        // anything has been read.
        if (lastPrefs != nullptr && lastText == text)
            return lastPrefs;
    }

    // Parsing runs outside the lock, so two threads may read the same text at once; their results
    // are equal and the later one stays. Text and result are replaced under one lock so that they
    // match, and earlier callers keep their own result alive through the shared pointer.
    auto prefs = std::make_shared<const GuiPrefs> (readGuiPrefs (text));
    const std::lock_guard<std::mutex> lock (mutex);
    lastText.assign (text);
    lastPrefs = prefs;
    return prefs;
}

LabelOffsets labelOffsets (const ControlLook& look, int viewWidth, int viewHeight) noexcept
{
    LabelOffsets offsets;
    // A view 75 wide gives -37: the integer division truncates before the sign is applied.
    offsets.nameX = look.nameOffsetX != 0 ? look.nameOffsetX : -(viewWidth / 2);
    offsets.nameY = look.nameOffsetY != 0 ? look.nameOffsetY : -15;
    offsets.valueX = look.valOffsetX;
    offsets.valueY = look.valOffsetY != 0 ? look.valOffsetY : viewHeight;
    return offsets;
}

} // namespace design
