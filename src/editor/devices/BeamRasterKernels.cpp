#include "editor/devices/BeamRasterKernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// The loops here are written so that the compiler vectorises them (this file is compiled with -O3,
// without errno and floating-point traps, and for finite arithmetic): separate planes for the
// colour channels, restrict-qualified pointers, no branches in the inner loops, and the runs of a
// row taken in whole blocks of eight pixels, those of a block outside the run getting level 0, so
// that no run ends in a loop of single pixels. The entry points are compiled twice, for x86-64
// processors with AVX2 and FMA and for any other, and the processor picks one at load time.

// Not in the sanitizer builds: a clone's resolver runs while the library loads, before
// ThreadSanitizer's runtime is ready, and crashes there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define BEAM_RASTER_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define BEAM_RASTER_SANITIZED 1
#endif
#endif

#if defined(BEAM_RASTER_SANITIZED)
#define BEAM_RASTER_CLONES
#elif defined(__x86_64__) && defined(__clang__)
#define BEAM_RASTER_CLONES __attribute__ ((target_clones ("avx2", "default")))
#elif defined(__x86_64__) && defined(__GNUC__)
#define BEAM_RASTER_CLONES __attribute__ ((target_clones ("arch=x86-64-v3", "default")))
#else
#define BEAM_RASTER_CLONES
#endif

#if defined(__GNUC__)
#define BEAM_RASTER_INLINE inline __attribute__ ((always_inline))
#else
#define BEAM_RASTER_INLINE inline
#endif

namespace beam_raster
{
namespace
{
constexpr float pi = juce::MathConstants<float>::pi;

/** The pixels of a run are taken in aligned blocks of this many: one AVX2 register of floats. */
constexpr int lanes = blockPixels;

BEAM_RASTER_INLINE int blockStart (int i) noexcept
{
    return i & ~(lanes - 1);
}

BEAM_RASTER_INLINE int blockEnd (int i) noexcept
{
    return (i + lanes - 1) & ~(lanes - 1);
}

BEAM_RASTER_INLINE float clamp01 (float v) noexcept
{
    return std::min (1.0f, std::max (0.0f, v));
}

BEAM_RASTER_INLINE juce::uint32 toByte (float v) noexcept
{
    return (juce::uint32) (int) std::min (255.0f, std::max (0.0f, v) + 0.5f);
}

/** An interval of x on one row (in picture pixels) where a shape's conditions hold. */
struct Span
{
    float lo = -unbounded, hi = unbounded;

