#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/**
    The ".dmx" fixture library file: one block of lines per DMX channel of the fixture.

    A block starts with a header line (any line that is not blank), which is the channel's function
    text, such as "Dimmer", "Red", "Pan". The range lines follow, up to and including the first one
    whose HIGH is 255, or up to the end of the file:

        TYPE,LOW,HIGH,NAME          (NAME may be empty)
        DC,LOW,HIGH,FACTOR,NAME     (read as TYPE "D"; the factor has no effect)

    TYPE "D" makes the channel dimmable with numbered value names ("NAME 0" .. "NAME 100"), "V" gives
    numbered names without dimming, "B" names the range and sets the channel's blackout value (the
    value it takes when the grand master is 0) to LOW, and any other type names the range. A line
    that does not give at least TYPE, LOW and HIGH changes nothing. Values outside 0..255 are
    ignored.

    Reading depends on nothing but juce_core and has no size limits of its own: fields of any length
    are read, and every number is checked before it is used.
*/
namespace FixtureFile
{

/** One channel of a fixture definition. */
struct Channel
{
    /** The header line, unchanged: the channel's function text. */
    juce::String function;

    /** The number of readable range lines (at least TYPE, LOW and HIGH) of the block. */
    int rangesRead = 0;

    /** The last readable range line of the block was of type "D" (or "DC"). */
    bool dimmable = false;

    /** The blackout value from a "B" range line (the last one wins), or -1 for none. */
    int zeroMaster = -1;

    /** Some range of the block named its values. */
    bool namedValues = false;

    /** The 256 value names; empty when the block changed none, so the names stay "0" .. "255". */
    juce::StringArray valueNames;

    /** The name of a value 0..255, "0" .. "255" unless a range renamed it. */
    juce::String getValueName (int value) const;
};

/** A parsed fixture file: its channels in order. */
struct Definition
{
    std::vector<Channel> channels;
};

/**
    Parses the text of a ".dmx" file, reading at most maxChannels blocks (the rest of the text is
    ignored). With countOnly set, the value names are not built (the blocks are only counted and
    classified). Fails with a message when the text holds no channel block at all or maxChannels is
    below 1; on success the definition has 1 .. maxChannels channels.
*/
juce::Result parse (const juce::String& text, int maxChannels, Definition& result, bool countOnly = false);

/**
    The fields of one range line, as read with the formats "%[^,\n],%d,%d,%f,%[^,\n]" (the five-field
    form, when five is set) or "%[^,\n],%d,%d,%[^,\n]". fieldsRead counts the fields read before the
    first mismatch, as scanf does. Numbers beyond the int range saturate. Exposed for tests.
*/
struct RangeLine
{
    juce::String type;
    int low = 0;
    int high = 0;
    float factor = 0.0f;
    juce::String name;
    int fieldsRead = 0;
};

RangeLine scanRangeLine (const juce::String& line, bool five);

} // namespace FixtureFile
