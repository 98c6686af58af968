/*
 * Lays out a layer's editor and edits the sound trigger and oscillator settings of whichever
 * property is current. A press on a bar bound to a property stores that property in
 * fx::currentFxProperty; FxSaPanel polls this pointer on a timer and loads the property's settings
 * into its controls without notifying. When the user then moves one of them, the panel checks that
 * the property is still the one shown and writes the settings back under the scene lock. The
 * layout methods work in whole pixels and clamp sizes at zero, so a very small window gives empty
 * areas, not negative ones.
 */
#include "editor/fxpanels/FxShapePanel.h"

#include "platform/GlobalStatics.h"
#include "platform/Locks.h"
#include "video/FxEnvironment.h"
#include "video/FxShape.h"

namespace
{
namespace fx_shape_panel_detail
{
// A name's position is the number stored under "-satype", so "LO" is 2. Reordering the list would
// change what stored settings mean, and "OFF" has to stay at 0 because FxSlider::refreshIcons
// takes a band above 0 as a trigger in use.
const std::vector<juce::String>& bandNames()
{
    static const std::vector<juce::String> names{"OFF", "SUB", "LO", "MID", "HI"};
    return names;
}

// The position is stored under "-sadir": 0 for "UP", 1 for "DOWN".
const std::vector<juce::String>& directionNames()
{
    static const std::vector<juce::String> names{"UP", "DOWN"};
    return names;
}

// The position goes to setOscType, and FxSlider::refreshIcons shows the oscillator icon for a type
// above 0, so "OFF" must stay first.
const std::vector<juce::String>& waveNames()
{
    static const std::vector<juce::String> names{"OFF", "SIN", "SQUARE", "TRIANGLE", "SAW-UP", "SAW-DN"};
    return names;
}

// Copies the shared note length names into the vector of strings that FxEnumSlider takes.
// defaultSpeedIndex counts into this order.
const std::vector<juce::String>& speedNames()
{
    static const std::vector<juce::String> names (noteLengthNames.begin(), noteLengthNames.end());
    return names;
}

/** The note length the "Speed" choice starts at: "1 bar". */
constexpr int defaultSpeedIndex = 7;

/** A setting of a property (its id followed by the suffix) as a number. */
double settingOf (const FxProperty& property, const char* suffix, double fallback)
{
    // For a property with the id "x" and the suffix "-osclevel" this reads "x-osclevel" from the
    // owner's tree, so the settings lie beside the property and need no object of their own.
    const juce::Identifier id (property.getId().toString() + suffix);
    return fx::readNumber (property.getOwner()->tree.getProperty (id), fallback);
}

// Writes under the same id scheme settingOf reads. The null undo manager keeps the change out of
// any undo history. The caller holds the scene lock.
void storeSetting (FxProperty& property, const char* suffix, const juce::var& value)
{
    const juce::Identifier id (property.getId().toString() + suffix);
    property.getOwner()->tree.setProperty (id, value, nullptr);
}
} // namespace fx_shape_panel_detail
} // namespace

using namespace fx_shape_panel_detail;

//==============================================================================
FxGeneralPanel::FxGeneralPanel (FxShape& layerToEdit)
    : layer (&layerToEdit), colourPanel (layerToEdit.colour), scrollerPanel (layerToEdit.scroller),
      rotatorPanel (layerToEdit.rotator), mix (layerToEdit.opacity.get(), "Mix", false, 0.0f, 1.0f, 0.01f,
                                               fxpanels::baseValueOf (layerToEdit.opacity.get()), false),
      video (layerToEdit.video.get(), "Video", true, fxpanels::onOffChoices(),
             fxpanels::choiceIndexOf (layerToEdit.video.get())),
      lights (layerToEdit.lights.get(), "Lights", true, fxpanels::onOffChoices(),
              fxpanels::choiceIndexOf (layerToEdit.lights.get()))
{
    // The casts give the braced list one element type; without them the loop would not compile, as
    // the members are of different classes.
    for (auto* child :
         {(juce::Component*) &colourPanel, (juce::Component*) &scrollerPanel, (juce::Component*) &rotatorPanel,
          (juce::Component*) &mix, (juce::Component*) &video, (juce::Component*) &lights})
        addAndMakeVisible (*child);
}

