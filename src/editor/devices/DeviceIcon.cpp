/*
 * Draws one fixture head on a panel: a square icon, a label and the light it gives. Position and
 * size are fractions of the panel, turned into pixels with the panel size that readPanelSize()
 * last stored, so the geometry is only as fresh as that call. The icon images are rendered ahead
 * and reused, while describeLight() works out body and beam from the current channel levels each
 * time. The icon edits its own copies of the head's beam settings, which writeBeamToHead() stores;
 * position, scale and selection go to the head at once.
 */
#include "editor/devices/DeviceIcon.h"

#include "editor/devices/BeamRasterKernels.h"

#include "dmx/fixtures/DmxFixtures.h"
#include "dmx/modules/DmxChannelParam.h"
#include "dmx/output/DmxHandler.h"
#include "gui/Fonts.h"
#include "platform/Locks.h"
#include "surface/dmx/DmxChannelController.h"
#include "video/media/FxFrames.h"

#include <algorithm>
#include <cmath>

namespace
{
namespace device_icon_detail
{
constexpr float pi = juce::MathConstants<float>::pi;

/** 1/255 as a 32-bit float: the level of one DMX step. */
constexpr float oneDmxStep = 0.003921569f;

/** The factor by which the body colour darkens the icon colour. */
constexpr float bodyFactor = 0.71428573f;

/** The nearest depth (as a share of the viewing distance) that a projected point may take. */
constexpr float nearestDepth = 0.9f;

juce::Colour bodyColourOf (juce::uint32 argb)
{
    const juce::Colour c (argb);
    auto darken = [] (juce::uint8 v) { return (juce::uint8) (int) ((float) v * bodyFactor); };
    return juce::Colour (darken (c.getRed()), darken (c.getGreen()), darken (c.getBlue()), c.getAlpha());
}

/** 0 at or below 0, 255 at or above 1, else the rounded level × 255. */
juce::uint8 alphaOf (float level)
{
    // Written as a negated test so that NaN also gives 0 instead of reaching the rounding below.
    if (!(level > 0.0f))
        return 0;

    if (level >= 1.0f)
        return 255;

    return (juce::uint8) juce::roundToInt (level * 255.0f);
}

/** The colour-wheel text's colour: the first of the known words found (case ignored), white when none is. */
juce::Colour wheelColourOf (const juce::String& text)
{
    struct Word
    {
        const char* text;
        juce::uint32 colour;
    };

    static constexpr Word words[] = {
        {"black", 0xFF000000}, {"off", 0xFF000000},   {"red", 0xFFFF0000},  {"green", 0xFF00FF00},
        {"blue", 0xFF0000FF},  {"white", 0xFFFFFFFF}, {"yell", 0xFFFFFF00}, {"pink", 0xFFFF0080},
        {"mag", 0xFFFF00FF},   {"cya", 0xFF00FFFF},   {"ora", 0xFFFF8000},  {"purp", 0xFFFF00FF},
    };

    // The table order decides when several words occur: "Blue-Green" gives green, which stands
    // before blue. Stems such as "cya" match longer words that contain them.
    for (const auto& word : words)
        if (text.containsIgnoreCase (word.text))
            return juce::Colour (word.colour);

    return juce::Colours::white;
}

/** Gradient end points that a renderer can divide by: the end is moved a hair off a coinciding start. */
juce::Point<float> distinctEnd (juce::Point<float> start, juce::Point<float> end)
{
    if (std::abs (end.x - start.x) < 0.01f && std::abs (end.y - start.y) < 0.01f)
        return {start.x, start.y + 0.01f};

    return end;
}
} // namespace device_icon_detail
} // namespace

//==============================================================================
BeamPoint3D rotateAboutAxis (BeamPoint3D v, BeamPoint3D axis, float angle) noexcept
{
    // Rotation matrix about an axis, which must have length 1; the angle is in radians. Turning
    // (1, 0, 0) by pi / 2 about the z axis gives (0, 1, 0).
    const float s = std::sin (angle);
    const float c = std::cos (angle);
    const float k = 1.0f - c;
    const float ax = axis.x, ay = axis.y, az = axis.z;

    return {(k * ax * ax + c) * v.x + (k * ax * ay - az * s) * v.y + (k * ax * az + ay * s) * v.z,
            (k * ax * ay + az * s) * v.x + (k * ay * ay + c) * v.y + (k * ay * az - ax * s) * v.z,
            (k * ax * az - ay * s) * v.x + (k * ay * az + ax * s) * v.y + (k * az * az + c) * v.z};
}

