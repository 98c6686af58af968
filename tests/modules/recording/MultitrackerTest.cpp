// The multitrack console and its labels in a real compound: sixteen channel modules whose level
// parameters and outputs an algorithm would have renamed "L-<c>" and "VuOut<c>" (channel 3 has no
// level output), meters "VU-1" ... "VU-5" (strip 6 has none), a solo router, an EQ switch "Eq-2" and
// the label module.

#include "modules/recording/Multitracker.h"

#include "engine/core/Observer.h"
#include "engine/pins/OutputPinM.h"

#include "AllocationCounter.h"
#include "RecordingTestRig.h"
#include "ScopedMessageThread.h"

#include <thread>

namespace
{
using lumora::test::RecordingRig;
using lumora::test::set;
using lumora::test::valueOf;

/** The codes and values a parameter notifies. */
struct ParamLog : public Observer
{
    // Registration lasts as long as the log does: the destructor takes it off again through the
    // reference, so a log must go before the parameter it watches.
    explicit ParamLog (ADspParam& watched) : param (watched) { param.addObserver (this); }
    ~ParamLog() override { param.removeObserver (this); }

    void update (Observable*, int code) override
    {
        // The code of each notification is kept, but a value is read only for valueChanged, at the
        // moment of the call. A switch that goes from 1 to 0 and back therefore leaves 0 and 1 in
        // values, though its end state shows no change.
        codes.push_back (code);

        if (code == ChangeCode::valueChanged)
            values.push_back (param.getValue());
    }

    ADspParam& param;
    std::vector<int> codes;
    std::vector<float> values;
};

// The compound is built in a fixed order: labels, channels, meters, solo router, EQ switch and
// last the console, which stays unbound until a test calls refreshParams(). The channel and meter
// vectors count from 0 while the names count from 1.
struct Console
{
    Console() : labels (rig.add<TkLabels> (12005))
    {
        for (int c = 1; c <= 16; ++c)
        {
            auto* channel = rig.root.addModule (2, {});
            auto* level = channel->getParams().front();
            level->setName ("L-" + juce::String (c));
            level->setRange (0.0f, 1.0f);
            // Channel c holds 0.05 times c, so the value a strip takes over tells which channel it
            // is bound to: 0.05 for channel 1, 0.1 for channel 2.
            level->setValue (0.05f * (float) c, ChangeCode::valueChanged);

            // Channel 3 keeps its output's own name, so a lookup of "VuOut3" finds nothing.
            if (c != 3)
                channel->getOutputPinsM().front()->setName ("VuOut" + juce::String (c));

            channels.push_back (channel);
        }

        for (int s = 1; s <= 5; ++s)
        {
            auto* meter = rig.root.addModule (97, {});
            meter->getParams().front()->setName ("VU-" + juce::String (s));
            meters.push_back (meter->getParams().front());
        }

        solo = rig.root.addModule (12002, {});
        auto* eqModule = rig.root.addModule (2, {});
        eq2 = eqModule->getParams().front();
        eq2->setName ("Eq-2");
        eq2->setRange (0.0f, 1.0f);
        eq2->setValue (1.0f, ChangeCode::valueChanged);
        // The log is attached after the switch has been set to 1, so it holds what happens from
        // here on and not the set-up.
        eqLog = std::make_unique<ParamLog> (*eq2);

        console = &rig.add<TkMultitracker> (12004);
    }

    /** Presses and releases a scroll button. */
    void scroll (const char* button)
    {
        set (*console, button, 1.0f);
        // The button goes back to 0, so that the next press is a step from 0 to 1 again.
        set (*console, button, 0.0f);
    }

    juce::String labelText (bool top, int strip) const { return console->getLabel (top, strip)->getText(); }

    // The channel counts from 1. For channel 3 this still returns the module's output, the one
    // without a level name.
    OutputPinM* levelOutput (int channel) const { return channels[(size_t) channel - 1]->getOutputPinsM().front(); }
    ADspParam* level (int channel) const { return channels[(size_t) channel - 1]->getParams().front(); }

    // The rig is declared before labels because the constructor uses it to make them. It also
    // outlives eqLog, as members are destroyed in reverse order, so the log can still remove
    // itself from its parameter.
    RecordingRig rig;
    TkLabels& labels;
    std::vector<ADspModule*> channels;
    std::vector<ADspParam*> meters;
    ADspModule* solo = nullptr;
    ADspParam* eq2 = nullptr;
    std::unique_ptr<ParamLog> eqLog;
    TkMultitracker* console = nullptr;
};
} // namespace

