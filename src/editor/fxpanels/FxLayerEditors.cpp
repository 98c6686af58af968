/*
 * Lays out the editors of the layer types and registers a maker for each under its type name. A
 * panel's constructor ties its controls to the layer's own parameter objects, with their ranges
 * and starting values, and adds them to the content area. Its resized() lets the base class go
 * first and then fits the controls to the content area's size. registerFxLayerPanels() has to run
 * before a maker can be found under these names.
 */
#include "editor/fxpanels/FxLayerEditors.h"

#include "editor/fxpanels/FxMediaLayerPanels.h"
#include "platform/Locks.h"
#include "video/FxDrawnLayers.h"
#include "video/FxLayerRegistry.h"
#include "video/FxVideo.h"
#include "video/media/FxImage.h"
#include "video/media/FxText.h"
#include "video/media/FxVPX.h"

namespace
{
namespace fx_layer_editors_detail
{
using fxpanels::addControls;
using fxpanels::baseValueOf;
using fxpanels::choiceIndexOf;
using fxpanels::makeNaturalSizeBar;

/**
    Stacks the controls from the top, full width, each row pixels high (or what is left) with the
    gaps between; with lastTakesRest the last one takes the rest of the height.
*/
void stackRows (juce::Component& content, int row, std::initializer_list<juce::Component*> controls, bool lastTakesRest)
{
    const int w = content.getWidth();
    const int h = content.getHeight();
    int y = 0;
    size_t index = 0;

    for (auto* control : controls)
    {
        const bool last = ++index == controls.size();
        // Each height is cut to what is left: with 10 pixels left and a row of 25 the control gets
        // 10 and those after it 0. The last control can instead take all that remains, which also
        // uses up the pixels lost in rounding the row height.
        const int height = last && lastTakesRest ? juce::jmax (0, h - y) : juce::jmax (0, juce::jmin (h - y, row));
        control->setBounds (0, y, w, height);
        y += height;
        y += fxpanels::gapWithin (h - y);
    }
}

/** The row height of the four-row editors. */
int fourRowHeight (const juce::Component& content)
{
    // Keeps 15 pixels back for the three gaps between four rows: a height of 118 gives rows of 25,
    // with 3 pixels over.
    return juce::jmax (0, (content.getHeight() - 15) / 4);
}

// The position in the list is the number of the choice, which choiceIndexOf() supplies at the
// start, so reordering the names would change what each one selects. The list is built on the
// first call and lives on, so the reference stays valid.
const std::vector<juce::String>& horizontalAlignNames()
{
    static const std::vector<juce::String> names{"Left", "Centre", "Right"};
    return names;
}

// Counts from the bottom up: index 0 is "Bottom" and 2 is "Top".
const std::vector<juce::String>& verticalAlignNames()
{
    static const std::vector<juce::String> names{"Bottom", "Centre", "Top"};
    return names;
}

const std::vector<juce::String>& maskTypeNames()
{
    static const std::vector<juce::String> names{"Frame", "Hor", "Vert", "Circle"};
    return names;
}

template <typename Layer, typename Editor> void registerEditor (const char* typeName)
{
    FxLayerPanels::registerPanel (typeName,
                                  [] (FxShape& layer) -> juce::Component*
                                  {
                                      // The registry passes a plain FxShape, while the editor
                                      // needs the layer's own type. A layer of another type gets
                                      // null in place of an editor.
                                      if (auto* typed = dynamic_cast<Layer*> (&layer))
                                          return new Editor (*typed);

                                      return nullptr;
                                  });
}
} // namespace fx_layer_editors_detail
} // namespace

using namespace fx_layer_editors_detail;

//==============================================================================
FxCirclePanel::FxCirclePanel (FxCircle& layer)
    : FxShapePanel ("Circle", layer, true), circle (&layer),
      shape (layer.shape.get(), "Shape", true, -0.99f, 0.99f, 0.01f, baseValueOf (layer.shape.get()), false),
      size (layer.size.get(), "Size", true, 0.0f, 2.0f, 0.001f, baseValueOf (layer.size.get()), false)
{
    addControls (getContent(), {&shape, &size});
}

void FxCirclePanel::resized()
{
    FxShapePanel::resized();
    // Two controls at the height of a four-row editor: the rows match those of the mask and star
    // field editors, and the lower part of the area stays empty.
    stackRows (getContent(), fourRowHeight (getContent()), {&shape, &size}, false);
}

//==============================================================================
FxRectPanel::FxRectPanel (FxRect& layer)
    : FxShapePanel ("Rectangle", layer, true), rect (&layer),
      width (layer.width.get(), "Width", true, 0.01f, 4.0f, 0.001f, baseValueOf (layer.width.get()), false),
      alignW (layer.alignw.get(), "Align W", false, horizontalAlignNames(), choiceIndexOf (layer.alignw.get())),
      height (layer.height.get(), "Height", true, 0.01f, 4.0f, 0.001f, baseValueOf (layer.height.get()), false),
      alignH (layer.alignh.get(), "Align H", false, verticalAlignNames(), choiceIndexOf (layer.alignh.get()))
{
    addControls (getContent(), {&width, &alignW, &height, &alignH});
    makeNaturalSizeBar (width);
    makeNaturalSizeBar (height);
}

