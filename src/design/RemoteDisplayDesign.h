#pragma once

#include <juce_core/juce_core.h>

#include <string_view>

/*
    The place and caption of the remote display, from the REMOTEDISP child of the design text's
    root (the first one, its name in any letter case). Attribute names are matched exactly and read
    as integers: xPos, yPos, width and height place the display within its container, and
    showlastpreset="1" starts its main line with a caption. An attribute that is absent or does not
    start with a number keeps its default.

    Values are kept within what the containers draw with: xPos and yPos -10000 .. 10000, width and
    height 0 .. 10000.

    Pure functions; safe from any thread except the audio thread (they allocate).
*/
namespace design
{

struct RemoteDisplay
{
    int x = 0, y = 0;
    int width = 100, height = 100;
    /** showlastpreset="1": the main line starts with a caption instead of empty. */
    bool showLastPreset = false;
};

/** The display's settings under a design text's root element; the defaults without REMOTEDISP. */
RemoteDisplay readRemoteDisplay (const juce::XmlElement& root);

/**
    The display's settings of a design text (UTF-8 bytes). An empty text gives the defaults
    quietly; a text that is not XML, or that the guarded XML reader refuses, gives the defaults and
    a log line.
*/
RemoteDisplay readRemoteDisplay (std::string_view text);

} // namespace design
