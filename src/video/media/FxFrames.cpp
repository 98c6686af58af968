/*
 * Holds the one shared set of rendered frames.
 */
#include "video/media/FxFrames.h"

namespace fx
{
RenderedFrames& renderedFrames()
{
    static RenderedFrames frames;
    return frames;
}
} // namespace fx
