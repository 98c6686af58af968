// The device panel's mouse editing: selecting icons by click, Ctrl, Shift range and band, moving,
// scaling and rotating the selection, and the selected effects layer's rectangle.

#include "editor/devices/panel/DevicePanel.h"

#include "dmx/fixtures/DmxFixtures.h"
#include "editor/PanelLayout.h"
#include "editor/devices/DeviceIcon.h"
#include "editor/devices/panel/FloatingToolbar.h"
#include "video/FxCompoundShape.h"
#include "video/FxShape.h"
#include "video/SpaceFx.h"

#include <cmath>

namespace
{
namespace device_panel_mouse_detail
{
constexpr float nearLayerEdge = 0.02f;
// Two corners of a layer this small are 0.05 apart, more than twice the 0.02 reach of each, so
// their hit areas cannot overlap.
constexpr float smallestLayer = 0.05f;
constexpr float fineRotateStep = 0.034906585f; // 2°
constexpr float coarseRotateStep = 0.2617994f; // 15°
constexpr int dragThreshold = 3;

/** lo when v < lo, else min (hi, v). */
float clampLow (float v, float lo, float hi)
{
    // The lower bound is tested first and wins if the bounds cross. juce::jlimit would assert on
    // crossed bounds, which a layer already smaller than the minimum can produce.
    return v < lo ? lo : juce::jmin (hi, v);
}

bool near (float a, float b)
{
    // The distance is in normalised units, so the reach in pixels follows the panel's size: 20
    // pixels on a side of 1000.
    return std::abs (a - b) < nearLayerEdge;
}

bool isFinite (float a, float b)
{
    return std::isfinite (a) && std::isfinite (b);
}

enum LayerHit
{
    // The values index layerHandleHit. A point near a corner can also lie inside the layer, so the
    // corners have to be tested before the inside.
    topLeft,
    topRight,
    bottomLeft,
    bottomRight,
    inside
};
} // namespace device_panel_mouse_detail
} // namespace

juce::Point<float> DevicePanel::normalised (const juce::MouseEvent& event) const noexcept
{
    // Positions become fractions of the panel, the unit in which icons and layers are stored. The
    // lower limit of 1 avoids dividing by zero before the panel has a size.
    return {event.position.x / (float) juce::jmax (1, getWidth()),
            event.position.y / (float) juce::jmax (1, getHeight())};
}

int DevicePanel::hitIcon (juce::Point<float> p) const noexcept
{
    for (size_t i = 0; i < icons.size(); ++i)
    {
        const auto& icon = *icons[i];

        // Edges count as hits, and where icons overlap the one earliest in the list wins. The
        // index is returned because Shift ranges are counted in it; -1 means no icon.
        if (icon.x <= p.x && p.x <= icon.x + iconWidth (icon) && icon.y <= p.y && p.y <= icon.y + iconHeight (icon))
            return (int) i;
    }

    return -1;
}

void DevicePanel::writeHead (DeviceIcon& icon)
{
    icon.setPosition (icon.x, icon.y);
}

bool DevicePanel::readLayerBounds (float& x, float& y, float& w, float& h) const
{
    auto* spaceFx = SpaceFx::getExistingInstance();

    // Without an instance the four outputs stay as they were, so callers must look at the result
    // before using them.
    if (spaceFx == nullptr)
        return false;

    const SpaceFx::ScopedSceneEdit edit (*spaceFx, false);
    // The edit object lives until the end of the scope, so the bounds are read while it is still
    // held.
    return edit.displayed().getSelectedBounds (x, y, w, h);
}

void DevicePanel::writeLayerBounds (float x, float y, float w, float h)
{
    if (auto* spaceFx = SpaceFx::getExistingInstance())
    {
        const SpaceFx::ScopedSceneEdit edit (*spaceFx, false);
        edit.displayed().setSelectedBounds (x, y, w, h);
    }
}

void DevicePanel::pickLayer (juce::Point<float> p)
{
    auto* spaceFx = SpaceFx::getExistingInstance();

    if (spaceFx == nullptr)
        return;

    // The index is written without telling the scene's listeners.
    const SpaceFx::ScopedSceneEdit edit (*spaceFx, false);
    auto& scene = edit.displayed();
    int picked = -1;

    // The first layer with the point strictly inside it wins. If none matches, the index stays -1
    // and the layer selection is cleared.
    for (int i = 0; i < scene.getNumLayers() && picked < 0; ++i)
    {
        auto* layer = scene.getLayer (i);

        if (layer == nullptr || layer->getName() == "Projected Area")
            continue;

        const auto r = layer->getBounds();

        if (r.getX() < p.x && p.x < r.getRight() && r.getY() < p.y && p.y < r.getBottom())
            picked = i;
    }

    scene.selectedIndex = picked;
}

