/*
 * Reads the surface designs and the message box look from a design text into a DesignDocument.
 * readDesignDocument parses the text once and passes the first PPDESIGN, DESIGN and DIALOGBOX
 * elements to their readers, which fill one struct per element through the small clamping helpers.
 * Boxes are the one kind that depends on order, because a box may be placed relative to the one
 * before it. Nothing is kept between calls.
 */
#include "design/DesignDocument.h"

#include "design/DesignColour.h"
#include "design/DesignXml.h"

#include <climits>
#include <cmath>

namespace design
{
namespace
{
// The ranges of the header's list, beside the shared ones (DesignXml.h).
constexpr double maxGradient = 100.0;
constexpr double maxOutline = 1000.0;
constexpr int minDialogSize = 16;
constexpr int maxDialogSize = 4096;

/** The real number of an attribute, clamped to low .. high. */
float realInRange (const juce::XmlElement& element, const char* name, double fallback, double low, double high)
{
    return (float) juce::jlimit (low, high, realAttribute (element, name, fallback));
}

int position (const juce::XmlElement& element, const char* name, int fallback)
{
    return intAttribute (element, name, fallback, -limits::maxPosition, limits::maxPosition);
}

int size (const juce::XmlElement& element, const char* name, int fallback)
{
    return intAttribute (element, name, fallback, 0, limits::maxSize);
}

int fontSize (const juce::XmlElement& element, const char* name, int fallback)
{
    return intAttribute (element, name, fallback, limits::minFontSize, limits::maxFontSize);
}

//==============================================================================
Background readBackground (const juce::XmlElement& e)
{
    Background bg;
    bg.colour = colourAttribute (e, "colour", "FF8888FF");
    bg.corner = realInRange (e, "corner", 0.0, 0.0, (double) limits::maxSize);
    bg.texture = textAttribute (e, "texture", "");

    // Left unclamped here because both bytes derive from it and alphaByte limits them: 0.25 gives
    // 64 for the gradient and 128 for the outline, and from 0.5 upward the outline is fully
    // opaque.
    const auto alpha = realAttribute (e, "alpha", 1.0);
    bg.gradientAlpha = alphaByte (alpha);
    bg.outlineAlpha = alphaByte (2.0 * alpha);

    bg.gradLight = realInRange (e, "gradLight", 0.0, 0.0, maxGradient);
    bg.gradDark = realInRange (e, "gradDark", 0.0, 0.0, maxGradient);
    bg.outline = realInRange (e, "outline", 0.0, 0.0, maxOutline);
    return bg;
}

/** A box, placed after the previous one where xd or yd say so. */
Box readBox (const juce::XmlElement& e, const Box& previous)
{
    Box box;
    box.x = position (e, "x", 0);
    box.y = position (e, "y", 0);
    box.w = size (e, "w", 0);
    box.h = size (e, "h", 0);

    // When present, xd replaces x and counts from the previous box's right edge: x 20, width 100
    // and xd 5 give 125. The sum is clamped again because three values within their limits can add
    // up to 30000.
    if (e.hasAttribute ("xd"))
        box.x = juce::jlimit (-limits::maxPosition, limits::maxPosition, previous.x + previous.w + position (e, "xd", 0));

    if (e.hasAttribute ("yd"))
        box.y = juce::jlimit (-limits::maxPosition, limits::maxPosition, previous.y + previous.h + position (e, "yd", 0));

    // The alpha digits of the colour text are dropped: "80112233" without an alpha attribute gives
    // FF112233.
    box.colour = withAlphaByte (colourAttribute (e, "colour", "FF8888FF"), alphaByte (realAttribute (e, "alpha", 1.0)));
    box.bright = realInRange (e, "bright", 0.0, 0.0, maxGradient);
    box.corner = size (e, "r1", 16);
    box.title = textAttribute (e, "title", "");
    box.titleColour = colourAttribute (e, "tcol", "FFFFFFFF");
    box.fontSize = fontSize (e, "fontSz", 15);
    return box;
}

Label readLabel (const juce::XmlElement& e)
{
    Label label;
    label.text = textAttribute (e, "text", "label");
    label.colour = colourAttribute (e, "colour", "FFFFFF00");

    // The full integer range is let through on purpose of the mapping below: clamped to 0 .. 1, an
    // align of 5 would turn into centred instead of right.
    const auto align = intAttribute (e, "align", 1, INT_MIN, INT_MAX);
    label.align = align == 0 ? Label::Align::left : align == 1 ? Label::Align::centred : Label::Align::right;

    label.fontSize = fontSize (e, "fontSz", 12);
    label.x = position (e, "x", 0);
    label.y = position (e, "y", 0);
    label.w = size (e, "w", 0);
    label.h = size (e, "h", 0);
    return label;
}

Skirt readSkirt (const juce::XmlElement& e)
{
    Skirt skirt;
    skirt.x = position (e, "x", 0);
    skirt.y = position (e, "y", 0);
    skirt.w = size (e, "w", 0);
    skirt.h = size (e, "h", 0);
    skirt.first = intAttribute (e, "first", 0, 0, 10);
    skirt.last = intAttribute (e, "last", 10, 0, 10);
    skirt.dotSize = size (e, "dotSz", 6);
    // Read unclamped so that exactly 1 switches the arc on; a 2 must not be pulled down to 1.
    skirt.join = intAttribute (e, "join", 0, INT_MIN, INT_MAX) == 1;
    skirt.colour = colourAttribute (e, "colour", "FFFFFF00");
    return skirt;
}

Logo readLogo (const juce::XmlElement& e)
{
    Logo logo;
    logo.text = textAttribute (e, "text", "logo");
    logo.xMargin = position (e, "xMargin", 10);
    logo.x = position (e, "x", 0);
    logo.y = position (e, "y", 10);
    logo.h = size (e, "h", 20);
    logo.alignLeft = textAttribute (e, "align", "left") == "left"; // exact: "Left" aligns right
    logo.fontFace = textAttribute (e, "fontFace", "Arial");
    logo.fontSize = fontSize (e, "fontSz", 12);
    logo.fontStyle = textAttribute (e, "fontStyle", "Black");
    logo.colour = colourAttribute (e, "colour", "FFFFFF00");
    return logo;
}

SurfaceDesign readSurface (const juce::XmlElement& element)
{
    SurfaceDesign surface;

    if (const auto* bg = firstChildNamed (element, "BG"))
        surface.background = readBackground (*bg);

    // Each box is the previous box of the next one, placed by xd/yd or not.
    Box previous;
    // The first box has no predecessor, so it is placed against a 10 by 10 box at the origin: xd 0
    // puts it at x 10.
    previous.w = 10;
    previous.h = 10;

    for (const auto* child : element.getChildIterator())
    {
        if (isNamed (*child, "BOX"))
        {
            surface.boxes.push_back (readBox (*child, previous));
            // Copies the resolved box, so relative placements add up along a chain. Labels, skirts
            // and logos in between leave it alone.
            previous = surface.boxes.back();
        }
        else if (isNamed (*child, "LABEL"))
        {
            surface.labels.push_back (readLabel (*child));
        }
        else if (isNamed (*child, "SKIRT"))
        {
            surface.skirts.push_back (readSkirt (*child));
        }
        else if (isNamed (*child, "LOGO"))
        {
            surface.logos.push_back (readLogo (*child));
        }
    }

    return surface;
}

DialogBox readDialogBox (const juce::XmlElement& e)
{
    // The number fallbacks come from the struct's own initial values, so changing a default in
    // DialogBox changes it here too; the colour fallbacks are texts and must be changed by hand
    // alongside it.
    DialogBox box;
    box.w = intAttribute (e, "w", box.w, minDialogSize, maxDialogSize);
    box.h = intAttribute (e, "h", box.h, minDialogSize, maxDialogSize);
    box.hratio = realInRange (e, "hratio", box.hratio, 0.0, 1.0);
    box.vratio = realInRange (e, "vratio", box.vratio, 0.0, 1.0);
    box.bgcolour = colourAttribute (e, "bgcolour", "FF404060");
    box.colour = colourAttribute (e, "colour", "FF8888FF");
    box.bright = realInRange (e, "bright", box.bright, 0.0, maxGradient);
    box.corner = realInRange (e, "corner", box.corner, 0.0, (double) limits::maxSize);
    // Clamped as a real number before the cast, so the value fits an int and stays at least 1;
    // 14.9 becomes 14.
    box.fontSize = (int) realInRange (e, "fontSize", box.fontSize, limits::minFontSize, limits::maxFontSize);
    box.bw = intAttribute (e, "bw", box.bw, 1, maxDialogSize);
    box.bh = intAttribute (e, "bh", box.bh, 1, maxDialogSize);
    box.bcol = colourAttribute (e, "bcol", "FFFFFF00");
    return box;
}
} // namespace

//==============================================================================
std::uint8_t alphaByte (double opacity) noexcept
{
    // Written as a negated comparison so that NaN also ends here and does not reach lround.
    if (!(opacity > 0.0))
        return 0;

    if (opacity >= 1.0)
        return 255;

    // The opacity lies strictly between 0 and 1 here, so the rounded product fits a byte; very
    // small ones still round to 0, as 0.001 does.
    return (std::uint8_t) std::lround (opacity * 255.0);
}

DesignDocument readDesignDocument (std::string_view text)
{
    DesignDocument document;

    const auto xml = parseDesignText (text, "the control surfaces use no design");

    if (xml == nullptr)
        return document;

    // The elements are looked up independently, so their order in the text does not matter. One
    // that is present but empty gives a design with no background and empty lists, which differs
    // from the absent optional.
    if (const auto* element = firstChildNamed (*xml, "PPDESIGN"))
        document.presetDesign = readSurface (*element);

    if (const auto* element = firstChildNamed (*xml, "DESIGN"))
        document.design = readSurface (*element);

    if (const auto* element = firstChildNamed (*xml, "DIALOGBOX"))
        document.dialogBox = readDialogBox (*element);

    return document;
}

} // namespace design
