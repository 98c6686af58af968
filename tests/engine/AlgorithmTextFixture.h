#pragma once

// The algorithm text tests' fixture: their own modules registered under borrowed type ids, the
// text builders and an empty root compound whose notifications and log lines are recorded.

#include "CoreTestModules.h"

#include "engine/graph/ADspModule.h"
#include "engine/graph/AlgorithmText.h"
#include "engine/graph/CompoundModule.h"
#include "engine/graph/DspModuleFactory.h"
#include "engine/params/ADspParam.h"
#include "engine/params/ParamTweaks.h"
#include "engine/params/StringParam.h"
#include "engine/pins/InputPinM.h"
#include "engine/pins/InputPinS.h"
#include "engine/pins/OutputPinM.h"
#include "engine/pins/OutputPinS.h"
#include "engine/pins/SidechainInput.h"
#include "platform/Log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace lumora::test
{
//==============================================================================
// The tests register their own modules under mixer type ids. Those ids are in the table, but their
// real classes live outside the engine library, so nothing else registers them in this binary.
constexpr int probeId = 4;        // "Mixer 2x"
constexpr int textId = 14;        // "Mixer 3x"
constexpr int dmxUniverseId = 15; // "Mixer 4x"
constexpr int dmxChannelId = 16;  // "Mixer 6x"
constexpr int sidechainId = 17;   // "Mixer 8x"

// A type id in the table whose class is not registered in this binary.
constexpr int unregisteredId = 42; // its creator is replaced by one that builds nothing

/** Two mono inputs and outputs, one stereo input and output, and three parameters. */
class ProbeModule : public ADspModule
{
public:
    explicit ProbeModule (const ModuleCreateArgs& args)
        : ADspModule (args.typeId(), args.displayName(), args.rate(), args.parent)
    {
        addInputPinM (new InputPinM (this, "In A", &ProbeModule::monoIn, false));
        addInputPinM (new InputPinM (this, "In B", &ProbeModule::monoIn, false));
        addOutputPinM (new OutputPinM (this, "Out A", false));
        addOutputPinM (new OutputPinM (this, "Out B", false));
        addInputPinS (new InputPinS (this, "St In", &ProbeModule::stereoIn, false));
        addOutputPinS (new OutputPinS (this, "St Out", false));
        addParam (new ADspParam (this, "Gain", 0.0f, 10.0f, 1.0f, false, false));
        addParam (new ADspParam (this, "Pan", -1.0f, 1.0f, 0.0f, false, false));
        addParam (new ADspParam (this, "Mode", 0.0f, 5.0f, 2.0f, false, false));
    }

    void sampleRateChanged() override {}
    void paramClockTick (int) override {}

    int monoIn (const float*, int, int, bool) noexcept { return -1; }
    int stereoIn (const float*, const float*, int, int, bool) noexcept { return -1; }

    InputPinM* in (size_t i) const { return getInputPinsM()[i]; }
    OutputPinM* out (size_t i) const { return getOutputPinsM()[i]; }
    ADspParam* param (size_t i) const { return getParams()[i]; }
};

/** A text parameter and a number. */
class TextModule : public ADspModule
{
public:
    explicit TextModule (const ModuleCreateArgs& args)
        : ADspModule (args.typeId(), args.displayName(), args.rate(), args.parent)
    {
        addParam (text = new StringParam (this, "File", "a.wav", false));
        addParam (new ADspParam (this, "Level", 0.0f, 1.0f, 0.5f, false, false));
    }

    void sampleRateChanged() override {}
    void paramClockTick (int) override {}

    StringParam* text;
};

/** Stands in for the DMX universe: the reader publishes all of its parameters. */
class FakeDmxUniverse : public ADspModule
{
public:
    explicit FakeDmxUniverse (const ModuleCreateArgs& args)
        : ADspModule (args.typeId(), args.displayName(), args.rate(), args.parent)
    {
        setClassName ("DmxUniverse");
        addParam (new ADspParam (this, "Dimmer", 0.0f, 1.0f, 0.0f, false, false));
        addParam (new ADspParam (this, "Strobe", 0.0f, 1.0f, 0.0f, false, false));
    }

    void sampleRateChanged() override {}
    void paramClockTick (int) override {}
    bool publishesAllParams() const noexcept override { return true; }
    bool takesShowConfig() const noexcept override { return true; }
};

/** Stands in for a DMX channel parameter: the reader lists it in the text view after the others. */
class FakeDmxChannelParam : public ADspParam
{
public:
    FakeDmxChannelParam (ADspModule* owner, const juce::String& name)
        : ADspParam (owner, name, 0.0f, 1.0f, 0.0f, false, false)
    {
        setClassName ("DmxChannelParam");
    }

    bool isOutputChannel() const noexcept override { return true; }
};

/** Two DMX channel parameters around an ordinary one: "Red", "Level", "Green". */
class DmxChannelsModule : public ADspModule
{
public:
    explicit DmxChannelsModule (const ModuleCreateArgs& args)
        : ADspModule (args.typeId(), args.displayName(), args.rate(), args.parent)
    {
        addParam (new FakeDmxChannelParam (this, "Red"));
        addParam (new ADspParam (this, "Level", 0.0f, 1.0f, 0.0f, false, false));
        addParam (new FakeDmxChannelParam (this, "Green"));
    }

    void sampleRateChanged() override {}
    void paramClockTick (int) override {}
};

/** A side-chain bus as the engine sees it. */
class FakeSidechain : public ADspModule, public SidechainInput
{
public:
    explicit FakeSidechain (const ModuleCreateArgs& args)
        : ADspModule (args.typeId(), args.displayName(), args.rate(), args.parent)
    {
    }

    void sampleRateChanged() override {}
    void paramClockTick (int) override {}

    void startHostBlock (int) override {}
    int processMono (const float*, int, int, bool) override { return -1; }
    int processStereo (const float*, const float*, int, int, bool) override { return -1; }
    bool isStereo() const override { return false; }
    bool isDirectSidechain() const override { return false; }
    void setHostFed() override {}
};

template <typename Module> std::unique_ptr<ADspModule> create (const ModuleCreateArgs& args)
{
    return std::make_unique<Module> (args);
}

inline bool registerTestModulesOnce()
{
    static const bool registered = []
    {
        auto& factory = DspModuleFactory::getInstance();
        return factory.replaceCreator (probeId, create<ProbeModule>) &&
               factory.replaceCreator (textId, create<TextModule>) &&
               factory.replaceCreator (dmxUniverseId, create<FakeDmxUniverse>) &&
               factory.replaceCreator (dmxChannelId, create<DmxChannelsModule>) &&
               factory.replaceCreator (sidechainId, create<FakeSidechain>) &&
               factory.replaceCreator (unregisteredId,
                                       [] (const ModuleCreateArgs&) { return std::unique_ptr<ADspModule>(); });
    }();

    return registered;
}

//==============================================================================
/** A version-13 text holding the given ALGO elements. */
inline juce::String textWith (const juce::String& algorithms)
{
    return "V|13\n<ZARN4>" + algorithms + "</ZARN4>\n";
}

/** A version-13 text whose algorithm "Main" has the given body. */
inline juce::String mainWith (const juce::String& body)
{
    return textWith ("<ALGO name=\"Main\" desc=\"Test algorithm\">" + body + "</ALGO>");
}

class AlgorithmTextTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (registerTestModulesOnce());
        root.addObserver (&observer);
    }

    bool load (const juce::String& text) { return loadAlgorithm (root, text, {}); }

    ProbeModule& probe (size_t index) const
    {
        auto* module = dynamic_cast<ProbeModule*> (root.getChildren().at (index));
        EXPECT_NE (module, nullptr) << "child " << index << " is not a probe";
        return *module;
    }

    bool isPublished (const ADspParam* param) const
    {
        auto* record = root.getParamTweaks (param);
        return record != nullptr && record->isPublished();
    }

    bool listsParam (const ADspParam* param) const
    {
        const auto& params = root.getParams();
        return std::find (params.begin(), params.end(), param) != params.end();
    }

    int count (int code) const
    {
        const auto codes = observer.codes();
        return static_cast<int> (std::count (codes.begin(), codes.end(), code));
    }

    platform::ScopedLogCapture log;
    RecordingObserver observer;
    CompoundModule root{CompoundModule::typeId, "Main", 48000, nullptr, false};
};
} // namespace lumora::test