//==============================================================================
void DevicePanel::mouseMove (const juce::MouseEvent& event)
{
    using namespace device_panel_mouse_detail;
    // Keeps the hover state that mouseDown uses to choose the gesture and mouseDrag uses to choose
    // the layer's corner. Neither tests the handles again, so a press acts on what the last move
    // found.
    const auto mx = event.position.x, my = event.position.y;
    // Each handle is stored as left, top and side length of a square in pixels, so it is compared
    // with the raw mouse position, not the normalised one.
    auto strictlyInside = [mx, my] (const std::array<float, 3>& handle)
    { return handle[0] < mx && mx < handle[0] + handle[2] && handle[1] < my && my < handle[1] + handle[2]; };

    // The handles are drawn only in edit mode with a selection.
    const bool handlesShown = editMode && !selection.empty();
    overRotateHandle = handlesShown && strictlyInside (rotateHandle);
    overScaleHandle = handlesShown && strictlyInside (scaleHandle);

    // Cleared on each move, so no old hit stays behind when the effects tab is hidden or no layer
    // is selected.
    layerHandleHit = {};
    float x = 0, y = 0, w = 0, h = 0;

    if (effectsTabShown && readLayerBounds (x, y, w, h))
    {
        const auto p = normalised (event);
        const float right = x + w, bottom = y + h;
        layerHandleHit[topLeft] = near (p.x, x) && near (p.y, y);
        layerHandleHit[topRight] = near (p.x, right) && near (p.y, y);
        layerHandleHit[bottomLeft] = near (p.x, x) && near (p.y, bottom);
        layerHandleHit[bottomRight] = near (p.x, right) && near (p.y, bottom);
        layerHandleHit[inside] = x < p.x && p.x < right && y < p.y && p.y < bottom;
    }

    if (layerHandleHit[topLeft] || layerHandleHit[topRight] || layerHandleHit[bottomLeft] ||
        layerHandleHit[bottomRight])
        setMouseCursor (juce::MouseCursor::UpDownLeftRightResizeCursor);
    else if (layerHandleHit[inside] || overRotateHandle)
        setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    else if (overScaleHandle)
        setMouseCursor (juce::MouseCursor::UpDownLeftRightResizeCursor);
    else
        setMouseCursor (juce::MouseCursor::NormalCursor);
}

