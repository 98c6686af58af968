/*
 * Draws the editor's buttons, sliders, alerts, tabs and property rows in the shared GUI colours,
 * and can install that look as JUCE's default. The constructor copies the shades into JUCE's
 * colour ids while many drawing methods read them live, so the GUI colours must be loaded before
 * an instance is built. Bar sliders are drawn by two helpers that drawLinearSlider() selects, and
 * the text box methods place the value beside or below what is drawn. The installed instance
 * belongs to an object on JUCE's shutdown list, which withdraws it as the default before freeing
 * it.
 */
#include "editor/look/OrvixLookAndFeel.h"

#include "editor/look/GuiColours.h"
#include "gui/Fonts.h"

#include <juce_gui_extra/juce_gui_extra.h>

namespace
{
/** The font of every text the look draws itself. */
juce::Font textFont()
{
    return gui::editorFont ("Arial", 14.0f);
}

/** The grey of the knobs, lit and shaded by brightness factors. */
constexpr juce::uint32 knobGrey = 0xFF333333;

/** The corner of the bar sliders' track, value part and thumb. */
constexpr float barCorner = 6.0f;

/** The thumb of a bar slider, in pixels along the bar. */
constexpr int barThumbSize = 10;

/** A button's colour as the glass tick box shows it: more saturated, lit while pressed or hovered. */
juce::Colour tickBoxColour (juce::Colour buttonColour, bool highlighted, bool down)
{
    const auto base = buttonColour.withMultipliedSaturation (1.3f);

    // Pressed is tested before hovered, because a pressed button normally has the pointer over it
    // too. contrasting() moves a dark colour towards white and a light one towards black, so the
    // change shows on either.
    if (down)
        return base.contrasting (0.2f);

    if (highlighted)
        return base.contrasting (0.1f);

    return base;
}

/** Fills a rounded rectangle with a diagonal gradient from a colour to that colour lightened by a
    sixth of the way to white. */
void fillBarGradient (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, float fromX, float fromY,
                      float toX, float toY)
{
    // brighter (0.2f) divides each channel's distance to white by 1.2, so a channel of 105, which
    // is 150 away, ends at about 130. The end points are passed separately from the area so that a
    // part of a bar can share the gradient of the whole.
    g.setGradientFill (juce::ColourGradient (colour, fromX, fromY, colour.brighter (0.2f), toX, toY, false));
    g.fillRoundedRectangle (area, barCorner);
}

/** The hue bar: red, yellow, green, cyan, blue, magenta and red again, from left to right. */
juce::ColourGradient rainbow (float fromX, float toX, float y)
{
    // Both ends are red, which closes the hue circle, and the stops lie a sixth apart, or 60
    // degrees of hue. Between two neighbouring stops just one channel changes, so the blend stays
    // fully saturated: a twelfth of the way along is orange, half way from red to yellow.
    juce::ColourGradient gradient (juce::Colour (0xFFFF0000), fromX, y, juce::Colour (0xFFFF0000), toX, y, false);
    gradient.addColour (1.0 / 6.0, juce::Colour (0xFFFFFF00));
    gradient.addColour (1.0 / 3.0, juce::Colour (0xFF00FF00));
    gradient.addColour (1.0 / 2.0, juce::Colour (0xFF00FFFF));
    gradient.addColour (2.0 / 3.0, juce::Colour (0xFF0000FF));
    gradient.addColour (5.0 / 6.0, juce::Colour (0xFFFF00FF));
    return gradient;
}

/** The outline of the bar sliders. */
void drawBarOutline (juce::Graphics& g, int width, int height)
{
    g.setColour (guiDarkColour());
    g.drawRoundedRectangle (1.0f, 1.0f, (float) width, (float) height, barCorner, 2.0f);
}
} // namespace