    void above (float x) noexcept { lo = std::max (lo, x); }
    void below (float x) noexcept { hi = std::min (hi, x); }
    void clear() noexcept { lo = unbounded, hi = -unbounded; }
    bool isEmpty() const noexcept { return !(lo <= hi); }
};

/** What a row's runs need: the pixel size k, and the beam's terms that vary along the row. */
struct RowTerms
{
    float k, invK;
    /** Radial: the gradient's dy², and the offset of a pixel's x from the gradient's centre at i = 0. */
    float gradientDy2, gradientDx0;
    /** Linear: t at i = 0 and its step per pixel. */
    float t0, tStep;
    /** Each edge's coverage at i = 0 and its step per pixel. */
    float edge0[3], edgeStep[3];
    /** The circle: dy² and the offset of a pixel's x from its centre at i = 0. */
    float circleDy2, circleDx0;
};

//==============================================================================
/**
    Lays the beam's light under what the row holds from i0 to i1, in whole blocks: where a pixel is
    already partly covered, the light shows only through what is still clear. Building the layer
    from the last light to the first this way gives the same picture as drawing each light over the
    ones before.

    In the blocks outside inner0 .. inner1 each pixel's share of the shape is worked out (0.5 + its
    distance inside an edge in pixels, 0 .. 1; summed, two close parallel edges give the width of
    the sliver between them), with circleEdge its share of the circle too, and the pixels outside
    i0 .. i1 get nothing; the blocks between lie wholly inside the shape.
*/
template <Beam::Shape shape, bool circleEdge, bool radial>
BEAM_RASTER_INLINE void layUnder (float* __restrict r, float* __restrict g, float* __restrict b, float* __restrict a,
                                  int i0, int i1, int inner0, int inner1, const Beam& beam, const RowTerms& t) noexcept
{
    const float c0 = beam.colour[0], c1 = beam.colour[1], c2 = beam.colour[2], c3 = beam.colour[3];
    constexpr int numEdges = shape == Beam::Shape::triangle ? 3 : (shape == Beam::Shape::disc ? 0 : 2);
    const float k = t.k, invLength = beam.invLength, gradientDy2 = t.gradientDy2, gradientDx0 = t.gradientDx0;
    const float t0 = t.t0, tStep = t.tStep, circleDy2 = t.circleDy2, circleDx0 = t.circleDx0;
    const float radius = beam.r, invK = t.invK;
    float edge0[3], edgeStep[3];

    for (int e = 0; e < 3; ++e)
        edge0[e] = t.edge0[e], edgeStep[e] = t.edgeStep[e];

    auto gradient = [&] (float fi)
    {
        if constexpr (radial)
        {
            const float dx = k * fi + gradientDx0;
            return std::max (0.0f, 1.0f - std::sqrt (dx * dx + gradientDy2) * invLength);
        }
        else
        {
            return 1.0f - clamp01 (t0 + tStep * fi);
        }
    };

    // The blocks inside the shape, then those at the run's ends.
    for (int block = inner0; block < inner1; block += lanes)
    {
        for (int lane = 0; lane < lanes; ++lane)
        {
            const int i = block + lane;
            const float w = (1.0f - a[i]) * gradient ((float) i);
            r[i] += w * c0;
            g[i] += w * c1;
            b[i] += w * c2;
            a[i] += w * c3;
        }
    }

    const int ends[2][2] = {{blockStart (i0), std::min (inner0, blockEnd (i1))},
                            {std::max (inner1, inner0), blockEnd (i1)}};

    for (const auto& end : ends)
        for (int block = end[0]; block < end[1]; block += lanes)
        {
            for (int lane = 0; lane < lanes; ++lane)
            {
                const int i = block + lane;
                const float fi = (float) i;
                float cover = 1.0f;

                if constexpr (numEdges > 0)
                {
                    float sum = 0.0f;

                    for (int e = 0; e < numEdges; ++e)
                        sum += clamp01 (edge0[e] + edgeStep[e] * fi);

                    cover = shape == Beam::Shape::widePie ? std::min (1.0f, sum)
                                                          : std::max (0.0f, sum - (float) (numEdges - 1));
                }

                if constexpr (circleEdge)
                {
                    const float dx = k * fi + circleDx0;
                    const float inside = clamp01 (0.5f + (radius - std::sqrt (dx * dx + circleDy2)) * invK);
                    cover = std::max (0.0f, cover + inside - 1.0f);
                }

                const float level = i >= i0 && i < i1 ? gradient (fi) * cover : 0.0f;
                const float w = (1.0f - a[i]) * level;
                r[i] += w * c0;
                g[i] += w * c1;
                b[i] += w * c2;
                a[i] += w * c3;
            }
        }
}

/**
    Rasterises the beam into row j of the layer from x0 to x1 (layer pixels): where on the row the
    shape may cover a pixel at all (more than half a pixel outside an edge there is none), and where
    the run lies inside the circle's edge (half a pixel inside it), where no share of the circle
    need be worked out.
*/
template <Beam::Shape shape, bool radial>
BEAM_RASTER_INLINE void rasteriseRow (const Beam& beam, int j, int x0, int x1, const Layer& layer) noexcept
{
    constexpr bool hasCircle = shape != Beam::Shape::triangle;
    const float k = (float) layer.reduction, h = 0.5f * k, invK = 1.0f / k;
    RowTerms t;
    t.k = k, t.invK = invK;

    const float y = k * (float) j + h;
    // Where the shape may cover a pixel at all, where its edges leave pixels whole, and where the
    // circle does.
    Span reach, whole, inside;

    for (int e = 0; e < beam.numEdges; ++e)
    {
        const float a = beam.ea[e], q = beam.eb[e] * y + beam.ec[e];

        // The edge's coverage along the row: 0.5 + (a × (k i + h) + q) / k.
        t.edge0[e] = 0.5f + (a * h + q) * invK;
        t.edgeStep[e] = a;

        if (shape == Beam::Shape::widePie)
            continue; // the union of the two half-planes reaches everywhere on the row

        const float invA = beam.invA[e];

        if (invA > 0.0f)
        {
            reach.above ((-h - q) * invA);
            whole.above ((h - q) * invA);
        }
        else if (invA < 0.0f)
        {
            reach.below ((-h - q) * invA);
            whole.below ((h - q) * invA);
        }
        else if (q <= -h)
        {
            return;
        }
        else if (q < h)
        {
            whole.clear();
        }
    }

    if (shape == Beam::Shape::widePie)
        whole.clear(); // its edges are worked out everywhere

    // Pixel i has its centre at k × i + h.
    auto index = [h, invK] (float x) { return (x - h) * invK; };
    bool crossesCircle = false;

    if (hasCircle)
    {
        const float dy = y - beam.cy, dy2 = dy * dy;
        const float innerRadius = beam.r - h;
        t.circleDy2 = dy2;
        t.circleDx0 = h - beam.cx;

        // A run between the edges whose two ends lie half a pixel inside the circle lies inside it
        // (a pie's run mostly does); otherwise the circle limits the run, and its ends cross its edge.
        auto insideCircle = [&] (float x) { return (x - beam.cx) * (x - beam.cx) + dy2 <= innerRadius * innerRadius; };

        const bool runInside = shape == Beam::Shape::pie && innerRadius > 0.0f && !reach.isEmpty() &&
                               insideCircle (reach.lo) && insideCircle (reach.hi);

        if (!runInside)
        {
            const float outer = (beam.r + h) * (beam.r + h) - dy2;

            if (!(outer > 0.0f))
                return;

            const float reachX = std::sqrt (outer);
            reach.above (beam.cx - reachX);
            reach.below (beam.cx + reachX);
            crossesCircle = true;

            const float inner = innerRadius * innerRadius - dy2;

            if (innerRadius > 0.0f && inner > 0.0f)
            {
                const float insideX = std::sqrt (inner);
                inside.lo = beam.cx - insideX;
                inside.hi = beam.cx + insideX;
            }
            else
            {
                inside.clear();
            }
        }
    }

    if (reach.isEmpty())
        return;

    const int i0 = std::max (x0, (int) std::floor (index (std::max (reach.lo, -unbounded))));
    const int i1 = std::min (x1, (int) std::ceil (index (std::min (reach.hi, unbounded))) + 1);

    if (i0 >= i1)
        return;

    if (radial)
    {
        const float dy = y - beam.gy;
        t.gradientDy2 = dy * dy;
        t.gradientDx0 = h - beam.gx;
    }
    else
    {
        t.t0 = beam.vx * h + beam.vy * y + beam.v0;
        t.tStep = beam.vx * k;
    }

    const size_t offset = (size_t) (j * layer.stride);
    float* const r = layer.planes[0] + offset;
    float* const g = layer.planes[1] + offset;
    float* const b = layer.planes[2] + offset;
    float* const a = layer.planes[3] + offset;

    // The blocks wholly inside the edges and the circle need no share worked out; the blocks at
    // the run's ends do.
    if (crossesCircle)
    {
        whole.above (inside.lo);
        whole.below (inside.hi);
    }

    int inner0 = blockEnd (i1), inner1 = blockEnd (i1);

    if (!whole.isEmpty())
    {
        inner0 = blockEnd (juce::jlimit (i0, i1, (int) std::ceil (index (std::max (whole.lo, -unbounded)))));
        inner1 = blockStart (juce::jlimit (i0, i1, (int) std::floor (index (std::min (whole.hi, unbounded))) + 1));
    }

    if (crossesCircle)
        layUnder<shape, true, radial> (r, g, b, a, i0, i1, inner0, inner1, beam, t);
    else
        layUnder<shape, false, radial> (r, g, b, a, i0, i1, inner0, inner1, beam, t);
}

/** rasteriseRow() for the rows j0 .. j1 of the beam, so that its terms stay at hand from row to row. */
template <Beam::Shape shape, bool radial>
BEAM_RASTER_INLINE void rasteriseRows (const Beam& beam, int j0, int j1, int x0, int x1, const Layer& layer) noexcept
{
    for (int j = j0; j < j1; ++j)
        rasteriseRow<shape, radial> (beam, j, x0, x1, layer);
}

/** rasteriseRows() for the beam's gradient, radial or linear. */
template <Beam::Shape shape>
BEAM_RASTER_INLINE void rasteriseBeamRows (const Beam& beam, int j0, int j1, int x0, int x1,
                                           const Layer& layer) noexcept
{
    if (beam.radial)
        rasteriseRows<shape, true> (beam, j0, j1, x0, x1, layer);
    else
        rasteriseRows<shape, false> (beam, j0, j1, x0, x1, layer);
}

//==============================================================================
/**
    Stretches one plane's row over picture columns x0 .. x1: in[i - start] is layer column i (from
    start - 1 to start + the row's length, the ends padding), and out[1 + x - x0] receives picture
    column x (out has room for a column either side).
*/
BEAM_RASTER_INLINE void stretchRow (float* __restrict out, const float* __restrict in, int start, int x0, int x1,
                                    const Layer& layer, const Scratch& scratch) noexcept
{
    if (layer.reduction == 1)
    {
        std::memcpy (out + 1, in + x0 - start, sizeof (float) * (size_t) (x1 - x0));
    }
    else if (layer.reduction == 2)
    {
        // Column 2i lies a quarter of the way from layer column i to i - 1, column 2i + 1 a quarter
        // of the way to i + 1. The first pair may begin a column before x0.
        const int first = x0 / 2;
        const float* __restrict from = in + first - start;
        float* __restrict to = out + 1 + 2 * first - x0;
        const int pairs = blockEnd ((x1 + 1) / 2 - first);

        for (int n = 0; n < pairs; ++n)
        {
            const float here = 0.75f * from[n];
            to[2 * n] = here + 0.25f * from[n - 1];
            to[2 * n + 1] = here + 0.25f * from[n + 1];
        }
    }
    else
    {
        for (int x = x0; x < x1; ++x)
        {
            const int i = scratch.columnIndex[x] - start;
            const float w = scratch.columnWeight[x];
            out[1 + x - x0] = in[i] + (in[i + 1] - in[i]) * w;
        }
    }
}

/**
    The light along a picture row: between two stretched rows of the layer (or of a snapshot),
    top + (bottom - top) × weight, each plane's column x at index x of its pointer.
*/
struct LightRows
{
    const float* top[4];
    const float* bottom[4];
    float weight;
};

/** Picture pixels x0 .. x0 + count with the light blended over them: light × 255 + pixel × (1 - alpha). */
BEAM_RASTER_INLINE void blendOver (juce::uint32* __restrict pixels, const LightRows& light, int x0, int count) noexcept
{
    // The only stores are to the pixels, which no float read can alias.
    const float* tr = light.top[0] + x0;
    const float* tg = light.top[1] + x0;
    const float* tb = light.top[2] + x0;
    const float* ta = light.top[3] + x0;
    const float* br = light.bottom[0] + x0;
    const float* bg = light.bottom[1] + x0;
    const float* bb = light.bottom[2] + x0;
    const float* ba = light.bottom[3] + x0;
    const float w = light.weight;

    for (int x = 0; x < count; ++x)
    {
        const juce::uint32 p = pixels[x];
        const float a = ta[x] + (ba[x] - ta[x]) * w;
        const float clear = 1.0f - a;
        const float pb = (float) (int) (p & 0xffu) * clear + (tb[x] + (bb[x] - tb[x]) * w) * 255.0f;
        const float pg = (float) (int) ((p >> 8) & 0xffu) * clear + (tg[x] + (bg[x] - tg[x]) * w) * 255.0f;
        const float pr = (float) (int) ((p >> 16) & 0xffu) * clear + (tr[x] + (br[x] - tr[x]) * w) * 255.0f;
        const float pa = (float) (int) (p >> 24) * clear + a * 255.0f;
        pixels[x] = (toByte (pa) << 24) | (toByte (pr) << 16) | (toByte (pg) << 8) | toByte (pb);
    }
}

/**
    A body laid into ARGB pixels between the beams: light is what lies over the body (0 .. 1),
    body (0 .. 255, premultiplied) the body itself, and each pixel holds the light of every beam
    over what lay under the body. The beams before the body are the pixel less the light over it;
    the body covers them, and the light over it shines on top. The body is either of one colour
    (premultiplied, 0 .. 255) scaled by a coverage per pixel (0 .. 1), or of a colour per pixel.
*/
template <bool masked>
BEAM_RASTER_INLINE void layBody (juce::uint32* __restrict pixels, const LightRows& light, int x0, int count,
                                 const float* mask, const float (&colour)[4], const float* const (&body)[4]) noexcept
{
    const float* tr = light.top[0] + x0;
    const float* tg = light.top[1] + x0;
    const float* tb = light.top[2] + x0;
    const float* ta = light.top[3] + x0;
    const float* br = light.bottom[0] + x0;
    const float* bg = light.bottom[1] + x0;
    const float* bb = light.bottom[2] + x0;
    const float* ba = light.bottom[3] + x0;
    const float w = light.weight;
    const float cr = colour[0], cg = colour[1], cb = colour[2], ca = colour[3];
    const float* bodyR = body[0];
    const float* bodyG = body[1];
    const float* bodyB = body[2];
    const float* bodyA = body[3];

    for (int x = 0; x < count; ++x)
    {
        const juce::uint32 p = pixels[x];
        const float cover = masked ? mask[x] : 1.0f;
        const float lr = tr[x] + (br[x] - tr[x]) * w, lg = tg[x] + (bg[x] - tg[x]) * w;
        const float lb = tb[x] + (bb[x] - tb[x]) * w, la = ta[x] + (ba[x] - ta[x]) * w;
        const float bodyAlpha = masked ? ca * cover : bodyA[x];
        const float over = 1.0f - la;
        const float under = 1.0f - bodyAlpha * (1.0f / 255.0f);
        auto channel = [&] (float pixel, float lit, float shade)
        {
            lit *= 255.0f;
            return lit + over * shade + under * (pixel - lit);
        };

        const float pb = channel ((float) (int) (p & 0xffu), lb, masked ? cb * cover : bodyB[x]);
        const float pg = channel ((float) (int) ((p >> 8) & 0xffu), lg, masked ? cg * cover : bodyG[x]);
        const float pr = channel ((float) (int) ((p >> 16) & 0xffu), lr, masked ? cr * cover : bodyR[x]);
        const float pa = channel ((float) (int) (p >> 24), la, bodyAlpha);
        pixels[x] = (toByte (pa) << 24) | (toByte (pr) << 16) | (toByte (pg) << 8) | toByte (pb);
    }
}

/** Copies count floats of a row into out with a copy of its first and last either side: out[-1 .. count]. */
BEAM_RASTER_INLINE void padRow (float* __restrict out, const float* __restrict in, int count) noexcept
{
    std::memcpy (out, in, sizeof (float) * (size_t) count);
    out[-1] = out[0];
    out[count] = out[count - 1];
}

/** Blends count premultiplied ARGB pixels over others (or, with a ground, over that colour), as
    juce::PixelARGB::blend does. */
template <bool ground>
BEAM_RASTER_INLINE void blendPixels (juce::uint32* __restrict to, const juce::uint32* __restrict from, int count,
                                     juce::uint32 colour = 0) noexcept
{
    auto clampComponents = [] (juce::uint32 v) { return (v | (0x01000100u - ((v >> 8) & 0x00ff00ffu))) & 0x00ff00ffu; };

    for (int x = 0; x < count; ++x)
    {
        const juce::uint32 s = from[x], d = ground ? colour : to[x];
        juce::uint32 rb = s & 0x00ff00ffu, ag = (s >> 8) & 0x00ff00ffu;
        const juce::uint32 alpha = 0x100u - (ag >> 16);
        rb += (((d & 0x00ff00ffu) * alpha) >> 8) & 0x00ff00ffu;
        ag += ((((d >> 8) & 0x00ff00ffu) * alpha) >> 8) & 0x00ff00ffu;
        to[x] = clampComponents (rb) | (clampComponents (ag) << 8);
    }
}

/** The two layer rows a picture row takes its values from, and the weight of the lower one. */
struct RowPair
{
    int top, bottom;
    float weight;
};

BEAM_RASTER_INLINE RowPair rowsFor (int y, int reduction, int first, int last) noexcept
{
    const float v = ((float) y + 0.5f) / (float) reduction - 0.5f;
    const int top = juce::jlimit (first, last, (int) std::floor (v));
    return {top, std::min (top + 1, last), juce::jlimit (0.0f, 1.0f, v - (float) top)};
}
} // namespace

//==============================================================================
void Beam::addEdge (float a, float b, float x, float y) noexcept
{
    ea[numEdges] = a;
    eb[numEdges] = b;
    ec[numEdges] = -(a * x + b * y);
    invA[numEdges] = std::abs (a) > 1.0e-6f ? 1.0f / a : 0.0f;
    ++numEdges;
}

void Beam::setPie (float a0, float a1) noexcept
{
    // The edge at a0 has the pie on its clockwise side, the edge at a1 on its other side.
    addEdge (std::cos (a0), std::sin (a0), cx, cy);
    addEdge (-std::cos (a1), -std::sin (a1), cx, cy);
    shape = a1 - a0 > pi ? Shape::widePie : Shape::pie;

    auto include = [this] (float angle)
    {
        const float x = cx + r * std::sin (angle), y = cy - r * std::cos (angle);
        minX = std::min (minX, x), maxX = std::max (maxX, x);
        minY = std::min (minY, y), maxY = std::max (maxY, y);
    };

    // The centre, both ends of the arc, and the arc's points at the quarters it passes.
    minX = maxX = cx;
    minY = maxY = cy;
    include (a0);
    include (a1);
    const float quarter = 0.5f * pi;

    for (float q = std::ceil (a0 / quarter); q * quarter < a1; q += 1.0f)
        include (q * quarter);
}

void Beam::setDisc() noexcept
{
    shape = Shape::disc;
    minX = cx - r, maxX = cx + r;
    minY = cy - r, maxY = cy + r;
}

bool Beam::setTriangle (const juce::Point<float> (&p)[3]) noexcept
{
    const float area = (p[1].x - p[0].x) * (p[2].y - p[0].y) - (p[1].y - p[0].y) * (p[2].x - p[0].x);

    if (!(std::abs (area) > 1.0e-3f))
        return false;

    shape = Shape::triangle;

    for (int e = 0; e < 3; ++e)
    {
        const auto from = p[e], to = p[(e + 1) % 3];
        const float a = -(to.y - from.y), b = to.x - from.x;
        const float length = std::sqrt (a * a + b * b);

        if (!(length > 0.0f))
            return false;

        // The normal points at the third corner.
        const float side = area > 0.0f ? 1.0f : -1.0f;
        addEdge (side * a / length, side * b / length, from.x, from.y);
    }

    minX = std::min ({p[0].x, p[1].x, p[2].x}), maxX = std::max ({p[0].x, p[1].x, p[2].x});
    minY = std::min ({p[0].y, p[1].y, p[2].y}), maxY = std::max ({p[0].y, p[1].y, p[2].y});
    return true;
}

//==============================================================================
BEAM_RASTER_CLONES
void rasteriseBand (const BandItem* items, int count, juce::Rectangle<int> band, const Layer& layer) noexcept
{
    using Shape = Beam::Shape;

    for (int n = 0; n < count; ++n)
    {
        const auto& item = items[n];

        if (item.beam != nullptr)
        {
            const auto area = item.beamArea.getIntersection (band);
            const auto& beam = *item.beam;
            const int j0 = area.getY(), j1 = area.getBottom(), x0 = area.getX(), x1 = area.getRight();

            switch (beam.shape)
            {
                case Shape::pie:
                    rasteriseBeamRows<Shape::pie> (beam, j0, j1, x0, x1, layer);
                    break;
                case Shape::widePie:
                    rasteriseBeamRows<Shape::widePie> (beam, j0, j1, x0, x1, layer);
                    break;
                case Shape::disc:
                    rasteriseBeamRows<Shape::disc> (beam, j0, j1, x0, x1, layer);
                    break;
                case Shape::triangle:
                    rasteriseBeamRows<Shape::triangle> (beam, j0, j1, x0, x1, layer);
                    break;
            }
        }

        // The part of the body's snapshot within the band, and the padding beside its rows' ends
        // where they are in it.
        const auto& s = item.snapshotArea;
        const auto part = s.getIntersection (band);

        if (item.snapshot == nullptr || part.isEmpty())
            continue;

        const int stride = snapshotStride (s);
        const size_t planeSize = (size_t) (stride * s.getHeight());

        // A snapshot row holds the area's columns with one padding column either side.
        const int first = part.getX() - s.getX(), count = part.getWidth();
        const bool padLeft = part.getX() == s.getX(), padRight = part.getRight() == s.getRight();

        for (int j = part.getY(); j < part.getBottom(); ++j)
        {
            const auto from = (size_t) j * (size_t) layer.stride + (size_t) part.getX();
            const auto to = (size_t) (j - s.getY()) * (size_t) stride + 1 + (size_t) first;

            for (size_t p = 0; p < 4; ++p)
            {
                const float* __restrict in = layer.planes[p] + from;
                float* __restrict out = item.snapshot + p * planeSize + to;

                for (int x = 0; x < count; ++x)
                    out[x] = in[x];

                if (padLeft)
                    out[-1] = in[0];

                if (padRight)
                    out[count] = in[count - 1];
            }
        }
    }
}

BEAM_RASTER_CLONES
void compositeLayer (const Layer& layer, const Scratch& scratch, const juce::uint8* paintedRows,
                     const juce::Image::BitmapData& picture, int firstRow, int endRow) noexcept
{
    // Each layer row is stretched over the picture's width once, into one of two slots, and the
    // picture rows between two layer rows blend the two slots.
    struct Slot
    {
        int row = -1;
        int first = 0, last = -1; // the picture columns some light reaches
    };

    Slot slots[2];
    const int k = layer.reduction;

    auto load = [&] (int row, int keep) -> int
    {
        for (int n = 0; n < 2; ++n)
            if (slots[n].row == row)
                return n;

        const int n = keep == 0 ? 1 : 0;
        auto& slot = slots[n];
        slot.row = row;
        slot.first = 0, slot.last = -1;

        if (paintedRows[row] == 0)
            return n;

        const float* alpha = layer.planes[3] + row * layer.stride;
        int first = 0, last = layer.width - 1;

        while (first <= last && alpha[first] <= 0.0f)
            ++first;

        while (last >= first && alpha[last] <= 0.0f)
            --last;

        if (first > last)
            return n;

        slot.first = std::max (0, (first - 1) * k);
        slot.last = std::min (picture.width, (last + 2) * k) - 1;

        for (int p = 0; p < 4; ++p)
        {
            padRow (scratch.layerRow[p] + 1, layer.planes[p] + row * layer.stride, layer.width);
            stretchRow (scratch.stretched[n][p], scratch.layerRow[p] + 1, 0, 0, picture.width, layer, scratch);
        }

        return n;
    };

    for (int y = std::max (0, firstRow); y < std::min (picture.height, endRow); ++y)
    {
        const auto rows = rowsFor (y, k, 0, layer.height - 1);

        if (paintedRows[rows.top] == 0 && paintedRows[rows.bottom] == 0)
            continue;

        const int top = load (rows.top, -1);
        const int bottom = load (rows.bottom, top);
        const int x0 = std::min (slots[top].last >= 0 ? slots[top].first : picture.width,
                                 slots[bottom].last >= 0 ? slots[bottom].first : picture.width);
        const int x1 = std::max (slots[top].last, slots[bottom].last) + 1;

        if (x0 >= x1)
            continue;

        // An empty slot was never stretched: it reads the row of zeros.
        LightRows light{};

        for (int p = 0; p < 4; ++p)
        {
            light.top[p] = (slots[top].last >= 0 ? scratch.stretched[top][p] : scratch.zeroRow) + 1;
            light.bottom[p] = (slots[bottom].last >= 0 ? scratch.stretched[bottom][p] : scratch.zeroRow) + 1;
        }

        light.weight = rows.weight;
        blendOver (reinterpret_cast<juce::uint32*> (picture.getPixelPointer (x0, y)), light, x0, x1 - x0);
    }
}

BEAM_RASTER_CLONES
void blendImageAt (const juce::Image::BitmapData& destination, const juce::Image& image, int x, int y) noexcept
{
    if (!image.isValid())
        return;

    const auto area = juce::Rectangle<int> (x, y, image.getWidth(), image.getHeight())
                          .getIntersection ({0, 0, destination.width, destination.height});

    if (area.isEmpty())
        return;

    const juce::Image::BitmapData source (image, juce::Image::BitmapData::readOnly);

    for (int row = area.getY(); row < area.getBottom(); ++row)
        blendPixels<false> (reinterpret_cast<juce::uint32*> (destination.getPixelPointer (area.getX(), row)),
                            reinterpret_cast<const juce::uint32*> (source.getPixelPointer (area.getX() - x, row - y)),
                            area.getWidth());
}

BEAM_RASTER_CLONES
void fillAndBlend (const juce::Image::BitmapData& destination, juce::uint32 colour, const juce::Image& image) noexcept
{
    const juce::Image::BitmapData source (image, juce::Image::BitmapData::readOnly);
    const int width = std::min (destination.width, source.width);

    for (int row = 0; row < std::min (destination.height, source.height); ++row)
        blendPixels<true> (reinterpret_cast<juce::uint32*> (destination.getLinePointer (row)),
                           reinterpret_cast<const juce::uint32*> (source.getLinePointer (row)), width, colour);
}

BEAM_RASTER_CLONES
void compositeBody (const Layer& layer, const Scratch& scratch, const Body& body,
                    const juce::Image::BitmapData& picture) noexcept
{
    const auto& patch = body.patch;
    const auto& s = body.snapshotArea;
    const int width = patch.getWidth();
    const int stride = snapshotStride (s);
    const size_t planeSize = (size_t) (stride * s.getHeight());

    // Each snapshot row stretched over the patch's columns once: row r, plane p at
    // bodyStretched + (4 × (r - top) + p) × bodyStride, picture column x at 1 + x - patch's left.
    auto stretched = [&] (int row, int p)
    { return scratch.bodyStretched + (size_t) ((4 * (row - s.getY()) + p) * scratch.bodyStride); };

    for (int row = s.getY(); row < s.getBottom(); ++row)
        for (int p = 0; p < 4; ++p)
            stretchRow (stretched (row, p),
                        body.snapshot + (size_t) p * planeSize + (size_t) ((row - s.getY()) * stride) + 1, s.getX(),
                        patch.getX(), patch.getRight(), layer, scratch);

    const float none[4]{};
    const float* noBody[4] = {scratch.bodyRow[0], scratch.bodyRow[1], scratch.bodyRow[2], scratch.bodyRow[3]};

    for (int y = patch.getY(); y < patch.getBottom(); ++y)
    {
        const auto rows = rowsFor (y, layer.reduction, s.getY(), s.getBottom() - 1);
        LightRows light{};

        for (int p = 0; p < 4; ++p)
        {
            light.top[p] = stretched (rows.top, p) + 1;
            light.bottom[p] = stretched (rows.bottom, p) + 1;
        }

        light.weight = rows.weight;
        auto* pixels = reinterpret_cast<juce::uint32*> (picture.getPixelPointer (patch.getX(), y));

        if (body.mask != nullptr)
        {
            const auto* mask = body.mask + (y - body.origin.y) * body.maskStride + patch.getX() - body.origin.x;
            layBody<true> (pixels, light, 0, width, mask, body.colour, noBody);
            continue;
        }

        // The body as juce::Graphics drew it, premultiplied, 0 .. 255.
        for (int i = 0; i < width; ++i)
        {
            const auto* pixel = reinterpret_cast<const juce::PixelARGB*> (
                body.drawn->getPixelPointer (patch.getX() + i - body.origin.x, y - body.origin.y));
            scratch.bodyRow[0][i] = (float) pixel->getRed();
            scratch.bodyRow[1][i] = (float) pixel->getGreen();
            scratch.bodyRow[2][i] = (float) pixel->getBlue();
            scratch.bodyRow[3][i] = (float) pixel->getAlpha();
        }

        layBody<false> (pixels, light, 0, width, nullptr, none, noBody);
    }
}
} // namespace beam_raster
