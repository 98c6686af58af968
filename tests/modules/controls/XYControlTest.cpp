/*
 * Checks a two-axis control whose X and Y parameters are tied to lists of target parameters. A
 * move of an axis is written to its active targets, and a change in a target moves the axis while
 * the other targets keep their values. The fixture puts the control and a module of targets under
 * one root, and recorders attached with watch() show which notifications went out, so a test can
 * tell an unwanted write from a value that merely ended up right. The later tests deal with
 * lifetime and threads: targets that die while bound, a control that dies before its targets, and
 * binding while another thread moves X.
 */
#include "modules/controls/XYControl.h"

#include "engine/core/ChangeCodes.h"

#include "../../engine/CoreTestModules.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

namespace
{
using lumora::test::RecordingObserver;
using lumora::test::TestRoot;

/** A module that stands for the DMX channels: it holds plain 0..1 parameters made on demand. */
class TargetModule : public ADspModule
{
public:
    explicit TargetModule (ADspModule* parent) : ADspModule (1, "Targets", 48000.0, parent) {}

    void sampleRateChanged() override {}
    void paramClockTick (int) override {}

    /** A parameter the module owns, with the given value. */
    ADspParam* add (float value)
    {
        // The count is read before addParam runs, so the first name is T0, the second T1 and so
        // on.
        auto* param = new ADspParam (this, "T" + juce::String (getParams().size()), 0.0f, 1.0f, 0.0f, true, false);
        param->setValue (value, ChangeCode::silent);
        addParam (param);
        return param;
    }

    /** A parameter the caller owns, so that a test can delete it while the module lives. */
    std::unique_ptr<ADspParam> makeLoose (float value)
    {
        // It is not passed to addParam, so the returned pointer alone decides when the parameter
        // dies. It still names this module as its parent and must go before the module does.
        auto param = std::make_unique<ADspParam> (this, "Loose", 0.0f, 1.0f, 0.0f, true, false);
        param->setValue (value, ChangeCode::silent);
        return param;
    }
};

/** An X-Y control and a module of targets under one root; recorders watch what changes. */
class XYControlTest : public ::testing::Test
{
protected:
    void SetUp() override { xy = std::make_unique<XYControl> (11005, "X-Y Control", 48000.0, &root); }

    /** Starts recording the notifications of a parameter. */
    RecordingObserver& watch (ADspParam* param)
    {
        // Each recorder has its own heap block, so the address given to addObserver and the
        // returned reference stay valid when a later call makes the vector grow.
        recorders.push_back (std::make_unique<RecordingObserver>());
        param->addObserver (recorders.back().get());
        // Both vectors grow together, because TearDown pairs a parameter with its recorder by
        // index.
        watched.push_back (param);
        return *recorders.back();
    }

    // The recorders are destroyed before the targets, so they must be detached here while both
    // sides still exist. The loop touches every watched parameter, therefore a parameter that dies
    // during the test must not go through watch(). The axes may be watched as long as the control
    // lives to this point, which is why xy is reset after the loop.
    void TearDown() override
    {
        for (size_t i = 0; i < watched.size(); ++i)
            watched[i]->removeObserver (recorders[i].get());

        xy.reset();
    }

