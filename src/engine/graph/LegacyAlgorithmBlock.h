#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <optional>
#include <string_view>
#include <vector>

/**
    The line-oriented algorithm texts (versions 0 to 12) come in four forms, one per reader; each
    form adds fields and sections to the one before it.
*/
enum class LegacyAlgorithmForm : int
{
    version3,
    versions4to7,
    version8,
    versions9to12
};

/** The longest line of a line-oriented algorithm text; a longer line is cut and continues as the next. */
constexpr size_t legacyAlgorithmMaxLine = 9999;

/**
    One algorithm block of a line-oriented text as it is written, before anything is made of it. A
    line's fields are read from the left until one is missing or does not parse; the counts say how
    many were read, which decides what the line sets.
*/
struct LegacyAlgorithmBlock
{
    struct ParamLine
    {
        /** The fields read, counted as the form's own fields (a version 3 line has at most 6 that set anything). */
        int fields = 0;
        float value = 0.0f, minimum = 0.0f, maximum = 0.0f;
        int published = 0;
        juce::String name;
        int smoothing = 0;
        float smoothFactor = 0.0f;
        int curve = 0, chaos = 0, controller = 0, channel = 0, nrpn = 0;
    };

    struct PinLine
    {
        bool named = false;
        int visible = 0;
        juce::String name;
    };

    /** Pin lines of the "IM|", "IS|", "OM|" and "OS|" sections, in that order. */
    enum PinKind
    {
        monoInputs,
        stereoInputs,
        monoOutputs,
        stereoOutputs
    };

    struct Module
    {
        int typeId = 0, x = 0, y = 0;
        juce::String name;
        /** The block that fills a nested compound (type id 20002 only). */
        juce::String nestedName;
        std::vector<ParamLine> params;
        std::array<std::vector<PinLine>, 4> pins;
    };

    struct Connection
    {
        bool complete = false;
        int source = 0, dest = 0;
        juce::String output, input;
    };

    struct PublishedLine
    {
        int fields = 0;
        int x = 0, y = 0;
        juce::String name, graphicsFile;
        int showName = 0, showValue = 0, controlType = 0;
    };

    struct PresetValue
    {
        juce::String name;
        float value = 0.0f;
        int controller = 255, channel = 255, nrpn = -1;
    };

    struct FactoryPreset
    {
        juce::String name;
        std::vector<PresetValue> values;
    };

    struct Background
    {
        int fields = 0, width = 0, height = 0;
        juce::String mainPage;
    };

    struct PageLine
    {
        juce::String name;
        int page1 = 0, page2 = 0;
    };

    struct TextView
    {
        bool configured = false;
        int visible = 0, x = 0, y = 0, page1 = 0, page2 = 0;
        juce::String graphicsFile;
        std::vector<juce::String> listed;
    };

    std::vector<Module> modules;
    std::vector<Connection> monoConnections;

    // The sections after the mono connections, each present when the text still had a line for it.
    std::optional<std::vector<Connection>> stereoConnections;
    std::optional<std::vector<PublishedLine>> published;
    std::optional<std::vector<FactoryPreset>> factoryPresets;
    std::optional<Background> background;
    std::optional<juce::String> presetPage;
    std::optional<std::vector<PageLine>> pageVisibility;
    std::optional<TextView> textView;
    std::optional<juce::String> description;
};

/**
    Reads the block that follows the line "N|<name>" of the text in the given form. Counts are never
    trusted past the end of the text: a section or module cut off by the end gives nothing, and so
    does a text without that block; `error` then says why. The sections after the mono connections
    may be left out at the end of the text. Reads only the text; safe from any thread.
*/
std::optional<LegacyAlgorithmBlock> parseLegacyAlgorithmBlock (std::string_view text, const juce::String& name,
                                                               LegacyAlgorithmForm form, juce::String& error);
