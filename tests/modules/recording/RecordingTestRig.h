#pragma once

// A real root compound holding the modules under test (made by the factory, so that they see the
// root's module list and busy flag), and sinks that take their outputs.

#include "engine/core/ChangeCodes.h"
#include "engine/graph/CompoundModule.h"
#include "engine/params/ADspParam.h"
#include "engine/params/IntegerParam.h"
#include "engine/pins/OutputPinM.h"
#include "engine/pins/OutputPinS.h"

#include "../processing/ProcessingTestModules.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace lumora::test
{
struct RecordingRig
{
    explicit RecordingRig (int rate = 48000) : root (CompoundModule::typeId, "Root", rate, nullptr, true) {}

    /** A module of the type id added to the root, as its class. */
    template <typename ModuleType> ModuleType& add (int typeId)
    {
        auto* module = dynamic_cast<ModuleType*> (root.addModule (typeId, {}));
        EXPECT_NE (module, nullptr) << typeId;
        return *module;
    }

    /** A sink on the module's first output (mono or stereo). */
    RecordingSink& sinkOn (ADspModule& module)
    {
        sinks.push_back (std::make_unique<RecordingSink> (&root, 0, 1 << 18));
        auto& sink = *sinks.back();

        if (!module.getOutputPinsM().empty())
            module.getOutputPinsM().front()->connect (sink.in);
        else
            module.getOutputPinsS().front()->connect (sink.inS);

        return sink;
    }

    CompoundModule root;
    std::vector<std::unique_ptr<RecordingSink>> sinks;
};

/** Sets a parameter by name, as a control would. */
inline void set (ADspModule& module, const char* name, float value)
{
    auto* param = module.findParam (name);
    ASSERT_NE (param, nullptr) << name;
    param->setValue (value, ChangeCode::valueChanged);
}

inline float valueOf (ADspModule& module, const char* name)
{
    auto* param = module.findParam (name);
    return param != nullptr ? param->getValue() : -12345.0f;
}

/** A ramp of distinct non-zero samples: 1, 2, 3, ... scaled. */
inline std::vector<float> countingSamples (size_t length, float scale = 1.0e-4f)
{
    std::vector<float> samples (length);

    for (size_t i = 0; i < length; ++i)
        samples[i] = (float) (i + 1) * scale;

    return samples;
}
} // namespace lumora::test