// Settles on one gesture, in this priority: the selected layer, the rotate or scale handle, an
// icon, and last a selection band on empty ground. The starting values stored here are what
// mouseDrag measures from.
void DevicePanel::mouseDown (const juce::MouseEvent& event)
{
    const auto p = normalised (event);
    press = Press::none;

    if (std::find (layerHandleHit.begin(), layerHandleHit.end(), true) != layerHandleHit.end())
    {
        float x = 0, y = 0, w = 0, h = 0;

        // The layer may have gone since the last mouse move; the press is then treated as an
        // ordinary one.
        if (readLayerBounds (x, y, w, h))
        {
            dragStart = p;
            layerStartBounds = {x, y, w, h};
            press = Press::layer;
            return;
        }
    }

    pickLayer (p);

    if (overRotateHandle || overScaleHandle)
    {
        dragStart = p;
        float left = 1.0f, top = 1.0f, right = 0.0f, bottom = 0.0f;

        for (auto* icon : selection)
        {
            // Rotation is computed from these stored positions on each drag event, so rounding
            // errors do not add up over a long drag.
            icon->dragX = icon->x;
            icon->dragY = icon->y;
            left = juce::jmin (left, icon->x);
            top = juce::jmin (top, icon->y);
            right = juce::jmax (right, icon->x + iconWidth (*icon));
            bottom = juce::jmax (bottom, icon->y + iconHeight (*icon));
        }

        // The centre of the box around all selected icons: a left edge at 0.2 and a right edge at
        // 0.6 give 0.4.
        selectionCentre = {left + (right - left) / 2.0f, top + (bottom - top) / 2.0f};
        startAngle = std::atan2 (p.y - selectionCentre.y, p.x - selectionCentre.x);
        press = overRotateHandle ? Press::rotate : Press::scale;
        return;
    }

    // The toolbar stays hidden during the gesture until mouseUp calls placeToolbar.
    toolbar->setVisible (false);
    const int i = hitIcon (p);

    if (i < 0)
    {
        // With the command key held the old selection stays, and the band adds to it.
        if (!event.mods.isCommandDown())
            deselectAll();

        renderIconImage();
        rubberBand = true;
        // The layer's start rectangle is reused to hold the band, which is possible because a
        // press is never both.
        layerStartBounds = {p.x, p.y, 0.0f, 0.0f};
        dragStart = p;
        press = Press::band;
        return;
    }

    auto& hit = *icons[(size_t) i];

    if (event.mods.isCommandDown())
    {
        hit.setSelected (!hit.isSelected(), selection);
    }
    else if (event.mods.isShiftDown() && anchorIcon != -1)
    {
        // The range starts beside the anchor and flips each icon up to the clicked one. With the
        // anchor at 2 and a click on 5, icons 3, 4 and 5 change state and 2 keeps its own.
        if (i > anchorIcon)
            for (int k = anchorIcon + 1; k <= i; ++k)
                icons[(size_t) k]->setSelected (!icons[(size_t) k]->isSelected(), selection);
        else if (i < anchorIcon)
            for (int k = anchorIcon - 1; k >= i; --k)
                icons[(size_t) k]->setSelected (!icons[(size_t) k]->isSelected(), selection);
    }
    else if (!hit.isSelected())
    {
        // Reached only for an unselected icon. A plain click on a selected one keeps the whole
        // group, so that it can be dragged together.
        deselectAll();
        hit.setSelected (true, selection);
    }

    // An icon that was just switched off does not become the start of the next Shift range.
    if (hit.isSelected())
        anchorIcon = i;

    if (editMode)
    {
        grabbedIcon = i;
        dragStart = p;

        // The start positions let a move be computed from the total mouse distance instead of step
        // by step.
        for (auto& icon : icons)
        {
            icon->moveStartX = icon->x;
            icon->moveStartY = icon->y;
        }
    }

    press = Press::icon;
    updateSelectionBounds();
    renderIconImage();
}