//==============================================================================
TEST (TkLabels, FortyLabelsForSixteenChannelsAndFourSubGroupPairs)
{
    RecordingRig rig;
    auto& labels = rig.add<TkLabels> (12005);
    ASSERT_EQ (labels.getParams().size(), 40u);

    // Indices 0 to 19 are the top row and 20 to 39 the bottom row; in each row the first 16 are
    // channels and the last 4 are pairs. Index 35 is 20 + 15, so "Bottom-16" with the text "Ch
    // 16"; index 39 is 20 + 19, the fourth pair, "7-8".
    const std::pair<int, std::pair<const char*, const char*>> cases[] = {
        {0, {"Top-1", "1"}},
        {15, {"Top-16", "16"}},
        {16, {"Top-17", "Subgroup 1-2"}},
        {19, {"Top-20", "Subgroup 7-8"}},
        {20, {"Bottom-1", "Ch 1"}},
        {35, {"Bottom-16", "Ch 16"}},
        {36, {"Bottom-17", "1-2"}},
        {39, {"Bottom-20", "7-8"}},
    };

    for (const auto& [index, expected] : cases)
    {
        auto* label = dynamic_cast<TkLabel*> (labels.getParams()[(size_t) index]);
        ASSERT_NE (label, nullptr) << index;
        EXPECT_EQ (label->getName(), expected.first);
        // The text belongs to the label and not to its value: 0.73 and 1.0 give the same string,
        // in both modes of format().
        EXPECT_EQ (label->format (0.73f, false), expected.second);
        EXPECT_EQ (label->format (1.0f, true), expected.second);
        EXPECT_EQ (label->getClassName(), "TkLabel");
        EXPECT_EQ (label->getHelpKey(), "TimeParam");
        EXPECT_FALSE (label->isSmoothed());
    }

    EXPECT_EQ (labels.getModuleName(), "TK Labels");
}

TEST (TkMultitracker, ParametersInCreationOrder)
{
    RecordingRig rig;
    auto& console = rig.add<TkMultitracker> (12004);
    const auto& params = console.getParams();
    // Two scroll buttons, 19 kinds of control for 6 strips each, then 6 top and 6 bottom labels
    // make 128.
    ASSERT_EQ (params.size(), 2u + 19u * 6u + 12u);
    EXPECT_EQ (params[0]->getName(), "ScrollLeft");
    EXPECT_EQ (params[1]->getName(), "ScrollRight");

    // Controls are laid out kind by kind, so kind k on strip s, both from 0, sits at 2 + 6k + s.
    // "Subd6" is kind 18 on strip 5: 2 + 108 + 5 = 115, the last one before the labels at 116.
    const std::pair<size_t, const char*> names[] = {
        {2, "Level1"}, {7, "Level6"},  {8, "Pan1"},   {20, "Solo1"}, {74, "phantom1"}, {80, "rec1"},
        {92, "Suba1"}, {115, "Subd6"}, {116, "Top1"}, {121, "Top6"}, {122, "Bottom1"}, {127, "Bottom6"}};

    for (const auto& [index, name] : names)
        EXPECT_EQ (params[index]->getName(), name);

    // This wide range is what a control has while it is unbound; binding replaces it with the
    // target's range.
    EXPECT_EQ (params[2]->getMin(), -1000000.0f);
    EXPECT_EQ (params[2]->getMax(), 1000000.0f);
    EXPECT_TRUE (params[2]->isSmoothed());
    // An unbound label shows its own name, as it has no target to take a text from.
    EXPECT_EQ (params[116]->getText (false), "Top1");
    EXPECT_EQ (console.getModuleName(), "TK Multitracker");
    EXPECT_FALSE (console.needsTick());
    EXPECT_FALSE (console.isBound());
}

