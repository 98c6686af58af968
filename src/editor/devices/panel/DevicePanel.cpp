/*
 * Turns the fixture heads of the first universe into icons and composes the stage plan from cached
 * layers. rebuildIcons() makes the icons and renderIconImage() draws them into iconsImage; from
 * there redrawLitImage() adds ground, title and lights in litImage, and redrawPanelImage() puts
 * the selection frame or rubber band on a copy for paint(). The timer drives the rest: it saves a
 * changed plan, refills the selection from the icons' flags, carries out rebuilds requested
 * through iconsNeedRebuild and asks for a repaint. The selection holds plain pointers into icons,
 * so the two are emptied together, and updateSelectionBounds() must run before the toolbar or
 * frame is placed from its result.
 */
#include "editor/devices/panel/DevicePanel.h"

#include "dmx/config/DmxConfig.h"
#include "dmx/fixtures/DmxFixtures.h"
#include "dmx/modules/DmxChannelParam.h"
#include "dmx/universe/DmxUniverse.h"
#include "editor/OrvixV2View.h"
#include "editor/devices/BeamRasterKernels.h"
#include "editor/devices/DeviceIcon.h"
#include "editor/devices/panel/FloatingToolbar.h"
#include "editor/devices/panel/FxDisplay.h"
#include "editor/devices/panel/PanelButtonImages.h"
#include "editor/dmx/FaderRack.h"
#include "editor/look/GuiColours.h"
#include "engine/core/ChangeCodes.h"
#include "gui/Fonts.h"
#include "gui/ProjectorWindow.h"
#include "platform/Log.h"
#include "platform/Settings.h"

#include <algorithm>
#include <cmath>
#include <cstring>

std::atomic<bool> iconsNeedRebuild{false};

namespace
{
namespace device_panel_detail
{
const juce::Colour lightYellow (0xFFFFFFE0);

// Indexed by ButtonId, so the names must stay in the order of that enum; makeButtons() uses them
// for both the component names and the images.
constexpr const char* buttonImageNames[DevicePanel::numButtons] = {"eye",     "monitor", "edit", "new",   "keyboard",
                                                                   "smaller", "bigger",  "text", "beams", "bucket",
                                                                   "layout",  "crop",    "bin"};

/** The dark background of the editor: guiColour ÷ guiContrast². */
juce::Colour darkBackground()
{
    return guiDarkerColour();
}
} // namespace device_panel_detail
} // namespace

//==============================================================================
DevicePanel::DevicePanel (FaderRack* rack, FaderScroller* strip) : faderRack (rack), faderStrip (strip)
{
    setName ("DevicePanel");

    // Added before the buttons, so that it lies beneath them, and passes mouse clicks through to
    // the panel.
    display = std::make_unique<FxDisplay> (*this);
    display->setInterceptsMouseClicks (false, false);
    display->start();
    addAndMakeVisible (*display);

    // The buttons must exist before setBounds(): the size change calls resized(), which positions
    // four of them and the display. rebuildIcons() needs the monitor button too.
    makeButtons();

    setBounds (0, 0, 2000, 2000);
    rebuildIcons();
    startTimer (timerMs);

    // The callback is static and holds a weak reference, so a call after the panel is gone does
    // nothing. Rebuilding also brings the monitor button's toggle state up to date.
    VideoOutput::onClosedByUser = [self = juce::WeakReference<DevicePanel> (this)]
    {
        if (self != nullptr)
            self->rebuildIcons();
    };
}

// What could call back into the panel (timer, dialogs, projector callback) is stopped before the
// icons, buttons and display that those calls use are deleted.
DevicePanel::~DevicePanel()
{
    saveIfDirty();
    stopTimer();
    dialogs.closeAll();
    VideoOutput::onClosedByUser = nullptr;
    clearIcons();
    beamWindow.reset();

    // Done while every button still exists: the toolbar's buttons go with toolbar.reset() below.
    for (auto* button : buttons)
        button->removeListener (this);

    // The four panel buttons are children of the panel; the toolbar owns its own.
    for (auto id : {eyeButton, monitorButton, editButton, newButton})
        delete buttons[(size_t) id];

    toolbar.reset();
    display.reset();
}

