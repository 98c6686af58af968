/*
 * Checks the bridge between an engine of modules and the parameters, programs and state that a
 * plug-in host sees. The fixture makes an engine with two small modules, publishes their
 * parameters, and owns a processor that passes host calls to its HostParameters. That object needs
 * the engine first, then the name lists, then build, which gives the chosen parameters their host
 * indices. From there values run from host to engine through setValue, and from engine to host
 * through parameterChanged, which a listener records. Further tests treat presets as programs,
 * read the saved state, and take the engine away.
 */
#include "AllocationCounter.h"

#include "engine/graph/ADspModule.h"
#include "engine/graph/CompoundModule.h"
#include "engine/graph/DspModuleFactory.h"
#include "engine/params/ADspParam.h"
#include "engine/params/ParamTweaks.h"
#include "engine/presets/CmPreset.h"
#include "engine/presets/CmPresetBank.h"
#include "engine/presets/PresetFile.h"
#include "plugin/HostParameters.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace
{
// Type ids these tests borrow for their own modules.
constexpr int firstModuleId = 2;
constexpr int secondModuleId = 3;

/** A parameter that shows a measurement. */
class MeterParam : public ADspParam
{
public:
    MeterParam (ADspModule* owner, const juce::String& name) : ADspParam (owner, name, 0.0f, 1.0f, 0.0f, true, false) {}

    // This answer is what keeps the parameter off the host's list, although the fixture publishes
    // it like the others.
    bool isMeter() const noexcept override { return true; }
};

/** A module with plain parameters of the given names, and a meter when asked for. */
class ParamModule : public ADspModule
{
public:
    // The named parameters run from -10 to 30, a span of 40, so the host's 0.75 stands for 20. A
    // module without a meter gets "Fixed" in its place, whose minimum equals its maximum; it
    // serves the test of the empty range.
    ParamModule (int typeId, double rate, ADspModule* parent, const juce::StringArray& names, bool withMeter)
        : ADspModule (typeId, "Params", rate, parent)
    {
        for (auto& name : names)
            addParam (new ADspParam (this, name, -10.0f, 30.0f, 0.0f, true, false));

        if (withMeter)
            addParam (new MeterParam (this, "Level Meter"));
        else
            addParam (new ADspParam (this, "Fixed", 5.0f, 5.0f, 5.0f, true, false));
    }

    void sampleRateChanged() override {}
    void paramClockTick (int) override {}
};

void registerModules()
{
    // The factory is a singleton shared by all tests in the process, so the creators are installed
    // once, however many fixtures are built.
    static std::once_flag once;

    std::call_once (once,
                    []
                    {
                        auto& factory = DspModuleFactory::getInstance();
                        // The first module ends up with five parameters: the four names and the
                        // meter.
                        factory.replaceCreator (
                            firstModuleId,
                            [] (const ModuleCreateArgs& a) -> std::unique_ptr<ADspModule>
                            {
                                return std::make_unique<ParamModule> (
                                    a.typeId(), a.rate(), a.parent,
                                    juce::StringArray{"Volume", "Crossfade", "Preset", "Grand Master"}, true);
                            });
                        // The second has four: the three names and "Fixed". "Grand Master" is in
                        // both modules, so the ordering has to cope with one name that matches two
                        // parameters.
                        factory.replaceCreator (secondModuleId,
                                                [] (const ModuleCreateArgs& a) -> std::unique_ptr<ADspModule>
                                                {
                                                    return std::make_unique<ParamModule> (
                                                        a.typeId(), a.rate(), a.parent,
                                                        juce::StringArray{"Grand Master", "Speed", "Bank"}, false);
                                                });
                    });
}

/** A processor that hands its host calls to its HostParameters, as the plug-in's does. */
class TestProcessor : public juce::AudioProcessor
{
public:
    // HostParameters is given the processor it belongs to; the AudioProcessor base is already
    // constructed at this point.
    TestProcessor() : hostParameters (*this) {}

    const juce::String getName() const override { return "Test"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return hostParameters.getNumPrograms(); }
    int getCurrentProgram() override { return hostParameters.getCurrentProgram(); }
    void setCurrentProgram (int index) override { hostParameters.setCurrentProgram (index); }
    const juce::String getProgramName (int index) override { return hostParameters.getProgramName (index); }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destination) override
    {
        hostParameters.getStateInformation (destination);
    }
    // Empty, so a state handed in by the host leaves the engine as it is.
    void setStateInformation (const void*, int) override {}

    HostParameters hostParameters;
};

