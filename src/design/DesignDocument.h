#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

/*
    The design text of the control surfaces, read into plain structs. The text is an XML document
    (root element ZARN4PREFS in the built-in one); of its root's children this reader takes the
    surface designs PPDESIGN and DESIGN (the backgrounds of the containers) and DIALOGBOX (the look
    of the message box). Element names are matched ignoring case, attribute names exactly. Numbers
    are read the same whatever the C locale says; a number attribute whose text does not start with
    a number takes its default. Colours are read by parseColour() (DesignColour.h).

    Every value is brought into a range in which it draws something sane, so that a hand-edited
    text can neither divide by zero, nor make a negative factor, nor ask for a huge image or a
    runaway loop:
    - positions (x, y, xd, yd, xMargin and the resolved box positions): -10000 .. 10000;
    - sizes (w, h, dotSz): 0 .. 10000; corner radii (corner, r1): 0 .. 10000;
    - font sizes: 1 .. 1000;
    - gradient strengths (gradLight, gradDark, bright): 0 .. 100; the BG outline: 0 .. 1000;
    - the dot range of a skirt (first, last): 0 .. 10, the eleven dots there are;
    - the message box: w and h 16 .. 4096, hratio and vratio 0 .. 1, the buttons 1 .. 4096.
    Colour channels are bytes by construction (0 .. 255).

    Pure functions of their text; safe from any thread except the audio thread (they allocate).
*/
namespace design
{

/** The alpha byte of a real opacity: 0 for 0 or less, 255 for 1 or more, else opacity × 255 to
    the nearest integer (0.5 gives 128). */
std::uint8_t alphaByte (double opacity) noexcept;

/** The colour with its alpha byte replaced. */
constexpr std::uint32_t withAlphaByte (std::uint32_t argb, std::uint8_t alpha) noexcept
{
    return (argb & 0x00FFFFFFu) | ((std::uint32_t) alpha << 24);
}

//==============================================================================
/** BG: the panel background. */
struct Background
{
    std::uint32_t colour = 0xFF8888FFu;
    /** Corner radius of every background shape. */
    float corner = 0.0f;
    /** The image drawn over the fill; empty when none. */
    juce::String texture;
    /** Alpha of the gradient colours (alphaByte() of the attribute `alpha`). */
    std::uint8_t gradientAlpha = 255;
    /** Alpha of the outline colours (alphaByte() of twice `alpha`). */
    std::uint8_t outlineAlpha = 255;
    /** How far the gradient's light end moves toward white; above 0 also adds a highlight. */
    float gradLight = 0.0f;
    /** How far the gradient's dark end moves toward black. */
    float gradDark = 0.0f;
    /** Outline thickness; 0 draws none. */
    float outline = 0.0f;
};

/** BOX: a titled panel, its position resolved (xd, yd) and its alpha byte applied. */
struct Box
{
    int x = 0, y = 0, w = 0, h = 0;
    /** Body colour; its alpha byte is the one `alpha` gives. */
    std::uint32_t colour = 0xFF8888FFu;
    /** Gradient strength. */
    float bright = 0.0f;
    /** Corner radius (r1). */
    int corner = 16;
    /** None drawn when empty. */
    juce::String title;
    std::uint32_t titleColour = 0xFFFFFFFFu;
    int fontSize = 15;
};

/** LABEL: a line of text in a box. */
struct Label
{
    enum class Align
    {
        left,
        centred,
        right
    };

    juce::String text{"label"};
    std::uint32_t colour = 0xFFFFFF00u;
    /** align 0 is left, 1 centred, any other value right. */
    Align align = Align::centred;
    int fontSize = 12;
    int x = 0, y = 0, w = 0, h = 0;
};

/** SKIRT: the dot scale around a knob's box. */
struct Skirt
{
    int x = 0, y = 0, w = 0, h = 0;
    /** The dots drawn, of the eleven dots 0 .. 10. */
    int first = 0, last = 10;
    int dotSize = 6;
    /** join="1": an arc through the dots from first to last. */
    bool join = false;
    std::uint32_t colour = 0xFFFFFF00u;
};

/** LOGO: a line of text across the container. */
struct Logo
{
    juce::String text{"logo"};
    /** Margin on both sides. */
    int xMargin = 10;
    /** Extra offset of the text box. */
    int x = 0;
    int y = 10;
    int h = 20;
    /** align is exactly "left"; anything else aligns right. */
    bool alignLeft = true;
    juce::String fontFace{"Arial"};
    int fontSize = 12;
    juce::String fontStyle{"Black"};
    std::uint32_t colour = 0xFFFFFF00u;
};

/** One surface design element (PPDESIGN or DESIGN), each kind in document order. */
struct SurfaceDesign
{
    /** The first BG child; none when the element has no BG. */
    std::optional<Background> background;
    std::vector<Box> boxes;
    std::vector<Label> labels;
    std::vector<Skirt> skirts;
    std::vector<Logo> logos;
};

/** DIALOGBOX: the look of the message box; the defaults when the text has none. */
struct DialogBox
{
    /** Size of the box. */
    int w = 100, h = 50;
    /** Panel width and height as fractions of w and h. */
    float hratio = 0.9f, vratio = 0.9f;
    /** Fill of the whole box. */
    std::uint32_t bgcolour = 0xFF404060u;
    /** Panel colour. */
    std::uint32_t colour = 0xFF8888FFu;
    /** Panel gradient strength. */
    float bright = 0.0f;
    /** Panel corner radius. */
    float corner = 6.0f;
    /** Font height of the title, the text and the input field (a real number, truncated); 14 when
        the element gives none. */
    int fontSize = 14;
    /** Button size and colour. */
    int bw = 36, bh = 18;
    std::uint32_t bcol = 0xFFFFFF00u;
};

/** What a design text holds for the control surfaces. */
struct DesignDocument
{
    /** The first PPDESIGN child of the root (the preset panel's design); none when absent. */
    std::optional<SurfaceDesign> presetDesign;
    /** The first DESIGN child of the root (every other container's design); none when absent. */
    std::optional<SurfaceDesign> design;
    DialogBox dialogBox;

    /** The preset design or the plain one. */
    const std::optional<SurfaceDesign>& surface (bool usePresetDesign) const noexcept
    {
        return usePresetDesign ? presetDesign : design;
    }
};

/**
    Reads a design text (UTF-8 bytes; a text of another encoding is read as JUCE reads unknown
    data). An empty text gives the empty document quietly; a text that is not XML, or that the
    guarded XML reader refuses (nested deeper than xmltext::maxNestingDepth, and the rest it
    refuses), gives the empty document and a log line.
*/
DesignDocument readDesignDocument (std::string_view text);

} // namespace design
