// Parameter refreshes on the message thread while the audio thread runs the module: the refresh only
// records values, the audio thread applies them, so its blocks neither allocate nor see a line or a
// filter replaced under them.

#include "engine/core/ChangeCodes.h"
#include "engine/graph/DspModuleFactory.h"
#include "engine/params/ADspParam.h"
#include "engine/pins/InputPinM.h"
#include "engine/pins/InputPinS.h"
#include "engine/pins/OutputPinM.h"
#include "engine/pins/OutputPinS.h"

#include "../../engine/CoreTestModules.h"
#include "AllocationCounter.h"
#include "ProcessingTestModules.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
using lumora::test::Noise;
using lumora::test::RecordingSink;
using lumora::test::TestRoot;
} // namespace

TEST (FilterEffectModulesThreads, RefreshesDuringAudioNeitherAllocateOnTheAudioThreadNorBreakIt)
{
    // The all-pass (lines resized by length), its bank (scale), the multimode filter (mode and
    // order), the EQ band and saturation (oversampling switched).
    for (const int typeId : {116, 140, 119, 61, 28})
    {
        SCOPED_TRACE (typeId);
        TestRoot root;
        auto module = DspModuleFactory::getInstance().createModule (&root, typeId, 48000);
        ASSERT_NE (module, nullptr);
        constexpr int blocks = 1500;
        RecordingSink sink (&root, 0, (size_t) blocks * 64);
        const bool stereo = !module->getInputPinsS().empty();

        if (stereo)
            module->getOutputPinsS().front()->connect (sink.inS);
        else
            module->getOutputPinsM().front()->connect (sink.in);

        std::atomic<bool> done{false};
        std::size_t audioAllocations = 0;

        std::thread audio (
            [&]
            {
                Noise noise;
                const auto in = noise.block (64, 0.5f);
                lumora::test::AllocationCounter scope;

                for (int b = 0; b < blocks; ++b)
                {
                    if (stereo)
                        module->getInputPinsS().front()->push (in.data(), in.data(), 64);
                    else
                        module->getInputPinsM().front()->push (in.data(), 64);
                }

                audioAllocations = scope.count();
                done = true;
            });

        for (int round = 0; !done.load(); ++round)
        {
            for (auto* param : module->getParams())
            {
                const float t = (float) ((round * 7) % 10) / 10.0f;
                param->setValue (param->getMin() + (param->getMax() - param->getMin()) * t, ChangeCode::valueChanged);
            }

            module->refreshParams();
            std::this_thread::yield();
        }

        audio.join();
        EXPECT_EQ (audioAllocations, 0u);
        EXPECT_EQ (sink.left.size(), (size_t) blocks * 64);
        EXPECT_TRUE (std::all_of (sink.left.begin(), sink.left.end(), [] (float s) { return std::isfinite (s); }));
    }
}