/** What the host hears from the processor. */
class HostEar : public juce::AudioProcessorListener
{
public:
    // Keeps the index and the 0 to 1 value as reported, so the tests can check both how often and
    // what the host was told.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        changes.emplace_back (index, value);
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    // Begins and ends go into one list as text, so a single comparison covers their number, their
    // indices and their order.
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        gestures.add ("begin " + juce::String (index));
    }

    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        gestures.add ("end " + juce::String (index));
    }

    std::vector<std::pair<int, float>> changes;
    juce::StringArray gestures;
};

/** An engine with two modules whose parameters are all published, and a processor that publishes them. */
class HostParametersTest : public ::testing::Test
{
protected:
    HostParametersTest()
    {
        // Must come before addModule, which would otherwise build whatever the factory holds for
        // these two ids.
        registerModules();
        first = engine.addModule (firstModuleId, {});
        second = engine.addModule (secondModuleId, {});

        // Publishes hidden and meter parameters too. When one is absent from the host's list, the
        // cause is then its name or its kind, not a missing published flag.
        for (auto* module : {first, second})
            for (auto* param : module->getParams())
                engine.getParamTweaks (param)->setPublished (true);
    }

    // Detaches the engine while both objects are still alive. The members are then destroyed in
    // reverse order, the processor before the engine.
    ~HostParametersTest() override { processor.hostParameters.setEngine (nullptr); }

    /** Gives the processor the engine and builds the host parameters from the usual lists. */
    void build()
    {
        hosts().setEngine (&engine);
        // The lists hold awkward entries on purpose of the checks below: "Unused" and "Missing"
        // match no parameter, and one PARAM has no name.
        hosts().readNameLists ("<PREFS><HIDDENPARAMS><PARAM name=\"Crossfade\"/><PARAM name=\"Unused\"/></HIDDENPARAMS>"
                               "<PARAMORDER><PARAM name=\"Grand Master\"/><PARAM name=\"Bank\"/><PARAM/>"
                               "<PARAM name=\"Missing\"/><PARAM name=\"Preset\"/></PARAMORDER></PREFS>");
        hosts().build();
    }

    HostParameters& hosts() { return processor.hostParameters; }

    // Gives the first parameter of that name in the module, or null when there is none.
    ADspParam* param (ADspModule* module, const juce::String& name) const
    {
        for (auto* p : module->getParams())
            if (p->getName() == name)
                return p;

        return nullptr;
    }

    /** A bank of presets named as given, scanned into the engine's preset list as a show's banks are. */
    CmPresetBank* addBank (const juce::String& bankName, const juce::StringArray& presetNames)
    {
        auto* bank = new CmPresetBank (bankName, "/nowhere/" + bankName);
        engine.getBanks().push_back (bank);

        for (auto& name : presetNames)
        {
            auto* preset = new CmPreset (name);
            bank->addPreset (preset);
            // The bank and the engine's list hold the same object, so pointers taken from
            // bank->getPresets() can be compared with those in the engine's queue.
            engine.addPreset (preset);
        }

        return bank;
    }

    CmPresetBank* addCurrentBank (const juce::StringArray& presetNames)
    {
        auto* bank = addBank ("Bank A", presetNames);
        engine.setCurrentBank (bank);
        return bank;
    }

    // Declared before the processor so that it outlives it.
    CompoundModule engine{CompoundModule::typeId, "Lumora", 48000, nullptr, true};
    ADspModule* first = nullptr;
    ADspModule* second = nullptr;
    TestProcessor processor;
};

