#include "editor/devices/BeamRaster.h"

#include "editor/devices/BeamRasterKernels.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>

#if defined(__linux__)
#include <sched.h>
#endif

//==============================================================================
/** A body shape's coverage (0 .. 1) over its icon square grown by 2 pixels (rows of stride), and
    the part of it that is not 0, widened to whole blocks of pixels. */
struct BeamRaster::Mask
{
    int stride = 0;
    std::vector<float> coverage;
    juce::Rectangle<int> used;
};

/** What the raster keeps of one light between draws. */
struct BeamRaster::Head
{
    beam_raster::Beam beam;
    /** The layer pixels the beam may touch, and whether its shape is one to draw (whatever its colour). */
    juce::Rectangle<int> beamArea;
    bool shapeValid = false;
    /** The picture pixels of the body and yoke box, within the picture. */
    juce::Rectangle<int> patch;
    /** Where pixel (0, 0) of the mask or of yokePatch lies in the picture. */
    juce::Point<int> patchOrigin;
    /** The body's coverage, for a body without a yoke box. */
    const Mask* mask = nullptr;
    /** The body and the yoke box drawn through juce::Graphics. */
    juce::Image yokePatch;
    /** The layer pixels that the patch's bilinear samples read, and the layer there with this light's
        beam and every later one (laid out as beam_raster::Body::snapshot). */
    juce::Rectangle<int> snapshotArea;
    std::vector<float> snapshot;
};

//==============================================================================
/**
    Threads that share a job's items with the thread that hands it over. run() returns once every
    item is done; between jobs the threads wait on a condition variable.
*/
class BeamRaster::Workers
{
public:
    using Job = std::function<void (int thread, int item)>;

    explicit Workers (int count)
    {
        for (int t = 0; t < count; ++t)
            threads.emplace_back ([this, t] { loop (t + 1); });
    }

    ~Workers()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            quitting = true;
        }

        wake.notify_all();

        for (auto& thread : threads)
            thread.join();
    }

    /** Calls job (thread, item) for every item from 0 to count - 1; the caller is thread 0. */
    void run (int count, const Job& job)
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            current = &job;
            itemCount = count;
            next.store (0);
            ++generation;
        }

        wake.notify_all();
        work (0, job, count);

        // A thread that took items holds busy until it has done them; one that wakes later finds
        // none left.
        std::unique_lock<std::mutex> lock (mutex);
        finished.wait (lock, [this] { return busy == 0; });
        current = nullptr;
    }

private:
    void work (int thread, const Job& job, int count)
    {
        for (int item = next.fetch_add (1); item < count; item = next.fetch_add (1))
            job (thread, item);
    }

    void loop (int thread)
    {
        juce::uint64 seen = 0;
        std::unique_lock<std::mutex> lock (mutex);

        for (;;)
        {
            wake.wait (lock, [&] { return quitting || (generation != seen && current != nullptr); });

            if (quitting)
                return;

            seen = generation;
            const auto* job = current;
            const int count = itemCount;
            ++busy;
            lock.unlock();

            work (thread, *job, count);

            lock.lock();

            if (--busy == 0)
                finished.notify_all();
        }
    }

    std::mutex mutex;
    std::condition_variable wake, finished;
    const Job* current = nullptr;
    int itemCount = 0, busy = 0;
    juce::uint64 generation = 0;
    bool quitting = false;
    std::atomic<int> next{0};
    std::vector<std::thread> threads;
};

//==============================================================================
BeamRaster::BeamRaster (int reductionToUse, int threads)
    : reduction (juce::jlimit (1, 4, reductionToUse)),
      threadCount (threads < 0 ? workerThreadCount() : juce::jlimit (0, 8, threads))
{
}

BeamRaster::~BeamRaster() = default;