//==============================================================================
OrvixLookAndFeel::OrvixLookAndFeel()
{
    // The scheme has to be set before the table below is applied, because setColourScheme()
    // rewrites JUCE's standard colour ids and would undo the entries. The values follow the order
    // of ColourScheme's UI colours; the second is the widget background.
    setColourScheme ({0xFF505050, guiLighterColour(), 0xFF606060, 0xFFA6A6A6, 0xFFFFFFFF, 0xFF21BA90, 0xFF000000,
                      0xFFFFFFFF, 0xFFFFFFFF});

    // An alpha of 0x99 is 153 of 255, so buttons are 60 % opaque and let their background through.
    const auto buttonColour = guiAccentColour().withAlpha ((juce::uint8) 0x99);
    const auto transparent = juce::Colour (0x00000000);

    // These are copies of the shades as they are now: a later loadGuiColours() does not change
    // them, and the widgets need a new instance to follow it. withMultipliedBrightness() stops at
    // full brightness, so a factor of 3 turns a brightness of 0.2 into 0.6 but one of 0.5 into 1.
    const std::pair<int, juce::Colour> colours[] = {
        {juce::TextButton::buttonColourId, buttonColour},
        {juce::TextButton::buttonOnColourId, buttonColour.withMultipliedBrightness (1.8f)},
        {juce::TextButton::textColourOffId, guiTextColour()},
        {juce::TextButton::textColourOnId, guiTextColour()},
        {juce::AlertWindow::backgroundColourId, guiBaseColour()},
        {juce::AlertWindow::textColourId, guiTextColour()},
        {juce::AlertWindow::outlineColourId, guiDarkerColour()},
        {juce::Slider::textBoxBackgroundColourId, guiDarkerColour()},
        {juce::Slider::backgroundColourId, juce::Colour (0xFFFFFF00)},
        {juce::Slider::thumbColourId, guiAccentColour().withMultipliedBrightness (3.0f)},
        {juce::Slider::trackColourId, guiLighterColour()},
        {juce::Slider::rotarySliderFillColourId, guiAccentColour().withMultipliedBrightness (1.5f)},
        {juce::Slider::rotarySliderOutlineColourId, guiAccentColour().withMultipliedBrightness (0.2f)},
        {juce::Slider::textBoxTextColourId, guiTextColour()},
        {juce::Slider::textBoxOutlineColourId, transparent},
        {juce::Slider::textBoxHighlightColourId, transparent},
        {juce::Label::textColourId, guiTextColour()},
        {juce::CaretComponent::caretColourId, guiTextColour()},
        {juce::TextEditor::backgroundColourId, guiDarkerColour()},
        {juce::TextEditor::textColourId, guiTextColour()},
        {juce::TextEditor::highlightedTextColourId, guiTextColour()},
        {juce::TextEditor::highlightColourId, juce::Colour (0x80808080)},
        {juce::TextEditor::focusedOutlineColourId, guiLighterColour()},
        {juce::ToggleButton::textColourId, guiTextColour()},
        {juce::ComboBox::backgroundColourId, guiDarkColour()},
        {juce::ComboBox::outlineColourId, guiDarkColour()},
        {juce::ComboBox::buttonColourId, guiDarkColour()},
        {juce::ComboBox::textColourId, guiTextColour()},
        {juce::ComboBox::arrowColourId, guiLighterColour()},
        {juce::ScrollBar::thumbColourId, guiLighterColour()},
        {juce::ColourSelector::backgroundColourId, guiBaseColour()},
        {juce::TabbedComponent::backgroundColourId, guiBaseColour()},
        {juce::Toolbar::backgroundColourId, guiBaseColour()},
        {juce::Toolbar::labelTextColourId, guiTextColour()},
        {juce::TreeView::backgroundColourId, guiDarkColour()},
        {juce::TreeView::linesColourId, guiTextColour()},
        {juce::ListBox::outlineColourId, guiDarkerColour()},
        {juce::ListBox::backgroundColourId, guiDarkColour()},
        {juce::BooleanPropertyComponent::backgroundColourId, guiBaseColour()},
    };

    for (const auto& [id, colour] : colours)
        setColour (id, colour);
}

//==============================================================================
void OrvixLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                             const juce::Colour& backgroundColour, bool, bool shouldDrawButtonAsDown)
{
    const int width = button.getWidth();
    const int height = button.getHeight();

    juce::Path shape;
    // One pixel stays free on every side for the outline and the shadow, so a button of 80 by 24
    // gets a shape of 78 by 22. The lower limit of 0 keeps a button smaller than 2 pixels from
    // producing a negative size.
    shape.addRoundedRectangle (1.0f, 1.0f, (float) juce::jmax (0, width - 2), (float) juce::jmax (0, height - 2), 3.0f);

    // Drawn before the fill, which covers it except at the edge or where the fill is translucent.
    juce::DropShadow (juce::Colour (0x20000000), 1, {0, 1}).drawForPath (g, shape);

    // Pressing and then disabling adjust this copy in turn. A button whose toggle state is on
    // keeps its colour while pressed.
    auto fill = backgroundColour;

    // Pressed: each channel two sevenths of the way to white.
    if (!button.getToggleState() && shouldDrawButtonAsDown)
        fill = fill.brighter (0.4f);

    // withAlpha() replaces the alpha instead of scaling it, so a disabled button is 20 % opaque
    // (51 of 255) however opaque its colour was.
    if (!button.isEnabled())
        fill = fill.withAlpha ((juce::uint8) 51);

    // Down to five sevenths of each channel at the bottom.
    g.setGradientFill (juce::ColourGradient (fill, 0.0f, 0.0f, fill.darker (0.4f), 0.0f, (float) height, false));
    g.fillPath (shape);

    // darker (1.0f) halves each channel, so the outline stays darker than the darkest GUI shade; a
    // channel of 36 becomes 18.
    auto outline = guiDarkerColour().darker (1.0f);

    // The outline fades by the same alpha as the fill, else a disabled button would keep a solid
    // frame.
    if (!button.isEnabled())
        outline = outline.withAlpha ((juce::uint8) 51);

    g.setColour (outline);
    g.strokePath (shape, juce::PathStrokeType (1.0f));
}

void OrvixLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto font = textFont();
    g.setFont (font);
    g.setColour (
        button
            .findColour (button.getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId)
            .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));

    // At most 4 pixels above and below the text: a height of 20 would give 6 and is cut to 4, a
    // height of 10 gives 3.
    const int yIndent = juce::jmin (4, button.proportionOfHeight (0.3f));
    const int cornerSize = juce::jmin (button.getHeight(), button.getWidth()) / 2;

    const int fontHeight = juce::roundToInt (font.getHeight() * 0.6f);
    // A side joined to another button gets a smaller indent. With a font height of 14 the limit is
    // 8 pixels; a button of 80 by 24 has a corner size of 12, which gives 2 + 12 / 2 = 8 on a free
    // side and 2 + 12 / 4 = 5 on a joined one.
    const int leftIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
    const int rightIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));
    const int textWidth = button.getWidth() - leftIndent - rightIndent;

    // On a very narrow button the two indents use up the width, and the text is then left out.
    if (textWidth > 0)
        g.drawFittedText (button.getButtonText(), leftIndent, yIndent, textWidth, button.getHeight() - yIndent * 2,
                          juce::Justification::centred, 2);
}

void OrvixLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    if (button.hasKeyboardFocus (true))
    {
        g.setColour (button.findColour (juce::TextEditor::focusedOutlineColourId));
        g.drawRect (0, 0, button.getWidth(), button.getHeight());
    }

    // The box grows with the button up to a limit: a height of 16 gives 12 * 1.1 = 13.2 pixels,
    // and from a height of 20 on it stays at 16.5.
    const float tickWidth = juce::jmin (15.0f, (float) button.getHeight() * 0.75f) * 1.1f;

    drawTickBox (g, button, 4.0f, ((float) button.getHeight() - tickWidth) * 0.5f, tickWidth, tickWidth,
                 button.getToggleState(), button.isEnabled(), shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);

    g.setColour (button.findColour (juce::ToggleButton::textColourId));
    g.setFont (textFont());

    // This has to follow setColour(), which would otherwise put the colour's own opacity back.
    if (!button.isEnabled())
        g.setOpacity (0.5f);

    // The text clears the tick box: at the full size of 16.5 the box ends at 4 + 16.5 = 20.5 and
    // the text starts at 16 + 5 = 21.
    g.drawFittedText (button.getButtonText(),
                      button.getLocalBounds().withTrimmedLeft ((int) tickWidth + 5).withTrimmedRight (2),
                      juce::Justification::centredLeft, 10);
}

void OrvixLookAndFeel::drawTickBox (juce::Graphics& g, juce::Component& component, float x, float y, float w, float h,
                                    bool ticked, bool isEnabled, bool shouldDrawButtonAsHighlighted,
                                    bool shouldDrawButtonAsDown)
{
    // The sphere takes 70 % of the width, flush left and centred vertically. The tick uses the
    // full w by h and so may reach above the sphere.
    const float boxSize = w * 0.7f;
    const auto buttonColour =
        component.findColour (juce::TextButton::buttonColourId).withMultipliedAlpha (isEnabled ? 1.0f : 0.5f);

    // The last argument is the outline's thickness, which marks the state: 1.1 while hovered or
    // pressed, 0.5 at rest and 0.3 when disabled.
    drawGlassSphere (g, x, y + (h - boxSize) * 0.5f, boxSize,
                     tickBoxColour (buttonColour, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown),
                     isEnabled ? ((shouldDrawButtonAsDown || shouldDrawButtonAsHighlighted) ? 1.1f : 0.5f) : 0.3f);

    if (!ticked)
        return;

    // The tick is laid out on a grid of 9 by 9 units that is scaled to w by h. With w at 16.5 a
    // unit is about 1.83 pixels, so the tick runs from 2.75 to 11 pixels across. The transform
    // moves the points but not the stroke, which stays 2.5 pixels thick at any size.
    juce::Path tick;
    tick.startNewSubPath (1.5f, 3.0f);
    tick.lineTo (3.0f, 6.0f);
    tick.lineTo (6.0f, 0.0f);

    g.setColour (isEnabled ? guiTextColour() : guiTextColour().withAlpha ((juce::uint8) 128));
    g.strokePath (tick, juce::PathStrokeType (2.5f),
                  juce::AffineTransform::scale (w / 9.0f, h / 9.0f).translated (x, y));
}