// Turns the point about y, then z, then x, and applies perspective for the given viewing distance,
// which must be above 0. The order matters because each turn acts on the result of the one before.
// An angle of 0 or less is skipped.
juce::Point<float> projectPoint3D (BeamPoint3D point, float rotX, float rotY, float rotZ, float distance) noexcept
{
    point.z = std::min (point.z, distance);

    if (rotY > 0.0f)
        point = rotateAboutAxis (point, {0.0f, 1.0f, 0.0f}, rotY);

    if (rotZ > 0.0f)
        point = rotateAboutAxis (point, {0.0f, 0.0f, 1.0f}, rotZ);

    if (rotX > 0.0f)
        point = rotateAboutAxis (point, {1.0f, 0.0f, 0.0f}, rotX);

    // Keeps the divisor between a tenth of the distance and twice the distance, so it can't reach
    // zero. With distance 100, depth 0 gives factor 1, depth 100 gives 0.5 and anything at -90 or
    // below gives 10.
    const float depth = juce::jlimit (-device_icon_detail::nearestDepth * distance, distance, point.z);
    const float factor = distance / (depth + distance);
    return {point.x * factor, point.y * factor};
}

int deviceIconChannelByte (const DmxChannelParam* param) noexcept
{
    if (param == nullptr)
        return 0;

    // An override is returned here, before the invert table is consulted, so it is not inverted.
    if (int fixed = 0; param->getOverride (fixed))
        return (int) ((float) fixed * device_icon_detail::oneDmxStep * 255.0f);

    float level = param->getValue();

    // Channels count from 1 and the table from 0. A number outside the range has no table entry
    // and keeps its level; the lock is held just for the lookup.
    if (param->channel >= 1 && param->channel <= DmxSizes::channelCount)
    {
        const juce::ScopedLock lock (platform::channelTableLock());

        if (DmxHandler::table().invertTable[(size_t) (param->channel - 1)] != 0)
            level = 1.0f - level;
    }

    // Cuts rather than rounds: 0.5 gives 127, and a level of 0.25 on an inverted channel becomes
    // 0.75 and gives 191.
    return juce::jlimit (0, 255, (int) (level * 255.0f));
}

juce::String deviceIconLabel (const juce::String& displayName, int headCount, int headIndex)
{
    return headCount > 1 ? displayName + "-" + juce::String (headIndex + 1) : displayName;
}

//==============================================================================
DeviceIcon::DeviceIcon (DmxFixtureHead* headToShow, juce::Component* owningPanel, const juce::String& labelText,
                        int fixtureFirstChannel, int colourIndex)
    : head (headToShow), firstChannel (fixtureFirstChannel), label (labelText), panel (owningPanel)
{
    jassert (head != nullptr);

    beamHue = head->beamHue;
    beamSat = head->beamSat;
    beamDist = head->beamDist;
    beamWidth = head->beamWidth;
    beamDir = head->beamDir;
    panRange = head->panRange;
    tiltRange = head->tiltRange;
    orientX = head->orientX;
    orientY = head->orientY;
    orientZ = head->orientZ;
    panRev = head->panRev;
    tiltRev = head->tiltRev;
    movingYoke = head->movingYoke;
    showLbl = head->showLbl;

    // Must come before setScale(), whose measureLabel() uses both metrics.
    const auto font = gui::editorFont ("Arial", 12.0f, juce::Font::bold);
    charWidth = (int) std::ceil (font.getStringWidthFloat ("X"));
    fontHeight = font.getHeight();

    setScale (head->scale);
    dragX = x;
    dragY = y;

    setPosition (head->xpos, head->ypos);
    colour = fixtureIconColour (colourIndex).getARGB();

    // The images above were rendered before the colour was known.
    imagesValid = false;
    rebuildImages();
}