int BeamRaster::workerThreadCount() noexcept
{
    // The cores this process may run on, less the painting thread's; three beside it are plenty
    // for a plan's bands.
    int cores = (int) std::thread::hardware_concurrency();
#if defined(__linux__)
    cpu_set_t allowed;
    CPU_ZERO (&allowed);

    if (sched_getaffinity (0, sizeof (allowed), &allowed) == 0)
        cores = CPU_COUNT (&allowed);
#endif
    return juce::jlimit (0, 3, cores - 1);
}

void BeamRaster::resizeLayer (int width, int height)
{
    pictureWidth = width;
    pictureHeight = height;
    layerWidth = (width + reduction - 1) / reduction;
    layerHeight = (height + reduction - 1) / reduction;
    // Rows of whole blocks of pixels, so that a run's last block stays within its row.
    layerStride = (layerWidth + beam_raster::blockPixels - 1) / beam_raster::blockPixels * beam_raster::blockPixels;
    tilesAcross = (layerWidth + tileSize - 1) / tileSize;
    tilesDown = (layerHeight + tileSize - 1) / tileSize;

    // The four planes share one buffer, each starting at a different place within a 4 KiB page:
    // planes starting alike would have the processor take a store to one plane as a store to the
    // same pixel of the others, and stall the loads.
    const size_t pageFloats = 1024;
    planeSize = ((size_t) (layerStride * layerHeight) + pageFloats - 1) / pageFloats * pageFloats + 272;
    planes.assign (4 * planeSize, 0.0f);

    dirtyTiles.assign ((size_t) (tilesAcross * tilesDown), 1);
    paintedTiles.assign ((size_t) (tilesAcross * tilesDown), 0);
    paintedRows.assign ((size_t) layerHeight, 0);

    const auto stretchedLength = (size_t) (width + 4 * reduction + 4 + beam_raster::blockPadding);
    compositeRows.resize ((size_t) threadCount + 1);

    for (auto& rows : compositeRows)
    {
        for (auto& row : rows.layerRow)
            row.assign ((size_t) (layerWidth + 2 + beam_raster::blockPadding), 0.0f);

        for (auto& slot : rows.stretched)
            for (auto& row : slot)
                row.assign (stretchedLength, 0.0f);

        for (auto& row : rows.bodyRow)
            row.assign ((size_t) (width + beam_raster::blockPadding), 0.0f);
    }

    zeroRow.assign (stretchedLength, 0.0f);

    // Picture column x takes its value at layer position (x + 0.5) / k - 0.5 between two columns;
    // -1 and layerWidth are the padding, copies of the edge columns.
    columnIndex.resize ((size_t) width);
    columnWeight.resize ((size_t) width);

    for (int x = 0; x < width; ++x)
    {
        const float u = ((float) x + 0.5f) / (float) reduction - 0.5f;
        const float left = std::floor (u);
        columnIndex[(size_t) x] = (int) left;
        columnWeight[(size_t) x] = u - left;
    }

    // The masks belong to the icon sizes of the old picture; no head points at them any more.
    heads.clear();
    masks.clear();
}

juce::Rectangle<int> BeamRaster::snapshotAreaFor (juce::Rectangle<int> patch) const noexcept
{
    if (patch.isEmpty())
        return {};

    auto first = [this] (int p) { return (int) std::floor (((float) p + 0.5f) / (float) reduction - 0.5f); };
    const int x0 = std::max (0, first (patch.getX()));
    const int x1 = std::min (layerWidth - 1, first (patch.getRight() - 1) + 1);
    const int y0 = std::max (0, first (patch.getY()));
    const int y1 = std::min (layerHeight - 1, first (patch.getBottom() - 1) + 1);
    return juce::Rectangle<int>::leftTopRightBottom (x0, y0, x1 + 1, y1 + 1);
}