//==============================================================================
void OrvixLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                                     juce::TextLayout& textLayout)
{
    // A slight sheen: a tenth lighter at the top, falling back by a tenth to the bottom.
    const auto top = alert.findColour (juce::AlertWindow::backgroundColourId).brighter (0.1f);
    g.setGradientFill (
        juce::ColourGradient (top, 0.0f, 0.0f, top.darker (0.1f), 0.0f, (float) alert.getHeight(), false));
    g.fillAll();

    int iconSpaceUsed = 0;

    const int iconWidth = 80;
    // The icon is up to 130 pixels in size, less in a low window: an alert 100 pixels high gives
    // 120.
    int iconSize = juce::jmin (iconWidth + 50, alert.getHeight() + 20);

    // Extra components or a third button need room below the text, so the icon is also held to the
    // text's height plus 50; a text 40 pixels high allows 90.
    if (alert.containsAnyExtraComponents() || alert.getNumButtons() > 2)
        iconSize = juce::jmin (iconSize, textArea.getHeight() + 50);

    // The icon begins a tenth of its size above and to the left of the window, so its edge is
    // cropped: a size of 130 puts it at (-13, -13).
    const juce::Rectangle<int> iconRect (iconSize / -10, iconSize / -10, iconSize, iconSize);

    if (alert.getAlertType() != juce::MessageBoxIconType::NoIcon)
    {
        juce::Path icon;
        juce::uint32 colour;
        char character;

        if (alert.getAlertType() == juce::MessageBoxIconType::WarningIcon)
        {
            colour = 0x55ff5555;
            character = '!';

            icon.addTriangle ((float) iconRect.getX() + (float) iconRect.getWidth() * 0.5f, (float) iconRect.getY(),
                              (float) iconRect.getRight(), (float) iconRect.getBottom(), (float) iconRect.getX(),
                              (float) iconRect.getBottom());

            icon = icon.createPathWithRoundedCorners (5.0f);
        }
        else
        {
            // Alert types other than warning and info share this branch and get the question mark.
            // The colours here carry a low alpha, so the icon stays a tint on the background.
            const bool info = alert.getAlertType() == juce::MessageBoxIconType::InfoIcon;
            colour = info ? (juce::uint32) 0x605555ff : (juce::uint32) 0x40b69900;
            character = info ? 'i' : '?';

            icon.addEllipse (iconRect.toFloat());
        }

        juce::GlyphArrangement glyphs;
        glyphs.addFittedText (juce::Font ((float) iconRect.getHeight() * 0.9f, juce::Font::bold),
                              juce::String::charToString ((juce::juce_wchar) (juce::uint8) character),
                              (float) iconRect.getX(), (float) iconRect.getY(), (float) iconRect.getWidth(),
                              (float) iconRect.getHeight(), juce::Justification::centred, false);
        // The character's outline is added to the path that already holds the triangle or ellipse,
        // so that one fill draws both.
        glyphs.createPath (icon);

        // With the even-odd rule, a point inside both the shape and the character counts as
        // outside. The character is thus cut out of the shape and shows the background; with
        // non-zero winding it could be filled over and vanish.
        icon.setUsingNonZeroWinding (false);
        g.setColour (juce::Colour (colour));
        g.fillPath (icon);

        iconSpaceUsed = iconWidth;
    }

    g.setColour (alert.findColour (juce::AlertWindow::textColourId));

    // The text moves right by the icon's space and loses the same width, so its right edge stays
    // put: an area at x 20 that is 300 wide becomes x 100 and 220 wide. Without an icon the area
    // is used unchanged.
    textLayout.draw (g, juce::Rectangle<int> (textArea.getX() + iconSpaceUsed, textArea.getY(),
                                              textArea.getWidth() - iconSpaceUsed, textArea.getHeight())
                            .toFloat());

    // The frame comes last so that neither the background nor the icon covers it.
    g.setColour (alert.findColour (juce::AlertWindow::outlineColourId));
    g.drawRect (0, 0, alert.getWidth(), alert.getHeight());
}

