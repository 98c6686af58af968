#pragma once

#include "surface/PluginObjectView.h"

#include <limits>
#include <memory>

class ADspParam;
class PluginViewContainer;

/**
    The control types a controller gives its view as the tag (the parameter's tweak record keeps
    them). Every value not listed here is a drag control.
*/
namespace ControlType
{
/** Drag up or right to raise the value. */
inline constexpr int drag = 0;
/** Momentary button: 1 while pressed, 0 after release. */
inline constexpr int momentary = 3;
/** Toggle: a press flips between 0 and 1 (a choice view steps to the next entry). */
inline constexpr int toggle = 4;
/** Pressed but not dragged (choice views of one module act as radio buttons). */
inline constexpr int noDrag = 5;
/** A press asks for confirmation instead of changing the value. */
inline constexpr int confirmation = 7;
/** A choice taken from the horizontal click position. */
inline constexpr int horizontalPick = 9;
/** A choice taken from the vertical click position. */
inline constexpr int verticalPick = 10;
} // namespace ControlType

/**
    The on-screen control of one engine parameter: a knob, a switch or captioned button, a
    vertical or horizontal bar, a choice box, or an icon. It turns presses and drags into a new
    value 0..1, which it reports to its listener (the controller), and it draws that value.

    The view never writes the parameter's value: the controller does, from valueChanged(). The view
    only sets the parameter's held flag (ADspParam::setGroupEditMark: while it is set, modulation
    does not move the parameter) while a drag or momentary press lasts, and at the start of a drag
    asks the parameter to announce its value again. Every use of the parameter allows for
    there being none (the message box's buttons have none).

    Draw styles (0 is taken as 1): 1 knob, 2 switch (a captioned button when a caption is set),
    3 and 5 vertical bar, 4 horizontal bar, 6 choice box, 7 icon; other numbers draw nothing.
    Styles 1 to 6 are rendered into a cached image of the view's size, again only when the
    displayed position, the size, or the parameter's active or selected flag changed.

    What the user sees and drags is the position: the value itself with curve 0, its cube root with
    curve 1 (cubic), its cube with curve 2 (cube root).

    Style 6 shows the selected entry of an EnumParam (up to its first "/" and last "."); on any
    other parameter it shows the parameter's value text, and without a parameter no text. A style-7
    view whose icon is missing or cannot be decoded draws nothing.

    Message thread only.
*/
class PluginKnobView : public PluginObjectView
{
public:
    /** The draw styles. */
    enum DrawStyle
    {
        knobStyle = 1,
        switchStyle = 2,
        verticalBarStyle = 3,
        horizontalBarStyle = 4,
        verticalBoxStyle = 5,
        choiceBoxStyle = 6,
        iconStyle = 7
    };

    /**
        A view of the parameter (may be null) in the container (may be null), reporting to the
        listener (may be null).

        With a non-empty image path and draw style 7, the icon is the embedded resource of the
        path's file name, with opaque black drawn in the style colour. With draw style 0 the
        view's frames are the filmstrip of the path (they give the default size and
        getCurrentImage(); the view still draws style 1). The bounds are (x, y, width, height) when
        width > 0; otherwise, with an image path, the frame size for style 0 and 10 × 10 for the
        others; without an image path, the given size (a negative size as 0).

        The value starts at initialValue; the listener is not told.
    */
    PluginKnobView (PluginViewContainer* container, PluginObjectListener* listener, ADspParam* param,
                    const juce::String& imagePath, int x, int y, float initialValue, int drawStyle, int width,
                    int height, int margin, juce::Colour colour);
    ~PluginKnobView() override;

    /** Replaces the caption of a style-2 button (no repaint). */
    void setLabel (const juce::String& newCaption);
    const juce::String& getLabel() const noexcept { return caption; }

    /**
        The frame of the view's filmstrip for the current value: the value moved to the middle of
        its frame's step, mapped through the curve, then looked up. A null image without frames.
    */
    juce::Image getCurrentImage() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    /**
        Lets go of the parameter without touching it (the engine destroyed it or is about to): the
        view then behaves as a view without parameter.
    */
    virtual void dropParam() noexcept;