void DevicePanel::makeButtons()
{
    using namespace device_panel_detail;
    const juce::Colour whiteOverlay = juce::Colours::white.withAlpha (0.3f);

    for (int id = 0; id < numButtons; ++id)
    {
        auto* button = new juce::ImageButton (juce::String (buttonImageNames[id]) + "Button");
        buttons[(size_t) id] = button;
        button->addListener (this);
    }

    // These four sit directly on the panel. An ImageButton shows its "down" image while toggled
    // on, so an active mode appears at full opacity in light yellow and an inactive one at 0.3.
    // The new-fixture button is a plain push button and starts hidden.
    for (auto id : {eyeButton, monitorButton, editButton, newButton})
    {
        auto* button = buttons[(size_t) id];
        const auto image = devicePanelButtonImage (buttonImageNames[id]);
        button->setImages (false, true, true, image, 0.3f, whiteOverlay, image, 0.3f, whiteOverlay, image, 1.0f,
                           lightYellow);
        button->setClickingTogglesState (id != newButton);
        addChildComponent (button);
        button->setVisible (id != newButton);
    }

    toolbar = std::make_unique<FloatingToolbar>();
    addChildComponent (*toolbar);

    for (auto id : {keyboardButton, smallerButton, biggerButton, textButton, beamsButton, bucketButton, layoutButton,
                    cropButton, binButton})
        toolbar->addButton (buttons[(size_t) id], devicePanelButtonImage (buttonImageNames[id]));
}

//==============================================================================
DmxUniverse* DevicePanel::universe() noexcept
{
    return DmxUniverse::getFirstUniverse();
}

float DevicePanel::aspect() const noexcept
{
    // An empty panel yields 1, which avoids a division by zero before the first layout.
    return getWidth() > 0 && getHeight() > 0 ? (float) getHeight() / (float) getWidth() : 1.0f;
}

float DevicePanel::iconHeight (const DeviceIcon& icon) const noexcept
{
    return icon.scale * icon.size;
}

// Converts the height fraction to a width fraction so that the icon is square in pixels. On a
// panel 2000 wide and 1000 high, scale 1 and size 0.1 give a height of 0.1 (100 pixels) and a
// width of 0.5 × 0.1 = 0.05 (also 100 pixels).
float DevicePanel::iconWidth (const DeviceIcon& icon) const noexcept
{
    return aspect() * icon.scale * icon.size;
}

DeviceIcon* DevicePanel::findIcon (int firstChannel, int headIndex) const noexcept
{
    // headIndex is counted down only on icons whose channel matches, because && skips the
    // decrement otherwise. With headIndex 1 the first match lowers it to 0 and the second is
    // returned. This relies on rebuildIcons() adding a fixture's heads in order.
    for (const auto& icon : icons)
        if (icon->firstChannel == firstChannel && headIndex-- == 0)
            return icon.get();

    return nullptr;
}

// The selection points into icons and the two indices count into it, so none of them may survive
// the deletion.
void DevicePanel::clearIcons()
{
    selection.clear();
    icons.clear();
    grabbedIcon = -1;
    anchorIcon = -1;
}

// Leaves the selection empty; the next resync in timerCallback() refills it from the icons that
// report themselves selected. Without a universe the plan is simply empty, but the display and the
// layers are still refreshed.
void DevicePanel::rebuildIcons()
{
    // Set without notification, so that showing the projector's state does not act like a click on
    // the button.
    buttons[monitorButton]->setToggleState (VideoOutput::getOpen() != nullptr, juce::dontSendNotification);
    clearIcons();

    if (auto* u = universe())
    {
        auto& config = u->getConfig();

        for (size_t f = 0; f < config.getFixtures().size(); ++f)
        {
            auto* fixture = config.getFixture (f);
            const auto numHeads = fixture->heads.size();

            for (size_t h = 0; h < numHeads; ++h)
            {
                auto label = fixture->disp;

                // Only fixtures with several heads get a number: "Spot" with three heads becomes
                // "Spot-1" to "Spot-3", with one head it stays "Spot".
                if (numHeads > 1)
                    label << "-" << (int) (h + 1);

                icons.push_back (
                    std::make_unique<DeviceIcon> (&fixture->heads[h], this, label, fixture->from, fixture->colour));
            }
        }
    }

    fitDisplay();
    renderIconImage();
}

void DevicePanel::renderIconImage()
{
    // The layers are cleared and kept while the panel keeps its size.
    const int w = juce::jmax (1, getWidth()), h = juce::jmax (1, getHeight());

    if (iconsImage.isValid() && iconsImage.getWidth() == w && iconsImage.getHeight() == h)
    {
        const juce::Image::BitmapData pixels (iconsImage, juce::Image::BitmapData::writeOnly);

        for (int y = 0; y < h; ++y)
            std::memset (pixels.getLinePointer (y), 0, (size_t) (w * pixels.pixelStride));
    }
    else
    {
        iconsImage = juce::Image (juce::Image::ARGB, w, h, true);
    }

    for (auto& icon : icons)
        icon->drawIcon (iconsImage);

    // Both flags are needed: the first makes paint() compose again, the second forces the lit
    // picture to be redrawn, since comparing the lights alone would not reveal changed icons.
    panelImageStale = true;
    litImageValid = false;
    repaint();
}

