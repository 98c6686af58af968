#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <cstring>

/**
    The loops behind BeamRaster: rasterising one beam into the light layer, stretching the layer
    over the picture, and laying a body into the picture between the beams. They work on plain
    buffers; BeamRaster owns the buffers and decides what is drawn where.
*/
namespace beam_raster
{
/** Farther than any picture reaches, and still exact as an int. */
constexpr float unbounded = 1.0e7f;

/** The kernels take short rows in whole blocks of eight: every buffer they read or write that way
    (the scratch rows, the snapshots, the masks, the layer's planes) has this many elements to
    spare at its end. */
constexpr int blockPadding = 16;

/** The pixels of such a block. */
constexpr int blockPixels = 8;

/**
    Whether a number of a light record can be drawn with: finite and within ±unbounded. The test
    looks at the bits, since the raster is compiled to assume finite arithmetic (which lets min and
    max become single instructions); every number of a record is checked before any is used.
*/
inline bool isUsable (float v) noexcept
{
    juce::uint32 bits = 0;
    std::memcpy (&bits, &v, sizeof (bits));
    return (bits & 0x7f800000u) != 0x7f800000u && std::abs (v) <= unbounded;
}

inline bool isUsable (juce::Point<float> p) noexcept
{
    return isUsable (p.x) && isUsable (p.y);
}

//==============================================================================
/**
    A beam prepared for the scanlines, in picture pixels, with a pixel's value taken at its centre
    (x + 0.5, y + 0.5): the gradients are placed half a pixel on, since juce::Graphics takes a
    gradient's value at a pixel's top-left corner.
*/
struct Beam
{
    enum class Shape
    {
        pie,      ///< two edges and the circle
        widePie,  ///< the union of two edges' half-planes (more than half a circle), and the circle
        disc,     ///< the circle
        triangle, ///< three edges
    };

    bool visible = false;
    Shape shape = Shape::disc;
    /** The gradient's start colour: red, green and blue premultiplied, and alpha, 0 .. 1. */
    float colour[4]{};

    bool radial = false;
    /** Radial: the centre and 1 / the radius at which the gradient is clear. */
    float gx = 0.0f, gy = 0.0f, invLength = 0.0f;
    /** Linear: t = vx × x + vy × y + v0 runs from 0 at the start to 1 at the end. */
    float vx = 0.0f, vy = 0.0f, v0 = 0.0f;

    /** Straight edges: a × x + b × y + c ≥ 0 inside, (a, b) of length 1; 1 / a, 0 for an edge along a row. */
    int numEdges = 0;
    float ea[3]{}, eb[3]{}, ec[3]{}, invA[3]{};

    /** The circle of the pie and the disc. */
    float cx = 0.0f, cy = 0.0f, r = 0.0f;

    /** The picture pixels it may touch. */
    float minX = 0.0f, minY = 0.0f, maxX = 0.0f, maxY = 0.0f;

    /** The pie from a0 to a1 (radians, clockwise from twelve o'clock, 0 < a1 - a0 ≤ 2π) of the circle. */
    void setPie (float a0, float a1) noexcept;

    /** The whole circle. */
    void setDisc() noexcept;

