#pragma once

// One module of a type id, built by the factory under a test root whose parameters jump (no
// ramps), each of its outputs recorded by a sink of its own.

#include "engine/core/ChangeCodes.h"
#include "engine/graph/DspModuleFactory.h"
#include "engine/params/ADspParam.h"
#include "engine/params/EnumParam.h"
#include "engine/pins/OutputPinM.h"
#include "engine/pins/OutputPinS.h"

#include "../../engine/CoreTestModules.h"
#include "../processing/ProcessingTestModules.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace lumora::test
{
struct SignalRig
{
    explicit SignalRig (int typeId, int rate = 48000)
        : root (false, false), module (DspModuleFactory::getInstance().createModule (&root, typeId, rate))
    {
        if (module == nullptr)
            return;

        for (auto* out : module->getOutputPinsM())
        {
            sinks.push_back (std::make_unique<RecordingSink> (&root, 0, 1 << 16));
            out->connect (sinks.back()->in);
        }

        for (auto* out : module->getOutputPinsS())
        {
            sinks.push_back (std::make_unique<RecordingSink> (&root, 0, 1 << 16));
            out->connect (sinks.back()->inS);
        }
    }

    /** Sets parameters by name (a choice by its entry index), then refreshes as a preset load would. */
    void set (std::initializer_list<std::pair<const char*, float>> values)
    {
        for (const auto& [name, value] : values)
        {
            auto* param = module->findParam (name);
            ASSERT_NE (param, nullptr) << name;

            if (auto* choice = dynamic_cast<EnumParam*> (param))
                choice->setIndex ((int) value, ChangeCode::valueChanged);
            else
                param->setValue (value, ChangeCode::valueChanged);
        }

        module->refreshParams();
    }

    /** The sink of the index-th output (mono outputs first, then stereo). */
    RecordingSink& sink (size_t index = 0) { return *sinks[index]; }

    void clearSinks()
    {
        for (auto& s : sinks)
            s->clear();
    }

    TestRoot root;
    std::unique_ptr<ADspModule> module;
    std::vector<std::unique_ptr<RecordingSink>> sinks;
};
} // namespace lumora::test