const BeamRaster::Mask& BeamRaster::maskFor (const DeviceLight& light)
{
    juce::uint32 cornerBits = 0;
    std::memcpy (&cornerBits, &light.corner, sizeof (cornerBits));
    const auto key = ((juce::uint64) cornerBits << 32) | ((juce::uint64) light.side << 2) | (juce::uint64) light.body;

    if (const auto found = masks.find (key); found != masks.end())
        return *found->second;

    // The body's shape drawn in opaque white through juce::Graphics, two pixels in from the edges,
    // on rows with room for a patch of whole blocks of pixels over the shape.
    auto mask = std::make_unique<Mask>();
    const int side = light.side + 4;
    const int stride = mask->stride =
        (side + 2 * beam_raster::blockPixels - 1) / beam_raster::blockPixels * beam_raster::blockPixels;
    juce::Image image (juce::Image::ARGB, stride, side, true);
    {
        juce::Graphics g (image);
        auto shape = light;
        shape.left = 2;
        shape.top = 2;
        shape.bodyColour = 0xFFFFFFFF;
        shape.yoke = 0;
        drawDeviceLightBody (g, shape);
    }

    mask->coverage.resize ((size_t) (stride * side + beam_raster::blockPadding));
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < side; ++y)
    {
        for (int x = 0; x < stride; ++x)
        {
            const auto alpha = reinterpret_cast<const juce::PixelARGB*> (data.getPixelPointer (x, y))->getAlpha();
            mask->coverage[(size_t) (y * stride + x)] = (float) alpha / 255.0f;

            if (alpha != 0)
                mask->used =
                    mask->used.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : mask->used.getUnion ({x, y, 1, 1});
        }
    }

    // Whole blocks across: the pixels past the shape have no coverage and stay as they are.
    mask->used.setWidth (std::min (stride - mask->used.getX(), (mask->used.getWidth() + beam_raster::blockPixels - 1) /
                                                                   beam_raster::blockPixels *
                                                                   beam_raster::blockPixels));

    return *masks.emplace (key, std::move (mask)).first->second;
}

//==============================================================================
void BeamRaster::prepare (Head& head, const DeviceLight& light, const DeviceLight* before)
{
    // What a light's geometry is, apart from its colours.
    auto sameBytes = [] (const DeviceLight& a, const DeviceLight& b, size_t from, size_t to)
    {
        return std::memcmp (reinterpret_cast<const char*> (&a) + from, reinterpret_cast<const char*> (&b) + from,
                            to - from) == 0;
    };

    const bool sameBody = before != nullptr && light.body == before->body &&
                          sameBytes (light, *before, offsetof (DeviceLight, left), offsetof (DeviceLight, beam)) &&
                          (light.yoke == 0 || light.bodyColour == before->bodyColour);
    const bool sameShape = before != nullptr && light.beam == before->beam &&
                           sameBytes (light, *before, offsetof (DeviceLight, radialGradient), sizeof (DeviceLight));

    if (!sameBody)
        prepareBody (head, light);

    prepareBeam (head, light, sameShape);
}

void BeamRaster::prepareBody (Head& head, const DeviceLight& light)
{
    using beam_raster::isUsable;
    const juce::Rectangle<int> picture (0, 0, pictureWidth, pictureHeight);

    // The body and the yoke box.
    head.mask = nullptr;
    head.yokePatch = {};
    head.patch = {};

    bool yokeUsable = light.yoke != 0 && isUsable (light.corner);

    for (const auto& p : light.yokeCorners)
        yokeUsable = yokeUsable && isUsable (p);

    for (const auto& p : light.yokeMark)
        yokeUsable = yokeUsable && isUsable (p);

    if (yokeUsable)
    {
        float minX = (float) light.left, minY = (float) light.top;
        float maxX = (float) (light.left + light.side), maxY = (float) (light.top + light.side);

        auto include = [&] (juce::Point<float> p)
        {
            minX = std::min (minX, p.x), maxX = std::max (maxX, p.x);
            minY = std::min (minY, p.y), maxY = std::max (maxY, p.y);
        };

        for (const auto& p : light.yokeCorners)
            include (p);

        for (const auto& p : light.yokeMark)
            include (p);

        auto box = juce::Rectangle<float>::leftTopRightBottom (minX, minY, maxX, maxY)
                       .expanded (2.0f)
                       .getSmallestIntegerContainer();
        box.setWidth ((box.getWidth() + beam_raster::blockPixels - 1) / beam_raster::blockPixels *
                      beam_raster::blockPixels);
        head.patch = box.getIntersection (picture);

        if (!head.patch.isEmpty())
        {
            head.yokePatch = juce::Image (juce::Image::ARGB, head.patch.getWidth(), head.patch.getHeight(), true);
            juce::Graphics g (head.yokePatch);
            g.setOrigin (-head.patch.getPosition());
            drawDeviceLightBody (g, light);
        }

        head.patchOrigin = head.patch.getPosition();
    }
    else if (light.body != DeviceLight::Body::none && light.side > 0 && isUsable (light.corner))
    {
        head.mask = &maskFor (light);
        head.patchOrigin = {light.left - 2, light.top - 2};
        head.patch = head.mask->used.translated (head.patchOrigin.x, head.patchOrigin.y).getIntersection (picture);
    }

    head.snapshotArea = snapshotAreaFor (head.patch);
    head.snapshot.resize (beam_raster::snapshotSize (head.snapshotArea));
}

