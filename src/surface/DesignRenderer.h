#pragma once

#include "design/DesignDocument.h"

#include <juce_graphics/juce_graphics.h>

/** The largest side of a rendered design, in pixels. */
constexpr int maxDesignImageSide = 8192;

/**
    Draws a surface design (the BG, BOX, LABEL, SKIRT and LOGO elements of a design text) into a new
    ARGB image of the given size, cleared to transparent first, in this order: the background,
    then every box, label, skirt and logo in document order. Text is drawn in the default sans-serif
    typeface, logos in their own face through gui::editorFont.

    A null image when the size is empty, or when a side exceeds maxDesignImageSide (with a log
    line: such a size comes from a damaged algorithm text). Message thread (it draws text and loads
    textures).
*/
juce::Image renderSurfaceDesign (const design::SurfaceDesign& surface, int width, int height);

/** The light end of a box's gradient: each channel moved toward 255, 255 - (255 - c) × f. */
juce::Colour designLightShade (juce::uint32 argb, float f) noexcept;

/** The dark end of a box's gradient: each channel as (c × f, truncated) × f, truncated. */
juce::Colour designDarkShade (juce::uint32 argb, float f) noexcept;