//==============================================================================
TEST_F (HostParametersTest, OrderNamesComeFirstThenTheRestWithoutHiddenOrMeters)
{
    build();

    // "Missing" stays in the list although no parameter has that name; the entry without a name is
    // dropped.
    EXPECT_EQ (hosts().getOrderNames(), (juce::StringArray{"Grand Master", "Bank", "Missing", "Preset"}));
    EXPECT_EQ (hosts().getHiddenNames(), (juce::StringArray{"Crossfade", "Unused"}));

    // Both "Grand Master" parameters, next to each other, then the other order names, then the rest
    // in the engine's order.
    const std::vector<ADspParam*> expected{
        param (first, "Grand Master"), param (second, "Grand Master"), param (second, "Bank"), param (first, "Preset"),
        param (first, "Volume"),       param (second, "Speed"),        param (second, "Fixed")};

    const auto& hostParams = processor.getParameters();
    // Nine parameters are published, five and four; without "Crossfade" and the meter, seven
    // remain.
    ASSERT_EQ (hostParams.size(), (int) expected.size());
    ASSERT_EQ (hosts().getNumParameters(), (int) expected.size());

    for (int i = 0; i < (int) expected.size(); ++i)
    {
        SCOPED_TRACE (i);
        auto* hostParam = dynamic_cast<ZarnAudioParameterFloat*> (hostParams[i]);
        // Must hold before the pointer is used below; it is null if the host's list contains
        // another kind of parameter.
        ASSERT_NE (hostParam, nullptr);
        EXPECT_EQ (&hostParam->getEngineParam(), expected[(size_t) i]);
        // The ID is the position written as text, so a parameter that moves in the list also
        // changes its ID.
        EXPECT_EQ (hostParam->getParameterID(), juce::String (i));
        EXPECT_EQ (hostParam->getName (100), expected[(size_t) i]->getName());
        EXPECT_EQ (hosts().getParameterName (i), expected[(size_t) i]->getName());
        EXPECT_EQ (expected[(size_t) i]->getHostIndex(), i);
        EXPECT_EQ (hostParam->getHostIndex(), i);
        // Towards the host a parameter runs from 0 to 1 in steps of 0.01, whatever range it has in
        // the engine.
        EXPECT_EQ (hostParam->getNormalisableRange().interval, 0.01f);
        EXPECT_EQ (hostParam->getNormalisableRange().end, 1.0f);
        EXPECT_EQ (hostParams[i]->getDefaultValue(), 0.0f);
        EXPECT_TRUE (hostParam->getLabel().isEmpty());
    }

    // -1 marks a parameter the host does not see.
    EXPECT_EQ (param (first, "Crossfade")->getHostIndex(), -1);
    EXPECT_EQ (param (first, "Level Meter")->getHostIndex(), -1);

    // Building again changes nothing.
    hosts().build();
    // A second build must not add the seven parameters to the processor again.
    EXPECT_EQ (processor.getParameters().size(), (int) expected.size());
}

TEST_F (HostParametersTest, WithoutListsEveryParameterButTheMeterIsPublishedInEngineOrder)
{
    hosts().setEngine (&engine);
    // Text that is not XML leaves both lists empty. Nothing is hidden then, so "Crossfade" appears
    // below, and the meter is still left out.
    hosts().readNameLists ("not a design text");
    EXPECT_TRUE (hosts().getOrderNames().isEmpty());
    hosts().build();

    juce::StringArray names;

    for (int i = 0; i < hosts().getNumParameters(); ++i)
        names.add (hosts().getParameterName (i));

    EXPECT_EQ (names, (juce::StringArray{"Volume", "Crossfade", "Preset", "Grand Master", "Grand Master", "Speed",
                                         "Bank", "Fixed"}));
}