DeviceIcon::~DeviceIcon() = default;

//==============================================================================
void DeviceIcon::setPosition (float newX, float newY)
{
    if (std::isfinite (newX))
        x = newX;

    if (std::isfinite (newY))
        y = newY;

    head->xpos = x;
    head->ypos = y;
    head->sz = scale * size;
}

void DeviceIcon::setSelected (bool shouldBeSelected, std::vector<DeviceIcon*>& selection)
{
    // The head's marker is what isSelected() reads, and the list is kept in step with it. An icon
    // is added once however often it is selected, and new ones go to the back, so the list stays
    // in the order of selection.
    head->marker = shouldBeSelected;
    const auto found = std::find (selection.begin(), selection.end(), this);

    if (shouldBeSelected)
    {
        if (found == selection.end())
            selection.push_back (this);
    }
    else if (found != selection.end())
    {
        selection.erase (found);
    }
}

bool DeviceIcon::isSelected() const noexcept
{
    return head->marker;
}

void DeviceIcon::setScale (float newScale)
{
    if (std::isfinite (newScale))
        scale = juce::jlimit (minScale, maxScale, newScale);

    // Reads the panel size first, even if the images are kept, and measureLabel() below divides by
    // it.
    rebuildImages();
    head->scale = juce::jlimit (0.2f, 4.0f, scale);
    head->sz = scale * size;
    measureLabel();
}

void DeviceIcon::setLabel (const juce::String& newLabel)
{
    label = newLabel;
    readPanelSize();
    measureLabel();
}

void DeviceIcon::setColour (juce::Colour newColour)
{
    colour = newColour.getARGB();
    // Without this, rebuildImages() would return early, since the scale is the same.
    imagesValid = false;
    rebuildImages();
}

void DeviceIcon::measureLabel() noexcept
{
    // Estimates the width as if each character were as wide as a bold X, and expresses both
    // extents as fractions of the panel: 10 characters of 8 pixels on a panel 800 wide give 0.1.
    labelWidth = (float) label.length() * (float) charWidth / panelWidth;
    labelHeight = fontHeight / panelHeight;
}

void DeviceIcon::readPanelSize() noexcept
{
    // A panel not laid out yet counts as one pixel square, so that no extent divides by zero.
    panelWidth = panel != nullptr ? (float) std::max (1, panel->getWidth()) : 1.0f;
    panelHeight = panel != nullptr ? (float) std::max (1, panel->getHeight()) : 1.0f;
}

float DeviceIcon::getWidthFraction() const noexcept
{
    return panelHeight / panelWidth * scale * size;
}

juce::Rectangle<int> DeviceIcon::getIconBounds() const noexcept
{
    // At least one pixel, because rebuildImages() creates images of this size.
    const int side = std::max (1, (int) std::floor (scale * size * std::min (panelWidth, panelHeight)));
    return {(int) std::floor (x * panelWidth), (int) std::floor (y * panelHeight), side, side};
}

juce::Point<float> DeviceIcon::getBeamCentre() const noexcept
{
    const float half = 0.5f * size * scale * panelHeight;
    return {x * panelWidth + half, y * panelHeight + half};
}

//==============================================================================
void DeviceIcon::rebuildImages()
{
    readPanelSize();

    if (imagesValid && scale == lastScale)
        return;

    lastScale = scale;
    const int d = getIconBounds().getWidth();
    // Also read by describeLight(), so the lit body gets the same corners as the icon.
    big = d > 30;

    const auto body = device_icon_detail::bodyColourOf (colour);
    const auto whole = juce::Rectangle<float> (0.0f, 0.0f, (float) d, (float) d);

    auto fillBody = [&] (juce::Graphics& g)
    {
        g.setColour (body);

        if (big)
            g.fillRoundedRectangle (whole, (float) cornerSize);
        else
            g.fillAll();
    };

    normalImage = juce::Image (juce::Image::ARGB, d, d, true);
    {
        juce::Graphics g (normalImage);
        fillBody (g);
    }

    selectedImage = juce::Image (juce::Image::ARGB, d, d, true);
    {
        juce::Graphics g (selectedImage);
        fillBody (g);
        g.setColour (juce::Colour (outlineColour));

        // Inset by one pixel because the 2 pixel line is centred on the rectangle's edge; its
        // outer half would otherwise be cut off at the image border.
        if (big)
            g.drawRoundedRectangle (1.0f, 1.0f, (float) (d - 2), (float) (d - 2), (float) cornerSize, 2.0f);
        else
            g.drawRect (0, 0, d, d, 1);
    }

    imagesValid = true;
}

