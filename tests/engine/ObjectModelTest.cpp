/*
 * Tests the reference-counted object base, the watcher that reports objects still alive, observer
 * notifications with and without a hold, and the names and initial state of pins. The lifetime
 * tests read a caller's flag that the object's destructor sets, because a deleted object can't be
 * asked anything. The notification tests attach a recording observer to a bare observable and
 * compare the codes it received, in order. The pin tests build a parentless pass-through module
 * and use the pins it created. Each test makes its own objects, so none depends on another having
 * run.
 */
#include "engine/ADspConnectable.h"
#include "engine/ChangeCodes.h"
#include "engine/Observable.h"
#include "engine/ZObject.h"
#include "engine/ZObjectWatcher.h"
#include "platform/Log.h"

#include "CoreTestModules.h"

#include <gtest/gtest.h>

namespace
{
using lumora::test::PassModule;
using lumora::test::RecordingObserver;

//==============================================================================
/** A shared object that tells when it is deleted. */
class Shared : public ZObject
{
public:
    // Keeps a reference to the caller's flag, so the flag must outlive the object. It is not reset
    // here; the caller starts it at false.
    explicit Shared (bool& deletedFlag) : deleted (deletedFlag) { setClassName ("Shared"); }

    ~Shared() override { deleted = true; }

private:
    bool& deleted;
};

TEST (ZObject, StartsWithItsDefaultsAndOneReference)
{
    bool deleted = false;
    // Created with new because the last release deletes the object itself. The creator already
    // holds the first reference, so one release without any retain is enough.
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
    // The count goes from 1 to 3, so two releases return false and leave 1, and the third returns
    // true and deletes.
    object->retain();
    object->retain();
    ASSERT_EQ (object->getRefCount(), 3);

    EXPECT_FALSE (object->release());
    EXPECT_FALSE (object->release());
    EXPECT_FALSE (deleted);
    // The pointer is still valid here because one reference remains. After the next release only
    // the flag may be read.
    EXPECT_EQ (object->getRefCount(), 1);

    EXPECT_TRUE (object->release());
    EXPECT_TRUE (deleted);
}

TEST (ZObjectWatcher, ReportsTheCountAloneWhenEmptyAndEachListedObjectOtherwise)
{
    ZObjectWatcher watcher;
    EXPECT_EQ (watcher.reportLines(), juce::StringArray ("0 objects are not deleted\n"));

    bool deleted = false;
    Shared object (deleted);
    // Raises the count to 2, the number the report must show. This object lives on the stack, so
    // its count must never be released down to zero.
    object.retain();
    watcher.add (&object);

    const auto lines = watcher.reportLines();
    // One heading line plus four lines for the single listed object.
    ASSERT_EQ (lines.size(), 5);
    EXPECT_EQ (lines[0], "1 objects are not deleted\n");
    EXPECT_EQ (lines[1], "\tObject 0\n");
    EXPECT_EQ (lines[2], "\t\tClassname\t= Shared\n");
    EXPECT_EQ (lines[3], "\t\tReferences\t= 2\n");
    // The address differs from run to run, so only the prefix is compared.
    EXPECT_TRUE (lines[4].startsWith ("\t\tAddress\t= 0x"));

    // The object is destroyed before the watcher, which reports again in its own destructor, so it
    // has to be taken off the list first.
    watcher.remove (&object);
    watcher.remove (&object); // absent: nothing happens
    EXPECT_EQ (watcher.size(), 0);
}

TEST (ZObjectWatcher, WritesItsReportToTheLogWhenDestroyed)
{
    platform::ScopedLogCapture capture;
    {
        // The inner scope ends the watcher while the capture is still recording. The logged line
        // comes without the newline that reportLines() puts at its end.
        ZObjectWatcher watcher;
    }
    EXPECT_EQ (capture.getLines(), juce::StringArray ("0 objects are not deleted"));
}

//==============================================================================
/** An observable with an observer that records, for the notification tests. */
struct Subject : public Observable
{
};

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
        // A code is pending only if something was notified during the hold; the empty case must
        // leave nothing to deliver.
        EXPECT_EQ (subject.isPending(), !c.codesWhileHeld.empty());

        subject.endHold();
        EXPECT_EQ (observer.codes(), c.expected);
        EXPECT_FALSE (subject.isPending());
        EXPECT_FALSE (subject.isHeld());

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
    // Unlike endHold(), this lifts the hold without delivering, so code 7 stays pending until the
    // holder sends it.
    subject.setHeld (false);

    EXPECT_TRUE (observer.received.empty());
    ASSERT_TRUE (subject.isPending());
    EXPECT_EQ (subject.getPendingCode(), 7);

    // With the hold lifted, an ordinary notification goes straight out and also clears the pending
    // state.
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

    // Takes out one of the two registrations, so code 0 below arrives once and the list becomes 2,
    // 2, 0.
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
            // Adds the second observer on the first call only; a repeated call would register it
            // again.
            if (calls++ == 0)
                target.addObserver (&toAdd);
        }
    } appender (subject, late);

    subject.addObserver (&appender);
    subject.notify (19);

    EXPECT_EQ (appender.calls, 1);
    // The observer joined while code 19 was being sent and still receives it, so the notifying
    // loop must cope with a list that grows under it.
    EXPECT_EQ (late.codes(), std::vector<int> ({19}));
}

//==============================================================================
TEST (ADspConnectable, SetNameCountsAndNotifiesCodeZeroEvenWhenUnchanged)
{
    PassModule module (nullptr);
    auto& pin = *module.out;
    RecordingObserver observer;
    pin.addObserver (&observer);

    const int before = pin.getChangeCount();
    // The pin already has this name from the module's constructor, yet the change count still
    // rises and observers are told.
    pin.setName ("Out");
    EXPECT_EQ (pin.getChangeCount(), before + 1);
    pin.setName ("Renamed");
    EXPECT_EQ (pin.getChangeCount(), before + 2);
    EXPECT_EQ (pin.getName(), "Renamed");
    EXPECT_EQ (observer.codes(), std::vector<int> ({ChangeCode::nameChanged, ChangeCode::nameChanged}));

    // The help key changes quietly.
    pin.setHelpKey ("Key");
    EXPECT_EQ (pin.getHelpKey(), "Key");
    EXPECT_EQ (pin.getChangeCount(), before + 2);
    EXPECT_EQ (observer.received.size(), 2u);

    // The observer is destroyed before the module that owns the pin, so it is detached while both
    // still exist.
    pin.removeObserver (&observer);
}

TEST (ADspConnectable, PinsKnowTheirOwnerAndStartInactive)
{
    PassModule module (nullptr);
    EXPECT_EQ (module.in->getOwner(), &module);
    EXPECT_TRUE (module.in->isExposed());
    EXPECT_FALSE (module.in->isInputActive());
    // No help key was set on this pin, so it answers with its class's name.
    EXPECT_EQ (module.in->getHelpKey(), "InputPinM");
    EXPECT_EQ (module.out->getClassName(), "OutputPinM");
    EXPECT_EQ (module.inS->getClassName(), "InputPinS");
    EXPECT_EQ (module.outS->getHelpKey(), "OutputPinS");
}
} // namespace