juce::Font OrvixLookAndFeel::getAlertWindowFont()
{
    return textFont();
}

//==============================================================================
juce::Font OrvixLookAndFeel::getPopupMenuFont()
{
    return gui::editorFont ("Arial", 16.0f);
}

juce::Font OrvixLookAndFeel::getMenuBarFont (juce::MenuBarComponent&, int, const juce::String&)
{
    return textFont();
}

juce::Font OrvixLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return textFont();
}

//==============================================================================
void OrvixLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                         float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                         juce::Slider& slider)
{
    // The two bar styles need just one position; the minimum and maximum positions matter to
    // sliders with several thumbs, which JUCE draws.
    if (style == juce::Slider::LinearBar)
        drawLinearBar (g, x, y, width, height, sliderPos, slider);
    else if (style == juce::Slider::LinearBarVertical)
        drawLinearBarVertical (g, x, y, width, height, sliderPos, slider);
    else
        LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
}

void OrvixLookAndFeel::drawLinearBar (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                      juce::Slider& slider)
{
    // The slider's background colour serves as a marker here and is not painted: a bar whose
    // colour equals hueBarColour is drawn as a rainbow. Giving an ordinary bar that colour would
    // turn it into one too.
    const bool hueBar = slider.findColour (juce::Slider::backgroundColourId) == juce::Colour (hueBarColour);
    // The position is scaled to the width less the thumb, so that the thumb stays inside the bar
    // at the right end. On a bar 200 pixels wide, position 100 gives 95 and position 200 gives
    // 190.
    const float thumbX = sliderPos / (float) width * (float) (width - barThumbSize);

    auto colour = guiAccentColour().withAlpha ((juce::uint8) 0x99);

    // The alpha is scaled, not replaced: 60 % times 0.3 leaves a disabled bar about 18 % opaque.
    // The value part and a plain bar's thumb are derived from this colour and fade with it.
    if (!slider.isEnabled())
        colour = colour.withMultipliedAlpha (0.3f);

    const juce::Rectangle<float> track ((float) x, (float) y, (float) width, (float) height);

    if (hueBar)
    {
        g.setGradientFill (rainbow ((float) x, (float) width, (float) y));
        g.fillRoundedRectangle (track, barCorner);
    }
    else
    {
        fillBarGradient (g, track, colour, (float) x, (float) y, (float) width, (float) height);
        // The value part ends at the thumb's far edge, so no gap shows behind the thumb's round
        // corners. It takes the gradient points of the whole bar, which keeps its shading still
        // while the value moves.
        fillBarGradient (g, {(float) x, (float) y, thumbX + (float) barThumbSize, (float) height},
                         colour.withMultipliedBrightness (1.4f), (float) x, (float) y, (float) width, (float) height);
    }

    // On a rainbow the thumb is made opaque, since the hues would otherwise show through and tint
    // it. On a plain bar the brightness factors rise from track (1) to value part (1.4) to thumb
    // (1.8), which keeps the three apart.
    g.setColour (hueBar ? colour.withMultipliedBrightness (1.4f).withAlpha ((juce::uint8) 255)
                        : colour.withMultipliedBrightness (1.8f));
    g.fillRoundedRectangle (thumbX, (float) y, (float) barThumbSize, (float) height, barCorner);

    drawBarOutline (g, width, height);

    // The name is drawn over the bar, 10 pixels from the left and on one line. The value is not
    // drawn here: it is the slider's text box, which getSliderLayout() puts at the right end.
    g.setColour (guiTextColour().withMultipliedAlpha (slider.isEnabled() ? 1.0f : 0.3f));
    g.setFont (juce::Font (14.0f));
    g.drawFittedText (slider.getName(), 10, 0, width - 10, height, juce::Justification::centredLeft, 1);
}

void OrvixLookAndFeel::drawLinearBarVertical (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                              juce::Slider& slider)
{
    // Measured from the top, with the thumb's size taken off as in the horizontal bar: at a height
    // of 200, position 50 gives 47.5.
    const float thumbY = sliderPos / (float) height * (float) (height - barThumbSize);
    const auto colour = guiAccentColour().withAlpha ((juce::uint8) 0x99);

    fillBarGradient (g, {(float) x, (float) y, (float) width, (float) height}, colour, (float) x, (float) y,
                     (float) width, (float) height);
    // JUCE's vertical positions shrink as the value grows, so the value part reaches from the
    // thumb down to the bottom. In the example above that is 152.5 of 200 pixels.
    fillBarGradient (g, {(float) x, thumbY, (float) width, (float) height - thumbY},
                     colour.withMultipliedBrightness (1.4f), (float) x, (float) y, (float) width, (float) height);

    g.setColour (colour.withMultipliedBrightness (1.8f));
    g.fillRoundedRectangle ((float) x, thumbY, (float) width, (float) barThumbSize, barCorner);

    drawBarOutline (g, width, height);

    g.setColour (guiTextColour());
    g.setFont (juce::Font (14.0f));
    g.drawFittedText (slider.getName(), 0, 10, width, height - 10, juce::Justification::centredTop, 2);
}

