#pragma once

#include "editor/devices/DeviceLight.h"

#include <juce_graphics/juce_graphics.h>

#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace beam_raster
{
struct BandItem;
struct Scratch;
struct Layer;
} // namespace beam_raster

//==============================================================================
/**
    Draws the lights of a plan over its picture, fast enough for hundreds of heads at every redraw.

    The beams are soft gradients that together cover many times the picture's area, more than
    juce::Graphics can fill in a frame. This class rasterises them itself, with scanline loops,
    into a light layer of reduced size (one layer pixel for reduction × reduction picture pixels),
    premultiplied and in floating point, and stretches the layer over the picture with bilinear
    filtering; the gradients are smooth, so the stretched layer looks like the full-size drawing,
    and only the beams' hard edges come out a little softer.

    The bodies over the icon squares keep their crisp edges: they are laid into the picture at full
    size, and in the order drawDeviceLight() draws one head after another. To that end the layer is
    built from the last head to the first, each beam laid under the ones after it, and at each head
    with a body the layer under that body is kept: it is the light of that head's beam and every
    later one, which lies over the body, while the earlier beams lie under it.

    The layer is kept in tiles between calls: a draw rasterises again only the tiles touched by a
    light whose record changed since the previous draw (all of them after invalidate(), a change
    of the picture's size or of the number of lights); the layer is then composited over the
    picture in full, since the picture under the lights is drawn afresh each time.

    Bands of dirty tiles touch no pixel of each other's, and neither do strips of the picture's
    rows, so a few threads of the raster's own rasterise the bands and composite the strips beside
    the caller; they are started at the first draw and wait, asleep, between draws.

    Not thread-safe: one thread (the one that paints the panel) uses an instance.
*/
class BeamRaster
{
public:
    /** The side of a layer tile, in layer pixels. */
    static constexpr int tileSize = 64;

    /** A raster whose light layer has one pixel for reduction × reduction picture pixels (1 .. 4),
        with up to threads threads besides the caller's (by default, as workerThreadCount() says). */
    explicit BeamRaster (int reduction = 2, int threads = -1);
    ~BeamRaster();

    /**
        Draws the lights, in order, over the picture, as drawDeviceLight() would draw them one after
        another; the picture holds what lies under the lights. The picture must be an ARGB image;
        any other format is drawn through juce::Graphics instead.
    */
    void draw (juce::Image& picture, const std::vector<DeviceLight>& lights);

    /** Forgets the layer, so that the next draw() rasterises every light. */
    void invalidate() noexcept { valid = false; }

    int getReduction() const noexcept { return reduction; }

    /** How many layer tiles the last draw() rasterised. */
    int getTilesRasterised() const noexcept { return tilesRasterised; }

    /** How many tiles the layer has. */
    int getTileCount() const noexcept { return tilesAcross * tilesDown; }

    /** How many threads besides the caller's rasterise a draw's bands, at most. */
    static int workerThreadCount() noexcept;

private:
    struct Head;
    struct Mask;
    class Workers;

    void resizeLayer (int width, int height);
    void prepare (Head& head, const DeviceLight& light, const DeviceLight* before);
    void prepareBody (Head& head, const DeviceLight& light);
    void prepareBeam (Head& head, const DeviceLight& light, bool sameShape);
    juce::Rectangle<int> snapshotAreaFor (juce::Rectangle<int> patch) const noexcept;
    void markDirty (juce::Rectangle<int> layerArea) noexcept;
    beam_raster::Layer layer() noexcept;
    bool rasteriseArea (juce::Rectangle<int> area, std::vector<beam_raster::BandItem>& items);
    void markPainted (juce::Rectangle<int> layerArea, bool painted) noexcept;
    void composite (const juce::Image::BitmapData& data, const std::vector<DeviceLight>& lights);
    void compositeStrip (const juce::Image::BitmapData& data, const std::vector<DeviceLight>& lights,
                         juce::Range<int> rows, const beam_raster::Scratch& scratch);
    const Mask& maskFor (const DeviceLight& light);

    const int reduction;
    const int threadCount;
    bool valid = false;
    int pictureWidth = 0, pictureHeight = 0;
    int layerWidth = 0, layerHeight = 0, layerStride = 0;
    int tilesAcross = 0, tilesDown = 0;
    int tilesRasterised = 0;

    /** Red, green and blue premultiplied, and alpha, each 0 .. 1: four planes of layerStride ×
        layerHeight, planeSize apart. */
    std::vector<float> planes;
    size_t planeSize = 0;
    float* plane (int p) noexcept { return planes.data() + (size_t) p * planeSize; }
    std::vector<juce::uint8> dirtyTiles, paintedTiles, paintedRows;

    std::vector<Head> heads;
    std::vector<DeviceLight> previous;
    /** The dirty bands of a draw, and the lights that reach a band, one list per thread. */
    std::vector<juce::Rectangle<int>> bands;
    std::vector<juce::uint8> bandPainted;
    std::vector<std::vector<beam_raster::BandItem>> bandItems;
    std::unique_ptr<Workers> workers;

    /** For each picture column, the left layer column of its bilinear pair and the right one's weight. */
    std::vector<int> columnIndex;
    std::vector<float> columnWeight;
    /** What one thread's compositing writes as it goes. */
    struct CompositeRows
    {
        /** One layer row of the four planes, one pixel of padding either side. */
        std::vector<float> layerRow[4];
        /** Two slots of a layer row's four planes stretched over the picture, from index 1 on. */
        std::vector<float> stretched[2][4];
        /** Every snapshot row of a body stretched over its patch. */
        std::vector<float> bodyStretched;
        /** One row of a body's own pixels, premultiplied, 0 .. 255. */
        std::vector<float> bodyRow[4];
    };

    /** One set of rows per thread, and a row of zeros as long as a stretched row. */
    std::vector<CompositeRows> compositeRows;
    std::vector<float> zeroRow;
    /** The strips of picture rows a draw composites, one thread a strip. */
    std::vector<juce::Range<int>> strips;

    /** Coverage masks of the body shapes, by kind, side and corner. */
    std::map<juce::uint64, std::unique_ptr<Mask>> masks;
    static constexpr size_t maxMasks = 48;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BeamRaster)
};