void BeamRaster::prepareBeam (Head& head, const DeviceLight& light, bool sameShape)
{
    using beam_raster::isUsable;
    auto& beam = head.beam;
    const juce::Colour start (light.beamColour);
    const auto premultiplied = start.getPixelARGB();

    // A beam that only changed its colour keeps its shape.
    if (sameShape)
    {
        beam.colour[0] = (float) premultiplied.getRed() / 255.0f;
        beam.colour[1] = (float) premultiplied.getGreen() / 255.0f;
        beam.colour[2] = (float) premultiplied.getBlue() / 255.0f;
        beam.colour[3] = (float) premultiplied.getAlpha() / 255.0f;
        beam.visible = head.shapeValid && start.getAlpha() != 0 && !head.beamArea.isEmpty();
        return;
    }

    beam = {};
    head.beamArea = {};
    head.shapeValid = false;

    bool usable = isUsable (light.gradientStart) && isUsable (light.gradientEnd) && isUsable (light.centre) &&
                  isUsable (light.radius) && isUsable (light.fromAngle) && isUsable (light.toAngle);

    for (const auto& p : light.triangle)
        usable = usable && isUsable (p);

    if (light.beam == DeviceLight::Beam::none || !usable)
        return;

    beam.colour[0] = (float) premultiplied.getRed() / 255.0f;
    beam.colour[1] = (float) premultiplied.getGreen() / 255.0f;
    beam.colour[2] = (float) premultiplied.getBlue() / 255.0f;
    beam.colour[3] = (float) premultiplied.getAlpha() / 255.0f;

    const auto s = light.gradientStart, e = light.gradientEnd;

    if (light.radialGradient != 0)
    {
        // A radial gradient of no length is clear everywhere.
        const float length = s.getDistanceFrom (e);

        if (!(length > 0.0f))
            return;

        beam.radial = true;
        beam.gx = s.x + 0.5f;
        beam.gy = s.y + 0.5f;
        beam.invLength = 1.0f / length;
    }
    else
    {
        const float dx = e.x - s.x, dy = e.y - s.y;
        const float squared = dx * dx + dy * dy;

        if (!(squared > 0.0f))
            return;

        beam.vx = dx / squared;
        beam.vy = dy / squared;
        beam.v0 = -((s.x + 0.5f) * dx + (s.y + 0.5f) * dy) / squared;
    }

    beam.cx = light.centre.x;
    beam.cy = light.centre.y;
    beam.r = light.radius;

    if (light.beam == DeviceLight::Beam::triangle)
    {
        if (!beam.setTriangle (light.triangle))
            return;
    }
    else
    {
        if (!(beam.r > 0.0f))
            return;

        float a0 = light.fromAngle, a1 = light.toAngle;

        if (a1 < a0)
            std::swap (a0, a1);

        if (light.beam == DeviceLight::Beam::disc || a1 - a0 > juce::MathConstants<float>::pi * 1.999f)
            beam.setDisc();
        else if (a1 - a0 > 0.0f)
            beam.setPie (a0, a1);
        else
            return; // a pie of no width covers nothing
    }

    // The layer pixels whose squares may reach the shape.
    const float k = (float) reduction;
    auto column = [k] (float x)
    { return (int) juce::jlimit (-beam_raster::unbounded, beam_raster::unbounded, std::floor (x / k)); };
    const auto area = juce::Rectangle<int>::leftTopRightBottom (column (beam.minX) - 1, column (beam.minY) - 1,
                                                                column (beam.maxX) + 2, column (beam.maxY) + 2);
    head.beamArea = area.getIntersection ({0, 0, layerWidth, layerHeight});
    head.shapeValid = true;
    beam.visible = start.getAlpha() != 0 && !head.beamArea.isEmpty();
}

