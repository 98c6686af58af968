#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

/*
    The look of the controls of the control surfaces: the design text's GUIPREFS element (the first
    child of the root of that name counts) and its CONTROLPREFS children, one per parameter name
    (the first of a name counts). LISTPREFS children are not read.

    Element names are matched ignoring case, attribute names and the name value exactly; numbers
    are read independently of the locale, and a number attribute that does not start with a number
    takes its default. Values are brought into ranges the controls can draw with: offsets
    -10000 .. 10000, sizes -1 .. 10000 (0 or less means "take the default size"), the knob margin
    0 .. 10000, font heights 1 .. 1000, draw styles -10000 .. 10000.

    Pure functions of their text; safe from any thread except the audio thread (they allocate).
*/
namespace design
{
/** One CONTROLPREFS element. Colours and the font height are absent when the element gives none. */
struct ControlPrefs
{
    juce::String name;
    std::optional<std::uint32_t> nameColour, valueColour;
    std::optional<float> fontSize;
    /** 0 stands for the default placement (see ControlLook). */
    int nameOffsetX = 0, nameOffsetY = 0, valOffsetX = 0, valOffsetY = 0;
    /** An image path used instead of the parameter's graphics file; empty when none. */
    juce::String icon;
    /** The caption of a style-2 button. */
    juce::String label;
    int draw = 0;
    int w = -1, h = -1;
    int m = 6;
    std::uint32_t colour = 0xFFFFFF00u;
};

/** The GUIPREFS element with its CONTROLPREFS children in document order. */
struct GuiPrefs
{
    std::uint32_t nameColour = 0xFFFFFFFFu;
    std::uint32_t valueColour = 0xFFFFFFFFu;
    /** Absent when GUIPREFS gives none (knobs then take 12, choice controls their label's 14). */
    std::optional<float> fontSize;
    int valOffsetX = 0, valOffsetY = 0;
    std::vector<ControlPrefs> controls;

    /** The first CONTROLPREFS of exactly that name; null when none. */
    const ControlPrefs* findControl (const juce::String& parameterName) const noexcept;
};

/** What one control looks like: GUIPREFS, overridden by the control's CONTROLPREFS. */
struct ControlLook
{
    std::uint32_t nameColour = 0xFFFFFFFFu;
    std::uint32_t valueColour = 0xFFFFFFFFu;
    std::optional<float> fontSize;
    /** Raw offsets: 0 still stands for the default placement, which depends on the view's size. */
    int nameOffsetX = 0, nameOffsetY = 0, valOffsetX = 0, valOffsetY = 0;
    juce::String icon, label;
    int draw = 0;
    int w = -1, h = -1;
    int m = 6;
    std::uint32_t colour = 0xFFFFFF00u;
    /** Whether a CONTROLPREFS element of the name was found. */
    bool hasControlPrefs = false;
};

/**
    Reads GUIPREFS from a design text. An empty text, one that is not XML (logged) or one without
    GUIPREFS gives the defaults.
*/
GuiPrefs readGuiPrefs (std::string_view text);

/**
    The look of the control of a parameter name: the GUIPREFS colours, font height and value
    offsets, replaced by the CONTROLPREFS of that name where it gives them. A CONTROLPREFS element
    always replaces both value offsets (with 0 when it gives none).
*/
ControlLook lookOfControl (const GuiPrefs& prefs, const juce::String& parameterName);

/**
    readGuiPrefs() of the text, read once per distinct text: the last text read and its result are
    kept, so that building many controls from one design text parses it once. Thread-safe.
*/
std::shared_ptr<const GuiPrefs> guiPrefsOf (std::string_view text);

/**
    Where the labels of a control go, relative to its view, with the defaults for 0 applied:
    nameOffsetX 0 is minus half the view's width (truncated toward 0), nameOffsetY 0 is -15,
    valOffsetY 0 is the view's height; valOffsetX 0 stays 0.
*/
struct LabelOffsets
{
    int nameX = 0, nameY = 0, valueX = 0, valueY = 0;
};

LabelOffsets labelOffsets (const ControlLook& look, int viewWidth, int viewHeight) noexcept;

} // namespace design