TEST_F (HostParametersTest, HostValuesMapTheRangeToZeroToOneBothWays)
{
    build();
    auto* volume = param (first, "Volume");
    auto& hostVolume = *processor.getParameters()[volume->getHostIndex()];

    // 20 lies 30 above the minimum of -10, and 30 / 40 is 0.75.
    volume->setValue (20.0f, 2);
    EXPECT_FLOAT_EQ (hostVolume.getValue(), 0.75f);
    // The 0.0 passed in is not what gets formatted: the text is the engine's own for its current
    // value, 20.
    EXPECT_EQ (hostVolume.getText (0.0f, 100), volume->getText (false));
    EXPECT_EQ (hosts().getParameterText (volume->getHostIndex()), volume->getText (false));

    // The way back: 0.25 * 40 - 10 is 0.
    hostVolume.setValue (0.25f);
    EXPECT_FLOAT_EQ (volume->getValue(), 0.0f);

    // Out of range and not a number.
    hostVolume.setValue (2.0f);
    EXPECT_FLOAT_EQ (volume->getValue(), 30.0f);
    hostVolume.setValue (std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ (volume->getValue(), 30.0f);
}

TEST_F (HostParametersTest, AnEmptyRangeGivesZeroNotANumber)
{
    build();
    HostEar ear;
    processor.addListener (&ear);
    auto* fixed = param (second, "Fixed");
    ASSERT_EQ (fixed->getMin(), fixed->getMax());

    // With no span, (value - min) / (max - min) would be 0 / 0, which is NaN. Reading the value
    // and reporting a change both have to give 0 instead.
    EXPECT_EQ (processor.getParameters()[fixed->getHostIndex()]->getValue(), 0.0f);

    hosts().parameterChanged (fixed);
    ASSERT_EQ (ear.changes.size(), 1u);
    EXPECT_EQ (ear.changes[0].second, 0.0f);
    // The listener is a local and dies before the fixture's processor, so it has to be taken off
    // the list first.
    processor.removeListener (&ear);
}

TEST_F (HostParametersTest, UnknownIndicesAreIgnored)
{
    build();
    // Takes the values of both modules, hidden parameters included, so a write that went to the
    // wrong parameter would show up as well.
    std::vector<float> before;

    for (auto* module : {first, second})
        for (auto* p : module->getParams())
            before.push_back (p->getValue());

    // The seven host parameters have the indices 0 to 6, so 7 is the first one past the end.
    for (int index : {-1, 7, 1000})
    {
        SCOPED_TRACE (index);
        hosts().setParameter (index, 1.0f);
        EXPECT_EQ (hosts().getParameter (index), 0.0f);
        EXPECT_TRUE (hosts().getParameterName (index).isEmpty());
        EXPECT_TRUE (hosts().getParameterText (index).isEmpty());
    }

    std::vector<float> after;

    for (auto* module : {first, second})
        for (auto* p : module->getParams())
            after.push_back (p->getValue());

    EXPECT_EQ (after, before);
}

TEST_F (HostParametersTest, ReportsGesturesAndChangesOfPublishedParametersOnly)
{
    build();
    HostEar ear;
    processor.addListener (&ear);

    auto* bank = param (second, "Bank");
    // The two "Grand Master" parameters take 0 and 1, and "Bank" is the next name in the order
    // list.
    ASSERT_EQ (bank->getHostIndex(), 2);

    // Sets a program other than 0, so that the reset caused by the reported change can be seen
    // below.
    hosts().setCurrentProgram (3);
    hosts().beginGesture (bank);
    bank->setValue (0.1f, 2);
    hosts().parameterChanged (bank);
    hosts().endGesture (bank);

    EXPECT_EQ (ear.gestures, (juce::StringArray{"begin 2", "end 2"}));
    ASSERT_EQ (ear.changes.size(), 1u);
    EXPECT_EQ (ear.changes[0].first, 2);
    // (0.1 + 10) / 40 is 0.2525, which is not a multiple of the host's step of 0.01.
    EXPECT_FLOAT_EQ (ear.changes[0].second, (0.1f + 10.0f) / 40.0f);

    // Reporting does not move the engine's value through the round trip.
    EXPECT_EQ (bank->getValue(), 0.1f);
    EXPECT_EQ (hosts().getCurrentProgram(), 0);

    // Hidden and meter parameters, and no parameter at all, reach nobody and keep the program.
    hosts().setCurrentProgram (3);

    // The cast gives the null the same type as the other entries, which the braced list needs.
    for (auto* p : {param (first, "Crossfade"), param (first, "Level Meter"), (ADspParam*) nullptr})
    {
        hosts().beginGesture (p);
        hosts().parameterChanged (p);
        hosts().endGesture (p);
    }

    EXPECT_EQ (ear.gestures.size(), 2);
    EXPECT_EQ (ear.changes.size(), 1u);
    // A change that is not reported to the host must not reset the program either.
    EXPECT_EQ (hosts().getCurrentProgram(), 3);
    processor.removeListener (&ear);
}

TEST_F (HostParametersTest, ProgramsAreThePresetsOfEveryBankOfTheShow)
{
    build();
    EXPECT_EQ (processor.getNumPrograms(), 0);

    addCurrentBank ({"Intro", "Verse", "Chorus", "Outro"});
    addBank ("Bank B", {"Elsewhere"});

    // Programs are numbered across the banks: Bank A takes 0 to 3, and "Elsewhere" in Bank B is
    // number 4. It counts although Bank B is not the current bank.
    EXPECT_EQ (processor.getNumPrograms(), 5);
    EXPECT_EQ (processor.getProgramName (2), "Chorus");
    EXPECT_EQ (processor.getProgramName (4), "Elsewhere");
    EXPECT_TRUE (processor.getProgramName (5).isEmpty());
    EXPECT_TRUE (processor.getProgramName (-1).isEmpty());
}

TEST_F (HostParametersTest, ChoosingAProgramQueuesItsPresetOnce)
{
    build();
    auto* bank = addCurrentBank ({"Intro", "Verse", "Chorus", "Outro"});
    const auto& presets = bank->getPresets();

    processor.setCurrentProgram (3);
    // The same number again is no new choice, so the queue below holds the preset once.
    processor.setCurrentProgram (3);
    EXPECT_EQ (processor.getCurrentProgram(), 3);
    EXPECT_EQ (engine.getQueuedPresets(), (std::vector<CmPreset*>{presets[3]}));

    // Outside the bank: only recorded.
    processor.setCurrentProgram (9);
    // The number is kept although no preset belongs to it, and the queue does not grow.
    EXPECT_EQ (processor.getCurrentProgram(), 9);
    EXPECT_EQ (engine.getQueuedPresets().size(), 1u);

    processor.setCurrentProgram (0);
    EXPECT_EQ (engine.getQueuedPresets(), (std::vector<CmPreset*>{presets[3], presets[0]}));
    // Takes the preset out of the queue while 0 remains the last program chosen. The repeated call
    // must still queue nothing, which shows that repeats are recognised by the recorded number and
    // not by a look into the queue.
    engine.forgetPreset (presets[0]);
    processor.setCurrentProgram (0);
    EXPECT_TRUE (engine.getQueuedPresets() == (std::vector<CmPreset*>{presets[3]}));

    // After a change reported to the host, program 0 is a new choice even though it was the last one.
    auto* volume = param (first, "Volume");
    volume->setValue (3.0f, 2);
    hosts().parameterChanged (volume);
    // The number reads 0 before and after the report, so it alone cannot tell whether 0 is still
    // the choice in force. The call below must queue the preset all the same.
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    processor.setCurrentProgram (0);
    EXPECT_EQ (engine.getQueuedPresets(), (std::vector<CmPreset*>{presets[3], presets[0]}));
}

TEST_F (HostParametersTest, StateIsThePresetDocumentOfTheRunningState)
{
    build();
    param (first, "Volume")->setValue (12.5f, 2);

    juce::MemoryBlock chunk;
    // One byte is in the block beforehand, so overwriting can be told from appending.
    chunk.append ("x", 1);
    processor.getStateInformation (chunk);

    // Appended after what the block held, with its NUL.
    ASSERT_GT (chunk.getSize(), 2u);
    EXPECT_EQ (static_cast<const char*> (chunk.getData())[0], 'x');
    EXPECT_EQ (static_cast<const char*> (chunk.getData())[chunk.getSize() - 1], '\0');
    // The kept state includes the NUL but not the 'x': for 100 bytes of text the block holds 102
    // and the kept state 101.
    EXPECT_EQ (hosts().getLastState().getSize(), chunk.getSize() - 1);

    // Skips the 'x'; the NUL checked above ends the string.
    const juce::String text (juce::CharPointer_UTF8 (static_cast<const char*> (chunk.getData()) + 1));
    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "FenwoldPreset");

    const auto preset = readPresetXml (text);
    ASSERT_NE (preset, nullptr);
    // The algorithm name is the name the fixture gave its engine, so the document describes the
    // engine as a whole and not one of its modules.
    EXPECT_EQ (preset->getAlgorithmName(), "Lumora");

    // Setting a state changes nothing.
    param (first, "Volume")->setValue (1.0f, 2);
    // The state in the block was taken at 12.5. The value staying at 1.0 shows that it is not
    // restored.
    processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
    EXPECT_EQ (param (first, "Volume")->getValue(), 1.0f);
}

