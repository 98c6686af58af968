/*
 * Draws the effects over the device panel from a private copy of the last rendered image. The
 * timer compares two frame counters and asks for a repaint when one has moved. paint() first reads
 * what it needs from the scene, then copies the output or the preview image, and draws from that
 * copy. In the video view it shows only the projected part of the output; otherwise it shows the
 * whole preview and, on the Effects tab, the selected layer's frame.
 */
#include "editor/devices/panel/FxDisplay.h"

#include "editor/look/GuiColours.h"
#include "editor/PanelLayout.h"
#include "editor/devices/panel/DevicePanel.h"
#include "gui/Fonts.h"
#include "gui/ProjectorWindow.h"
#include "platform/Locks.h"
#include "video/FxCompoundShape.h"
#include "video/FxEnvironment.h"
#include "video/media/FxFrames.h"
#include "video/FxShape.h"
#include "video/SpaceFx.h"

#include <array>
#include <cstring>

FxDisplay::FxDisplay (DevicePanel& owner) : panel (owner)
{
    setName ("FxDisplay");
    setInterceptsMouseClicks (false, false);
}

FxDisplay::~FxDisplay()
{
    stopTimer();
}

void FxDisplay::timerCallback()
{
    auto& frames = fx::renderedFrames();
    const int preview = frames.previewFrameCount.load();
    const int output = frames.outputFrameCount.load();

    // The counters are compared for inequality, not order, and the seen values start at -1, so the
    // first tick repaints for counters that start at 0.
    if (preview != previewSeen || output != outputSeen)
    {
        previewSeen = preview;
        outputSeen = output;
        repaint();
    }
}

bool FxDisplay::copyFrame (bool output)
{
    const juce::ScopedLock sl (platform::fxImageLock());
    auto& frames = fx::renderedFrames();
    const auto& image = output ? frames.outputImage : frames.previewImage;

    if (!image.isValid())
        return false;

    // The copy is reused while the size stays the same. It needs no clearing, because the loop
    // below overwrites each row.
    if (!copy.isValid() || copy.getBounds() != image.getBounds())
        copy = juce::Image (juce::Image::ARGB, image.getWidth(), image.getHeight(), false, juce::SoftwareImageType());

    const juce::Image::BitmapData from (image, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData to (copy, juce::Image::BitmapData::writeOnly);

    // The rows are copied one at a time since the two images may pad their lines differently. The
    // bytes are taken over unconverted, so the source must have the same pixel layout as the ARGB
    // copy.
    for (int row = 0; row < from.height; ++row)
        std::memcpy (to.getLinePointer (row), from.getLinePointer (row),
                     (size_t) from.width * (size_t) from.pixelStride);

    return true;
}

void FxDisplay::paint (juce::Graphics& g)
{
    auto* spaceFx = SpaceFx::getExistingInstance();

    if (spaceFx == nullptr)
        return;

    bool empty = true;
    bool hasFrame = false;
    float lx = 0, ly = 0, lw = 0, lh = 0;
    juce::String selectedName;

    {
        // The scene is read into locals within this scope, which ends before copyFrame() takes the
        // image lock; paint() thus never holds both at once.
        const SpaceFx::ScopedSceneEdit edit (*spaceFx, false);
        auto& scene = edit.displayed();
        // During a crossfade an empty scene still counts as something to draw.
        empty = scene.empty && !spaceFx->isCrossfading();
        hasFrame = scene.getSelectedBounds (lx, ly, lw, lh);

        if (hasFrame)
        {
            // While effects are off the displayed scene is an empty stand-in: the name comes from
            // the edited scene at the same index.
            auto* layer = scene.getSelectedLayer();

            if (!spaceFx->areEffectsEnabled())
                layer = edit.edited().getLayer (scene.selectedIndex);

            if (layer != nullptr)
                selectedName = layer->getName();
        }
    }

    if (empty)
        return;

    const int w = getWidth(), h = getHeight();

    if (panel.isVideoView())
    {
        // While a projector window is open the video view draws nothing here.
        if (VideoOutput::getOpen() == nullptr && copyFrame (true))
        {
            std::array<float, 4> area{};

            // Without a reader, or when it fails, the area is all zero and the image is drawn with
            // no width or height.
            if (auto reader = fx::projectedAreaReader.load(); reader == nullptr || !reader (area))
                area = {};

            g.setOpacity (0.9f);
            // Target and source use the same fractions, so the part appears at its own place in
            // the panel. With an area of x 0.25 and width 0.5, a panel 800 wide and an image 1920
            // wide, columns 480 to 1440 land on 200 to 600.
            g.drawImage (copy, fx::truncateToInt (area[0] * (double) w), fx::truncateToInt (area[1] * (double) h),
                         fx::truncateToInt (area[2] * (double) w), fx::truncateToInt (area[3] * (double) h),
                         fx::truncateToInt (area[0] * (double) copy.getWidth()),
                         fx::truncateToInt (area[1] * (double) copy.getHeight()),
                         fx::truncateToInt (area[2] * (double) copy.getWidth()),
                         fx::truncateToInt (area[3] * (double) copy.getHeight()));
        }

        return;
    }

    if (copyFrame (false))
    {
        g.setOpacity (effectsTabShown ? 0.7f : 0.25f);
        g.drawImage (copy, 0, 0, w, h, 0, 0, copy.getWidth(), copy.getHeight());
        g.setOpacity (1.0f);
    }

    if (!effectsTabShown || !hasFrame)
        return;

    // The layer's bounds are fractions of the whole canvas: x 0.1 on a width of 800 becomes 80
    // pixels.
    const float x = lx * (float) w, y = ly * (float) h, fw = lw * (float) w, fh = lh * (float) h;
    g.setColour (juce::Colours::white);
    g.drawRect (juce::Rectangle<float> (x, y, fw, fh), 2.0f);
    g.drawRect (juce::Rectangle<float> (x, y, 12.0f, 12.0f), 2.0f);
    g.drawRect (juce::Rectangle<float> (x + fw - 12.0f, y, 12.0f, 12.0f), 2.0f);
    g.drawRect (juce::Rectangle<float> (x, y + fh - 12.0f, 12.0f, 12.0f), 2.0f);
    g.drawRect (juce::Rectangle<float> (x + fw - 12.0f, y + fh - 12.0f, 12.0f, 12.0f), 2.0f);

    if (selectedName == "Projected Area")
    {
        g.setColour (juce::Colours::white.withAlpha (0.25f));
        // The diagonals start and end 12 pixels in, at the inner corners of the corner squares.
        g.drawLine (x + 12.0f, y + 12.0f, x + fw - 12.0f, y + fh - 12.0f, 2.0f);
        g.drawLine (x + 12.0f, y + fh - 12.0f, x + fw - 12.0f, y + 12.0f, 2.0f);
        g.setColour (guiTextColour());
        g.setFont (gui::editorFont ("Arial", 16.0f));
        g.drawText ("Projected Area", juce::Rectangle<float> (x, y, fw, fh), juce::Justification::centred, true);
    }
}
