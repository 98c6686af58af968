#pragma once

// The fixture the DMX universe's tests share: a root compound and a universe inside it, with the
// settings, the DMX handler, the video engine and the process-wide values fresh for every test.

#include "dmx/output/DmxHandler.h"
#include "dmx/universe/DmxUniverse.h"
#include "engine/clock/GlobalClock.h"
#include "engine/graph/CompoundModule.h"
#include "engine/osc/OscillatorSync.h"
#include "platform/GlobalStatics.h"
#include "platform/Settings.h"
#include "video/SpaceFx.h"

#include "TempFolders.h"

#include <gtest/gtest.h>

#include <memory>

namespace lumora::test
{
class DmxUniverseFixture : public TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        releaseSettings();
        resetProcessValues();
        GlobalClock::instance().setSamplePosition (0);
    }

    void TearDown() override
    {
        universe.reset();
        root.reset();
        DmxHandler::release();
        SpaceFx::deleteInstance();
        resetProcessValues();
        releaseSettings();
    }

    /** A root compound at the rate with a universe inside it. */
    void makeUniverse (int rate = 44100)
    {
        root = std::make_unique<CompoundModule> (CompoundModule::typeId, "Lumora", rate, nullptr, true);
        universe = std::make_unique<DmxUniverse> (DmxUniverse::typeId, "DMX Univ", (double) rate, root.get());
    }

    /** The universe's process-wide values, the oscillators' clock sync and master speed, as at load. */
    static void resetProcessValues()
    {
        auto& m = DmxUniverse::midiAssignments();

        for (auto* byte : {&m.tapTempoCh, &m.tapTempoCc, &m.midiFadeCh, &m.midiFadeCc, &m.midiFadeOnCh, &m.midiFadeOnCc,
                           &m.audioLevelCh, &m.audioLevelCc})
            byte->store (0);

        DmxUniverse::fadeTime = 0.0f;
        DmxUniverse::fadeOverride = false;
        DmxUniverse::overrideFadeTime = 0.0f;
        DmxUniverse::savedFadeTime = 0.0f;
        DmxUniverse::hostAttached = false;
        DmxUniverse::perfPanelMidiCh = 14;
        DmxUniverse::perfPanelRows = 8;
        DmxUniverse::perfPanelCols = 16;
        DmxUniverse::isMouseButtonDown = nullptr;
        DmxUniverse::saveConfigFunction = nullptr;
        clockSync = true;
        masterSpeedFactor = 1.0f;
    }

    std::unique_ptr<CompoundModule> root;
    std::unique_ptr<DmxUniverse> universe;
};
} // namespace lumora::test