void OrvixLookAndFeel::drawRotarySlider (juce::Graphics& g, int, int, int width, int height,
                                         float sliderPosProportional, float, float, juce::Slider&)
{
    // The knob turns through 5.2 radians, pointing straight up half way.
    const float angle = sliderPosProportional * 5.2f - 2.6f;
    const float centreX = (float) width * 0.5f;
    // The cap, its shadow and the pointer are built upright and all turned by this one transform
    // about the knob's centre, so they stay aligned. At the ends of the range the angle is -2.6
    // and 2.6 radians, about 149 degrees to either side of the top.
    const auto rotation = juce::AffineTransform::rotation (angle, centreX, (float) height * 0.5f);
    // Six pixels stay free on each side, which leaves room for the knob's shadow with its radius
    // of 5.
    const int w = width - 12;
    const int h = height - 12;
    const juce::Colour grey (knobGrey);

    juce::Path knob;
    knob.addEllipse (6.0f, 6.0f, (float) w, (float) h);
    juce::DropShadow (juce::Colour (0xC0000000), 5, {2, 2}).drawForPath (g, knob);
    // The knob is lit from the top left: its grey channels of 51 go from 102 down to about 25. The
    // cap's gradient below runs the other way, from darker to lighter, and so stands out from the
    // knob.
    g.setGradientFill (juce::ColourGradient (grey.withMultipliedBrightness (2.0f), 6.0f, 6.0f,
                                             grey.withMultipliedBrightness (0.5f), (float) w, (float) h, false));
    g.fillPath (knob);

    // The raised cap with its pointer, clipped to the knob's face.
    const juce::Graphics::ScopedSaveState state (g);

    // The clip is 2 pixels wider than the knob on each side. It holds back the cap and its shadow,
    // which reach beyond the knob's ellipse; on a knob component of 60 pixels the knob spans 6 to
    // 54 and the clip 4 to 56.
    juce::Path face;
    face.addEllipse (4.0f, 4.0f, (float) (width - 8), (float) (height - 8));
    g.reduceClipRegion (face);

    juce::Path capShadow;
    // The shadow is half the knob's width and the cap a third, both centred. For w = 48 the shadow
    // covers x 18 to 42 and the cap 22 to 38, so the shadow shows on both sides of the cap.
    capShadow.addEllipse ((float) (w / 4 + 6), 4.0f, (float) (w / 2), (float) (h + 4));
    capShadow.applyTransform (rotation);
    juce::DropShadow (juce::Colour (0x9C000000), 5, {}).drawForPath (g, capShadow);

    juce::Path cap;
    cap.addEllipse ((float) (w / 3 + 6), 4.0f, (float) (w / 3), (float) (h + 4));
    cap.applyTransform (rotation);
    g.setGradientFill (juce::ColourGradient (grey.withMultipliedBrightness (0.8f), 6.0f, 6.0f,
                                             grey.withMultipliedBrightness (2.0f), (float) w, (float) h, false));
    g.fillPath (cap);

    juce::Path pointer;
    // addLineSegment() adds the line as an outline 6 pixels thick, which is why it is filled and
    // not stroked. It covers the upper third of the knob: for h = 48 it runs from y 6 to y 22.
    pointer.addLineSegment ({centreX, 6.0f, centreX, (float) h / 3.0f + 6.0f}, 6.0f);
    pointer.applyTransform (rotation);
    g.setColour (juce::Colours::white);
    g.fillPath (pointer);
}

juce::Label* OrvixLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    // JUCE makes the label and the slider that asked for it becomes its owner, so it must not be
    // kept or deleted here.
    auto* label = LookAndFeel_V2::createSliderTextBox (slider);
    label->setFont (textFont());
    label->setBorderSize (juce::BorderSize<int> (6));

    // The justification matches the places that getSliderLayout() gives the box; a change to one
    // needs a look at the other. Other text box positions keep what JUCE set.
    if (slider.getTextBoxPosition() == juce::Slider::TextBoxRight)
        label->setJustificationType (juce::Justification::centredRight);
    else if (slider.getTextBoxPosition() == juce::Slider::TextBoxAbove)
        label->setJustificationType (juce::Justification::centredBottom);

    return label;
}