    // The root is declared first so that it outlives the modules that have it as their parent.
    TestRoot root;
    TargetModule targets{&root};
    std::unique_ptr<XYControl> xy;
    std::vector<std::unique_ptr<RecordingObserver>> recorders;
    std::vector<ADspParam*> watched;
};

//==============================================================================
TEST_F (XYControlTest, IsBuiltWithTwoUnboundedAxesAndNoState)
{
    ASSERT_EQ (xy->getParams().size(), 2u);
    EXPECT_EQ (xy->getParams()[0], xy->getXParam());
    EXPECT_EQ (xy->getParams()[1], xy->getYParam());
    EXPECT_EQ (xy->getXParam()->getName(), "X Value");
    EXPECT_EQ (xy->getYParam()->getName(), "Y Value");
    EXPECT_EQ (xy->getTypeId(), 11005);
    EXPECT_FALSE (xy->needsTick());
    EXPECT_TRUE (xy->getInputPinsM().empty());
    EXPECT_TRUE (xy->getOutputPinsM().empty());

    for (auto* axis : {xy->getXParam(), xy->getYParam()})
    {
        EXPECT_EQ (axis->getClassName(), "XYParam");
        EXPECT_EQ (axis->getHelpKey(), "nohelp");
        // The lower limit is written as -max() because numeric_limits<float>::min() is the
        // smallest positive normal value, not the most negative one.
        EXPECT_EQ (axis->getMin(), -std::numeric_limits<float>::max());
        EXPECT_EQ (axis->getMax(), std::numeric_limits<float>::max());
        EXPECT_EQ (axis->getValue(), 0.0f);
        EXPECT_FALSE (axis->isSmoothed());
        // The one observer is there before any binding and before any call to watch().
        EXPECT_EQ (axis->getNumObservers(), 1);
    }

    // Without an algorithm range any finite value is taken as it is.
    xy->getXParam()->setValue (1.0e30f, ChangeCode::valueChanged);
    EXPECT_EQ (xy->getXParam()->getValue(), 1.0e30f);
    xy->getYParam()->setValue (-2.5e20f, ChangeCode::valueChanged);
    EXPECT_EQ (xy->getYParam()->getValue(), -2.5e20f);

    // Both axes have just been moved away from 0, and the preset still gets no child element: axis
    // positions are not saved.
    juce::XmlElement preset ("P");
    xy->writeState (preset);
    EXPECT_EQ (preset.getNumChildElements(), 0);
}

TEST_F (XYControlTest, BindingTakesTheLastTargetsValueAndRewritesNoTarget)
{
    auto* a = targets.add (0.2f);
    auto* b = targets.add (0.5f);
    auto* c = targets.add (0.9f);
    auto* y1 = targets.add (0.3f);
    auto& seenA = watch (a);
    auto& seenB = watch (b);
    auto& seenC = watch (c);
    auto& seenX = watch (xy->getXParam());

    // X has an exchange with each target in list order, so it ends at the 0.9 of c. The three
    // notifications of code 2 (valueChanged) recorded below are one for each X target.
    xy->bindTargets ({a, b, c}, {y1});

    EXPECT_FLOAT_EQ (xy->getXParam()->getValue(), 0.9f);
    EXPECT_FLOAT_EQ (xy->getYParam()->getValue(), 0.3f);
    EXPECT_FLOAT_EQ (a->getValue(), 0.2f);
    EXPECT_FLOAT_EQ (b->getValue(), 0.5f);
    EXPECT_FLOAT_EQ (c->getValue(), 0.9f);
    EXPECT_TRUE (seenA.received.empty());
    EXPECT_TRUE (seenB.received.empty());
    EXPECT_TRUE (seenC.received.empty());
    EXPECT_EQ (seenX.codes(), (std::vector<int>{2, 2, 2}));
    EXPECT_EQ (xy->getXTargets(), (std::vector<ADspParam*>{a, b, c}));
    // The recorder and the control both observe a, whereas y1 is not watched and has the control
    // alone.
    EXPECT_EQ (a->getNumObservers(), 2);
    EXPECT_EQ (y1->getNumObservers(), 1);
}

TEST_F (XYControlTest, MovingAnAxisWritesItsActiveTargetsOnly)
{
    auto* a = targets.add (0.1f);
    auto* inactive = targets.add (0.1f);
    auto* c = targets.add (0.1f);
    auto* y1 = targets.add (0.7f);
    // Being inactive does not keep a parameter out of the list. It is skipped when the axis
    // writes, but its own changes are still heard, as the end of this test shows.
    inactive->setActive (false);
    xy->bindTargets ({a, inactive, c}, {y1});

    xy->getXParam()->setValue (0.6f, ChangeCode::valueChanged);

    EXPECT_FLOAT_EQ (a->getValue(), 0.6f);
    EXPECT_FLOAT_EQ (inactive->getValue(), 0.1f);
    EXPECT_FLOAT_EQ (c->getValue(), 0.6f);
    EXPECT_FLOAT_EQ (y1->getValue(), 0.7f);

    xy->getYParam()->setValue (0.25f, ChangeCode::valueChanged);
    EXPECT_FLOAT_EQ (y1->getValue(), 0.25f);
    EXPECT_FLOAT_EQ (a->getValue(), 0.6f);

    // An inactive target still moves its axis when it changes; the other targets keep theirs.
    inactive->setValue (0.8f, ChangeCode::valueChanged);
    EXPECT_FLOAT_EQ (xy->getXParam()->getValue(), 0.8f);
    EXPECT_FLOAT_EQ (a->getValue(), 0.6f);
    EXPECT_FLOAT_EQ (c->getValue(), 0.6f);
}

TEST_F (XYControlTest, ATargetChangeMovesItsAxisButNoOtherTarget)
{
    auto* a = targets.add (0.2f);
    auto* b = targets.add (0.4f);
    auto* y1 = targets.add (0.5f);
    xy->bindTargets ({a, b}, {y1});
    // The recorders are attached after binding, so the notifications of the binding itself do not
    // count and seenX holds the single move caused by a.
    auto& seenX = watch (xy->getXParam());
    auto& seenB = watch (b);

    a->setValue (0.75f, ChangeCode::valueChanged);

    EXPECT_FLOAT_EQ (xy->getXParam()->getValue(), 0.75f);
    EXPECT_FLOAT_EQ (b->getValue(), 0.4f);
    EXPECT_TRUE (seenB.received.empty());
    EXPECT_EQ (seenX.codes(), (std::vector<int>{2}));
    EXPECT_FLOAT_EQ (xy->getYParam()->getValue(), 0.5f);

    y1->setValue (0.05f, ChangeCode::valueChanged);
    EXPECT_FLOAT_EQ (xy->getYParam()->getValue(), 0.05f);
    EXPECT_FLOAT_EQ (xy->getXParam()->getValue(), 0.75f);

    // Any code but 13 makes the exchange, a rename among them.
    a->setValue (0.3f, ChangeCode::silent);
    // The silent set left X at 0.75. The exchange started by this notification reads the current
    // value of a, 0.3, although the code says nothing about a value.
    a->notify (ChangeCode::nameChanged);
    EXPECT_FLOAT_EQ (xy->getXParam()->getValue(), 0.3f);
}

TEST_F (XYControlTest, TargetsClampWhatTheAxisSends)
{
    auto* a = targets.add (0.5f);
    xy->bindTargets ({a}, {});

    // The axis has no useful bounds, so it holds 7 while the 0..1 target stores 1. The clamped 1
    // must not travel back to X, or the axis would jump while it is being moved.
    xy->getXParam()->setValue (7.0f, ChangeCode::valueChanged);
    EXPECT_FLOAT_EQ (a->getValue(), 1.0f);
    EXPECT_FLOAT_EQ (xy->getXParam()->getValue(), 7.0f);

    xy->getXParam()->setValue (-3.0f, ChangeCode::valueChanged);
    EXPECT_FLOAT_EQ (a->getValue(), 0.0f);
}

TEST_F (XYControlTest, CodeThirteenIsIgnoredFromEverySource)
{
    auto* a = targets.add (0.2f);
    auto* y1 = targets.add (0.4f);
    xy->bindTargets ({a}, {y1});

    // The silent change puts a at 0.9 against 0.2 on X, so an exchange wrongly started by code 13
    // would show as a move of X.
    a->setValue (0.9f, ChangeCode::silent);
    a->notify (ChangeCode::activeChanged);
    EXPECT_FLOAT_EQ (xy->getXParam()->getValue(), 0.2f);

    // The same check in the other direction: Y holds 0.1, and y1 would drop from 0.4 to 0.1 if the
    // code were acted on.
    xy->getYParam()->setValue (0.1f, ChangeCode::silent);
    xy->getYParam()->notify (ChangeCode::activeChanged);
    EXPECT_FLOAT_EQ (y1->getValue(), 0.4f);
}

TEST_F (XYControlTest, SettingAnAxisToItsOwnValueWritesNoTarget)
{
    auto* a = targets.add (0.2f);
    xy->bindTargets ({a}, {});
    // Axis and target are made to differ without a notification, 0.2 against 0.6. If setting X to
    // the 0.2 it already holds caused a write, a would fall back to 0.2.
    a->setValue (0.6f, ChangeCode::silent);
    auto& seenA = watch (a);

    xy->getXParam()->setValue (0.2f, ChangeCode::valueChanged);

    EXPECT_FLOAT_EQ (a->getValue(), 0.6f);
    EXPECT_TRUE (seenA.received.empty());
}

TEST_F (XYControlTest, ReleasingNotifiesOnlyWhenTheFlagChanges)
{
    auto* a = targets.add (0.2f);
    xy->bindTargets ({a}, {});
    auto& seenX = watch (xy->getXParam());
    auto& seenY = watch (xy->getYParam());
    auto& seenA = watch (a);

    // The first call turns both axes inactive and sends one code 13 from each; the second finds
    // the flag already set and sends nothing. The return to active below adds one more 13 in the
    // same way, which gives two in all.
    xy->setParamsReleased (true);
    xy->setParamsReleased (true);

    EXPECT_FALSE (xy->getXParam()->isActive());
    EXPECT_FALSE (xy->getYParam()->isActive());
    EXPECT_EQ (seenX.codes(), (std::vector<int>{13}));
    EXPECT_EQ (seenY.codes(), (std::vector<int>{13}));

    xy->setParamsReleased (false);
    xy->setParamsReleased (false);

    EXPECT_TRUE (xy->getXParam()->isActive());
    EXPECT_EQ (seenX.codes(), (std::vector<int>{13, 13}));
    EXPECT_EQ (seenY.codes(), (std::vector<int>{13, 13}));
    EXPECT_TRUE (seenA.received.empty());
    EXPECT_FLOAT_EQ (a->getValue(), 0.2f);
}

TEST_F (XYControlTest, BindingEmptyListsUnbindsAndKeepsTheAxes)
{
    auto* a = targets.add (0.2f);
    auto* b = targets.add (0.4f);
    auto* y1 = targets.add (0.6f);
    xy->bindTargets ({a, b}, {y1});

    // The observer counts drop to 0, while X keeps the 0.4 taken from b and Y the 0.6 taken from
    // y1.
    xy->bindTargets ({}, {});

    EXPECT_TRUE (xy->getXTargets().empty());
    EXPECT_TRUE (xy->getYTargets().empty());
    EXPECT_EQ (a->getNumObservers(), 0);
    EXPECT_EQ (b->getNumObservers(), 0);
    EXPECT_EQ (y1->getNumObservers(), 0);
    EXPECT_FLOAT_EQ (xy->getXParam()->getValue(), 0.4f);
    EXPECT_FLOAT_EQ (xy->getYParam()->getValue(), 0.6f);

    // Both directions are tried after unbinding: the change of a must not reach X, and the move of
    // X must reach neither a nor b.
    a->setValue (0.9f, ChangeCode::valueChanged);
    xy->getXParam()->setValue (0.1f, ChangeCode::valueChanged);
    EXPECT_FLOAT_EQ (xy->getXParam()->getValue(), 0.1f);
    EXPECT_FLOAT_EQ (a->getValue(), 0.9f);
    EXPECT_FLOAT_EQ (b->getValue(), 0.4f);
}

TEST_F (XYControlTest, RebindingReplacesTheFormerTargets)
{
    auto* a = targets.add (0.2f);
    auto* b = targets.add (0.4f);
    xy->bindTargets ({a}, {});
    // One call moves a from the X list to the Y list. Its count of 1 below shows that the former
    // registration was replaced and not added to.
    xy->bindTargets ({b}, {a});

    EXPECT_EQ (a->getNumObservers(), 1);
    EXPECT_EQ (b->getNumObservers(), 1);
    EXPECT_FLOAT_EQ (xy->getXParam()->getValue(), 0.4f);
    EXPECT_FLOAT_EQ (xy->getYParam()->getValue(), 0.2f);

    xy->getXParam()->setValue (0.9f, ChangeCode::valueChanged);
    EXPECT_FLOAT_EQ (b->getValue(), 0.9f);
    EXPECT_FLOAT_EQ (a->getValue(), 0.2f);
}

TEST_F (XYControlTest, DestroyingTheModuleLeavesItsTargets)
{
    auto* a = targets.add (0.2f);
    auto* y1 = targets.add (0.4f);
    auto& seenA = watch (a);
    xy->bindTargets ({a}, {y1});

    xy.reset();

    // The recorder is what remains on a. Had the control left itself registered, the setValue
    // below would notify a destroyed object.
    EXPECT_EQ (a->getNumObservers(), 1);
    EXPECT_EQ (y1->getNumObservers(), 0);
    a->setValue (0.8f, ChangeCode::valueChanged);
    EXPECT_EQ (seenA.codes(), (std::vector<int>{2}));
}

//==============================================================================
// A bound target that is destroyed leaves the lists without moving either axis, and the module never
// touches it again (run under AddressSanitizer in the sanitizer build).
TEST_F (XYControlTest, ADestroyedTargetIsDroppedWithoutMovingTheAxes)
{
    // The loose target is bound last, so X takes its 0.9. If dropping it took a value from the
    // remaining target, X would move to 0.1.
    auto loose = targets.makeLoose (0.9f);
    auto* other = targets.add (0.1f);
    auto looseY = targets.makeLoose (0.3f);
    xy->bindTargets ({other, loose.get()}, {looseY.get()});
    ASSERT_FLOAT_EQ (xy->getXParam()->getValue(), 0.9f);

    // An observer after the module must still be told that the parameter goes.
    RecordingObserver after;
    // Attached directly and not with watch(), since TearDown would otherwise call removeObserver
    // on a parameter that no longer exists.
    loose->addObserver (&after);
    auto& seenX = watch (xy->getXParam());
    // The conversion to the base pointer is made while the object is alive; afterwards the address
    // serves for comparison alone.
    auto* const gone = static_cast<Observable*> (loose.get());

    loose.reset();
    looseY.reset();

    EXPECT_EQ (after.received, (std::vector<std::pair<Observable*, int>>{{gone, ChangeCode::paramDestroyed}}));
    EXPECT_EQ (xy->getXTargets(), (std::vector<ADspParam*>{other}));
    EXPECT_TRUE (xy->getYTargets().empty());
    EXPECT_FLOAT_EQ (xy->getXParam()->getValue(), 0.9f);
    EXPECT_FLOAT_EQ (xy->getYParam()->getValue(), 0.3f);
    EXPECT_TRUE (seenX.received.empty());

    // Moving both axes walks the lists again, where a stale entry would be used. X still has one
    // target and Y has none.
    xy->getXParam()->setValue (0.5f, ChangeCode::valueChanged);
    xy->getYParam()->setValue (0.5f, ChangeCode::valueChanged);
    EXPECT_FLOAT_EQ (other->getValue(), 0.5f);

    // Rebinding detaches the former lists, another place where a destroyed target left in them
    // would be touched.
    xy->bindTargets ({}, {other});
    EXPECT_EQ (other->getNumObservers(), 1);
}

// The guard stops re-entry within one thread's propagation only: a propagation that another thread
// runs meanwhile goes through.
TEST_F (XYControlTest, TheGuardHoldsPerThread)
{
    XYControl second (11005, "Second", 48000.0, &root);
    auto* a = targets.add (0.0f);
    auto* b = targets.add (0.0f);
    xy->bindTargets ({a}, {});
    second.bindTargets ({}, {b});

    /** While the first control writes its target, another thread moves the second control. */
    struct MoveOnWrite : Observer
    {
        XYControl* control;
        // Limits the observer to one extra thread, started at the first write of a.
        bool done = false;

        void update (Observable*, int code) override
        {
            if (code != ChangeCode::valueChanged || done)
                return;

            done = true;
            // The join keeps the first control's propagation open until the second has finished.
            // With one guard flag for all threads b would stay at 0, and a lock held by the first
            // propagation and needed by the second would hang here.
            std::thread other ([this] { control->getYParam()->setValue (0.7f, ChangeCode::valueChanged); });
            other.join();
        }
    } mover;
    mover.control = &second;
    a->addObserver (&mover);

    xy->getXParam()->setValue (0.4f, ChangeCode::valueChanged);
    // The observer lives on this test's stack, so it must leave a before the test returns.
    a->removeObserver (&mover);

    EXPECT_TRUE (mover.done);
    EXPECT_FLOAT_EQ (a->getValue(), 0.4f);
    EXPECT_FLOAT_EQ (b->getValue(), 0.7f);
}
// The audio thread moves X (as MIDI would) while this thread binds, unbinds and destroys targets:
// no write may reach a target after it was unbound and destroyed (checked by the sanitizer builds),
// and the targets bound at the end still follow X.
TEST_F (XYControlTest, BindingAndDestroyingTargetsWhileAnotherThreadMovesX)
{
    auto* a = targets.add (0.0f);
    auto* y1 = targets.add (0.0f);
    std::atomic<bool> stop{false};
    std::atomic<int> moves{0};

    std::thread audio (
        [&]
        {
            for (int k = 0; !stop.load(); ++k)
            {
                // The two values alternate because setting an axis to the value it already holds
                // writes no target.
                xy->getXParam()->setValue (k % 2 == 0 ? 0.25f : 0.75f, ChangeCode::valueChanged);
                moves.fetch_add (1);
            }
        });

    // Waits for two more finished moves. The first may have begun before this call, but the second
    // begins after it, so at least one whole move sees the current binding.
    const auto letAudioMove = [&]
    {
        for (const int seen = moves.load(); moves.load() < seen + 2;)
            std::this_thread::yield();
    };

    for (int i = 0; i < 200; ++i)
    {
        auto loose = targets.makeLoose (0.5f);
        xy->bindTargets ({a, loose.get()}, {y1});
        letAudioMove();

        if (i % 2 == 0)
        {
            // Destroyed while bound: dropped from the lists.
            loose.reset();
            letAudioMove();
            EXPECT_EQ (xy->getXTargets(), (std::vector<ADspParam*>{a}));
        }

        xy->bindTargets ({}, {});
        letAudioMove();
        // In odd rounds the target lives until here and dies just after it was unbound. In even
        // rounds it is already gone and this does nothing.
        loose.reset();
    }

    xy->bindTargets ({a}, {});
    letAudioMove();
    stop = true;
    // The values are compared after the join, when nothing moves any more. X may have stopped at
    // 0.25 or 0.75, so a is compared with X and not with a constant.
    audio.join();

    EXPECT_EQ (xy->getXTargets(), (std::vector<ADspParam*>{a}));
    EXPECT_FLOAT_EQ (a->getValue(), xy->getXParam()->getValue()) << "the last move reached the bound target";
    EXPECT_EQ (a->getNumObservers(), 1);
}
} // namespace