    ADspParam* getParam() const noexcept { return param; }
    PluginViewContainer* getContainer() const noexcept { return container; }
    int getDrawStyle() const noexcept { return drawStyle; }
    int getCurve() const noexcept { return curve; }
    juce::Colour getStyleColour() const noexcept { return styleColour; }

    /** The icon of a style-7 view; null when it has none. */
    const juce::Drawable* getIcon() const noexcept { return icon.get(); }

    /** The position shown for a value under the view's curve. */
    float positionOfValue (float v) const noexcept;

    /** The value of a position under the view's curve. */
    float valueOfPosition (float position) const noexcept;

    /**
        The text a choice box shows for an entry: up to its first "/" (nothing when it starts with
        one), then up to its last ".". "Club.xml" shows as "Club", "A/B.txt" as "A".
    */
    static juce::String shortEntryText (const juce::String& entry);

    /** The cube root as the views compute it: 10^(log10(x) × 0.33333334) in single precision (0 for 0). */
    static float cubeRoot (float x) noexcept;

protected:
    /**
        The confirmation step of a control-type-7 view, run on a press instead of changing the
        value (PluginKnobConfirm.cpp). For the preset controller's "DeleteBank", "DeletePreset" and
        "OverwrtPst" buttons it asks in the container's message box, or explains why it cannot;
        on OK it presses the button once, with "DeleteEnable" raised for the two deletions and
        lowered again afterwards. The question remembers the bank or preset it was about: when
        that is no longer the selected bank or current preset, OK presses nothing and says so.
        A view of any other parameter does nothing.
    */
    void confirm();

    /** Presses the button once as a confirmed press does. */
    void pressConfirmed();

    /** False while the view is inactive, or its parameter is. */
    bool acceptsInput() const noexcept;

    /** Opens the press's gesture: tells the listener gestureStarted. */
    void startGesture();

    /**
        Closes the press's gesture: tells the listener gestureEnded, repaints and clears the held
        flag set by the press. Returns false when the view was deleted by the listener.
    */
    bool endGesture();

    /** Sets the parameter's held flag for the rest of the press. */
    void holdParam();

    /** Tells the listener valueChanged. Returns false when the view was deleted by the listener. */
    bool reportValueChanged();

    PluginViewContainer* container = nullptr;
    ADspParam* param = nullptr;
    float rangeMin = 0.0f;
    float rangeMax = 1.0f;
    float dragLength = 300.0f;
    float dragValue = 0.0f;
    float stepPerPixel = 0.0f;
    int frameCount = 0;
    int curve = 0;
    juce::Point<int> mouseDownPosition, lastMousePosition;
    int drawStyle = knobStyle;
    ADspParam* deleteEnableParam = nullptr;
    bool isDeleteBank = false;
    bool isDeletePreset = false;
    bool isOverwritePreset = false;
    juce::Colour styleColour;
    juce::String caption;
    int margin = 0;

    // The press in progress.
    bool gestureOpen = false;
    bool heldByPress = false;
    bool momentaryPressed = false;
    bool dragPress = false;

private:
    void renderCache (float position, bool dimmed);
    void paintKnob (juce::Graphics& g, int w, int h, float position, bool dimmed) const;
    void paintSwitch (juce::Graphics& g, int w, int h, float position, bool dimmed) const;
    void paintBar (juce::Graphics& g, int w, int h, float position, bool dimmed, bool vertical) const;
    void paintChoiceBox (juce::Graphics& g, int w, int h, bool dimmed) const;
    void paintIcon (juce::Graphics& g, int w, int h) const;
    juce::String choiceText() const;

    juce::Image cache;
    bool resizedFlag = true;
    std::unique_ptr<juce::Drawable> icon;
    float lastPaintedPosition = std::numeric_limits<float>::quiet_NaN();
    bool lastPaintedActive = true;
    bool lastPaintedSelected = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginKnobView)
};
