#pragma once

// Small pieces shared by the control, math, chaos, oscillator and noise modules.

#include "engine/clock/HostInfo.h"
#include "engine/graph/ADspModule.h"
#include "engine/graph/CompoundModule.h"
#include "engine/graph/DspModuleFactory.h"
#include "engine/pins/OutputPinM.h"
#include "modules/processing/ModuleSupport.h"

#include <algorithm>
#include <array>
#include <limits>
#include <memory>

namespace modulation
{
using module_support::maxBlock;

/** The largest finite float: the bounds of an unbounded parameter. */
constexpr float unbounded = std::numeric_limits<float>::max();

using module_support::joinParamClock;
using module_support::leaveParamClock;

/** The root compound's host information, or null when the module has no root compound. */
inline HostInfo* hostInfoOf (ADspModule& module) noexcept
{
    auto* root = dynamic_cast<CompoundModule*> (module.getRoot());
    return root != nullptr ? root->getHostInfo() : nullptr;
}

/** Writes numSamples (at most maxBlock) copies of a value to an output. Audio thread. */
inline int writeConstant (OutputPinM& output, float value, int numSamples) noexcept
{
    std::array<float, maxBlock> block;
    const int n = std::clamp (numSamples, 0, maxBlock);
    std::fill_n (block.data(), n, value);
    return output.write (block.data(), n, 0, false);
}

/** A float truncated toward zero into an int, with values beyond the int range (and NaN) kept in it. */
inline int truncateToInt (float x) noexcept
{
    if (!(x == x))
        return 0;

    if (x >= 2147483647.0f)
        return std::numeric_limits<int>::max();

    if (x <= -2147483648.0f)
        return std::numeric_limits<int>::min();

    return (int) x;
}

/** Registers a module class whose constructor takes (type id, name, rate as a double, parent). */
template <typename ModuleClass> void registerRateParent (DspModuleFactory& factory, const char* className)
{
    factory.registerClass (className,
                           [] (const ModuleCreateArgs& a) -> std::unique_ptr<ADspModule>
                           { return std::make_unique<ModuleClass> (a.typeId(), a.displayName(), a.rate(), a.parent); });
}

/** Registers a module class whose constructor takes (type id, name, rate as a float, parent). */
template <typename ModuleClass> void registerFloatRateParent (DspModuleFactory& factory, const char* className)
{
    factory.registerClass (
        className,
        [] (const ModuleCreateArgs& a) -> std::unique_ptr<ADspModule>
        { return std::make_unique<ModuleClass> (a.typeId(), a.displayName(), a.floatRate(), a.parent); });
}
} // namespace modulation