void FxRectPanel::resized()
{
    FxShapePanel::resized();
    const int w = getContent().getWidth();
    const int h = getContent().getHeight();
    // The alignment choices get a quarter of the width and the sliders the rest, in two rows of
    // about half the height. An area of 405 by 65 gives q = 100 and r = 30; the right column and
    // the lower row take the pixels lost in rounding.
    const int q = juce::jmax (0, juce::jmin (w, (w - 5) / 4));
    const int r = juce::jmax (0, juce::jmin (h, (h - 5) / 2));
    const int gx = fxpanels::gapWithin (w - q);
    const int gy = fxpanels::gapWithin (h - r);

    alignW.setBounds (0, 0, q, r);
    width.setBounds (q + gx, 0, w - q - gx, r);
    alignH.setBounds (0, r + gy, q, h - r - gy);
    height.setBounds (q + gx, r + gy, w - q - gx, h - r - gy);
}

//==============================================================================
FxMaskPanel::FxMaskPanel (FxMask& layer)
    : FxShapePanel ("Mask", layer, true), mask (&layer),
      type (layer.maskType.get(), "Type", true, maskTypeNames(), choiceIndexOf (layer.maskType.get())),
      size (layer.dimension.get(), "Size", true, 0.01f, 1.0f, 0.001f, baseValueOf (layer.dimension.get()), false),
      blur (layer.blur.get(), "Blur", true, 0.0f, 1.0f, 0.001f, baseValueOf (layer.blur.get()), false),
      invert (layer.maskInvert.get(), "Invert", true, fxpanels::onOffChoices(), choiceIndexOf (layer.maskInvert.get()))
{
    addControls (getContent(), {&type, &size, &blur, &invert});
}

void FxMaskPanel::resized()
{
    FxShapePanel::resized();
    // The last control, invert, takes the height left over by the other three.
    stackRows (getContent(), fourRowHeight (getContent()), {&type, &size, &blur, &invert}, true);
}

//==============================================================================
FxStarPanel::FxStarPanel (FxStar& layer)
    : FxShapePanel ("Star", layer, true), star (&layer),
      points (layer.npoints.get(), "Points", true, 2.0f, 20.0f, 1.0f, baseValueOf (layer.npoints.get()), false),
      weight (layer.weight.get(), "Weight", true, 0.1f, 1.0f, 0.001f, baseValueOf (layer.weight.get()), false)
{
    addControls (getContent(), {&points, &weight});
    // This is a whole number from 2 to 20, not a share of something, so it is not shown as a
    // percentage.
    points.setShowsPercent (false);
}

void FxStarPanel::resized()
{
    FxShapePanel::resized();
    // Unlike the circle's, these two rows fill the area: a height of 65 gives 30 for each after
    // the gap of 5.
    stackRows (getContent(), juce::jmax (0, (getContent().getHeight() - 5) / 2), {&points, &weight}, true);
}

//==============================================================================
FxStarFieldPanel::FxStarFieldPanel (FxStarField& layer)
    : FxShapePanel ("Star Field", layer, true), starField (&layer),
      count (layer.numStars.get(), "Count", true, 20.0f, 3000.0f, 1.0f, baseValueOf (layer.numStars.get()), false),
      size (layer.starSize.get(), "Size", true, 0.001f, 0.05f, 0.001f, baseValueOf (layer.starSize.get()), false),
      width (layer.width.get(), "Width", true, 0.01f, 4.0f, 0.001f, baseValueOf (layer.width.get()), false),
      height (layer.height.get(), "Height", true, 0.01f, 4.0f, 0.001f, baseValueOf (layer.height.get()), false)
{
    addControls (getContent(), {&count, &size, &width, &height});
    // Puts 100 at the middle of the slider's travel. On an even scale from 20 to 3000 it would sit
    // less than 3 percent along, and small counts would be hard to set.
    count.setSkewFactorFromMidPoint (100.0);
    count.setShowsPercent (false);
    makeNaturalSizeBar (width);
    makeNaturalSizeBar (height);
}

void FxStarFieldPanel::resized()
{
    FxShapePanel::resized();
    // The order on screen is not that of the members: width and height come first, and size,
    // passed last, takes the remaining height.
    stackRows (getContent(), fourRowHeight (getContent()), {&width, &height, &count, &size}, true);
}

//==============================================================================
FxVideoPanel::FxVideoPanel (FxVideo& layer)
    : FxShapePanel ("Projected Area", layer, false), projectedArea (&layer), hint ({}, hintText)
{
    hint.setJustificationType (juce::Justification::centred);
    getContent().addAndMakeVisible (hint);

    // Held to the end of the constructor, so loadProjectedArea() runs under the scene lock whoever
    // makes the panel. JUCE's CriticalSection is re-entrant, so a caller that already holds this
    // lock on the same thread is not blocked.
    const juce::ScopedLock sceneEdit (platform::sceneLock());
    projectedArea->loadProjectedArea();
}

void FxVideoPanel::resized()
{
    FxShapePanel::resized();
    // This editor adds no controls of its own, so the hint gets the whole content area.
    hint.setBounds (getContent().getLocalBounds());
}

//==============================================================================
void registerFxLayerPanels()
{
    // Each line ties a type name to a layer class and its editor. A name paired with the wrong
    // layer class would still compile, but the cast in registerEditor() would then yield no
    // editor.
    registerEditor<FxCircle, FxCirclePanel> ("FxCircle");
    registerEditor<FxRect, FxRectPanel> ("FxRect");
    registerEditor<FxMask, FxMaskPanel> ("FxMask");
    registerEditor<FxStar, FxStarPanel> ("FxStar");
    registerEditor<FxStarField, FxStarFieldPanel> ("FxStarField");
    registerEditor<FxVideo, FxVideoPanel> ("FxVideo");
    registerEditor<FxText, FxTextPanel> ("FxText");
    registerEditor<FxImage, FxImagePanel> ("FxImage");
    registerEditor<FxVPX, FxVPXPanel> ("FxVPX");
}