void BeamRaster::markDirty (juce::Rectangle<int> layerArea) noexcept
{
    if (layerArea.isEmpty())
        return;

    const int tx0 = layerArea.getX() / tileSize, tx1 = (layerArea.getRight() - 1) / tileSize;
    const int ty0 = layerArea.getY() / tileSize, ty1 = (layerArea.getBottom() - 1) / tileSize;

    for (int ty = ty0; ty <= ty1 && ty < tilesDown; ++ty)
        for (int tx = tx0; tx <= tx1 && tx < tilesAcross; ++tx)
            dirtyTiles[(size_t) (ty * tilesAcross + tx)] = 1;
}

//==============================================================================
beam_raster::Layer BeamRaster::layer() noexcept
{
    return {{plane (0), plane (1), plane (2), plane (3)}, layerWidth, layerHeight, layerStride, reduction};
}

bool BeamRaster::rasteriseArea (juce::Rectangle<int> area, std::vector<beam_raster::BandItem>& items)
{
    // Zero floats are zero bytes.
    for (int j = area.getY(); j < area.getBottom(); ++j)
        for (int p = 0; p < 4; ++p)
            std::memset (plane (p) + j * layerStride + area.getX(), 0, sizeof (float) * (size_t) area.getWidth());

    // The lights that reach the area, from the last to the first.
    items.clear();
    bool painted = false;

    for (size_t n = heads.size(); n-- > 0;)
    {
        auto& head = heads[n];
        beam_raster::BandItem item;

        if (head.beam.visible && head.beamArea.intersects (area))
        {
            item.beam = &head.beam;
            item.beamArea = head.beamArea;
            painted = true;
        }

        if (head.snapshotArea.intersects (area))
        {
            item.snapshot = head.snapshot.data();
            item.snapshotArea = head.snapshotArea;
        }

        if (item.beam != nullptr || item.snapshot != nullptr)
            items.push_back (item);
    }

    beam_raster::rasteriseBand (items.data(), (int) items.size(), area, layer());
    return painted;
}

void BeamRaster::markPainted (juce::Rectangle<int> layerArea, bool painted) noexcept
{
    for (int ty = layerArea.getY() / tileSize; ty * tileSize < layerArea.getBottom(); ++ty)
        for (int tx = layerArea.getX() / tileSize; tx * tileSize < layerArea.getRight(); ++tx)
            paintedTiles[(size_t) (ty * tilesAcross + tx)] = painted ? 1 : 0;
}

