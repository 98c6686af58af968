/*
 * Checks how a compound manages the modules inside it: building them through the factory, ticking,
 * lookups, publishing parameters, collecting pins, group edits, presets and destruction.
 * registerCompoundTestModules gives the factory creators for the test ids, and it has to run
 * before a test asks a compound for one of them. The fixture then offers a fresh root, a typed
 * add() and the record of a parameter. Publishing runs through these records: it makes a child's
 * parameter the compound's own, which is also what presets and an enclosing compound pick up.
 */
#include "CompoundTestModules.h"
#include "CoreTestModules.h"

#include "engine/clock/HostInfo.h"
#include "engine/core/ChangeCodes.h"
#include "engine/graph/CompoundModule.h"
#include "engine/params/ParamTweaks.h"
#include "engine/params/StringParam.h"
#include "engine/pins/Terminator.h"
#include "engine/presets/CmPreset.h"

#include <gtest/gtest.h>

#include <mutex>

namespace lumora::test
{
/** A module with a plain, a text and a meter parameter. */
class MeterModule : public ADspModule
{
public:
    // Each parameter goes into the module's list through addParam and into a member of its own
    // type, so tests can reach it without a lookup.
    MeterModule (int typeId, double rate, ADspModule* parent) : ADspModule (typeId, "Meters", rate, parent)
    {
        addParam (level = new ADspParam (this, "Level", 0.0f, 10.0f, 3.0f, true, false));
        addParam (text = new StringParam (this, "Title", "hello", true));
        addParam (meter = new TestMeterParam (this, "Meter"));
        // Three channels are the fewest that give a group edit a source, a selected target and one
        // left unselected.
        addParam (dmxA = new TestDmxChannelParam (this, "Ch 1"));
        addParam (dmxB = new TestDmxChannelParam (this, "Ch 2"));
        addParam (dmxC = new TestDmxChannelParam (this, "Ch 3"));
    }

    void sampleRateChanged() override {}
    void paramClockTick (int) override {}

    ADspParam* level;
    StringParam* text;
    ADspParam* meter;
    ADspParam* dmxA;
    ADspParam* dmxB;
    ADspParam* dmxC;
};

// Each test that needs the ids may call this; the creators are installed by the first call and
// stay in the factory singleton for the rest of the process. A new test module needs its creator
// here before addModule can build it.
void registerCompoundTestModules()
{
    // call_once also makes a second thread wait until the first has finished registering.
    static std::once_flag once;

    std::call_once (
        once,
        []
        {
            auto& factory = DspModuleFactory::getInstance();
            factory.replaceCreator (TestIds::pass,
                                    [] (const ModuleCreateArgs& a) -> std::unique_ptr<ADspModule>
                                    { return std::make_unique<CompoundPassModule> (a.typeId(), a.rate(), a.parent); });
            factory.replaceCreator (TestIds::ticker,
                                    [] (const ModuleCreateArgs& a) -> std::unique_ptr<ADspModule>
                                    { return std::make_unique<TickerModule> (a.typeId(), a.rate(), a.parent); });
            factory.replaceCreator (TestIds::sidechain,
                                    [] (const ModuleCreateArgs& a) -> std::unique_ptr<ADspModule>
                                    { return std::make_unique<TestSidechain> (a.typeId(), a.rate(), a.parent); });
            // Stands for an id whose class is not built.
            factory.replaceCreator (TestIds::unbuilt,
                                    [] (const ModuleCreateArgs&) { return std::unique_ptr<ADspModule>(); });
            factory.replaceCreator (TestIds::meters,
                                    [] (const ModuleCreateArgs& a) -> std::unique_ptr<ADspModule>
                                    { return std::make_unique<MeterModule> (a.typeId(), a.rate(), a.parent); });
        });
}
} // namespace lumora::test

namespace
{
using namespace lumora::test;

// 25 and 26 are added as Terminator, 0 and 1 as TerminatorS; add() fails if the factory builds
// another class for them.
constexpr int monoIn = 25, monoOut = 26, stereoIn = 0, stereoOut = 1;

// Google Test makes a new fixture for each test, so no children, records or observers carry over.
// The root member is built before the constructor body registers the ids, which works because only
// later addModule calls need them.
struct CompoundFixture : public ::testing::Test
{
    CompoundFixture() { registerCompoundTestModules(); }

