// The control surfaces' design text reader on arbitrary bytes: it must never crash, hang or read out
// of bounds, and every value it lets through must lie in the range the containers draw with.

#include "design/ControlPrefs.h"
#include "design/DesignDocument.h"
#include "design/RemoteDisplayDesign.h"
#include "platform/Log.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace
{
void check (bool condition)
{
    // Unlike assert, this still fires in a build with NDEBUG, and the abort is what the fuzzer
    // records as a crash.
    if (!condition)
        std::abort();
}

bool isPosition (int v)
{
    return v >= -10000 && v <= 10000;
}

bool isSize (int v)
{
    return v >= 0 && v <= 10000;
}

bool isFontSize (int v)
{
    return v >= 1 && v <= 1000;
}

bool isStrength (float v)
{
    // A NaN fails both comparisons, so it is rejected along with values outside the range.
    return v >= 0.0f && v <= 100.0f;
}

void checkSurface (const design::SurfaceDesign& surface)
{
    // The background is optional; a document without one passes with only its lists checked.
    if (surface.background.has_value())
    {
        const auto& bg = *surface.background;
        check (bg.corner >= 0.0f && bg.corner <= 10000.0f);
        check (isStrength (bg.gradLight) && isStrength (bg.gradDark));
        check (bg.outline >= 0.0f && bg.outline <= 1000.0f);
    }

    for (const auto& box : surface.boxes)
    {
        check (isPosition (box.x) && isPosition (box.y) && isSize (box.w) && isSize (box.h));
        check (isStrength (box.bright) && isSize (box.corner) && isFontSize (box.fontSize));
    }

    for (const auto& label : surface.labels)
        check (isPosition (label.x) && isPosition (label.y) && isSize (label.w) && isSize (label.h) &&
               isFontSize (label.fontSize));

    for (const auto& skirt : surface.skirts)
    {
        check (isPosition (skirt.x) && isPosition (skirt.y) && isSize (skirt.w) && isSize (skirt.h));
        // first and last are each held to 0 to 10 on their own; their order is not checked, so
        // first may exceed last.
        check (skirt.first >= 0 && skirt.first <= 10 && skirt.last >= 0 && skirt.last <= 10 && isSize (skirt.dotSize));
    }

    for (const auto& logo : surface.logos)
        check (isPosition (logo.xMargin) && isPosition (logo.x) && isPosition (logo.y) && isSize (logo.h) &&
               isFontSize (logo.fontSize));
}
void checkControlLook (const design::GuiPrefs& prefs)
{
    if (prefs.fontSize.has_value())
        check (*prefs.fontSize >= 1.0f && *prefs.fontSize <= 1000.0f);

    check (isPosition (prefs.valOffsetX) && isPosition (prefs.valOffsetY));

    // Each control is looked up by its own name in the prefs it came from, so the result must
    // report control prefs, even when two controls share a name.
    for (const auto& control : prefs.controls)
    {
        const auto look = design::lookOfControl (prefs, control.name);
        check (look.hasControlPrefs);
        check (isPosition (look.nameOffsetX) && isPosition (look.nameOffsetY) && isPosition (look.valOffsetX) &&
               isPosition (look.valOffsetY));
        // Width and height may be -1 here, one below what isSize allows, so isSize cannot be used.
        check (look.w >= -1 && look.w <= 10000 && look.h >= -1 && look.h <= 10000);
        check (look.m >= 0 && look.m <= 10000 && look.draw >= -10000 && look.draw <= 10000);

        if (look.fontSize.has_value())
            check (*look.fontSize >= 1.0f && *look.fontSize <= 1000.0f);

        // A negative width or height is passed as 0, so a look of -1 by 40 is laid out as 0 by 40.
        // Only nameX of the result is checked.
        const auto offsets = design::labelOffsets (look, look.w < 0 ? 0 : look.w, look.h < 0 ? 0 : look.h);
        check (offsets.nameX >= -10000 && offsets.nameX <= 10000);
    }
}
} // namespace

// Unreadable inputs are logged; a line per input would drown the fuzzer's own report.
extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    platform::setLogSink ([] (const juce::String&) {});
    return 0;
}

// The same bytes go through three readers in turn: the design document, the GUI prefs and the
// remote display. Each result is checked whatever the others made of the input.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // The view carries the size because the fuzzer's data has no terminating zero; a reader that
    // looks for one would run past the end.
    const auto document = design::readDesignDocument (std::string_view ((const char*) data, size));

    if (document.presetDesign.has_value())
        checkSurface (*document.presetDesign);

    if (document.design.has_value())
        checkSurface (*document.design);

    checkControlLook (design::readGuiPrefs (std::string_view ((const char*) data, size)));

    const auto& box = document.dialogBox;
    // The dialog box is not optional, so these limits must hold for its defaults too, including on
    // empty input. A side of 15 or 4097 aborts.
    check (box.w >= 16 && box.w <= 4096 && box.h >= 16 && box.h <= 4096);
    check (box.hratio >= 0.0f && box.hratio <= 1.0f && box.vratio >= 0.0f && box.vratio <= 1.0f);
    // The corner has only a lower limit here, unlike the background's corner, which also stops at
    // 10000.
    check (isStrength (box.bright) && box.corner >= 0.0f && isFontSize (box.fontSize));
    check (box.bw >= 1 && box.bw <= 4096 && box.bh >= 1 && box.bh <= 4096);

    const auto display = design::readRemoteDisplay (std::string_view ((const char*) data, size));
    check (isPosition (display.x) && isPosition (display.y) && isSize (display.width) && isSize (display.height));
    return 0;
}