void DeviceIcon::drawIcon (juce::Graphics& g)
{
    readPanelSize();
    const auto bounds = getIconBounds();
    g.drawImageAt (isSelected() ? selectedImage : normalImage, bounds.getX(), bounds.getY());

    if (showLbl <= 0 || showLbl > 3 || label.isEmpty())
        return;

    const auto font = labelFont();
    g.setFont (font);
    g.setColour (juce::Colours::white);
    // Called before labelImage is tested, because it may replace or empty that image.
    const auto at = prepareLabelImage (font, bounds.getX(), bounds.getY(), bounds.getWidth());

    if (labelImage.isValid())
        g.drawImageAt (labelImage, at.x, at.y);
}

void DeviceIcon::drawIcon (juce::Image& layer)
{
    if (layer.getFormat() != juce::Image::ARGB)
    {
        juce::Graphics g (layer);
        drawIcon (g);
        return;
    }

    readPanelSize();
    const auto bounds = getIconBounds();
    const juce::Image::BitmapData pixels (layer, juce::Image::BitmapData::readWrite);
    beam_raster::blendImageAt (pixels, isSelected() ? selectedImage : normalImage, bounds.getX(), bounds.getY());

    if (showLbl <= 0 || showLbl > 3 || label.isEmpty())
        return;

    const auto at = prepareLabelImage (labelFont(), bounds.getX(), bounds.getY(), bounds.getWidth());

    if (labelImage.isValid())
        beam_raster::blendImageAt (pixels, labelImage, at.x, at.y);
}

juce::Font DeviceIcon::labelFont() const
{
    return gui::editorFont ("Arial",
                            juce::jlimit (10.0f, 12.0f, std::min (panelWidth, panelHeight) * scale * 0.023333333f));
}

juce::Point<int> DeviceIcon::prepareLabelImage (const juce::Font& font, int left, int top, int d)
{
    const float fontSize = font.getHeight();
    const int v = (int) font.getHeight();
    const float centreX = (float) left + (float) d / 2.0f;
    const float centreY = (float) top + (float) d / 2.0f;
    const int boxWidth = 4 * d;
    juce::Point<int> box;
    auto justification = juce::Justification::centred;

    // 1 puts the label below the icon, 2 to its right and 3 over its middle. The box is four icons
    // wide: for an icon of 40 at (100, 50), place 1 starts at 120 - 80 = 40 across and 50 + 40 + 2
    // = 92 down, so the text stays centred on the icon.
    if (showLbl == 1)
        box = {(int) (centreX - 2.0f * (float) d), top + d + 2};
    else if (showLbl == 2)
        box = {left + d, (int) (centreY - (float) v / 2.0f)}, justification = juce::Justification::centredLeft;
    else
        box = {(int) (centreX - 2.0f * (float) d), (int) (centreY - (float) v / 2.0f)};

    // Text laid out in a box at whole pixels comes out the same wherever the box is, so the label
    // is drawn once into an image of its box and that image is drawn at the box's place.
    if (label != labelImageText || fontSize != labelImageFontSize || boxWidth != labelImageBoxWidth ||
        v != labelImageBoxHeight || showLbl != labelImagePosition)
    {
        labelImageText = label;
        labelImageFontSize = fontSize;
        labelImageBoxWidth = boxWidth;
        labelImageBoxHeight = v;
        labelImagePosition = showLbl;
        labelImage = {};

        if (boxWidth > 0 && v > 0)
        {
            juce::Image text (juce::Image::ARGB, boxWidth, v, true);
            {
                juce::Graphics lg (text);
                lg.setFont (font);
                lg.setColour (juce::Colours::white);
                lg.drawText (label, 0, 0, boxWidth, v, justification, true);
            }

            // Cropped to the pixels the text touches.
            juce::Rectangle<int> used;
            const juce::Image::BitmapData data (text, juce::Image::BitmapData::readOnly);

            for (int y = 0; y < v; ++y)
                for (int x = 0; x < boxWidth; ++x)
                    if (data.getPixelColour (x, y).getAlpha() != 0)
                        used = used.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : used.getUnion ({x, y, 1, 1});

            if (!used.isEmpty())
            {
                // A clipped image shares the pixels of its source, so the copy lets the wide box
                // be freed. The offset puts the cropped part back in its place in the box.
                labelImage = text.getClippedImage (used).createCopy();
                labelImageOffset = used.getPosition();
            }
        }
    }

    return box + labelImageOffset;
}