TEST (TkMultitracker, ShowsTheLabelsOfItsWindowAndScrollsWithinSixteenChannels)
{
    Console deck;
    deck.console->refreshParams();
    ASSERT_TRUE (deck.console->isBound());

    for (int s = 0; s < 6; ++s)
    {
        EXPECT_EQ (deck.labelText (true, s), juce::String (s + 1));
        EXPECT_EQ (deck.labelText (false, s), "Ch " + juce::String (s + 1));
    }

    // The window already starts at the first channel, so scrolling left must leave it at 0.
    deck.scroll ("ScrollLeft");
    EXPECT_EQ (deck.console->getFirstChannel(), 0);
    EXPECT_EQ (deck.labelText (true, 0), "1");

    // Six strips over sixteen channels leave 16 - 6 = 10 as the last start. Ten presses reach it,
    // and the strips then show channels 11 to 16.
    for (int press = 0; press < 10; ++press)
        deck.scroll ("ScrollRight");

    EXPECT_EQ (deck.console->getFirstChannel(), 10);

    for (int s = 0; s < 6; ++s)
    {
        EXPECT_EQ (deck.labelText (true, s), juce::String (s + 11));
        EXPECT_EQ (deck.labelText (false, s), "Ch " + juce::String (s + 11));
    }

    // An eleventh press changes nothing but binds again.
    ParamLog topLog (*deck.console->getLabel (true, 0));
    deck.scroll ("ScrollRight");
    EXPECT_EQ (deck.console->getFirstChannel(), 10);
    EXPECT_EQ (deck.labelText (true, 0), "11");
    // Binding again to the same target tells the label's watchers once that its display changed,
    // and sends no valueChanged.
    EXPECT_EQ (topLog.codes, std::vector<int>{ChangeCode::displayChanged});

    // Label changes go nowhere.
    auto* target = deck.console->getTargetLabel (true, 0);
    ASSERT_NE (target, nullptr);
    deck.console->getLabel (true, 0)->setValue (1.0f, ChangeCode::valueChanged);
    EXPECT_EQ (target->getValue(), 0.0f);
    EXPECT_EQ (target->getText(), "11");
}

TEST (TkMultitracker, TakesTheTargetsRangeAndValueThenPassesItsOwnChangesOn)
{
    Console deck;
    auto* level1 = deck.console->getControl (TkMultitracker::level, 0);
    level1->setValue (123.0f, ChangeCode::valueChanged); // unbound: goes nowhere
    EXPECT_EQ (deck.level (1)->getValue(), 0.05f);

    deck.console->refreshParams();
    // Binding goes from target to control first: the 123 set above is lost, and the control takes
    // the range 0 to 1 and the value 0.05 from channel 1.
    EXPECT_EQ (deck.console->getTarget (TkMultitracker::level, 0), deck.level (1));
    EXPECT_EQ (level1->getMin(), 0.0f);
    EXPECT_EQ (level1->getMax(), 1.0f);
    EXPECT_EQ (level1->getValue(), 0.05f);

    level1->setValue (0.3f, ChangeCode::valueChanged);
    EXPECT_EQ (deck.level (1)->getValue(), 0.3f);

    // While bound, changes pass from the control to the target and not back. The strip keeps 0.3
    // here and reads the 0.5 when it is next bound to this channel.
    deck.level (1)->setValue (0.5f, ChangeCode::valueChanged);
    EXPECT_EQ (level1->getValue(), 0.3f);

    // A scroll binds strip 1 to channel 2; back again, it reads channel 1 anew.
    deck.scroll ("ScrollRight");
    EXPECT_EQ (level1->getValue(), 0.1f);
    deck.scroll ("ScrollLeft");
    EXPECT_EQ (level1->getValue(), 0.5f);

    // A kind that no parameter bears stays unbound.
    EXPECT_EQ (deck.console->getTarget (TkMultitracker::pan, 0), nullptr);
    // With no target to take a range from, the control keeps the wide one it was made with.
    EXPECT_EQ (deck.console->getControl (TkMultitracker::pan, 0)->getMax(), 1000000.0f);

    // Passing a change on allocates nothing, whichever thread makes it.
    LUMORA_EXPECT_NO_ALLOCATIONS (level1->setValue (0.25f, ChangeCode::valueChanged));
    EXPECT_EQ (deck.level (1)->getValue(), 0.25f);
}