void DevicePanel::mouseDrag (const juce::MouseEvent& event)
{
    using namespace device_panel_mouse_detail;

    // Small movements during a click are ignored, so selecting an icon does not shift it.
    if (juce::roundToInt (event.getDistanceFromDragStart()) < dragThreshold)
        return;

    const auto p = normalised (event);
    const float dx = p.x - dragStart.x, dy = p.y - dragStart.y;

    if (!isFinite (dx, dy))
        return;

    if (press == Press::layer)
    {
        const auto [x, y, w, h] = layerStartBounds;

        if (layerHandleHit[topLeft])
        {
            // Keeps the layer on the panel and at least 0.05 in size. With x = 0.2 and w = 0.5, dx
            // may run from -0.2 to 0.45. A drag of 0.6 becomes 0.45, giving x = 0.65 and w = 0.05,
            // and the right edge stays at 0.7.
            const float mx = clampLow (dx, -x, w - smallestLayer), my = clampLow (dy, -y, h - smallestLayer);
            writeLayerBounds (x + mx, y + my, w - mx, h - my);
        }
        else if (layerHandleHit[topRight])
        {
            const float mx = clampLow (dx, smallestLayer - w, 1.0f - (x + w)),
                        my = clampLow (dy, -y, h - smallestLayer);
            writeLayerBounds (x, y + my, w + mx, h - my);
        }
        else if (layerHandleHit[bottomLeft])
        {
            const float mx = clampLow (dx, -x, w - smallestLayer);
            const float my = clampLow (dy, smallestLayer - h, 1.0f - (y + h));
            writeLayerBounds (x + mx, y, w - mx, h + my);
        }
        else if (layerHandleHit[bottomRight])
        {
            writeLayerBounds (x, y, w + clampLow (dx, smallestLayer - w, 1.0f - (x + w)),
                              h + clampLow (dy, smallestLayer - h, 1.0f - (y + h)));
        }
        else
        {
            // Moving keeps the size, and the limits stop the layer at the panel's edges.
            writeLayerBounds (x + clampLow (dx, -x, 1.0f - x - w), y + clampLow (dy, -y, 1.0f - y - h), w, h);
        }
    }
    else if (press == Press::scale)
    {
        toolbar->setVisible (false);
        float minX = 1.0f, minY = 1.0f, maxRight = 0.0f, maxBottom = 0.0f;

        for (auto* icon : selection)
        {
            minX = juce::jmin (minX, icon->x);
            minY = juce::jmin (minY, icon->y);
            maxRight = juce::jmax (maxRight, icon->x + iconWidth (*icon));
            maxBottom = juce::jmax (maxBottom, icon->y + iconHeight (*icon));
        }

        const float ex = event.mods.isCommandDown() ? dy * aspect() : dx;
        // Scaling spreads the positions from the top left corner of the selection and leaves the
        // icon sizes alone. With a box from 0.2 to 0.6 and dx = 0.1 the factor is 1.25, so an icon
        // at 0.4 moves to 0.45.
        const float fx = 1.0f + ex / (maxRight - minX), fy = 1.0f + dy / (maxBottom - minY);

        // A selection without extent cannot be scaled: nothing non-finite reaches a head.
        if (std::isfinite (fx) && std::isfinite (fy))
            for (auto* icon : selection)
                icon->setPosition ((icon->x - minX) * fx + minX, (icon->y - minY) * fy + minY);

        // The next event scales the positions just written, so only the distance moved since this
        // event may count.
        dragStart = p;
        renderIconImage();
    }
    else if (press == Press::rotate)
    {
        toolbar->setVisible (false);
        const float theta = std::atan2 (p.y - selectionCentre.y, p.x - selectionCentre.x) - startAngle;
        const float step = event.mods.isCommandDown() ? coarseRotateStep : fineRotateStep;

        if (!(std::abs (theta) < step && theta > 0.01f))
        {
            // Cuts the angle down to whole steps, towards zero: with the 15° step, 40° becomes 30°
            // and -40° becomes -30°.
            const float phi = theta - std::fmod (theta, step);
            const float a = aspect();

            for (auto* icon : selection)
            {
                const float v = iconHeight (*icon) / 2.0f;
                const float A = icon->dragX + v - selectionCentre.x, C = icon->dragY + v - selectionCentre.y;
                // Horizontal and vertical fractions stand for different pixel lengths, so the
                // aspect factor converts between them where the axes mix. The half height is added
                // and taken off again, so an angle of 0 returns exactly the stored position.
                icon->setPosition (selectionCentre.x + std::cos (phi) * A - std::sin (phi) * C * a - v,
                                   selectionCentre.y + std::sin (phi) * A / a + std::cos (phi) * C - v);
            }

            renderIconImage();
        }
    }
    else if (rubberBand)
    {
        const float left = juce::jmin (dragStart.x, p.x), top = juce::jmin (dragStart.y, p.y);
        const float right = juce::jmax (dragStart.x, p.x), bottom = juce::jmax (dragStart.y, p.y);
        layerStartBounds = {left, top, right - left, bottom - top};

        for (auto& icon : icons)
        {
            // Touching the band is enough, edges included; the icon need not lie wholly inside.
            const bool touches = icon->x <= right && icon->x + iconWidth (*icon) >= left && icon->y <= bottom &&
                                 icon->y + iconHeight (*icon) >= top;

            // With the command key held, icons outside the band keep their state; without it they
            // are deselected again as the band shrinks away from them.
            if (touches)
                icon->setSelected (true, selection);
            else if (!event.mods.isCommandDown())
                icon->setSelected (false, selection);
        }

        renderIconImage();
    }

    // Set only by pressing an icon in edit mode, so the other gestures skip this block. All
    // selected icons move by the same distance and keep their spacing.
    if (editMode && grabbedIcon != -1)
    {
        for (auto& icon : icons)
            if (icon->isSelected())
                icon->setPosition (icon->moveStartX + p.x - dragStart.x, icon->moveStartY + p.y - dragStart.y);

        fitDisplay();
        renderIconImage();
    }

    updateSelectionBounds();
}

void DevicePanel::mouseUp (const juce::MouseEvent&)
{
    if (rubberBand)
    {
        rubberBand = false;
        panelImageStale = true;
        repaint();
    }

    if (editMode && grabbedIcon != -1)
    {
        // Each icon's present position is sent through setPosition once more, for unselected icons
        // too.
        for (auto& icon : icons)
            writeHead (*icon);

        repaint();
        // Must be reset here, or the next gesture would also move the selected icons.
        grabbedIcon = -1;
        configDirty = true;
    }

    press = Press::none;
    placeToolbar();
    refreshFaders();
    syncBeamWindow();
}
