#pragma once

#include "editor/devices/DeviceLight.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class DmxChannelParam;
class DmxFixtureHead;

//==============================================================================
/** A point or direction of the perspective beam drawing: x to the right, y down the plan, z out of it. */
struct BeamPoint3D
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

/** The vector v turned by angle (radians) about the unit axis (Rodrigues' rotation). */
BeamPoint3D rotateAboutAxis (BeamPoint3D v, BeamPoint3D axis, float angle) noexcept;

/**
    Where a point of the head's 3D space lands on the plan, as an offset from the head's centre.

    z is first limited to distance; the point is then turned about y by rotY, about z by rotZ and
    about x by rotX (an angle that is zero or negative is skipped), and seen in perspective from
    distance: (x, y) × distance ÷ (z + distance). After the turns the depth is kept between
    −0.9 × distance and distance, so a point far behind the viewer neither divides by zero nor
    comes out mirrored. distance must be positive.
*/
juce::Point<float> projectPoint3D (BeamPoint3D point, float rotX, float rotY, float rotZ, float distance) noexcept;

/**
    The byte (0 .. 255) that a channel shows on the plan, read on the message thread: 0 for null,
    the modifier's fixed value while its override is on, else trunc(value × 255), inverted when
    the channel's invert flag is set. It reads the parameter's value, never its audio slice.
*/
int deviceIconChannelByte (const DmxChannelParam* param) noexcept;

/** A head's label: the fixture's display name, followed by "-" and the 1-based head number when the
    fixture has more than one head. */
juce::String deviceIconLabel (const juce::String& displayName, int headCount, int headIndex);

//==============================================================================
/**
    One fixture head on the device panel's plan: its place, size, label and beam settings, the two
    pre-rendered icon squares, and the drawing of its live light.

    Positions are the icon's top-left corner as fractions of the panel's width and height. Every
    change of position or scale is written through to the head at once (xpos, ypos, sz = scale ×
    size, scale), so the head record always holds what the plan shows. The beam fields are the
    icon's own copies of the head's; writeBeamToHead() copies them back after an edit.

    The head and the panel are not owned and must outlive the icon. Message thread only.
*/
class DeviceIcon
{
public:
    static constexpr float baseSize = 0.05f;
    static constexpr int cornerRadius = 12;
    static constexpr float minScale = 0.2f;
    static constexpr float maxScale = 3.0f;
    static constexpr juce::uint32 outlineColour = 0xFFFFFFFF;

    /**
        The icon of a head on the given panel (whose size it reads), labelled with label, for the
        fixture whose first channel is firstChannel and whose colour index is colourIndex. Takes
        the head's beam fields, flags, label position, scale and place, and writes the place back.
    */
    DeviceIcon (DmxFixtureHead* head, juce::Component* panel, const juce::String& label, int firstChannel,
                int colourIndex);

    virtual ~DeviceIcon();

    //==============================================================================
    /** Moves the icon's top-left corner (fractions of the panel) and writes it to the head. */
    void setPosition (float newX, float newY);

    /**
        Sets the head's selected flag; with it set the icon is appended to selection unless it is
        there already, with it cleared the icon is removed from selection.
    */
    void setSelected (bool shouldBeSelected, std::vector<DeviceIcon*>& selection);

    /** The head's selected flag. */
    bool isSelected() const noexcept;

    /**
        Sets the scale (limited to 0.2 .. 3; a non-finite value is ignored), re-renders the images
        when it changed, writes it to the head and measures the label again.
    */
    void setScale (float newScale);

    /** Replaces the label and measures it again. */
    void setLabel (const juce::String& newLabel);

    /** Sets the icon colour and re-renders the images. */
    void setColour (juce::Colour newColour);

    /** Renders selectedImage and normalImage for the current scale and panel size unless they are current. */
    void rebuildImages();

    /** Marks the images stale, so the next rebuildImages() renders them (e.g. after the panel was resized). */
    void invalidateImages() noexcept { imagesValid = false; }