// Three columns: mix with its switches (at most 50 wide), the colour editor, and the rotator over
// the scroller. Each size is cut to the room left before the next is worked out, so the order of
// the steps matters.
void FxGeneralPanel::resized()
{
    const int w = getWidth();
    const int h = getHeight();

    // The mix column, with the two switches below the bar.
    const int m = juce::jmin (w, 50);
    const int x = h - 10;
    // The bar gets 60% of the height less 10. At a height of 210, x is 200, d is 120 and a switch
    // (f) gets 40; "Video" takes what remains, including the rounding. Below a height of 10, x is
    // negative and d becomes 0.
    const int d = juce::jmax (0, juce::jmin (h, (int) (x * 0.6)));
    mix.setBounds (0, 0, m, d);
    const int g1 = fxpanels::gapWithin (h - d);
    const int e = h - d - g1;
    const int f = juce::jmax (0, juce::jmin (e, (int) (x * 0.2)));
    lights.setBounds (0, d + g1, m, f);
    const int g2 = fxpanels::gapWithin (e - f);
    video.setBounds (0, d + g1 + f + g2, m, juce::jmax (0, e - f - g2));

    // The colour editor, then the rotator over the scroller.
    const int g = fxpanels::gapWithin (w - m);
    const int a = w - m - g;
    // The colour editor takes 60% of the room right of the mix column, less 5: with 505 left it is
    // 300 wide, and the last column gets 205 less the gap.
    const int k = juce::jmax (0, juce::jmin (a, (int) ((a - 5) * 0.6)));
    colourPanel.setBounds (m + g, 0, k, h);

    const int g3 = fxpanels::gapWithin (a - k);
    const int x3 = m + g + k + g3;
    const int lastWidth = juce::jmax (0, a - k - g3);
    const int t = juce::jmax (0, juce::jmin (h, (int) ((h - 10) * 0.5)));
    rotatorPanel.setBounds (x3, 0, lastWidth, t);
    const int g4 = fxpanels::gapWithin (h - t);
    scrollerPanel.setBounds (x3, t + g4, lastWidth, h - t - g4);
}

//==============================================================================
FxSaPanel::FxSaPanel (FxShape&)
    : FxPanel (juce::String (titlePrefix) + "---", titleHeight), audio (nullptr, "Audio", false, bandNames(), 0),
      direction (nullptr, "Dir", false, directionNames(), 0), oscillate (nullptr, "Oscillate", false, waveNames(), 0),
      speed (nullptr, "Speed", false, speedNames(), defaultSpeedIndex),
      triggerLevel (nullptr, "Level", false, 0.0f, 2.0f, 0.01f, 1.0f, false),
      oscLevel (nullptr, "Level", false, 0.0f, 1.0f, 0.0f, 1.0f, false),
      phase (nullptr, "Phase", false, 0.0f, 1.0f, 0.001f, 1.0f, false),
      shape (nullptr, "Shape", false, 0.0f, 1.0f, 0.001f, 1.0f, false), hint (hintText)
{
    // Puts 0.1 at the middle of the bar, so half its length serves the fine levels from 0 to 0.1
    // and the other half the rest up to 1.
    oscLevel.setSkewFactorFromMidPoint (0.1);
    hint.setJustificationType (juce::Justification::centred);

    for (auto* control : controls())
    {
        getContent().addChildComponent (*control);
        // The controls are built with a null property, so their own FxSlider handlers write
        // nothing and a click on them leaves the current property as it is. Writing is left to
        // this listener.
        control->addListener (this);
    }

    getContent().addChildComponent (hint);
    // The children were added hidden; this first call sets the empty title and shows the hint,
    // before the timer starts looking for a property.
    refresh (nullptr);
    startTimer (followPeriodMs);
}

FxSaPanel::~FxSaPanel()
{
    stopTimer();

    for (auto* control : controls())
        control->removeListener (this);

    fx::currentFxProperty.store (nullptr);
}

std::array<FxSlider*, 8> FxSaPanel::controls() noexcept
{
    // The constructor, the destructor and refresh() go through this list, so a control missing
    // from it would be neither listened to nor shown.
    return {&audio, &direction, &triggerLevel, &oscillate, &oscLevel, &phase, &speed, &shape};
}

void FxSaPanel::timerCallback()
{
    followCurrentProperty();
}

// Compares addresses and also checks the weak owner, because a new property may come to lie at the
// address of a deleted one.
void FxSaPanel::followCurrentProperty()
{
    auto* current = fx::currentFxProperty.load();

    // A property shown whose layer has gone is no longer shown, whatever its address.
    if (current != shown || (shown != nullptr && shownOwner == nullptr))
        refresh (current);
}

// Loads the property into the controls, or shows the hint for null. The direction, band, level and
// wave come from the property's getters; the remaining four are read from the tree, with 0.1, 0,
// "1 bar" and 0.5 as fallbacks.
void FxSaPanel::refresh (FxProperty* property)
{
    shown = property;
    // The weak reference turns null when the owner is deleted, which the bare pointer in shown
    // cannot tell.
    shownOwner = property != nullptr ? property->getOwner() : nullptr;

    if (auto* title = getTitle())
        title->setText (titlePrefix + (property != nullptr ? property->getDisplayName() : juce::String ("---")),
                        juce::dontSendNotification);

    if (property != nullptr)
    {
        // Showing a property writes nothing back; a value outside a control shows limited to it.
        const auto show = [] (FxSlider& control, double value)
        { control.setValue (value, juce::dontSendNotification); };

        show (direction, (double) property->getTriggerDirection());
        show (audio, (double) property->getTriggerBand());
        show (triggerLevel, (double) property->getTriggerLevel());
        show (oscillate, (double) property->getOscType());
        show (oscLevel, settingOf (*property, "-osclevel", 0.1));
        show (phase, settingOf (*property, "-oscphase", 0.0));
        show (speed, settingOf (*property, "-oscspeed", (double) defaultSpeedIndex));
        show (shape, settingOf (*property, "-oscshape", 0.5));
    }

    for (auto* control : controls())
        control->setVisible (property != nullptr);

    hint.setVisible (property == nullptr);
}