    CompoundModule root{CompoundModule::typeId, "Lumora", 48000, nullptr, true};

    // Adds a child and casts it to the expected class. A failed build and a wrong class both give
    // null and a recorded failure. EXPECT is used because ASSERT cannot stand in a function that
    // returns a value, so the test goes on and must check the pointer itself where null matters.
    template <typename Module> Module* add (int id)
    {
        auto* module = dynamic_cast<Module*> (root.addModule (id, {}));
        EXPECT_NE (module, nullptr) << id;
        return module;
    }

    // Only for parameters that have a record, such as those of the root's children. The root's own
    // message parameter has none and must not be passed here.
    ParamTweaks& tweaksOf (ADspParam* param)
    {
        auto* record = root.getParamTweaks (param);
        EXPECT_NE (record, nullptr);
        return *record;
    }
};

//==============================================================================
TEST_F (CompoundFixture, ARootHasTheEngineServicesAndANestedCompoundReachesThem)
{
    auto* hostInfo = root.getHostInfo();
    ASSERT_NE (hostInfo, nullptr);
    EXPECT_EQ (hostInfo->getObjectName(), "HostInfo");
    // The values of a root that no host has told anything yet; -1 stands for no position.
    EXPECT_EQ (hostInfo->getTempo(), 120.0);
    EXPECT_EQ (hostInfo->getHostPpqPosition(), -1.0);
    EXPECT_EQ (hostInfo->getBlockSize(), 1024);
    EXPECT_EQ (root.getClassName(), "CompoundModule");
    EXPECT_TRUE (root.getAdditiveModulation());
    EXPECT_EQ (root.getMessageParam()->getName(), "Error");
    EXPECT_EQ (root.getTextViewTweak()->getGraphicsFile(), "empty");
    EXPECT_EQ (root.getBackgroundWidth(), 500);
    EXPECT_EQ (root.getBackgroundHeight(), 200);

    auto* nested = add<CompoundModule> (CompoundModule::typeId);
    ASSERT_NE (nested, nullptr);
    // A nested compound owns no host info and runs on the root's parameter clock, the same object
    // and not a second one.
    EXPECT_EQ (nested->getHostInfo(), nullptr);
    EXPECT_FALSE (nested->getAdditiveModulation());
    EXPECT_EQ (nested->getParamClock(), &root.getRootParamClock());
    EXPECT_EQ (nested->getParent(), &root);
}

// The id is the same in both calls and only the parent differs, so the parent's class decides
// whether the factory builds or returns null.
TEST_F (CompoundFixture, TheFactoryBuildsCompoundsOnlyInsideACompound)
{
    TestRoot notACompound;
    EXPECT_EQ (DspModuleFactory::getInstance().createModule (&notACompound, CompoundModule::typeId, 48000), nullptr);
    EXPECT_NE (DspModuleFactory::getInstance().createModule (&root, CompoundModule::typeId, 48000), nullptr);
}

TEST_F (CompoundFixture, OnlyModulesThatWantTicksAreTickedInOrderOfAdding)
{
    // Added ahead of the tickers, so the tick list and the child list differ: three children, two
    // of them recording ticks.
    auto* pass = add<CompoundPassModule> (TestIds::pass);
    auto* first = add<TickerModule> (TestIds::ticker);
    auto* second = add<TickerModule> (TestIds::ticker);
    ASSERT_TRUE (pass && first && second);

    // The sample count reaches the modules unchanged, whether it is a full slice or a single
    // sample.
    root.tick (64);
    root.tick (1);
    EXPECT_EQ (first->ticked, (std::vector<int>{64, 1}));
    EXPECT_EQ (second->ticked, (std::vector<int>{64, 1}));
    EXPECT_EQ (root.getChildren().size(), 3u);

    // A module whose parameters depend on the others' is refreshed again after all of them.
    second->secondRefresh = true;
    // One call refreshes first once and second twice, the extra pass being for modules that set
    // secondRefresh.
    root.refreshParams();
    EXPECT_EQ (first->refreshes, 1);
    EXPECT_EQ (second->refreshes, 2);

    // The pointers pass, first and second are dead after this and may not be used again.
    root.deleteAllModules();
    EXPECT_TRUE (root.getChildren().empty());
    EXPECT_TRUE (root.getParams().empty());
    root.tick (64); // the tick list is empty too: nothing deleted is called
}

TEST_F (CompoundFixture, AnIdTheFactoryCannotBuildAddsNothingButAPlaceholderKeepsTheNumbering)
{
    // An id unknown to the factory and a known id whose creator returns null must end alike: a
    // null result and no child added.
    EXPECT_EQ (root.addModule (9999, {}), nullptr);
    EXPECT_EQ (root.addModule (TestIds::unbuilt, {}), nullptr); // known, class not built
    EXPECT_TRUE (root.getChildren().empty());

    // The placeholder keeps the id it was given but has no parameters or pins. It still counts as
    // a child, so the modules added after it keep their positions.
    auto* placeholder = root.addPlaceholderModule (163);
    ASSERT_NE (placeholder, nullptr);
    EXPECT_EQ (placeholder->getTypeId(), 163);
    EXPECT_TRUE (placeholder->getParams().empty());
    EXPECT_TRUE (placeholder->getInputPinsM().empty());
    EXPECT_EQ (root.getChildren().size(), 1u);
}

TEST_F (CompoundFixture, LookupsFindTheFirstMatchInChildOrder)
{
    // Both modules have a parameter named Gain, so the lookup has to choose; it takes the one
    // added first. Names are matched with their case.
    auto* first = add<CompoundPassModule> (TestIds::pass);
    auto* second = add<CompoundPassModule> (TestIds::pass);
    EXPECT_EQ (root.findParamByName ("Gain"), first->gain);
    EXPECT_NE (root.findParamByName ("Gain"), second->gain);
    EXPECT_EQ (root.findParamByName ("gain"), nullptr);

    // Terminators: the first input in child order; "IsInput" other than exactly 1 means output.
    auto* inA = add<Terminator> (monoIn);
    auto* inB = add<Terminator> (monoIn);
    EXPECT_EQ (root.findInputTerminatorM(), inA->getInput());
    EXPECT_EQ (root.findOutputTerminatorM(), nullptr);

    // Turns the first terminator into an output. The input lookup then moves on to inB, and the
    // output lookup, null until now, finds inA.
    inA->getIsInputParam()->setValue (0.5f, ChangeCode::valueChanged);
    EXPECT_EQ (root.findInputTerminatorM(), inB->getInput());
    EXPECT_EQ (root.findOutputTerminatorM(), inA->getOutput());
    // Stereo lookups do not fall back on mono terminators.
    EXPECT_EQ (root.findInputTerminatorS(), nullptr);
    EXPECT_EQ (root.findOutputTerminatorS(), nullptr);
}

TEST_F (CompoundFixture, PublishingOperationsChangeOnlyRecordsThatExist)
{
    auto* pass = add<CompoundPassModule> (TestIds::pass);
    auto& record = tweaksOf (pass->gain);

    // Showing page 1 leaves page 0 visible, and hiding page 2 leaves page 1 alone: each page has
    // its own state.
    root.setParamPageVisible (pass->gain, 1, true);
    EXPECT_TRUE (record.isPageVisible (0));
    EXPECT_TRUE (record.isPageVisible (1));
    root.setParamPageVisible (pass->gain, 2, false);
    EXPECT_TRUE (record.isPageVisible (1));

    root.setParamX (pass->gain, 12);
    root.setParamY (pass->gain, 34);
    root.setParamGraphicsFile (pass->gain, "knob.png");
    root.setParamShowName (pass->gain, false);
    root.setParamShowValue (pass->gain, false);
    root.setParamControlType (pass->gain, 7);
    EXPECT_EQ (record.getX(), 12);
    EXPECT_EQ (record.getY(), 34);
    EXPECT_EQ (record.getGraphicsFile(), "knob.png");
    EXPECT_FALSE (record.showName);
    EXPECT_FALSE (record.showValue);
    EXPECT_EQ (root.getParamControlType (pass->gain), 7);

    // A parameter without a record (the compound's own message) is ignored.
    root.setParamControlType (root.getMessageParam(), 3);
    // Reading back gives 0, not the 3 just passed in, since there was no record to store it.
    EXPECT_EQ (root.getParamControlType (root.getMessageParam()), 0);
}

// Setting the flag on the record is enough: the root's parameter list follows at once in both
// directions, with no rebuild call in the test. Publishing sends observers exactly one change
// code.
TEST_F (CompoundFixture, PublishingAParameterMakesItTheCompoundsOwnAndTellsObservers)
{
    auto* pass = add<CompoundPassModule> (TestIds::pass);
    RecordingObserver observer;
    root.addObserver (&observer);

    EXPECT_TRUE (root.getParams().empty());
    tweaksOf (pass->gain).setPublished (true);
    EXPECT_EQ (root.getParams(), (std::vector<ADspParam*>{pass->gain}));
    EXPECT_EQ (observer.codes(), (std::vector<int>{ChangeCode::publishedChanged}));

    tweaksOf (pass->gain).setPublished (false);
    EXPECT_TRUE (root.getParams().empty());
    // The observer is a local and the root outlives it, so it has to be taken off before the test
    // ends.
    root.removeObserver (&observer);
}

TEST_F (CompoundFixture, RebuildTakesTerminatorPinsVisiblePinsAndANestedCompoundsParameters)
{
    auto* in = add<TerminatorS> (stereoIn);
    auto* out = add<TerminatorS> (stereoOut);
    auto* pass = add<CompoundPassModule> (TestIds::pass);

    // Adding the terminators already brought their pins into the root's lists, before any call to
    // rebuildPins.
    EXPECT_EQ (root.getInputPinsS(), (std::vector<InputPinS*>{in->getInput()}));
    EXPECT_EQ (root.getOutputPinsS(), (std::vector<OutputPinS*>{out->getOutput()}));
    EXPECT_TRUE (root.getInputPinsM().empty());

    // Marked visible twice on purpose: the pin must still appear once in the list.
    root.setPinVisible (pass->in, true);
    root.setPinVisible (pass->in, true);
    root.rebuildPins();
    EXPECT_EQ (root.getInputPinsM(), (std::vector<InputPinM*>{pass->in}));
    // Hidden again so that the mono list can be empty at the end of the test.
    root.setPinVisible (pass->in, false);
    EXPECT_FALSE (root.isPinVisible (pass->in));

    // A nested compound: what it publishes becomes a parameter of the parent; its pins are
    // no longer marked exposed.
    auto* nested = add<CompoundModule> (CompoundModule::typeId);
    auto* inner = dynamic_cast<CompoundPassModule*> (nested->addModule (TestIds::pass, {}));
    auto* innerIn = dynamic_cast<Terminator*> (nested->addModule (monoIn, {}));
    ASSERT_TRUE (inner && innerIn);
    // Published in the nested compound only. The root takes the parameter over from there when it
    // rebuilds, and both lists then hold the same pointer.
    nested->getParamTweaks (inner->gain)->setPublished (true);
    root.rebuildPins();

    EXPECT_EQ (nested->getParams(), (std::vector<ADspParam*>{inner->gain}));
    EXPECT_EQ (root.getParams(), (std::vector<ADspParam*>{inner->gain}));
    EXPECT_EQ (root.getInputPinsM(), std::vector<InputPinM*>{}); // a nested terminator's pin is its parent's, not ours
    EXPECT_FALSE (innerIn->getInput()->isExposed());
}

TEST_F (CompoundFixture, AGroupEditSetsEveryOtherSelectedChannelOnce)
{
    auto* meters = add<MeterModule> (TestIds::meters);

    // All three channels are published, so selection alone can explain why dmxB is left out below.
    for (auto* param : {meters->dmxA, meters->dmxB, meters->dmxC})
        tweaksOf (param).setPublished (true);

    meters->dmxA->setSelected (true);
    meters->dmxC->setSelected (true);
    // The edit needs three things: the mark on the channel being moved, the selection on the
    // others, and the root observing the marked channel. The root hears of the change as an
    // observer and passes the value on.
    meters->dmxA->setGroupEditMark (true);
    meters->dmxA->addObserver (&root);

    RecordingObserver seenOnC;
    meters->dmxC->addObserver (&seenOnC);

    meters->dmxA->setValue (200.0f, ChangeCode::valueChanged);
    EXPECT_EQ (meters->dmxC->getValue(), 200.0f);
    EXPECT_EQ (meters->dmxB->getValue(), 0.0f); // not selected
    // Exactly one notice: the copied value must not set off a second round of edits.
    EXPECT_EQ (seenOnC.codes(), (std::vector<int>{ChangeCode::valueChanged}));

    // The source channel is collected too, in child order; dmxB is missing because it is not
    // selected.
    EXPECT_EQ (root.collectDmxChannelParams(), (std::vector<ADspParam*>{meters->dmxA, meters->dmxC}));

    meters->dmxA->removeObserver (&root);
    meters->dmxC->removeObserver (&seenOnC);
}

TEST_F (CompoundFixture, CapturingAPresetStoresPublishedValuesAndTextsButNoMeters)
{
    auto* meters = add<MeterModule> (TestIds::meters);

    // The cast gives the braced list one element type; without it the loop would not compile,
    // since text is a StringParam pointer.
    for (auto* param : {meters->level, static_cast<ADspParam*> (meters->text), meters->meter})
        tweaksOf (param).setPublished (true);

    // Differs from the default of 3, so the preset must hold the current value.
    meters->level->setValue (4.5f, ChangeCode::valueChanged);
    meters->level->assignMidiCc (3, 17);

    // The caller owns the captured preset, hence the unique_ptr; the destruction test hands its
    // preset to addPreset instead.
    std::unique_ptr<CmPreset> preset (root.captureCurrentPreset());
    EXPECT_EQ (preset->getName(), "Current Preset");
    EXPECT_EQ (preset->getAlgorithmName(), "Lumora");
    // Of three published parameters, Level lands among the values and Title among the texts, while
    // Meter is in neither list. The channels were never published and are missing as well.
    ASSERT_EQ (preset->getParams().size(), 1u);
    EXPECT_EQ (preset->getParams()[0].name, "Level");
    EXPECT_EQ (preset->getParams()[0].value, 4.5f);
    EXPECT_EQ (preset->getParams()[0].channel, 3);
    EXPECT_EQ (preset->getParams()[0].cc, 17);
    ASSERT_EQ (preset->getStrParams().size(), 1u);
    EXPECT_EQ (preset->getStrParams()[0].text, "hello");
    EXPECT_TRUE (preset->getStateXml().startsWith ("<FenwoldPreset"));
}

// Uses no fixture because the root has to be destroyed in the middle of the test, while the
// observer is still alive to hear of it.
TEST (CompoundModule, DestroyingACompoundWithPublishedRecordsAndPresetsIsClean)
{
    registerCompoundTestModules();
    auto root = std::make_unique<CompoundModule> (CompoundModule::typeId, "Lumora", 44100, nullptr, true);
    auto* pass = dynamic_cast<CompoundPassModule*> (root->addModule (TestIds::pass, {}));
    root->addModule (monoIn, {});
    root->addModule (monoOut, {});
    root->getParamTweaks (pass->gain)->setPublished (true);
    root->addPreset (root->captureCurrentPreset());
    root->prepareAudio (256);

    RecordingObserver observer;
    // Added after publishing and capturing, so anything it receives can only come from the
    // destruction, which must notify nobody.
    root->addObserver (&observer);
    root.reset(); // under the sanitizers: no use of anything already gone
    EXPECT_TRUE (observer.received.empty());
}
} // namespace
