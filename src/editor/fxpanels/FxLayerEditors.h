#pragma once

#include "editor/fxpanels/FxShapePanel.h"

class FxCircle;
class FxMask;
class FxRect;
class FxStar;
class FxStarField;
class FxVideo;

/*
    The editors of the drawn layers and of the projected area. Each shows its layer's values when
    built and writes a value when the user changes it. Message thread.
*/

/** "Shape" and "Size" of an ellipse. */
class FxCirclePanel : public FxShapePanel
{
public:
    explicit FxCirclePanel (FxCircle& circle);
    FxCircle& getCircle() const noexcept { return *circle; }

    FxSlider& getShape() noexcept { return shape; }
    FxSlider& getSize() noexcept { return size; }

    void resized() override;

private:
    FxCircle* circle;
    FxSlider shape, size;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FxCirclePanel)
};

/** "Width", "Height" and their alignments of a rectangle. */
class FxRectPanel : public FxShapePanel
{
public:
    explicit FxRectPanel (FxRect& rect);
    FxRect& getRect() const noexcept { return *rect; }

    FxSlider& getWidthBar() noexcept { return width; }
    FxEnumSlider& getAlignW() noexcept { return alignW; }
    FxSlider& getHeightBar() noexcept { return height; }
    FxEnumSlider& getAlignH() noexcept { return alignH; }

    void resized() override;

private:
    FxRect* rect;
    FxSlider width;
    FxEnumSlider alignW;
    FxSlider height;
    FxEnumSlider alignH;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FxRectPanel)
};

/** "Type", "Size", "Blur" and "Invert" of a mask. */
class FxMaskPanel : public FxShapePanel
{
public:
    explicit FxMaskPanel (FxMask& mask);
    FxMask& getMask() const noexcept { return *mask; }

    FxEnumSlider& getType() noexcept { return type; }
    FxSlider& getSize() noexcept { return size; }
    FxSlider& getBlur() noexcept { return blur; }
    FxEnumSlider& getInvert() noexcept { return invert; }

    void resized() override;

private:
    FxMask* mask;
    FxEnumSlider type;
    FxSlider size, blur;
    FxEnumSlider invert;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FxMaskPanel)
};

/** "Points" and "Weight" of a star. */
class FxStarPanel : public FxShapePanel
{
public:
    explicit FxStarPanel (FxStar& star);
    FxStar& getStar() const noexcept { return *star; }

    FxSlider& getPoints() noexcept { return points; }
    FxSlider& getWeight() noexcept { return weight; }

    void resized() override;

private:
    FxStar* star;
    FxSlider points, weight;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FxStarPanel)
};

/** "Count", "Size", "Width" and "Height" of a star field. */
class FxStarFieldPanel : public FxShapePanel
{
public:
    explicit FxStarFieldPanel (FxStarField& starField);
    FxStarField& getStarField() const noexcept { return *starField; }

    FxSlider& getCount() noexcept { return count; }
    FxSlider& getSize() noexcept { return size; }
    FxSlider& getWidthBar() noexcept { return width; }
    FxSlider& getHeightBar() noexcept { return height; }

    void resized() override;

private:
    FxStarField* starField;
    FxSlider count, size, width, height;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FxStarFieldPanel)
};

/**
    The projected area's editor: a hint only (the area is moved and sized on the device panel).
    Building it copies the universe's projected area into the layer.
*/
class FxVideoPanel : public FxShapePanel
{
public:
    static constexpr const char* hintText = "Adjust the position and size to match your secondary screen or projector";

    explicit FxVideoPanel (FxVideo& projectedArea);

    FxVideo& getProjectedArea() const noexcept { return *projectedArea; }
    juce::Label& getHint() noexcept { return hint; }

    void resized() override;

private:
    FxVideo* projectedArea;
    juce::Label hint;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FxVideoPanel)
};

/** Registers the editors above and those of the text, picture and video layers
    (FxMediaLayerPanels.h) with the scene's panel registry, by the layers' tree types, so that a
    layer's createPanel() makes its editor. Call once at start-up (again does no harm). */
void registerFxLayerPanels();
