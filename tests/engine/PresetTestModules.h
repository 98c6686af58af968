#pragma once

// A small algorithm for the preset tests: modules registered in the process-wide factory under
// borrowed type ids, and a root compound that publishes all of their parameters.

#include "CompoundTestModules.h"

#include "engine/core/ChangeCodes.h"
#include "engine/graph/CompoundModule.h"
#include "engine/graph/DspModuleFactory.h"
#include "engine/params/ParamTweaks.h"
#include "engine/params/StringParam.h"
#include "engine/presets/CmPreset.h"

#include <gtest/gtest.h>

#include <mutex>
#include <ostream>
#include <vector>

namespace lumora::test
{
namespace PresetIds
{
constexpr int synth = 2;           // values of every kind, a text, a meter and a module state
constexpr int show = 3;            // the names a preset treats specially
constexpr int presetControl = 163; // stands in for the preset controller
} // namespace PresetIds

/** Parameters with values of every sort, a text and a meter; writes and reads a "Synth" element. */
class PresetSynthModule : public ADspModule
{
public:
    PresetSynthModule (int typeId, double rate, ADspModule* parent) : ADspModule (typeId, "Synth", rate, parent)
    {
        addParam (gain = new ADspParam (this, "Gain", 0.0f, 10.0f, 0.5f, true, false));
        addParam (crossfade = new ADspParam (this, "Crossfade", 0.0f, 1.0f, 0.0f, true, false));
        addParam (zero = new ADspParam (this, "Zero", 0.0f, 1.0f, 0.0f, true, false));
        addParam (third = new ADspParam (this, "Third", 0.0f, 1.0f, 1.0f / 3.0f, true, false));
        addParam (tiny = new ADspParam (this, "Tiny", 0.0f, 1.0f, 1.0e-7f, true, false));
        addParam (tempo = new ADspParam (this, "Tempo", 0.0f, 300.0f, 120.0f, true, false));
        addParam (negative = new ADspParam (this, "Negative", -10.0f, 10.0f, -2.5f, true, false));
        addParam (title = new StringParam (this, "Title", "hello", true));
        addParam (meter = new TestMeterParam (this, "Meter"));
        meter->setValue (0.75f, ChangeCode::valueChanged);
    }

    void sampleRateChanged() override {}
    void paramClockTick (int) override {}

    void writeState (juce::XmlElement& parentElement) override
    {
        parentElement.createNewChildElement ("Synth")->setAttribute ("colour", colour);
    }

    void readState (const juce::XmlElement& presetElement) override
    {
        auto* root = getRoot();
        appliedWhileReading = dynamic_cast<CompoundModule*> (root)->isApplyingPreset();
        ++stateReads;

        if (auto* own = presetElement.getChildByName ("Synth"))
            colour = own->getStringAttribute ("colour");
    }

    ADspParam* gain;
    ADspParam* crossfade;
    ADspParam* zero;
    ADspParam* third;
    ADspParam* tiny;
    ADspParam* tempo;
    ADspParam* negative;
    StringParam* title;
    ADspParam* meter;
    juce::String colour{"red"};
    int stateReads = 0;
    bool appliedWhileReading = false;
};

/** The parameter names that presets keep, skip or ignore. */
class PresetShowModule : public ADspModule
{
public:
    PresetShowModule (int typeId, double rate, ADspModule* parent) : ADspModule (typeId, "Show", rate, parent)
    {
        for (auto* name : {"MasterTempo", "Grand Master", "Master Speed", "Autoplay Bank", "Bank", "Preset", "Trim",
                           "AFB", "SilentTuner"})
            addParam (new ADspParam (this, name, 0.0f, 200.0f, 0.0f, true, false));
    }

    void sampleRateChanged() override {}
    void paramClockTick (int) override {}
};

/** Stands in for the preset controller, whose parameters presets never change. */
class FakePresetControl : public ADspModule
{
public:
    FakePresetControl (int typeId, double rate, ADspModule* parent)
        : ADspModule (typeId, "Preset Controller", rate, parent)
    {
        setClassName ("PresetControl");
        addParam (step = new ADspParam (this, "Step", 0.0f, 10.0f, 0.0f, true, false));
        addParam (speed = new ADspParam (this, "Speed", 0.0f, 10.0f, 0.0f, true, false));
    }

    void sampleRateChanged() override {}
    void paramClockTick (int) override {}
    bool isPresetController() const noexcept override { return true; }

    ADspParam* step;
    ADspParam* speed;
};

inline void registerPresetTestModules()
{
    static std::once_flag once;

    std::call_once (
        once,
        []
        {
            auto& factory = DspModuleFactory::getInstance();
            factory.replaceCreator (PresetIds::synth,
                                    [] (const ModuleCreateArgs& a) -> std::unique_ptr<ADspModule>
                                    { return std::make_unique<PresetSynthModule> (a.typeId(), a.rate(), a.parent); });
            factory.replaceCreator (PresetIds::show,
                                    [] (const ModuleCreateArgs& a) -> std::unique_ptr<ADspModule>
                                    { return std::make_unique<PresetShowModule> (a.typeId(), a.rate(), a.parent); });
            factory.replaceCreator (PresetIds::presetControl,
                                    [] (const ModuleCreateArgs& a) -> std::unique_ptr<ADspModule>
                                    { return std::make_unique<FakePresetControl> (a.typeId(), a.rate(), a.parent); });
        });
}

/** A root compound named "Lumora" (product "Lumora" 2.3.2) that publishes its modules' parameters. */
struct PresetCompound
{
    PresetCompound()
    {
        registerPresetTestModules();
        root.setProductName ("Lumora");
        root.setVersion (2, 3, 2);
        root.setPresetFileExtension ("prt");
    }

    template <typename Module> Module* add (int id)
    {
        auto* module = dynamic_cast<Module*> (root.addModule (id, {}));
        EXPECT_NE (module, nullptr) << id;

        if (module != nullptr)
            for (auto* param : module->getParams())
                root.getParamTweaks (param)->setPublished (true);

        return module;
    }

    CompoundModule root{CompoundModule::typeId, "Lumora", 48000, nullptr, true};
};

/** What a preset stores of one parameter, compared as a whole. */
struct StoredParam
{
    juce::String name;
    float value;
    int channel, cc, nrpn;

    bool operator== (const StoredParam&) const = default;
};

inline void PrintTo (const StoredParam& p, std::ostream* os)
{
    *os << p.name << "=" << p.value << " ch " << p.channel << " cc " << p.cc << " nrpn " << p.nrpn;
}

/** The preset's parameters in their stored order. */
inline std::vector<StoredParam> storedParams (const CmPreset& preset)
{
    std::vector<StoredParam> result;

    for (const auto& param : preset.getParams())
        result.push_back ({param.name, param.value, param.channel, param.cc, param.nrpn});

    return result;
}
} // namespace lumora::test