void FxSaPanel::sliderValueChanged (juce::Slider*)
{
    auto* property = fx::currentFxProperty.load();

    if (property == nullptr)
        return;

    // The controls show another property than the current one (clicked since the last look):
    // show the current one and write nothing.
    if (property != shown || shownOwner == nullptr)
    {
        refresh (property);
        return;
    }

    // One lock spans the eight writes, so a thread that takes the same lock never meets a
    // half-written set.
    const juce::ScopedLock sceneEdit (platform::sceneLock());
    storeSetting (*property, "-satype", (int) audio.getValue());
    storeSetting (*property, "-salevel", triggerLevel.getValue());
    storeSetting (*property, "-sadir", direction.getValue());
    property->setOscType ((int) oscillate.getValue());
    property->setOscLevel ((float) oscLevel.getValue());
    property->setOscPhase ((float) phase.getValue());
    property->setOscSpeed ((float) speed.getValue());
    property->setOscShape ((float) shape.getValue());
}

void FxSaPanel::resized()
{
    // The base class sizes the content component, whose width and height are read next, so it must
    // run first.
    FxPanel::resized();
    const int w = getContent().getWidth();
    const int h = getContent().getHeight();
    hint.setBounds (0, 0, w, h);

    // At a content width of 415 a column is 100 wide. The last column takes whatever the three
    // before it and their gaps leave.
    const int col = juce::jmax (0, (w - 15) / 4);
    const int row = juce::jmax (0, juce::jmin (h, (h - 5) / 2));
    const int rowGap = fxpanels::gapWithin (h - row);
    const int bottomY = row + rowGap;
    const int bottomHeight = h - bottomY;

    int x = 0;
    // Each call moves x past the column it returns and the gap after it, so the columns must be
    // asked for from left to right.
    const auto nextColumn = [&x, w, col] (bool last)
    {
        const int left = x;
        const int width = last ? juce::jmax (0, w - left) : juce::jmax (0, juce::jmin (w - left, col));
        x = left + width;
        x += fxpanels::gapWithin (w - x);
        return juce::Range<int> (left, left + width);
    };

    const auto c1 = nextColumn (false);
    audio.setBounds (c1.getStart(), 0, c1.getLength(), row);
    direction.setBounds (c1.getStart(), bottomY, c1.getLength(), bottomHeight);

    const auto c2 = nextColumn (false);
    triggerLevel.setBounds (c2.getStart(), 0, c2.getLength(), h);

    const auto c3 = nextColumn (false);
    oscillate.setBounds (c3.getStart(), 0, c3.getLength(), row);
    oscLevel.setBounds (c3.getStart(), bottomY, c3.getLength(), bottomHeight);

    const auto c4 = nextColumn (true);
    speed.setBounds (c4.getStart(), 0, c4.getLength(), row);
    phase.setBounds (c4.getStart(), bottomY, c4.getLength(), bottomHeight);

    // The oscillator's shape has no place in the four columns: it is carried over unchanged.
    shape.setBounds ({});
}

//==============================================================================
FxShapePanel::FxShapePanel (const juce::String& title, FxShape& layerToEdit, bool withGeneralPanel)
    : typePanel (title, typeTitleHeight), layer (&layerToEdit)
{
    // The two panels are made together or not at all; the tests of generalPanel below and in
    // resized() stand for both.
    if (withGeneralPanel)
    {
        generalPanel = std::make_unique<FxGeneralPanel> (layerToEdit);
        saPanel = std::make_unique<FxSaPanel> (layerToEdit);
    }

    addAndMakeVisible (typePanel);

    if (generalPanel != nullptr)
    {
        addAndMakeVisible (*generalPanel);
        addAndMakeVisible (*saPanel);
    }
}

// Members go in reverse order of declaration: saPanel goes first and clears the current property
// before the bars of generalPanel are destroyed.
FxShapePanel::~FxShapePanel() = default;

void FxShapePanel::resized()
{
    const int innerWidth = juce::jmax (0, getWidth() - 2 * border);
    const int innerHeight = juce::jmax (0, getHeight() - 2 * border);

    if (generalPanel != nullptr)
    {
        // With 1000 inside the border, the general panel gets 660, the type panel 170, and the
        // property panel the last 170 less a gap.
        const int c = juce::jmin (innerWidth, (int) (innerWidth * 0.66));
        generalPanel->setBounds (border, border, c, innerHeight);
        const int f = juce::jmin (innerWidth - c, (int) (innerWidth * 0.17));
        typePanel.setBounds (border + c, border, f, innerHeight);
        const int r = innerWidth - c - f;
        const int g = fxpanels::gapWithin (r);
        saPanel->setBounds (border + c + f + g, border, r - g, innerHeight);
    }
    else
    {
        typePanel.setBounds (border, border, innerWidth, innerHeight);
    }

    // setBounds calls resized() only when the size changes; this call lays the type panel out
    // again even when its size stayed the same.
    typePanel.resized();
}