void DevicePanel::updateSelectionBounds()
{
    // Starts inside out, so that icons on the plan replace the limits. An empty selection keeps
    // minimum 1 and maximum 0, which is why users of the bounds check for an empty selection.
    float minX = 1.0f, minY = 1.0f, maxX = 0.0f, maxY = 0.0f;

    for (auto* icon : selection)
    {
        minX = juce::jmin (minX, icon->x);
        minY = juce::jmin (minY, icon->y);
        maxY = juce::jmax (maxY, icon->y + icon->size * icon->scale);
        maxX = juce::jmax (maxX, icon->x + aspect() * icon->size * icon->scale);
    }

    // Both x limits come first, then both y limits: index 2 is the top edge, not the right one.
    selectionBounds = {minX, maxX, minY, maxY};

    // The handles sit at the bottom corners of the frame, which is the selection grown by 25 pixels.
    const float W = (float) getWidth(), H = (float) getHeight();
    // With W = 1000 and minX = 0.5, left is 500 − 25 = 475 and the handle starts at 475 − 7 = 468,
    // centred on the frame's corner.
    const int left = (int) (W * minX - (float) frameMargin);
    const int right = (int) (W * maxX + (float) frameMargin);
    const int bottom = (int) (H * maxY + (float) frameMargin);
    rotateHandle = {(float) left - handleSide / 2, (float) bottom - handleSide / 2, (float) handleSide};
    scaleHandle = {(float) right - handleSide / 2, (float) bottom - handleSide / 2, (float) handleSide};
    panelImageStale = true;
}

juce::Rectangle<int> DevicePanel::getRotateHandle() const noexcept
{
    // The array holds x, y and side length, so its third value serves as both width and height.
    return {(int) rotateHandle[0], (int) rotateHandle[1], (int) rotateHandle[2], (int) rotateHandle[2]};
}

juce::Rectangle<int> DevicePanel::getScaleHandle() const noexcept
{
    return {(int) scaleHandle[0], (int) scaleHandle[1], (int) scaleHandle[2], (int) scaleHandle[2]};
}

void DevicePanel::placeToolbar()
{
    if (!editMode)
    {
        toolbar->setVisible (false);
        return;
    }

    // Aligned with the frame's left edge, but moved left where the toolbar would pass the panel's
    // right edge. Vertically it starts 70 pixels above the selection, though not above the panel:
    // with a height of 1000 and minY = 0.5, y is 430; with minY = 0.05 it is 0.
    const int x = juce::jmin (getWidth() - toolbar->getWidth(),
                              (int) ((float) getWidth() * selectionBounds[0] - (float) frameMargin));
    const int y = juce::jmax (0, (int) ((float) getHeight() * selectionBounds[2] - 50.0f - 20.0f));
    toolbar->setTopLeftPosition (x, y);
    toolbar->resized();
    toolbar->setVisible (!selection.empty());
}

void DevicePanel::deselectAll()
{
    // Goes through all icons rather than the selection, which may lag behind flags changed
    // elsewhere until the next resync.
    for (auto& icon : icons)
        icon->setSelected (false, selection);

    selection.clear();

    if (auto* u = universe())
    {
        for (int c = 0; c < DmxUniverse::numChannels; ++c)
        {
            // Only channels that were selected are notified, so listeners are not called for the
            // rest of the universe.
            if (auto* param = u->getChannelParam (c); param != nullptr && param->isSelected())
            {
                param->setSelected (false);
                param->notify (ChangeCode::selectionChanged);
            }
        }
    }
}

void DevicePanel::fitDisplay()
{
    display->setBounds (0, 0, getWidth(), getHeight());
}

void DevicePanel::saveIfDirty()
{
    if (!configDirty)
        return;

    // Cleared before the attempt, so a failed save is logged once and tried again only after the
    // next change.
    configDirty = false;

    if (auto* u = universe(); u == nullptr || !saveDmxConfig (*u))
        platform::log ("The fixture layout could not be saved to DmxConfig.xml");
}

void DevicePanel::refreshFaders()
{
    if (faderRack != nullptr)
    {
        faderRack->resized();
        faderRack->repaint();
    }

    if (faderStrip != nullptr)
    {
        faderStrip->updateThumbWidth();
        faderStrip->repaint();
    }
}