juce::Slider::SliderLayout OrvixLookAndFeel::getSliderLayout (juce::Slider& slider)
{
    // JUCE's layout is the starting point and just the text box is changed. The slider's own
    // bounds stay as they were, so the box may overlap the area that is drawn.
    auto layout = LookAndFeel_V2::getSliderLayout (slider);
    const int width = slider.getWidth();
    const int height = slider.getHeight();

    // The value of a knob sits below it; that of a bar at its right end, clear of the name.
    if (slider.getTextBoxPosition() == juce::Slider::TextBoxAbove)
    {
        // At most 30 pixels or half the height: a knob 80 pixels high gets a box of 30 at y 50,
        // one of 50 pixels a box of 25 at y 25.
        const int boxHeight = juce::jmin (30, (int) (height * 0.5));
        layout.textBoxBounds.setHeight (boxHeight);
        layout.textBoxBounds.setY (height - boxHeight);
    }
    else if (slider.getTextBoxPosition() == juce::Slider::TextBoxRight)
    {
        // At most 60 pixels or half the width: a bar of 200 gets a box of 60 at x 140, a bar of
        // 100 one of 50 at x 50.
        const int boxWidth = juce::jmin (60, (int) (width * 0.5));
        layout.textBoxBounds.setWidth (boxWidth);
        layout.textBoxBounds.setX (width - boxWidth);
    }

    return layout;
}

//==============================================================================
void OrvixLookAndFeel::drawTabButtonText (juce::TabBarButton& button, juce::Graphics& g, bool isMouseOver,
                                          bool isMouseDown)
{
    const auto area = button.getTextArea().toFloat();

    auto length = area.getWidth();
    auto depth = area.getHeight();

    // The text is laid out horizontally and then rotated, so on a vertical tab bar the length of
    // the line is the height of the area.
    if (button.getTabbedButtonBar().isVertical())
        std::swap (length, depth);

    auto font = textFont();
    font.setUnderline (button.hasKeyboardFocus (false));

    juce::AffineTransform transform;

    switch (button.getTabbedButtonBar().getOrientation())
    {
        case juce::TabbedButtonBar::TabsAtLeft:
            // A quarter turn anticlockwise about the bottom left corner: the text reads upwards.
            transform =
                transform.rotated (juce::MathConstants<float>::pi * -0.5f).translated (area.getX(), area.getBottom());
            break;
        case juce::TabbedButtonBar::TabsAtRight:
            // A quarter turn clockwise about the top right corner: the text reads downwards.
            transform =
                transform.rotated (juce::MathConstants<float>::pi * 0.5f).translated (area.getRight(), area.getY());
            break;
        case juce::TabbedButtonBar::TabsAtTop:
        case juce::TabbedButtonBar::TabsAtBottom:
            transform = transform.translated (area.getX(), area.getY());
            break;
        default:
            jassertfalse;
            break;
    }

    juce::Colour colour;

    // The front tab's own text colour comes first, then the general tab text colour. When neither
    // is specified, a colour that contrasts with the tab's background is used, so the text stays
    // readable on any tab colour.
    if (button.isFrontTab() && (button.isColourSpecified (juce::TabbedButtonBar::frontTextColourId) ||
                                isColourSpecified (juce::TabbedButtonBar::frontTextColourId)))
        colour = findColour (juce::TabbedButtonBar::frontTextColourId);
    else if (button.isColourSpecified (juce::TabbedButtonBar::tabTextColourId) ||
             isColourSpecified (juce::TabbedButtonBar::tabTextColourId))
        colour = findColour (juce::TabbedButtonBar::tabTextColourId);
    else
        colour = button.getTabBackgroundColour().contrasting();

    // Being disabled outweighs the mouse state, so a disabled tab does not light up under the
    // pointer.
    const float alpha = button.isEnabled() ? ((isMouseOver || isMouseDown) ? 1.0f : 0.8f) : 0.3f;

    g.setColour (colour.withMultipliedAlpha (alpha));
    g.setFont (font);
    // From here on the origin is the corner where the text starts, which is why it is drawn at 0,
    // 0.
    g.addTransform (transform);

    // One line is allowed for each 12 pixels of depth: 30 pixels give two. Below 12 the division
    // gives 0, and the limit raises it to one.
    g.drawFittedText (button.getButtonText().trim(), 0, 0, (int) length, (int) depth, juce::Justification::centred,
                      juce::jmax (1, ((int) depth) / 12));
}

