#pragma once

#include <juce_graphics/juce_graphics.h>

/**
    The artwork of the device panel's thirteen buttons, drawn in white on transparent 48 × 48
    images (the buttons tint them): "eye", "monitor", "edit", "new", "keyboard", "smaller",
    "bigger", "text", "beams", "bucket", "layout", "crop" and "bin". Each image shows what its name
    says. An unknown name gives an empty image of the same size.

    Message thread.
*/
juce::Image devicePanelButtonImage (const juce::String& name);