//==============================================================================
void DevicePanel::resized()
{
    // The buttons form a column with gaps of 10 pixels. With s = 28 they start at y = 10, 48, 86
    // and 124; with s = 22 at 10, 42, 74 and 106.
    const int s = getSettingInt ("visSmIcons", 0) == 1 ? 22 : 28;
    fitDisplay();

    const int x = getWidth() - s - 10;
    buttons[eyeButton]->setBounds (x, 10, s, s);
    buttons[monitorButton]->setBounds (x, s + 20, s, s);
    buttons[editButton]->setBounds (x, 2 * s + 30, s, s);
    buttons[newButton]->setBounds (x, 3 * s + 40, s, s);

    // Only requested here: a series of size changes then costs at most one rebuild per timer tick.
    iconsNeedRebuild = true;
}

void DevicePanel::timerCallback()
{
    if (++saveCounter >= saveTicks)
    {
        saveCounter = 0;
        saveIfDirty();
    }

    if (++resyncCounter >= resyncTicks)
    {
        resyncCounter = 0;
        // Refilled in the order of icons, so the order in which icons were picked does not outlast
        // a resync.
        selection.clear();

        for (auto& icon : icons)
            if (icon->isSelected())
                selection.push_back (icon.get());

        updateSelectionBounds();
        placeToolbar();
    }

    // A rebuild resets the grabbed icon and the selection, so it waits until no drag can be using
    // them. The flag is lowered first, so that a request made during the rebuild is kept for the
    // next tick.
    if (iconsNeedRebuild && !juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown())
    {
        iconsNeedRebuild = false;
        rebuildIcons();
    }

    // The lights follow the channels: the picture is redrawn from the caches at this rate.
    repaint();
}

//==============================================================================
void DevicePanel::paint (juce::Graphics& g)
{
    const double now = juce::Time::getMillisecondCounterHiRes();

    // Repaints that follow within 100 ms reuse the composed picture unless something marked it
    // stale or the size changed.
    if (panelImageStale || now - lastPanelRedrawMs > 100.0 || !panelImage.isValid() ||
        panelImage.getWidth() != juce::jmax (1, getWidth()) || panelImage.getHeight() != juce::jmax (1, getHeight()))
    {
        lastPanelRedrawMs = now;
        redrawPanelImage();
    }

    g.drawImageAt (panelImage, 0, 0);
}

