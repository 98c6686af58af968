/*
 * Tests the base layer of the engine's objects: reference counts that delete on the last release,
 * a watcher that reports objects still listed, observables that notify observers, and pins that
 * build on those notifications. The observable tests go from holding back codes, through adding
 * and removing observers in the middle of a notification, to doing so from another thread. Most of
 * them compare the codes an observer recorded, in order, with an expected list.
 */
#include "engine/core/ChangeCodes.h"
#include "engine/core/Observable.h"
#include "engine/core/ZObject.h"
#include "engine/core/ZObjectWatcher.h"
#include "engine/pins/ADspConnectable.h"
#include "platform/Log.h"

#include "AllocationCounter.h"
#include "CoreTestModules.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace
{
using lumora::test::PassModule;
using lumora::test::RecordingObserver;

//==============================================================================
/** A shared object that tells when it is deleted. */
class Shared : public ZObject
{
public:
    // The flag belongs to the test and is kept by reference, so it can still be read once the
    // object is gone; it must outlive the object.
    explicit Shared (bool& deletedFlag) : deleted (deletedFlag) { setClassName ("Shared"); }

    ~Shared() override { deleted = true; }

private:
    bool& deleted;
};

TEST (ZObject, StartsWithItsDefaultsAndOneReference)
{
    bool deleted = false;
    // Created with new and never deleted by hand: the object starts with one reference and the
    // matching release() deletes it.
    auto* object = new Shared (deleted);

    EXPECT_EQ (object->getObjectName(), "An object");
    EXPECT_EQ (object->getClassName(), "Shared");
    EXPECT_EQ (object->getRefCount(), 1);
    EXPECT_TRUE (object->release());
    EXPECT_TRUE (deleted);
}

TEST (ZObject, TheLastReleaseDeletesAndEarlierOnesDoNot)
{
    bool deleted = false;
    auto* object = new Shared (deleted);
    // One reference from construction plus two retains makes three, so only the third release may
    // delete.
    object->retain();
    object->retain();
    ASSERT_EQ (object->getRefCount(), 3);

    EXPECT_FALSE (object->release());
    EXPECT_FALSE (object->release());
    EXPECT_FALSE (deleted);
    EXPECT_EQ (object->getRefCount(), 1);

    // release() returns true only when it deleted the object, after which the pointer must not be
    // used.
    EXPECT_TRUE (object->release());
    EXPECT_TRUE (deleted);
}

TEST (ZObjectWatcher, ReportsTheCountAloneWhenEmptyAndEachListedObjectOtherwise)
{
    ZObjectWatcher watcher;
    EXPECT_EQ (watcher.reportLines(), juce::StringArray ("0 objects are not deleted\n"));

    bool deleted = false;
    // This object lives on the stack, so its count must not drop to zero; the extra retain only
    // gives the report a count of 2 to show.
    Shared object (deleted);
    object.retain();
    watcher.add (&object);

    const auto lines = watcher.reportLines();
    // One line for the count and four for the single listed object. The address differs from run
    // to run, so only its prefix is compared.
    ASSERT_EQ (lines.size(), 5);
    EXPECT_EQ (lines[0], "1 objects are not deleted\n");
    EXPECT_EQ (lines[1], "\tObject 0\n");
    EXPECT_EQ (lines[2], "\t\tClassname\t= Shared\n");
    EXPECT_EQ (lines[3], "\t\tReferences\t= 2\n");
    EXPECT_TRUE (lines[4].startsWith ("\t\tAddress\t= 0x"));

    watcher.remove (&object);
    watcher.remove (&object); // absent: nothing happens
    EXPECT_EQ (watcher.size(), 0);
}

TEST (ZObjectWatcher, WritesItsReportToTheLogWhenDestroyed)
{
    platform::ScopedLogCapture capture;
    {
        // The empty scope is the whole test: the watcher writes its report as it is destroyed. The
        // captured line has no trailing newline, unlike the one from reportLines().
        ZObjectWatcher watcher;
    }
    EXPECT_EQ (capture.getLines(), juce::StringArray ("0 objects are not deleted"));
}

//==============================================================================
/** An observable with an observer that records, for the notification tests. */
struct Subject : public Observable
{
};

// During a hold each new code replaces the one recorded before it, so 5 followed by 2 delivers
// just 2. A hold without any notification delivers nothing when it ends.
TEST (Observable, HoldDeliversOnlyTheLastCodeOnce)
{
    struct Case
    {
        const char* name;
        std::vector<int> codesWhileHeld;
        std::vector<int> expected;
    };

    const Case cases[] = {
        {"code 5 then code 2", {5, 2}, {2}},
        {"one code", {14}, {14}},
        {"the same code three times", {2, 2, 2}, {2}},
        {"nothing", {}, {}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Subject subject;
        RecordingObserver observer;
        subject.addObserver (&observer);

        subject.beginHold();

        for (int code : c.codesWhileHeld)
            subject.notify (code);

        EXPECT_TRUE (observer.received.empty());
        // A code is pending only if something was notified during the hold.
        EXPECT_EQ (subject.isPending(), !c.codesWhileHeld.empty());

        subject.endHold();
        EXPECT_EQ (observer.codes(), c.expected);
        EXPECT_FALSE (subject.isPending());
        EXPECT_FALSE (subject.isHeld());

        // The delayed call must still name the subject as its source.
        for (auto& entry : observer.received)
            EXPECT_EQ (entry.first, &subject);
    }
}

TEST (Observable, ClearingTheHoldByHandLeavesTheRecordedCodeForTheHolder)
{
    Subject subject;
    RecordingObserver observer;
    subject.addObserver (&observer);

    subject.setHeld (true);
    subject.notify (7);
    // Unlike endHold(), clearing the flag directly delivers nothing; code 7 stays pending until
    // the holder sends it.
    subject.setHeld (false);

    EXPECT_TRUE (observer.received.empty());
    ASSERT_TRUE (subject.isPending());
    EXPECT_EQ (subject.getPendingCode(), 7);

    // Sending the code by hand goes through the normal path, which also clears the pending state,
    // so it isn't delivered a second time.
    subject.notify (subject.getPendingCode());
    EXPECT_EQ (observer.codes(), std::vector<int> ({7}));
    EXPECT_FALSE (subject.isPending());
}

TEST (Observable, AnObserverAddedTwiceIsCalledTwiceUntilOneIsRemoved)
{
    Subject subject;
    RecordingObserver observer;
    subject.addObserver (&observer);
    subject.addObserver (&observer);

    subject.notify (2);
    EXPECT_EQ (observer.codes(), std::vector<int> ({2, 2}));

    // Each removal takes away one entry, so the observer is still called once for code 0.
    subject.removeObserver (&observer);
    EXPECT_EQ (subject.getNumObservers(), 1);
    subject.notify (0);
    EXPECT_EQ (observer.codes(), std::vector<int> ({2, 2, 0}));

    subject.removeObserver (&observer);
    subject.removeObserver (&observer); // absent: nothing happens
    subject.notify (9);
    EXPECT_EQ (observer.received.size(), 3u);
}

TEST (Observable, AnObserverAppendedDuringANotificationIsCalledInTheSameOne)
{
    Subject subject;
    RecordingObserver late;

    struct Appender : public Observer
    {
        Observable& target;
        Observer& toAdd;
        int calls = 0;

        Appender (Observable& t, Observer& a) : target (t), toAdd (a) {}

        void update (Observable*, int) override
        {
            // Adds the other observer on the first call only; otherwise each further notification
            // would add one more entry for it.
            if (calls++ == 0)
                target.addObserver (&toAdd);
        }
    } appender (subject, late);

    subject.addObserver (&appender);
    subject.notify (19);

    EXPECT_EQ (appender.calls, 1);
    // The walk reaches entries appended behind the current one, so the late observer gets code 19
    // without a second notify().
    EXPECT_EQ (late.codes(), std::vector<int> ({19}));
}

/** Calls an action on its first notification, then records like any other. */
struct ActingObserver : public RecordingObserver
{
    std::function<void()> action;

    void update (Observable* source, int code) override
    {
        RecordingObserver::update (source, code);

        // The action is emptied before it is called, so it runs once even if it causes another
        // notification. The code has been recorded by then, so an observer that removes itself
        // still counts this call.
        if (auto act = std::exchange (action, nullptr))
            act();
    }
};

// If removal moved later observers forward during the walk, the one after the gap would be
// skipped. The expected counts rule this out: when observer 0 removes itself, 1 and 2 are still
// called, giving 1, 1, 1 and then 1, 2, 2.
TEST (Observable, RemovingDuringANotificationMakesNoOtherObserverMissIt)
{
    // Observers 0, 1 and 2 in that order; the one named acts on its first call.
    struct Case
    {
        const char* name;
        int actor;
        int removed;
        std::vector<size_t> callsAfterFirst;  // calls of 0, 1, 2 after the first notification
        std::vector<size_t> callsAfterSecond; // and after the second
    };

    const Case cases[] = {
        {"an observer removes itself", 0, 0, {1, 1, 1}, {1, 2, 2}},
        {"the middle one removes itself", 1, 1, {1, 1, 1}, {2, 1, 2}},
        {"an observer removes the next one", 0, 1, {1, 0, 1}, {2, 0, 2}},
        {"an observer removes the last one", 0, 2, {1, 1, 0}, {2, 2, 0}},
        {"an observer removes one already called", 1, 0, {1, 1, 1}, {1, 2, 2}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Subject subject;
        ActingObserver observers[3];

        for (auto& o : observers)
            subject.addObserver (&o);

        // The references captured here stay valid because both notifications happen within this
        // pass of the loop.
        observers[c.actor].action = [&] { subject.removeObserver (&observers[c.removed]); };

        subject.notify (5);
        // The removal counts at once, even though it was made in the middle of the walk.
        EXPECT_EQ (subject.getNumObservers(), 2);

        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ (observers[i].received.size(), c.callsAfterFirst[i]) << "observer " << i;

        subject.notify (6);

        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ (observers[i].received.size(), c.callsAfterSecond[i]) << "observer " << i;
    }
}

TEST (Observable, ObserversAppendedPastTheFirstArrayDuringANotificationAreCalledInIt)
{
    // Enough appends to outgrow the slot array more than once while the walk runs.
    Subject subject;
    RecordingObserver late[20];
    ActingObserver first;
    first.action = [&]
    {
        // Twenty appends follow the two observers registered below, and all twenty must be reached
        // by the walk that is already running.
        for (auto& o : late)
            subject.addObserver (&o);
    };

    RecordingObserver second;
    subject.addObserver (&first);
    subject.addObserver (&second);
    subject.notify (3);

    EXPECT_EQ (second.codes(), std::vector<int> ({3}));

    for (auto& o : late)
        EXPECT_EQ (o.codes(), std::vector<int> ({3}));

    // Removing some and adding more keeps the order and counts of the rest.
    for (int i = 0; i < 20; i += 2)
        subject.removeObserver (&late[i]);

    // 2 + 20 observers less the 10 removed at even indices leaves 12.
    EXPECT_EQ (subject.getNumObservers(), 12);
    subject.notify (4);

    // The removed even ones keep their single call from code 3, and the odd ones also get code 4.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ (late[i].received.size(), i % 2 == 0 ? 1u : 2u) << "observer " << i;
}

TEST (Observable, NotifyAllocatesNothing)
{
    Subject subject;
    RecordingObserver observers[9];

    for (auto& o : observers)
    {
        // Room for four entries keeps the recorder's own vector from allocating in the measured
        // part, where each observer gets two codes.
        o.received.reserve (4);
        subject.addObserver (&o);
    }

    // Leaves a removed entry in the middle, so that the measured walks have to deal with it as
    // well.
    subject.removeObserver (&observers[3]);

    // Counting starts after all the setup and covers a direct notification as well as a held one.
    lumora::test::AllocationCounter scope;
    subject.notify (1);
    subject.beginHold();
    subject.notify (2);
    subject.endHold();
    EXPECT_EQ (scope.count(), 0u);
    EXPECT_EQ (observers[0].codes(), std::vector<int> ({1, 2}));
}

TEST (Observable, AddAndRemoveOnOneThreadWhileAnotherNotifiesInALoop)
{
    // The notifying thread stands for the audio thread. The steady observer must see every
    // notification exactly once, and an observer must never be called after removeObserver()
    // returned on the main thread.
    struct Counting : public Observer
    {
        std::atomic<int> calls{0};
        std::atomic<bool> removed{false};
        std::atomic<int> callsAfterRemoval{0};

        void update (Observable*, int) override
        {
            calls.fetch_add (1, std::memory_order_relaxed);

            // The flag is set only after removeObserver() has returned, so seeing it here means
            // the call came too late.
            if (removed.load (std::memory_order_relaxed))
                callsAfterRemoval.fetch_add (1, std::memory_order_relaxed);
        }
    };

    Subject subject;
    Counting steady;
    subject.addObserver (&steady);

    std::atomic<bool> stop{false};
    std::atomic<int> missed{0};
    std::atomic<int> notifications{0};

    std::thread notifier (
        [&]
        {
            while (!stop.load())
            {
                // Only this thread notifies, so nothing else changes the steady count between the
                // two reads: a skipped call or a double one both show up as a miss.
                const int before = steady.calls.load (std::memory_order_relaxed);
                subject.notify (ChangeCode::valueChanged);

                if (steady.calls.load (std::memory_order_relaxed) != before + 1)
                    missed.fetch_add (1);

                notifications.fetch_add (1);
            }
        });

    Counting pool[24];
    // The fixed seed repeats the same group sizes and removal orders in each run; only the thread
    // timing varies.
    juce::Random random (7);

    // Each round overlaps notifications: it waits for the notifier to have made one more.
    const auto waitForNotification = [&]
    {
        for (const int seen = notifications.load(); notifications.load() == seen;)
            std::this_thread::yield();
    };

    for (int round = 0; round < 200; ++round)
    {
        waitForNotification();

        // Add a few (the array grows while walks run), then remove them in a shuffled order.
        const int count = 1 + random.nextInt (24);
        std::vector<Counting*> added;

        for (int i = 0; i < count; ++i)
        {
            // Cleared before the observer is added again, or its proper calls in this round would
            // be counted as calls after removal.
            pool[i].removed = false;
            subject.addObserver (&pool[i]);
            added.push_back (&pool[i]);
        }

        // Shuffles from the back, swapping each entry with a random one at or before it, so
        // removals hit the front, middle and end of the list.
        for (size_t i = added.size(); i > 1; --i)
            std::swap (added[i - 1], added[(size_t) random.nextInt ((int) i)]);

        for (auto* o : added)
        {
            subject.removeObserver (o);
            // Must come after removeObserver(): until that returns, a call from the notifying
            // thread is still allowed.
            o->removed = true;
        }
    }

    stop = true;
    // The thread uses the subject and the observers, so it has to finish before the results are
    // read and before those locals are destroyed.
    notifier.join();

    EXPECT_GT (notifications.load(), 0);
    EXPECT_EQ (missed.load(), 0);

    for (auto& o : pool)
        EXPECT_EQ (o.callsAfterRemoval.load(), 0);

    // Every pool observer was removed in its own round, which leaves just the steady one.
    EXPECT_EQ (subject.getNumObservers(), 1);
}

//==============================================================================
TEST (ADspConnectable, SetNameCountsAndNotifiesCodeZeroEvenWhenUnchanged)
{
    PassModule module (nullptr);
    auto& pin = *module.out;
    RecordingObserver observer;
    pin.addObserver (&observer);

    // Building the module may already have changed the count, so the checks compare against this
    // starting value.
    const int before = pin.getChangeCount();
    pin.setName ("Out");
    EXPECT_EQ (pin.getChangeCount(), before + 1);
    pin.setName ("Renamed");
    EXPECT_EQ (pin.getChangeCount(), before + 2);
    EXPECT_EQ (pin.getName(), "Renamed");
    EXPECT_EQ (observer.codes(), std::vector<int> ({ChangeCode::nameChanged, ChangeCode::nameChanged}));

    // The help key changes quietly.
    pin.setHelpKey ("Key");
    EXPECT_EQ (pin.getHelpKey(), "Key");
    // Neither the count nor the number of notifications moves, so code that watches either won't
    // learn of a new help key.
    EXPECT_EQ (pin.getChangeCount(), before + 2);
    EXPECT_EQ (observer.received.size(), 2u);

    // The observer is declared after the module and so destroyed before it; removing it keeps the
    // pin from holding a dangling pointer.
    pin.removeObserver (&observer);
}

TEST (ADspConnectable, PinsKnowTheirOwnerAndStartInactive)
{
    // A module without a parent is enough here, since the pins take their owner and defaults from
    // the module itself.
    PassModule module (nullptr);
    EXPECT_EQ (module.in->getOwner(), &module);
    EXPECT_TRUE (module.in->isExposed());
    EXPECT_FALSE (module.in->isInputActive());
    EXPECT_EQ (module.in->getHelpKey(), "InputPinM");
    EXPECT_EQ (module.out->getClassName(), "OutputPinM");
    EXPECT_EQ (module.inS->getClassName(), "InputPinS");
    EXPECT_EQ (module.outS->getHelpKey(), "OutputPinS");
}
} // namespace