//==============================================================================
void DeviceIcon::drawLight (juce::Graphics& g, bool showYoke)
{
    drawLight (g, showYoke, fx::beams3D.load (std::memory_order_relaxed));
}

void DeviceIcon::drawLight (juce::Graphics& g, bool showYoke, bool threeD)
{
    drawDeviceLight (g, describeLight (showYoke, threeD));
}

DeviceLight DeviceIcon::describeLight (bool showYoke) const
{
    return describeLight (showYoke, fx::beams3D.load (std::memory_order_relaxed));
}

// Works out what to draw from the head's channels and the beam settings, without drawing or
// changing the icon. The body is settled first, then the beam in one of three ways: a flat pie
// steered by pan and tilt, a projected triangle for the same heads in 3D, or a disc or pie for
// static heads. It uses the panel size stored earlier, so that must be up to date.
DeviceLight DeviceIcon::describeLight (bool showYoke, bool threeD) const
{
    using namespace device_icon_detail;
    DeviceLight light;

    const auto start = juce::Colour::fromHSV (beamHue, beamSat, 1.0f, 1.0f);
    int red = start.getRed(), green = start.getGreen(), blue = start.getBlue(), amber = 0, white = 0;
    float m = 1.0f;
    int pan = 0, tilt = 220;

    // One of the two channels is enough; the missing one keeps its starting number from above.
    const bool hasPanTilt = head->pan != nullptr || head->tilt != nullptr;
    bool hasColour = false, hasDimmer = false;

    if (head->red != nullptr && head->green != nullptr && head->blue != nullptr)
    {
        red = deviceIconChannelByte (head->red);
        green = deviceIconChannelByte (head->green);
        blue = deviceIconChannelByte (head->blue);
        amber = deviceIconChannelByte (head->amber);
        white = deviceIconChannelByte (head->white);
        hasColour = true;
    }

    if (head->dimmer != nullptr)
    {
        m = (float) deviceIconChannelByte (head->dimmer) / 255.0f;
        hasDimmer = true;
    }

    if (head->pan != nullptr)
        pan = deviceIconChannelByte (head->pan);

    if (head->tilt != nullptr)
        tilt = deviceIconChannelByte (head->tilt);

    // Taken before the wheel is read, so a wheel head counts as off by its dimmer alone, even when
    // the wheel shows black. Only the 3D branch asks for it.
    const bool isOff =
        (hasDimmer && m == 0.0f) || (hasColour && red == 0 && green == 0 && blue == 0 && amber == 0 && white == 0);

    if (!hasColour && head->colour != nullptr)
    {
        auto* wheel = head->colour;
        const auto c = wheelColourOf (wheel->format (wheel->getValue(), false));
        red = c.getRed();
        green = c.getGreen();
        blue = c.getBlue();
        hasColour = true;
    }

    red = (int) ((float) red * m);
    green = (int) ((float) green * m);
    blue = (int) ((float) blue * m);
    amber = (int) ((float) amber * m);
    white = (int) ((float) white * m);

    // Amber adds to red in full, to green by 0.66 and to blue by 0.33; white adds to all three. A
    // sum above 255 scales the three together, which keeps their ratio: red 255 with white 255
    // gives 510, 255, 255 and then 255, 127, 127.
    double mr = red + amber + white;
    double mg = green + 0.66 * amber + white;
    double mb = blue + 0.33 * amber + white;

    if (const double largest = std::max ({mr, mg, mb}); largest > 255.0)
    {
        mr *= 255.0 / largest;
        mg *= 255.0 / largest;
        mb *= 255.0 / largest;
    }

    const juce::Colour mixed ((juce::uint8) (int) mr, (juce::uint8) (int) mg, (juce::uint8) (int) mb);

    const auto bounds = getIconBounds();
    light.left = bounds.getX();
    light.top = bounds.getY();
    light.side = bounds.getWidth();
    light.corner = big ? (float) cornerSize : 0.0f;

    if (!hasColour && !hasDimmer)
    {
        light.body = DeviceLight::Body::outline;
        light.bodyColour = bodyColourOf (colour).getARGB();
    }
    else
    {
        const float level = (float) (int) (mixed.getBrightness() * 255.0f) / 255.0f;
        light.body = DeviceLight::Body::fill;
        light.bodyColour = mixed.withAlpha (alphaOf (level)).getARGB();
    }

    const float radius = beamDist * panelWidth;

    // A beam under half a pixel long shows nothing (and beamDist 0 means no beam at all).
    if (!(radius >= 0.5f) || !std::isfinite (radius))
        return light;

    // The dimmer counts twice here, as it has already scaled the mixed colour: full RGB at half
    // dimmer gives about 0.25. The beam colour itself is at full brightness and carries the level
    // in its alpha.
    const float intensity = m * mixed.getBrightness();
    const auto beamColour =
        juce::Colour::fromHSV (mixed.getHue(), mixed.getSaturation(), 1.0f, 1.0f).withAlpha (alphaOf (intensity));
    const auto centre = getBeamCentre();
    const float cx = centre.x, cy = centre.y;
    const float widthRadians = beamWidth * pi / 180.0f;

    light.centre = centre;
    light.radius = radius;
    light.gradientStart = centre;

    if (hasPanTilt)
    {
        if (!threeD)
        {
            // The two bytes, taken from their centre at 128, form a vector that gives the beam's
            // direction: pan 228 with tilt 228 is 45 degrees, pan 228 with tilt 28 is 135. atan()
            // covers only half a turn, so pi is added when dt is negative, and the 0.01 keeps dt
            // from being a zero divisor.
            float dp = (float) (pan - 128), dt = (float) (tilt - 128);

            if (dp == 0.0f)
                dp = 0.01f;

            if (dt == 0.0f)
                dt = 0.01f;

            const float angle = std::atan (dp / dt) + (dt < 0.0f ? pi : 0.0f);

            light.beam = DeviceLight::Beam::pie;
            light.fromAngle = angle - 0.5f * widthRadians;
            light.toAngle = angle + 0.5f * widthRadians;
            light.beamColour = beamColour.getARGB();
            light.radialGradient = 1;
            light.gradientEnd = {cx - radius, cy - radius};
            return light;
        }

        const float rotX = (orientX / 180.0f + 1.0f) * pi;
        const float rotY = orientY * pi / 180.0f;
        const float rotZ = orientZ * pi / 180.0f;
        const float panR = panRange * pi / 180.0f;
        const float tiltR = tiltRange * pi / 180.0f;

        // With a moving yoke the pan starts at rotY. The scanner offsets centre the sweep instead:
        // at half travel the angle is rotY + pi, or rotY when reversed, whatever the range.
        const float panAngle =
            panRev ? rotY - panR * (float) pan / 255.0f + (movingYoke ? 0.0f : panR / 2.0f)
                   : rotY + panR * (float) pan / 255.0f + (movingYoke ? 0.0f : (pi - panR) * 0.5f + pi / 2.0f);
        const float tiltAngle = (float) (tiltRev ? tilt : 255 - tilt) * tiltR / 255.0f;

        // Comes before the isOff return, so a selected head shows its cube while dark. The cube is
        // 40 units wide before projection, and corner (i, j, k) goes to index 4i + 2j + k: (20,
        // -20, 20) is 5.
        if (showYoke && isSelected())
        {
            light.yoke = 1;

            for (int i = 0; i < 2; ++i)
                for (int j = 0; j < 2; ++j)
                    for (int k = 0; k < 2; ++k)
                        light.yokeCorners[4 * i + 2 * j + k] =
                            projectPoint3D ({i == 0 ? -20.0f : 20.0f, j == 0 ? -20.0f : 20.0f, k == 0 ? -20.0f : 20.0f},
                                            rotX, rotY, rotZ, 100.0f) +
                            centre;

            light.yokeMark[0] = projectPoint3D ({0.0f, 20.0f, 20.0f}, rotX, rotY, rotZ, 100.0f) + centre;
            light.yokeMark[1] = projectPoint3D ({-10.0f, 10.0f, 20.0f}, rotX, rotY, rotZ, 100.0f) + centre;
            light.yokeMark[2] = projectPoint3D ({10.0f, 10.0f, 20.0f}, rotX, rotY, rotZ, 100.0f) + centre;
        }

        if (isOff)
            return light;

        // theta runs from minus half to plus half the tilt range and is 0 in the middle. There a
        // moving head points along y (a = 0, b = radius), and the quarter turn makes a scanner
        // point across it (a = radius, b = 0).
        const float base = movingYoke ? 0.0f : pi / 2.0f;
        const float theta = tiltAngle - tiltR / 2.0f;
        const float a = radius * std::sin (base + theta);
        const float b = radius * std::cos (base + theta);
        const float phi = -panAngle - pi / 2.0f;
        // Half the width at the beam's end: 30 degrees and a radius of 80 give 0.5 * 80 / 2 = 20.
        const float half = std::abs (std::sin (widthRadians)) * radius / 2.0f;

        const float ex = std::cos (phi) * a, ez = std::sin (phi) * a;
        // The turn about y is passed as 0 because panAngle already holds rotY; passing it again
        // would turn the beam twice.
        const auto end = projectPoint3D ({ex, b, ez}, rotX, 0.0f, rotZ, 1000.0f);
        const auto edge1 = projectPoint3D ({ex - half, b, ez}, rotX, 0.0f, rotZ, 1000.0f);
        const auto edge2 = projectPoint3D ({ex + half, b, ez}, rotX, 0.0f, rotZ, 1000.0f);

        light.beam = DeviceLight::Beam::triangle;
        light.triangle[0] = centre;
        light.triangle[1] = centre + edge1;
        light.triangle[2] = centre + edge2;
        light.beamColour = beamColour.getARGB();
        // The gradient runs straight up or down from the centre, so an end level with it would
        // leave no length; distinctEnd() keeps the two apart.
        light.gradientEnd = distinctEnd (centre, {cx, cy + end.y});
        return light;
    }

    if ((head->dimmer != nullptr || hasColour) && intensity > 0.0f)
    {
        light.beamColour = beamColour.withAlpha (alphaOf (0.75f * intensity)).getARGB();
        light.radialGradient = 1;
        light.gradientEnd = {cx + radius, cy};

        if (beamWidth == 360.0f)
        {
            light.beam = DeviceLight::Beam::disc;
        }
        else
        {
            const float direction = beamDir * pi / 180.0f;
            light.beam = DeviceLight::Beam::pie;
            // A direction of 180 and a width of 30 make a pie from 165 to 195 degrees.
            light.fromAngle = direction - 0.5f * widthRadians;
            light.toAngle = direction + 0.5f * widthRadians;
        }
    }

    return light;
}

void DeviceIcon::writeBeamToHead()
{
    // Mirrors the beam settings that the constructor reads, so a new one belongs in both places.
    // Position and scale are not copied here because setPosition() and setScale() write them to
    // the head themselves.
    head->beamHue = beamHue;
    head->beamSat = beamSat;
    head->beamDist = beamDist;
    head->beamWidth = beamWidth;
    head->beamDir = beamDir;
    head->panRange = panRange;
    head->tiltRange = tiltRange;
    head->orientX = orientX;
    head->orientY = orientY;
    head->orientZ = orientZ;
    head->panRev = panRev;
    head->tiltRev = tiltRev;
    head->movingYoke = movingYoke;
}