void DevicePanel::redrawPanelImage()
{
    using namespace device_panel_detail;
    panelImageStale = false;
    const int w = juce::jmax (1, getWidth()), h = juce::jmax (1, getHeight());

    // The lights are read on every redraw; the picture under the frame is drawn again only when
    // they, the icons or the ground changed.
    const auto ground = videoView ? juce::Colours::black : darkBackground();
    currentLights.clear();

    if (beamsVisible)
    {
        const bool showYoke = beamWindowShowing();

        for (auto& icon : icons)
            currentLights.push_back (icon->describeLight (showYoke));
    }

    // With beams hidden currentLights is empty, hence the separate check of litWithBeams. When
    // nothing differs, a redraw costs only reading and comparing the lights.
    if (!litImageValid || ground != litGround || litWithBeams != beamsVisible || currentLights != shownLights ||
        litImage.getWidth() != w || litImage.getHeight() != h)
        redrawLitImage (ground);

    const float W = (float) getWidth(), H = (float) getHeight();
    juce::Rectangle<int> frame;

    // The band takes precedence over the selection frame. Its array holds x, y, width and height,
    // unlike selectionBounds, so right and bottom are sums.
    if (rubberBand)
    {
        const int left = (int) (W * layerStartBounds[0]), top = (int) (H * layerStartBounds[1]);
        const int right = (int) (W * layerStartBounds[2] + (float) left);
        const int bottom = (int) (H * layerStartBounds[3] + (float) top);
        frame = juce::Rectangle<int>::leftTopRightBottom (left, top, right, bottom);
    }
    else if (editMode && !selection.empty())
    {
        frame = juce::Rectangle<int>::leftTopRightBottom (
            (int) (W * selectionBounds[0] - (float) frameMargin), (int) (H * selectionBounds[2] - (float) frameMargin),
            (int) (W * selectionBounds[1] + (float) frameMargin), (int) (H * selectionBounds[3] + (float) frameMargin));
    }
    else
    {
        // Without a frame the panel shows the lit picture itself.
        panelImage = litImage;
        return;
    }

    // The frame goes on a copy, so that the lit picture stays as it is for the next redraw.
    if (!framedImage.isValid() || framedImage.getWidth() != w || framedImage.getHeight() != h)
        framedImage = juce::Image (juce::Image::ARGB, w, h, true);

    {
        const juce::Image::BitmapData from (litImage, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData to (framedImage, juce::Image::BitmapData::writeOnly);

        for (int y = 0; y < h; ++y)
            std::memcpy (to.getLinePointer (y), from.getLinePointer (y), (size_t) (w * from.pixelStride));
    }

    // Assigning a juce::Image shares its pixels, so this draws into framedImage. The copy above
    // overwrites the previous frame completely each time.
    panelImage = framedImage;
    juce::Graphics g (panelImage);
    g.setColour (juce::Colours::black.withAlpha (0.3f));
    g.fillRoundedRectangle (frame.toFloat(), 10.0f);

    // Alternates between 5 and 4 from one redraw to the next, which makes the dashed outline
    // appear to move.
    if (++dashLength > 5)
        dashLength = 4;

    const float dashes[] = {(float) dashLength, (float) dashLength};
    const auto f = frame.toFloat();
    g.setColour (lightYellow);

    for (const auto& edge :
         {juce::Line<float> (f.getTopLeft(), f.getTopRight()), juce::Line<float> (f.getTopRight(), f.getBottomRight()),
          juce::Line<float> (f.getBottomRight(), f.getBottomLeft()),
          juce::Line<float> (f.getBottomLeft(), f.getTopLeft())})
        g.drawDashedLine (edge, dashes, 2, 1.0f);

    if (editMode && !selection.empty() && !rubberBand)
    {
        // The same places updateSelectionBounds() computes, taken here from the frame actually
        // drawn: a circle at the bottom left for rotating, a square at the bottom right for
        // scaling.
        rotateHandle = {(float) frame.getX() - 7.0f, (float) frame.getBottom() - 7.0f, (float) handleSide};
        scaleHandle = {(float) frame.getRight() - 7.0f, (float) frame.getBottom() - 7.0f, (float) handleSide};
        g.setColour (lightYellow.withAlpha (0.75f));
        g.fillEllipse (rotateHandle[0], rotateHandle[1], rotateHandle[2], rotateHandle[2]);
        g.fillRect (scaleHandle[0], scaleHandle[1], scaleHandle[2], scaleHandle[2]);
    }
}

void DevicePanel::redrawLitImage (juce::Colour ground)
{
    const int w = juce::jmax (1, getWidth()), h = juce::jmax (1, getHeight());

    if (!litImage.isValid() || litImage.getWidth() != w || litImage.getHeight() != h)
        litImage = juce::Image (juce::Image::ARGB, w, h, true);

    // The ground, the title in edit mode, and the icon layer (premultiplied) blended over them;
    // without a title the ground and the icons go down in one pass.
    const juce::Image::BitmapData out (litImage, juce::Image::BitmapData::readWrite);
    const auto groundPixel = ground.getPixelARGB();
    // After a size change the icon layer keeps its old size until the timer rebuilds it; until
    // then the picture is drawn without icons. The video view leaves them out as well.
    const bool withIcons =
        !videoView && iconsImage.isValid() && iconsImage.getWidth() == w && iconsImage.getHeight() == h;

    if (withIcons && !editMode)
    {
        beam_raster::fillAndBlend (out, groundPixel.getNativeARGB(), iconsImage);
    }
    else
    {
        for (int y = 0; y < h; ++y)
        {
            auto* row = reinterpret_cast<juce::PixelARGB*> (out.getLinePointer (y));
            std::fill (row, row + w, groundPixel);
        }

        // The title goes down before the icons, so icons near the top cover it.
        if (editMode)
        {
            juce::Graphics g (litImage);
            g.setColour (juce::Colours::white.withAlpha (0.5f));
            g.setFont (gui::editorFont ("Arial", 18.0f));
            g.drawFittedText ("EDITING FIXTURES", 0, 0, w, 40, juce::Justification::centred, 1, 0.8f);
        }

        if (withIcons)
            beam_raster::blendImageAt (out, iconsImage, 0, 0);
    }

    // Every head's light over the icons: the beams through a layer of half the panel's size, the
    // bodies at full size, as DeviceIcon::drawLight draws them one after another.
    if (beamsVisible)
        lightRaster.draw (litImage, currentLights);

    // Must follow the drawing, which reads currentLights. The swap records what the picture now
    // shows and hands the old list back for reuse; the next redraw clears it before filling it.
    shownLights.swap (currentLights);
    litGround = ground;
    litWithBeams = beamsVisible;
    litImageValid = true;
}
