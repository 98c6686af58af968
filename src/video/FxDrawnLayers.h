#pragma once

#include "video/FxShape.h"

/*
    The layers that draw vector shapes: an ellipse, an aligned rectangle, a black mask, an n-pointed
    star and a cloud of dots. Each has a default constructor (the defaults) and one from a scene
    element (null allowed), which reads the common attributes, the modifiers and its own properties.
    All but the mask fill with the layer's FxColour gradient.
*/

/** An ellipse: "shape" squashes it (above 0 lowers the height, below 0 the width), "size" is its
    diameter as a fraction of the layer's shorter side. Type 0, default name "Circle". */
class FxCircle : public FxShape
{
public:
    FxCircle();
    explicit FxCircle (const juce::XmlElement* element);

    std::unique_ptr<FxShape> clone() const override;
    void render (juce::Graphics& g, bool isOutput) override;
    void createProperties();

    std::unique_ptr<FxProperty> shape, size;
};

/** An aligned rectangle: "width", "height" as fractions of the layer, "alignw" (0 left, 1 centre,
    2 right), "alignh" (0 bottom, 1 centre, 2 top). Type 2, default name "Rectangle". */
class FxRect : public FxShape
{
public:
    FxRect();
    explicit FxRect (const juce::XmlElement* element);

    std::unique_ptr<FxShape> clone() const override;
    void render (juce::Graphics& g, bool isOutput) override;
    void createProperties();

    std::unique_ptr<FxProperty> width, height, alignw, alignh;
};

/** A black mask over the edges ("Frame"), one side ("Hor", "Vert") or the outside of a circle, with
    a soft edge. Type 3, default name "Mask". */
class FxMask : public FxShape
{
public:
    FxMask();
    explicit FxMask (const juce::XmlElement* element);

    std::unique_ptr<FxShape> clone() const override;
    void render (juce::Graphics& g, bool isOutput) override;
    void createProperties();

    std::unique_ptr<FxProperty> dimension, blur, maskType, maskInvert;
};

/** An n-pointed star with its first point straight up. Type 7, default name "Star". */
class FxStar : public FxShape
{
public:
    FxStar();
    explicit FxStar (const juce::XmlElement* element);

    std::unique_ptr<FxShape> clone() const override;
    void render (juce::Graphics& g, bool isOutput) override;
    void createProperties();

    std::unique_ptr<FxProperty> npoints, weight;
};

/**
    Dots at random places, drawn once into a 300 x 225 cache image that is stretched over the
    layer; the image is made again when the count, size, colours, repeat, blur or style change. The
    places come from the project's random generator. Type 8, default name "Starfield".
*/
class FxStarField : public FxShape
{
public:
    FxStarField();
    explicit FxStarField (const juce::XmlElement* element);

    std::unique_ptr<FxShape> clone() const override;
    void render (juce::Graphics& g, bool isOutput) override;
    void createProperties();

    /** Advances the common properties, then "width", "height", "starSize", "numStars". */
    void update (float elapsedMilliseconds) override;

    static constexpr int cacheWidth = 300;
    static constexpr int cacheHeight = 225;

    /** The cache image of the last render (null before the first). */
    const juce::Image* getStarImage() const noexcept { return starImage.get(); }

    std::unique_ptr<FxProperty> width, height, numStars, starSize;

private:
    struct CacheKey
    {
        int count = 0;
        int style = 0;
        float dotSize = 0.0f;
        juce::uint32 colourA = 0, colourB = 0;
        float repeat = 0.0f, blurValue = 0.0f;

        bool operator== (const CacheKey& other) const noexcept;
    };

    std::unique_ptr<juce::Image> starImage;
    CacheKey key;
};