void BeamRaster::composite (const juce::Image::BitmapData& data, const std::vector<DeviceLight>& lights)
{
    // Room for the largest body's stretched snapshot rows.
    int widest = 0, tallest = 0;

    for (const auto& head : heads)
    {
        widest = std::max (widest, head.patch.getWidth());
        tallest = std::max (tallest, head.snapshotArea.getHeight());
    }

    const int bodyStride = widest + 4 * reduction + 4 + beam_raster::blockPadding;
    std::vector<beam_raster::Scratch> scratches (compositeRows.size());

    for (size_t t = 0; t < compositeRows.size(); ++t)
    {
        auto& rows = compositeRows[t];

        if (rows.bodyStretched.size() < (size_t) (4 * tallest * bodyStride))
            rows.bodyStretched.resize ((size_t) (4 * tallest * bodyStride));

        auto& scratch = scratches[t];

        for (int p = 0; p < 4; ++p)
        {
            scratch.layerRow[p] = rows.layerRow[p].data();
            scratch.stretched[0][p] = rows.stretched[0][p].data();
            scratch.stretched[1][p] = rows.stretched[1][p].data();
            scratch.bodyRow[p] = rows.bodyRow[p].data();
        }

        scratch.zeroRow = zeroRow.data();
        scratch.bodyStretched = rows.bodyStretched.data();
        scratch.bodyStride = bodyStride;
        scratch.columnIndex = columnIndex.data();
        scratch.columnWeight = columnWeight.data();
    }

    // A layer row is painted when any tile on its row of tiles is.
    for (int j = 0; j < layerHeight; ++j)
    {
        const auto* tiles = paintedTiles.data() + (j / tileSize) * tilesAcross;
        paintedRows[(size_t) j] =
            std::any_of (tiles, tiles + tilesAcross, [] (juce::uint8 t) { return t != 0; }) ? 1 : 0;
    }

    // Strips of picture rows touch no pixel of each other's: in each, the layer goes over the
    // picture and then the bodies, in order, as over the whole picture.
    constexpr int stripRows = 32;
    strips.clear();

    for (int y = 0; y < data.height; y += stripRows)
        strips.push_back ({y, std::min (data.height, y + stripRows)});

    if (strips.size() > 1 && threadCount > 0)
    {
        if (workers == nullptr)
            workers = std::make_unique<Workers> (threadCount);

        const Workers::Job job = [&] (int thread, int item)
        { compositeStrip (data, lights, strips[(size_t) item], scratches[(size_t) thread]); };
        workers->run ((int) strips.size(), job);
    }
    else
    {
        compositeStrip (data, lights, {0, data.height}, scratches[0]);
    }
}

void BeamRaster::compositeStrip (const juce::Image::BitmapData& data, const std::vector<DeviceLight>& lights,
                                 juce::Range<int> rows, const beam_raster::Scratch& scratch)
{
    const auto view = layer();
    beam_raster::compositeLayer (view, scratch, paintedRows.data(), data, rows.getStart(), rows.getEnd());

    for (size_t n = 0; n < lights.size(); ++n)
    {
        const auto& head = heads[n];
        const bool drawn = head.yokePatch.isValid();
        const auto patch =
            head.patch.getIntersection ({head.patch.getX(), rows.getStart(), head.patch.getWidth(), rows.getLength()});

        if (patch.isEmpty() || head.snapshotArea.isEmpty() || (!drawn && head.mask == nullptr))
            continue;

        const auto colour = juce::Colour (lights[n].bodyColour).getPixelARGB();

        // A body of no colour changes nothing.
        if (!drawn && colour.getAlpha() == 0)
            continue;

        beam_raster::Body body;
        body.patch = patch;
        body.snapshotArea = head.snapshotArea;
        body.snapshot = head.snapshot.data();
        body.origin = head.patchOrigin;
        std::optional<juce::Image::BitmapData> pixels;

        if (drawn)
        {
            pixels.emplace (head.yokePatch, juce::Image::BitmapData::readOnly);
            body.drawn = &*pixels;
        }
        else
        {
            body.mask = head.mask->coverage.data();
            body.maskStride = head.mask->stride;
            body.colour[0] = (float) colour.getRed();
            body.colour[1] = (float) colour.getGreen();
            body.colour[2] = (float) colour.getBlue();
            body.colour[3] = (float) colour.getAlpha();
        }

        beam_raster::compositeBody (view, scratch, body, data);
    }
}