    /** Draws the icon image (selected or normal) and the label at the icon's place. */
    void drawIcon (juce::Graphics& g);

    /** drawIcon() straight into an ARGB image of the panel's size (the panel's icon layer): the
        same pixels, blended without a graphics context. */
    void drawIcon (juce::Image& layer);

    /**
        Draws the head's current light: the filled body and the beam, in the perspective view when
        the setting "vis3D" is on, with the yoke box of a selected moving head when showYoke is set.
    */
    void drawLight (juce::Graphics& g, bool showYoke);

    /** drawLight() with the view given: perspective when threeD is set, else flat. */
    void drawLight (juce::Graphics& g, bool showYoke, bool threeD);

    /**
        The head's current light as drawLight() draws it: the channels are read now (message
        thread), and the body, yoke box and beam resolved into pixels of the panel's size as last
        read. The view follows the setting "vis3D".
    */
    DeviceLight describeLight (bool showYoke) const;

    /** describeLight() with the view given: perspective when threeD is set, else flat. */
    DeviceLight describeLight (bool showYoke, bool threeD) const;

    /** Copies all of the icon's beam fields and flags to its head. */
    void writeBeamToHead();

    //==============================================================================
    /** The icon's height as a fraction of the panel's height: scale × size. */
    float getHeightFraction() const noexcept { return scale * size; }

    /** The icon's width as a fraction of the panel's width: (H ÷ W) × scale × size. */
    float getWidthFraction() const noexcept;

    /** The drawn square in pixels: floor(x × W), floor(y × H), side floor(scale × size × min(W, H)), at least 1. */
    juce::Rectangle<int> getIconBounds() const noexcept;

    /** The centre from which the beam starts, in pixels (both offsets use the panel height). */
    juce::Point<float> getBeamCentre() const noexcept;

    /** Reads the panel's current size into panelWidth and panelHeight. */
    void readPanelSize() noexcept;

    DmxFixtureHead* getHead() const noexcept { return head; }
    juce::Component* getPanel() const noexcept { return panel; }

    //==============================================================================
    // The panel and its commands read and write these directly.
    DmxFixtureHead* const head;
    float x = 0.1f, y = 0.1f;
    float size = baseSize;
    float dragX = 0.0f, dragY = 0.0f;
    float labelWidth = 0.0f, labelHeight = 0.0f;
    int firstChannel = 0;
    juce::String label;
    float moveStartX = 0.0f, moveStartY = 0.0f;
    float beamHue = 0.0f, beamSat = 0.0f, beamDist = 0.0f, beamWidth = 0.0f, beamDir = 0.0f;
    float panRange = 0.0f, tiltRange = 0.0f, orientX = 0.0f, orientY = 0.0f, orientZ = 0.0f;
    bool panRev = false, tiltRev = false, movingYoke = true;
    float scale = 1.0f;
    juce::uint32 colour = 0;
    int showLbl = 1;
    juce::Image selectedImage, normalImage;
    int cornerSize = cornerRadius;
    float lastScale = 0.0f;
    bool imagesValid = false;
    juce::Component* const panel;
    float panelWidth = 1.0f, panelHeight = 1.0f;
    bool big = false;
    int charWidth = 0;
    float fontHeight = 12.0f;

private:
    void measureLabel() noexcept;

    /** Brings labelImage up to date for the label's font and box, and returns where its top-left
        goes; labelImage is left invalid when there is no label to draw. */
    juce::Point<int> prepareLabelImage (const juce::Font& font, int left, int top, int d);

    /** The label's font for the panel's size and the icon's scale. */
    juce::Font labelFont() const;

    // The label as drawIcon() last drew it, in white on a clear image cropped to the text, and
    // where that lies in the label's box; drawn again only when the text, font size, box or
    // position changes.
    juce::Image labelImage;
    juce::Point<int> labelImageOffset;
    juce::String labelImageText;
    float labelImageFontSize = 0.0f;
    int labelImageBoxWidth = 0, labelImageBoxHeight = 0, labelImagePosition = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeviceIcon)
};
