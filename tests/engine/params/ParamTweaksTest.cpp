#include "engine/params/ParamTweaks.h"
#include "engine/core/ChangeCodes.h"

#include "CoreTestModules.h"

#include <gtest/gtest.h>

#include <memory>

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

    auto* a = reinterpret_cast<ADspParam*> (0x10);
    auto* b = reinterpret_cast<ADspParam*> (0x20);
    view.addParam (a);
    view.addParam (b);
    view.addParam (a);

    EXPECT_EQ (view.getParams(), (std::vector<ADspParam*>{a, b, a}));
}
} // namespace