//==============================================================================
void BeamRaster::draw (juce::Image& picture, const std::vector<DeviceLight>& lights)
{
    tilesRasterised = 0;

    if (!picture.isValid())
        return;

    if (picture.getFormat() != juce::Image::ARGB)
    {
        juce::Graphics g (picture);

        for (const auto& light : lights)
            drawDeviceLight (g, light);

        return;
    }

    // Icons of many sizes leave many masks behind; past a few dozen they go, and every head
    // takes the ones it needs again.
    if (masks.size() > maxMasks)
    {
        masks.clear();
        valid = false;
    }

    const bool resized = picture.getWidth() != pictureWidth || picture.getHeight() != pictureHeight;

    if (!valid || resized || lights.size() != heads.size())
    {
        if (resized || planes.empty())
            resizeLayer (picture.getWidth(), picture.getHeight());

        // The heads' buffers are kept for the new records.
        heads.resize (lights.size());

        for (size_t n = 0; n < lights.size(); ++n)
            prepare (heads[n], lights[n], nullptr);

        std::fill (dirtyTiles.begin(), dirtyTiles.end(), (juce::uint8) 1);
        valid = true;
    }
    else
    {
        for (size_t n = 0; n < lights.size(); ++n)
        {
            const auto& light = lights[n];
            const auto& before = previous[n];

            if (light == before)
                continue;

            // A new beam changes the layer where the old and the new one reach; a body that moved
            // needs the layer under its new place. A new colour of the body alone changes nothing there.
            auto& head = heads[n];
            const auto oldBeamArea = head.beamArea;
            const auto oldSnapshotArea = head.snapshotArea;
            const bool beamChanged = !light.sameBeam (before);
            prepare (head, light, &before);

            if (beamChanged)
            {
                markDirty (oldBeamArea);
                markDirty (head.beamArea);
            }

            if (head.snapshotArea != oldSnapshotArea)
                markDirty (head.snapshotArea);
        }
    }

    previous = lights;

    // Each row of tiles in runs of neighbouring dirty tiles, so that a beam's rows are long runs,
    // and each run in bands of a few rows: a band's rows of the four planes stay in the processor's
    // cache while the beams that reach it are laid in, and threads have bands to share.
    constexpr int bandRows = 16;
    bands.clear();

    for (int ty = 0; ty < tilesDown; ++ty)
    {
        for (int tx = 0; tx < tilesAcross;)
        {
            if (dirtyTiles[(size_t) (ty * tilesAcross + tx)] == 0)
            {
                ++tx;
                continue;
            }

            const int first = tx;

            while (tx < tilesAcross && dirtyTiles[(size_t) (ty * tilesAcross + tx)] != 0)
                dirtyTiles[(size_t) (ty * tilesAcross + tx++)] = 0;

            tilesRasterised += tx - first;
            const auto run = juce::Rectangle<int>::leftTopRightBottom (first * tileSize, ty * tileSize,
                                                                       std::min (layerWidth, tx * tileSize),
                                                                       std::min (layerHeight, (ty + 1) * tileSize));
            markPainted (run, false);

            for (int y = run.getY(); y < run.getBottom(); y += bandRows)
                bands.push_back (run.withTop (y).withBottom (std::min (run.getBottom(), y + bandRows)));
        }
    }

    // A tile is painted when a beam reaches any band of it.
    bandPainted.assign (bands.size(), 0);
    bandItems.resize ((size_t) threadCount + 1);

    if (bands.size() > 1 && threadCount > 0)
    {
        if (workers == nullptr)
            workers = std::make_unique<Workers> (threadCount);

        const Workers::Job job = [this] (int thread, int item)
        {
            const auto& band = bands[(size_t) item];
            bandPainted[(size_t) item] = rasteriseArea (band, bandItems[(size_t) thread]) ? 1 : 0;
        };
        workers->run ((int) bands.size(), job);
    }
    else
    {
        for (size_t n = 0; n < bands.size(); ++n)
            bandPainted[n] = rasteriseArea (bands[n], bandItems[0]) ? 1 : 0;
    }

    for (size_t n = 0; n < bands.size(); ++n)
        if (bandPainted[n] != 0)
            markPainted (bands[n], true);

    const juce::Image::BitmapData data (picture, juce::Image::BitmapData::readWrite);
    composite (data, lights);
}