    /** The triangle of the three points; false (and nothing to draw) when it has no area. */
    bool setTriangle (const juce::Point<float> (&p)[3]) noexcept;

private:
    void addEdge (float a, float b, float x, float y) noexcept;
};

//==============================================================================
/** The light layer: red, green and blue premultiplied, and alpha, 0 .. 1, in four planes of
    stride × height floats; a layer pixel covers reduction × reduction picture pixels. */
struct Layer
{
    float* planes[4];
    int width, height, stride, reduction;
};

/** Rows the composites work in, each with blockPadding to spare. */
struct Scratch
{
    /** Four rows of the layer's width plus two: a copy of a row with a padding pixel either side. */
    float* layerRow[4];
    /** Two slots of four rows of the picture's width plus 4 × reduction + 4: stretched layer rows. */
    float* stretched[2][4];
    /** A row as long as those, of zeros. */
    const float* zeroRow;
    /** Room for every snapshot row of a body stretched over its patch: 4 × the snapshot's height
        rows of bodyStride floats. */
    float* bodyStretched;
    int bodyStride;
    /** Four rows of the picture's width: a drawn body's pixels. */
    float* bodyRow[4];
    /** For each picture column, the left layer column of its bilinear pair, and the right one's weight. */
    const int* columnIndex;
    const float* columnWeight;
};

/** A body to lay into the picture. */
struct Body
{
    /** The picture pixels it covers (within the picture). */
    juce::Rectangle<int> patch;
    /** The layer pixels that the patch's bilinear samples read, and the layer there with this body's
        beam and every later one: four planes of the area's rows, each row with a copy of its first
        and last value either side (snapshotStride (area) floats a row). */
    juce::Rectangle<int> snapshotArea;
    const float* snapshot = nullptr;
    /** A body of one colour: its coverage (0 .. 1), whose pixel (0, 0) lies at origin in the
        picture, and its colour, premultiplied, 0 .. 255. */
    const float* mask = nullptr;
    int maskStride = 0;
    juce::Point<int> origin;
    float colour[4]{};
    /** Or a body drawn through juce::Graphics, whose pixel (0, 0) lies at origin. */
    const juce::Image::BitmapData* drawn = nullptr;
};

/** One light's part in rasterising a band of the layer, in the order of rasterising: from the last
    light to the first. */
struct BandItem
{
    /** The beam, if it reaches the band, and the layer pixels it may touch. */
    const Beam* beam = nullptr;
    juce::Rectangle<int> beamArea;
    /** Where the layer under the light's body is kept once its beam is in (see Body::snapshot), if
        the body reaches the band. */
    float* snapshot = nullptr;
    juce::Rectangle<int> snapshotArea;
};

/** The floats of one row of a snapshot of the area: its width and a padding value either side. */
inline int snapshotStride (juce::Rectangle<int> area) noexcept
{
    return area.getWidth() + 2;
}

/** The floats of a snapshot of the area (four planes), with blockPadding to spare. */
inline size_t snapshotSize (juce::Rectangle<int> area) noexcept
{
    return (size_t) (4 * snapshotStride (area) * area.getHeight() + blockPadding);
}

//==============================================================================
/**
    Rasterises the band (layer pixels, cleared by the caller): every item's beam, each under the
    ones before it in the list, and after each item's beam the part of the band under its body into
    its snapshot.
*/
void rasteriseBand (const BandItem* items, int count, juce::Rectangle<int> band, const Layer& layer) noexcept;

/**
    Stretches the layer over the ARGB picture's rows firstRow .. endRow - 1 and blends it on: the
    picture rows at y run over the layer rows whose entry in paintedRows is non-zero (one per layer
    row), others are left alone. Calls on rows apart may run on threads side by side, each with a
    scratch of its own.
*/
void compositeLayer (const Layer& layer, const Scratch& scratch, const juce::uint8* paintedRows,
                     const juce::Image::BitmapData& picture, int firstRow, int endRow) noexcept;

/**
    Blends the premultiplied ARGB image over the destination's pixels with its top-left at (x, y),
    clipped to the destination: pixel for pixel what juce::PixelARGB::blend gives, and so what
    drawing the image with juce::Graphics::drawImageAt gives. Both must be ARGB.
*/
void blendImageAt (const juce::Image::BitmapData& destination, const juce::Image& image, int x, int y) noexcept;

/** Fills the ARGB destination with the colour (premultiplied ARGB) and blends the ARGB image of the
    same size over it, as blendImageAt() would, in one pass. */
void fillAndBlend (const juce::Image::BitmapData& destination, juce::uint32 colour, const juce::Image& image) noexcept;

/** Lays the body into the ARGB picture, between the beams before it and the light over it, over
    the rows of its patch (a body cut to a strip of rows gives those rows of the whole body). */
void compositeBody (const Layer& layer, const Scratch& scratch, const Body& body,
                    const juce::Image::BitmapData& picture) noexcept;
} // namespace beam_raster
