#pragma once

// The preset controller's test fixture: a root compound with a tempo module and a preset
// controller, and a show of three banks built in memory with their folders on disk.

#include "TempFolders.h"

#include "engine/clock/GlobalClock.h"
#include "engine/core/ChangeCodes.h"
#include "engine/graph/CompoundModule.h"
#include "engine/graph/DspModuleFactory.h"
#include "engine/params/EnumParam.h"
#include "engine/params/StringParam.h"
#include "engine/presets/CmPreset.h"
#include "engine/presets/CmPresetBank.h"
#include "engine/presets/PresetControl.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>

namespace lumora::test
{
/** A borrowed type id for a module holding the "MasterTempo" parameter that banks set. */
constexpr int tempoModuleId = 2;

class TempoModule : public ADspModule
{
public:
    TempoModule (int typeId, double rate, ADspModule* parent) : ADspModule (typeId, "Tempo", rate, parent)
    {
        addParam (tempo = new ADspParam (this, "MasterTempo", 0.0f, 300.0f, 100.0f, false, false));
    }

    void sampleRateChanged() override {}
    void paramClockTick (int) override {}

    ADspParam* tempo;
};

inline void registerTempoModule()
{
    static std::once_flag once;
    std::call_once (once,
                    []
                    {
                        DspModuleFactory::getInstance().replaceCreator (
                            tempoModuleId,
                            [] (const ModuleCreateArgs& a) -> std::unique_ptr<ADspModule>
                            { return std::make_unique<TempoModule> (a.typeId(), a.rate(), a.parent); });
                    });
}

/**
    A root compound with a tempo module and a preset controller, and a show folder of three banks
    "Bank A", "Bank B", "Bank C" (tempos 100, 110, 120) of four presets "<bank letter>1" .. "<letter>4"
    each, built in memory with their folders on disk.
*/
class PresetControlTest : public TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        registerTempoModule();
        GlobalClock::resetInstance();
        makeEngine (44100);
    }

    void TearDown() override { destroyEngine(); }

    void makeEngine (int sampleRate)
    {
        root = std::make_unique<CompoundModule> (CompoundModule::typeId, "Root", sampleRate, nullptr, false);
        tempo = dynamic_cast<TempoModule*> (root->addModule (tempoModuleId, {}))->tempo;
        control = dynamic_cast<PresetControl*> (root->addModule (11001, {}));
        ASSERT_NE (control, nullptr);
    }

    void destroyEngine()
    {
        root->deleteAllBanks();
        root.reset();
    }

    juce::File showFolder() const { return folders.root().getChildFile ("Show"); }

    void makeShow()
    {
        const char* letters[] = {"A", "B", "C"};

        for (int b = 0; b < 3; ++b)
        {
            const juce::String name = juce::String ("Bank ") + letters[b];
            const auto folder = showFolder().getChildFile (name);
            ASSERT_TRUE (folder.createDirectory());
            auto* bank = new CmPresetBank (name, folder.getFullPathName());
            bank->setTempo (100.0 + 10.0 * b);
            bank->setOrder (b);

            for (int p = 1; p <= 4; ++p)
            {
                auto* preset = new CmPreset (juce::String (letters[b]) + juce::String (p));
                preset->setBankName (name);
                bank->addPreset (preset);
                root->addPreset (preset);
            }

            root->getBanks().push_back (bank);
        }

        root->setPresetFileExtension ("prt");
        root->setShowFolder (showFolder().getFullPathName());
        control->paramClockTick (0);
    }

    /** Selects bank b through "Bank" and its preset p through "Preset", applying it. */
    void selectBankAndPreset (int b, int p)
    {
        control->getBankParam()->setIndex (b, ChangeCode::valueChanged);
        control->getPresetParam()->forceIndex (p);
        root->prepareBlock();
    }

    juce::String nowText() const { return control->getNowParam()->getRawText(); }
    juce::String message() const { return root->getMessageParam()->getRawText(); }
    juce::String currentPresetName() const
    {
        return root->getCurrentPreset() != nullptr ? root->getCurrentPreset()->getName() : juce::String ("-");
    }

    ADspParam* param (const char* name) const { return control->findParam (name); }
    StringParam* text (const char* name) const { return dynamic_cast<StringParam*> (param (name)); }

    void sendMidi (std::uint8_t status, std::uint8_t data1, std::uint8_t data2)
    {
        control->handleMidi (status, data1, data2, 0, false);
    }

    std::unique_ptr<CompoundModule> root;
    ADspParam* tempo = nullptr;
    PresetControl* control = nullptr;
};
} // namespace lumora::test
