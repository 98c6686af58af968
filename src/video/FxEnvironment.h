#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>

class FxProperty;

namespace juce
{
class Font;
}

/*
    The process-wide values the video scene reads from outside its own library. Each is a lock-free
    atomic, safe from any thread; the owners named below write them.
*/
namespace fx
{
/** The render rate in frames per second (setting "fxEngineRefresh", 20 by default); the FX
    renderer stores it. 0 or less: nothing is drawn, and no step divides by it. */
inline std::atomic<int> renderRate{20};

/** The host tempo in beats per minute as the DMX universe last saw it (120 until then). */
inline std::atomic<float> hostTempo{120.0f};

/**
    The projected area's rectangle (x, y, w, h, fractions of the output image) lives in the first DMX
    universe's configuration. The DMX library installs these two functions; the reader returns false
    when no universe exists (the layer keeps its own rectangle), the writer stores the rectangle and
    asks for the configuration to be saved. Message thread.
*/
using ProjectedAreaReader = bool (*) (std::array<float, 4>& area);
using ProjectedAreaWriter = void (*) (const std::array<float, 4>& area);
inline std::atomic<ProjectedAreaReader> projectedAreaReader{nullptr};
inline std::atomic<ProjectedAreaWriter> projectedAreaWriter{nullptr};

/** The property whose sound trigger and oscillator the editor shows, or null. A property clears it
    when it is deleted. */
inline std::atomic<FxProperty*> currentFxProperty{nullptr};

/**
    Maps a font onto a typeface installed on this machine ("Arial Black" onto the face that stands
    for it, a family that is not installed onto the default one), so that text is drawn in a real
    face. The GUI library installs it; null leaves fonts as they are. Layers map their fonts each
    time they draw and keep the typeface names they store.
*/
using TypefaceMapper = juce::Font (*) (const juce::Font& font);
inline std::atomic<TypefaceMapper> typefaceMapper{nullptr};

/** The largest magnitude of a layer position or size, in frames, before it becomes pixels. */
constexpr float positionLimit = 16.0f;

/**
    A number from a scene value: a number as it is, a text read independently of the locale
    (leading number; "1.5e3", ".5"). Anything else, and any value that is not finite, counts as
    missing and gives the fallback. Allocates nothing.
*/
double readNumber (const juce::var& value, double fallback) noexcept;

/** A float truncated to an int toward zero; values beyond the int range and non-numbers are
    limited first (non-numbers give 0). */
int truncateToInt (double value) noexcept;

/** value - floor (value): wraps into 0 <= x < 1 (0 for a value that is no finite number). */
double wrapUnit (double value) noexcept;
} // namespace fx
