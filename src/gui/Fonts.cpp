/*
 * Replaces Arial fonts with Liberation Sans and heavy weights with Bold, so that text is drawn
 * with the substitute faces. The family and style lookups at the top feed both the functions that
 * build fonts and withInstalledTypeface(), which converts an existing one. drawableFont() adds a
 * fallback for families that are not installed and is handed to the scene code as a function
 * pointer.
 */
#include "gui/Fonts.h"

#include "video/FxEnvironment.h"

namespace gui
{

juce::String installedFamilyFor (const juce::String& family)
{
    const auto name = family.trim();

    if (name.equalsIgnoreCase ("Arial") || name.equalsIgnoreCase ("Arial Black") || name.equalsIgnoreCase ("Arial Bold"))
        return "Liberation Sans";

    return family;
}

juce::String installedStyleFor (const juce::String& style)
{
    if (style.equalsIgnoreCase ("Black") || style.equalsIgnoreCase ("Heavy"))
        return "Bold";

    return style;
}

juce::Font editorFont (const juce::String& family, float height, int styleFlags)
{
    return juce::Font (installedFamilyFor (family), height, styleFlags);
}

juce::Font editorFont (const juce::String& family, float height, const juce::String& styleName)
{
    // "Arial Black" names its weight in the family.
    auto style = family.trim().equalsIgnoreCase ("Arial Black") ? juce::String ("Bold") : installedStyleFor (styleName);
    return juce::Font (installedFamilyFor (family), style, height);
}

juce::Font withInstalledTypeface (const juce::Font& font)
{
    const auto family = font.getTypefaceName();
    const auto mappedFamily = installedFamilyFor (family);
    const auto style = font.getTypefaceStyle();
    // The weight is read from the original family, because the mapped name no longer holds it:
    // "Arial Black" in Regular becomes Liberation Sans in Bold.
    auto mappedStyle = family.trim().equalsIgnoreCase ("Arial Black") ? juce::String ("Bold") : installedStyleFor (style);

    if (mappedFamily == family && mappedStyle == style)
        return font;

    juce::Font mapped (font);
    mapped.setTypefaceName (mappedFamily);
    mapped.setTypefaceStyle (mappedStyle);
    return mapped;
}

juce::Font drawableFont (const juce::Font& font)
{
    auto mapped = withInstalledTypeface (font);
    const auto family = mapped.getTypefaceName();

    // The families installed when first asked; JUCE's placeholder names ("<Sans-Serif>") stand for
    // installed faces already.
    static const juce::StringArray installed = juce::Font::findAllTypefaceNames();

    // An unknown family falls back to the default sans-serif while the mapped style and the height
    // stay.
    if (!family.startsWith ("<") && !installed.contains (family))
        mapped.setTypefaceName (juce::Font::getDefaultSansSerifFontName());

    return mapped;
}

void installSceneTypefaceMapping()
{
    fx::typefaceMapper.store (&drawableFont);
}

juce::Typeface::Ptr typefaceFor (const juce::Font& font)
{
    return juce::Font::getDefaultTypefaceForFont (withInstalledTypeface (font));
}

} // namespace gui