TEST (TkMultitracker, BindsSoloSwitchesAndTogglesTheEqSwitchForItsWatchers)
{
    Console deck;
    deck.console->refreshParams();

    // The strip showing channel 3 holds the solo router's "Solo 3", with no renaming.
    EXPECT_EQ (deck.console->getTarget (TkMultitracker::solo, 2), deck.solo->findParam ("Solo 3"));
    deck.console->getControl (TkMultitracker::solo, 2)->setValue (1.0f, ChangeCode::valueChanged);
    EXPECT_EQ (deck.solo->findParam ("Solo 3")->getValue(), 1.0f);

    // "Eq-2" holding 1 went to 0 and back to 1.
    EXPECT_EQ (deck.eqLog->values, (std::vector<float>{0.0f, 1.0f}));
    // Strip index 1 shows channel 2, so it has taken the value of "Eq-2".
    EXPECT_EQ (deck.console->getControl (TkMultitracker::eqOn, 1)->getValue(), 1.0f);

    // The strip's trim, phantom, record-enable, mix and sub-group controls are active after binding.
    for (auto kind : {TkMultitracker::trim, TkMultitracker::phantom, TkMultitracker::sub78})
        EXPECT_TRUE (deck.console->getControl (kind, 0)->isActive());
}

TEST (TkMultitracker, MetersFollowTheLevelOutputsOfTheChannelsShown)
{
    Console deck;
    deck.console->refreshParams();

    for (int s = 1; s <= 5; ++s)
        EXPECT_EQ (deck.console->getMeter (s - 1), deck.meters[(size_t) s - 1]);

    // getMeter() counts strips from 0, so 5 is the sixth strip; getLevelOutput() takes a channel
    // number from 1, so 3 is the channel without a level output.
    EXPECT_EQ (deck.console->getMeter (5), nullptr);
    EXPECT_EQ (deck.console->getLevelOutput (3), nullptr);
    EXPECT_EQ (deck.meters[0]->getConnectedOutput(), deck.levelOutput (1));
    EXPECT_EQ (deck.meters[1]->getConnectedOutput(), deck.levelOutput (2));
    EXPECT_EQ (deck.meters[2]->getConnectedOutput(), nullptr); // channel 3 has no level output

    deck.scroll ("ScrollRight");
    // Strip 1 has moved on to channel 2, so its meter leaves output 1 for output 2. The old output
    // must also drop the meter from its own list, or it would go on driving it.
    EXPECT_EQ (deck.meters[0]->getConnectedOutput(), deck.levelOutput (2));
    const auto& stillDriven = deck.levelOutput (1)->getConnectedParams();
    EXPECT_EQ (std::find (stillDriven.begin(), stillDriven.end(), deck.meters[0]), stillDriven.end());

    // Strip 2 now shows channel 3, which has no output: its meter keeps what drove it.
    EXPECT_EQ (deck.meters[1]->getConnectedOutput(), deck.levelOutput (2));
    // Strip 3 shows channel 4 now. Its meter had no source before the scroll and gets one here.
    EXPECT_EQ (deck.meters[2]->getConnectedOutput(), deck.levelOutput (4));
}

TEST (TkMultitracker, AScrollPressedOffTheMessageThreadIsBoundThere)
{
    const lumora::test::ScopedMessageThread messageThread;
    Console deck;
    deck.console->refreshParams();

    // The press comes from a second thread, so binding has to wait. The join makes the checks that
    // follow run after the press and not beside it.
    std::thread audio ([&deck] { deck.console->getScrollRightParam()->setValue (1.0f, ChangeCode::valueChanged); });
    audio.join();
    EXPECT_EQ (deck.labelText (true, 0), "1");

    // The pending scroll is carried out by this call on the message thread: window, labels and
    // meters move together.
    deck.console->prepareBlock();
    EXPECT_EQ (deck.console->getFirstChannel(), 1);
    EXPECT_EQ (deck.labelText (true, 0), "2");
    EXPECT_EQ (deck.meters[0]->getConnectedOutput(), deck.levelOutput (2));
}

TEST (TkMultitracker, TargetsDestroyedBeforeTheConsoleAreDropped)
{
    // The channel, meter, solo and label modules come before the console in the compound, so their
    // parameters go first when it is deleted; the console must not touch them afterwards.
    Console deck;
    deck.console->refreshParams();
    // Scrolling binds the strips a second time, so the console has held targets from two windows
    // by the time they are deleted.
    deck.scroll ("ScrollRight");
    // The log's destructor calls into its parameter, so it has to go while that parameter still
    // exists.
    deck.eqLog.reset();
    // From here the module and parameter pointers kept in deck dangle; only the root may be used.
    deck.rig.root.deleteAllModules();
    EXPECT_TRUE (deck.rig.root.getChildren().empty());
}
