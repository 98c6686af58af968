/*
 * Checks the layout records kept for parameters: their starting state, which changes they
 * announce, and whether their memory stays separate when many are made and deleted. Setters run
 * against a recording observer to show that the published flag is announced while position,
 * picture and page changes are not. The last test mixes plain and text-view records, frees and
 * remakes some, then compares each with values computed from its index.
 */
#include "engine/params/ParamTweaks.h"
#include "engine/core/ChangeCodes.h"

#include "CoreTestModules.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace
{
using lumora::test::RecordingObserver;

TEST (ParamTweaks, ANewRecordIsUnpublishedUnplacedAndOnPageZeroOnly)
{
    ParamTweaks record (nullptr);

    EXPECT_FALSE (record.isPublished());
    EXPECT_EQ (record.getX(), -1);
    EXPECT_EQ (record.getY(), -1);
    EXPECT_TRUE (record.getGraphicsFile().isEmpty());
    EXPECT_TRUE (record.showName);
    EXPECT_TRUE (record.showValue);
    EXPECT_EQ (record.controlType, 0);
    EXPECT_TRUE (record.isPageVisible (0));
    EXPECT_FALSE (record.isPageVisible (1));
}

TEST (ParamTweaks, OnlyAChangeOfThePublishedFlagIsAnnounced)
{
    ParamTweaks record (nullptr);
    RecordingObserver observer;
    record.addObserver (&observer);

    record.setPublished (true);
    record.setPublished (true);
    record.setX (10);
    record.setY (20);
    record.setGraphicsFile ("knob075.png");
    record.setPageVisible (1, true);
    record.setPublished (false);

    // A new record starts unpublished, so the first call is a change, the repeated one is not, and
    // the final false is the second change. The setters in between add nothing.
    EXPECT_EQ (observer.codes(), (std::vector<int>{ChangeCode::publishedChanged, ChangeCode::publishedChanged}));
    EXPECT_EQ (record.getX(), 10);
    EXPECT_EQ (record.getY(), 20);
    EXPECT_EQ (record.getGraphicsFile(), "knob075.png");
    EXPECT_TRUE (record.isPageVisible (1));

    record.removeObserver (&observer);
}

TEST (ParamTweaks, PagesOutsideTheTwoChangeNothing)
{
    ParamTweaks record (nullptr);

    for (const int page : {-1, 2, 100})
    {
        record.setPageVisible (page, true);
        // A page out of range reads as hidden even after being set visible. The checks after the
        // loop make sure that such a call did not spill over into the two real pages.
        EXPECT_FALSE (record.isPageVisible (page)) << page;
    }

    EXPECT_TRUE (record.isPageVisible (0));
    EXPECT_FALSE (record.isPageVisible (1));
}

TEST (ParamTweaks, DestroyingAPublishedRecordAnnouncesOnceAndAnUnpublishedOneNothing)
{
    for (const bool published : {true, false})
    {
        RecordingObserver observer;
        auto record = std::make_unique<ParamTweaks> (nullptr);
        record->setPublished (published);
        // Attached after the flag is set, so that only the notice from destruction is counted. The
        // observer is declared before the record because it must still exist when the record is
        // destroyed.
        record->addObserver (&observer);

        record.reset();

        EXPECT_EQ (observer.codes().size(), published ? 1u : 0u) << published;
    }
}

TEST (TextViewTweak, StartsEmptyHiddenAndKeepsItsParametersInOrderWithRepeats)
{
    TextViewTweak view;

    EXPECT_EQ (view.getParam(), nullptr);
    EXPECT_EQ (view.getGraphicsFile(), "empty");
    EXPECT_FALSE (view.isPublished());
    EXPECT_EQ (view.getX(), -1);
    EXPECT_EQ (view.getY(), -1);
    EXPECT_FALSE (view.showName);
    EXPECT_FALSE (view.showValue);
    EXPECT_FALSE (view.isPageVisible (0));
    EXPECT_FALSE (view.isPageVisible (1));
    EXPECT_TRUE (view.getParams().empty());

    // Made-up addresses serve as identities: they are stored and compared but must never be
    // dereferenced.
    auto* a = reinterpret_cast<ADspParam*> (0x10);
    auto* b = reinterpret_cast<ADspParam*> (0x20);
    view.addParam (a);
    view.addParam (b);
    view.addParam (a);

    EXPECT_EQ (view.getParams(), (std::vector<ADspParam*>{a, b, a}));
}

TEST (ParamTweaks, RecordsMadeInBulkAndTextViewsBesideThemKeepTheirOwnStateThroughDeletesAndReuse)
{
    // Plain records come from shared bulk storage; the larger text-view record must not: a block
    // too small for it would overlap the next record. Made interleaved, deleted through the base,
    // some freed blocks reused, every record still holds what was written into it.
    std::vector<std::unique_ptr<ParamTweaks>> records;

    // Each value follows from i, so check can recompute it. A text view gets i % 5 + 1 parameters:
    // for i = 7 that is three, at the made-up addresses 128, 144 and 160.
    const auto fill = [] (ParamTweaks& record, int i)
    {
        record.setX (i);
        record.setY (-i);
        record.setGraphicsFile ("knob" + juce::String (i) + ".png");
        record.controlType = i % 7;

        if (auto* view = dynamic_cast<TextViewTweak*> (&record))
            for (int k = 0; k <= i % 5; ++k)
                view->addParam (reinterpret_cast<ADspParam*> ((std::uintptr_t) (16 * (i + k + 1))));
    };

    const auto check = [] (const ParamTweaks& record, int i)
    {
        EXPECT_EQ (record.getX(), i);
        EXPECT_EQ (record.getY(), -i);
        EXPECT_EQ (record.getGraphicsFile(), "knob" + juce::String (i) + ".png");
        EXPECT_EQ (record.controlType, i % 7);

        if (auto* view = dynamic_cast<const TextViewTweak*> (&record))
        {
            // The assertion leaves only this lambda, so the loop that calls it carries on; it also
            // keeps front from being called on an empty list.
            ASSERT_EQ (view->getParams().size(), (size_t) (i % 5 + 1)) << i;
            EXPECT_EQ (view->getParams().front(), reinterpret_cast<ADspParam*> ((std::uintptr_t) (16 * (i + 1))));
        }
    };

    const auto make = [] (int i) -> std::unique_ptr<ParamTweaks>
    {
        if (i % 3 == 1)
            return std::make_unique<TextViewTweak>();

        return std::make_unique<ParamTweaks> (nullptr);
    };

    for (int i = 0; i < 3000; ++i)
    {
        records.push_back (make (i));
        fill (*records.back(), i);
    }

    // All 750 deletions come before the first remake, so freed blocks are there to be reused.
    // Steps of 4 against a kind pattern of 3 hit both kinds: record 0 is plain and record 4 is a
    // text view.
    for (size_t i = 0; i < records.size(); i += 4)
        records[i].reset();

    for (size_t i = 0; i < records.size(); i += 4)
    {
        // Remaking with the same index restores the same kind and values, so the final loop needs
        // no special case for replaced records.
        records[i] = make ((int) i);
        fill (*records[i], (int) i);
    }

    for (size_t i = 0; i < records.size(); ++i)
    {
        SCOPED_TRACE (i);
        ASSERT_NE (records[i], nullptr);
        EXPECT_EQ (dynamic_cast<TextViewTweak*> (records[i].get()) != nullptr, i % 3 == 1);
        check (*records[i], (int) i);
    }
}
} // namespace