//==============================================================================
void OrvixLookAndFeel::drawPropertyPanelSectionHeader (juce::Graphics& g, const juce::String& name, bool isOpen,
                                                       int width, int height)
{
    // The open/close box takes three quarters of the height and is centred in it. At a height of
    // 22 it is 16 pixels with an indent of 3, and the name starts at 16 + 6 + 2 = 24.
    const int buttonSize = height * 3 / 4;
    const int indent = (height - buttonSize) / 2;

    // The version of LookAndFeel_V3 is named explicitly, which bypasses any later override of the
    // box.
    LookAndFeel_V3::drawTreeviewPlusMinusBox (g,
                                              juce::Rectangle<int> (indent, indent, buttonSize, buttonSize).toFloat(),
                                              juce::Colours::white, isOpen, false);

    const int textX = buttonSize + 2 * indent + 2;

    g.setColour (guiTextColour());
    g.setFont (textFont());
    g.drawText (name, textX, 0, width - textX - 4, height, juce::Justification::centredLeft, true);
}

void OrvixLookAndFeel::drawPropertyComponentBackground (juce::Graphics& g, int width, int height,
                                                        juce::PropertyComponent&)
{
    g.setColour (guiDarkColour());
    // The last pixel row is left unpainted, so that a thin line separates neighbouring properties.
    g.fillRect (0, 0, width, height - 1);
}

void OrvixLookAndFeel::drawPropertyComponentLabel (juce::Graphics& g, int width, int height,
                                                   juce::PropertyComponent& component)
{
    g.setColour (guiTextColour().withMultipliedAlpha (component.isEnabled() ? 1.0f : 0.6f));
    g.setFont (textFont());

    // The label gets half the width less 5 pixels, up to 195: a width of 300 gives 145, and from
    // 400 on it stays at 195.
    const int labelWidth = width / 2 < 200 ? width / 2 - 5 : 195;
    g.drawFittedText (component.getName(), 3, 0, labelWidth, height - 1, juce::Justification::centredLeft, 2);
}

//==============================================================================
juce::Typeface::Ptr OrvixLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    // JUCE looks up typefaces through the default look-and-feel, so once this one is installed the
    // choice also reaches text that JUCE's own widgets draw.
    return gui::typefaceFor (font);
}

//==============================================================================
namespace
{
/**
    The look-and-feel installLookAndFeel() made. It goes with JUCE's shutdown, before the desktop
    (it is registered after the desktop exists), or with the next call.
*/
class InstalledLookAndFeel final : public juce::DeletedAtShutdown
{
public:
    // Takes over the look-and-feel. The base class's constructor puts the object on JUCE's
    // shutdown list, so it has to be created with new.
    explicit InstalledLookAndFeel (std::unique_ptr<juce::LookAndFeel> installed) : lookAndFeel (std::move (installed))
    {
    }

    ~InstalledLookAndFeel() override
    {
        // Leaves no dangling pointer behind, so that a later installLookAndFeel() does not delete
        // the same object again.
        if (current == this)
            current = nullptr;

        // Nothing may point at it once it is gone: while it is the default, the default becomes
        // none first (every component is told).
        if (&juce::LookAndFeel::getDefaultLookAndFeel() == lookAndFeel.get())
            juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    // The object to replace on the next install, or null when there is none. It does not own the
    // object; the shutdown list deletes whatever is still there at the end.
    static InstalledLookAndFeel* current;

private:
    // Freed after the destructor's body has run, and so after the default has been withdrawn.
    std::unique_ptr<juce::LookAndFeel> lookAndFeel;

    JUCE_DECLARE_NON_COPYABLE (InstalledLookAndFeel)
};

InstalledLookAndFeel* InstalledLookAndFeel::current = nullptr;
} // namespace

std::unique_ptr<juce::LookAndFeel> createLookAndFeel()
{
    // Has to come first, because the constructor copies the colours. The caller owns the result,
    // and JUCE's default look-and-feel is left as it is.
    loadGuiColours();
    return std::make_unique<OrvixLookAndFeel>();
}

void installLookAndFeel()
{
    loadGuiColours();

    // On the first call this is null and nothing happens. Later it removes the previous instance,
    // whose destructor withdraws it as the default and clears the pointer, before the new one
    // takes its place.
    delete InstalledLookAndFeel::current;

    auto lookAndFeel = std::make_unique<OrvixLookAndFeel>();
    // JUCE does not take ownership of the default, so the instance must be handed to an owner that
    // outlives its use, which the next statement does.
    juce::LookAndFeel::setDefaultLookAndFeel (lookAndFeel.get());
    InstalledLookAndFeel::current = new InstalledLookAndFeel (std::move (lookAndFeel)); // owned by JUCE's shutdown list
}