TEST_F (HostParametersTest, WithoutAnEngineEverythingIsEmpty)
{
    // Never given an engine (a later instance).
    hosts().readNameLists ("<PREFS/>");
    hosts().build();
    EXPECT_EQ (hosts().getNumParameters(), 0);
    EXPECT_TRUE (processor.getParameters().isEmpty());
    EXPECT_EQ (processor.getNumPrograms(), 0);
    processor.setCurrentProgram (2);
    // With an engine, a number without a preset is still recorded; without one, the call leaves
    // the program at 0.
    EXPECT_EQ (processor.getCurrentProgram(), 0);

    juce::MemoryBlock chunk;
    processor.getStateInformation (chunk);
    EXPECT_EQ (chunk.getSize(), 0u);
}

TEST_F (HostParametersTest, AfterTheEngineIsTakenAwayHostCallsReachNothing)
{
    build();
    addCurrentBank ({"Intro"});
    auto* volume = param (first, "Volume");
    volume->setValue (20.0f, 2);
    // Fetched before the engine goes, because the host may hold on to such an object and call it
    // later.
    auto& hostVolume = *processor.getParameters()[volume->getHostIndex()];

    hosts().setEngine (nullptr);

    EXPECT_EQ (hosts().getNumParameters(), 0);
    // 0 and not the 0.75 that the engine's value of 20 would give: the object no longer looks at
    // its engine parameter.
    EXPECT_EQ (hostVolume.getValue(), 0.0f);
    EXPECT_TRUE (hostVolume.getText (0.0f, 100).isEmpty());
    // A host value of 0 would mean -10 in the engine, so the 20 below proves that the write was
    // dropped.
    hostVolume.setValue (0.0f);
    EXPECT_EQ (volume->getValue(), 20.0f);
    EXPECT_EQ (processor.getNumPrograms(), 0);
    EXPECT_TRUE (processor.getProgramName (0).isEmpty());
}

TEST_F (HostParametersTest, HostValueCallsAllocateNothing)
{
    build();
    auto& hostVolume = *processor.getParameters()[param (first, "Volume")->getHostIndex()];
    // An unmeasured first call, so that anything set up once on first use does not count below.
    hostVolume.setValue (0.5f);

    // Hosts may set and read parameters on the audio thread, where an allocation can block and
    // cause a dropout.
    LUMORA_EXPECT_NO_ALLOCATIONS (hostVolume.setValue (0.3f); (void) hostVolume.getValue());
}
} // namespace
