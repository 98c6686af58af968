#pragma once

#include <juce_graphics/juce_graphics.h>

/*
    The editor's fonts. JUCE on Linux finds a typeface only by its exact family and style names, and
    the layouts name the families of other systems ("Arial") and their style names ("Black"). These
    helpers map such names onto the typefaces installed here, so that text is drawn in a real face
    with that face's own metrics instead of in an empty fallback.
*/
namespace gui
{

/** The installed family that stands for a family name: "Arial" (and its "Arial Black" and
    "Arial Bold" spellings) gives "Liberation Sans"; any other name is returned unchanged. */
juce::String installedFamilyFor (const juce::String& family);

/** The installed style that stands for a style name: "Black" and "Heavy" give "Bold"; any other
    name is returned unchanged. */
juce::String installedStyleFor (const juce::String& style);

/** A font of the given family, height and style flags (juce::Font::bold, italic, underlined), in
    the installed family that stands for it. */
juce::Font editorFont (const juce::String& family, float height, int styleFlags = juce::Font::plain);

/** A font of the given family, height and style name ("Regular", "Bold", "Black"...), in the
    installed family and style that stand for them. */
juce::Font editorFont (const juce::String& family, float height, const juce::String& styleName);

/** The same font with its family and style names mapped onto installed ones (height, flags,
    kerning and scale kept). */
juce::Font withInstalledTypeface (const juce::Font& font);

/** The font withInstalledTypeface() gives, in the default sans-serif family when its family is not
    installed at all (a typeface a scene names that this machine lacks), so that its text shows.
    For the video scene's text (fx::typefaceMapper); any thread. */
juce::Font drawableFont (const juce::Font& font);

/** Makes the video scene map its fonts with drawableFont(). */
void installSceneTypefaceMapping();

/** The typeface a look-and-feel draws a font with: the installed face of the mapped names, or the
    toolkit's default when the font names the default families. For getTypefaceForFont(). */
juce::Typeface::Ptr typefaceFor (const juce::Font& font);

} // namespace gui
