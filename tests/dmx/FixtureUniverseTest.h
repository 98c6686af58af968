#pragma once

// The fixture the tests of fixtures in a universe share: a universe in a root, fresh folders,
// settings and handler, a fixture library folder and a scripted dialog service.

#include "dmx/fixtures/DmxFixtures.h"
#include "dmx/modules/DmxChannelParam.h"
#include "dmx/output/DmxHandler.h"
#include "dmx/universe/DmxUniverse.h"
#include "engine/graph/CompoundModule.h"
#include "platform/DialogService.h"
#include "platform/ScriptedDialogService.h"
#include "platform/Settings.h"
#include "video/SpaceFx.h"

#include "../engine/CoreTestModules.h"
#include "TempFolders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>

namespace lumora::test
{
inline int savesRequested = 0;

inline void countSave (DmxUniverse&)
{
    ++savesRequested;
}

/** A universe in a root, fresh folders, settings and handler, and a scripted dialog service. */
class FixtureUniverseTest : public TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        releaseSettings();
        previousDialogs = platform::setDialogService (std::make_unique<platform::ScriptedDialogService>());
        dialogs = dynamic_cast<platform::ScriptedDialogService*> (&platform::getDialogService());
        previousSave = DmxUniverse::saveConfigFunction.exchange (&countSave);
        savesRequested = 0;

        root = std::make_unique<CompoundModule> (CompoundModule::typeId, "Lumora", 44100, nullptr, true);
        universe = std::make_unique<DmxUniverse> (DmxUniverse::typeId, "DMX Univ", 44100.0, root.get());
        DmxHandler::getInstance();
        library = folders.dataFolder().getChildFile ("DmxLibrary");
        ASSERT_TRUE (library.createDirectory());
    }

    void TearDown() override
    {
        universe.reset();
        root.reset();
        DmxHandler::release();
        SpaceFx::deleteInstance();
        releaseSettings();
        DmxUniverse::saveConfigFunction = previousSave;
        platform::setDialogService (std::move (previousDialogs));
    }

    DmxChannelParam& ch (int channel) { return *universe->getChannelParamByNumber (channel); }

    /** Labels channels from first on; a leading '*' marks the channel dimmable. */
    void label (int first, std::initializer_list<const char*> labels)
    {
        int c = first;

        for (const juce::String text : labels)
        {
            ch (c).dimmable = text.startsWithChar ('*');
            ch (c).setLabel (text.trimCharactersAtStart ("*"));
            ++c;
        }
    }

    /** Writes a library file and returns its path as the editor passes it. */
    juce::String addLibraryFile (const juce::String& relative, const juce::String& text)
    {
        auto file = library.getChildFile (relative);
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE (file.replaceWithText (text));
        return file.getFullPathName();
    }

    static juce::String dimmerFile (int channels)
    {
        juce::String text;

        for (int i = 0; i < channels; ++i)
            text << "Dimmer " << (i + 1) << "\nD,0,255,\n";

        return text;
    }

    DmxTableCopy tableNow()
    {
        DmxTableCopy copy;
        DmxHandler::getInstance()->copyTable (copy);
        return copy;
    }

    std::unique_ptr<CompoundModule> root;
    std::unique_ptr<DmxUniverse> universe;
    juce::File library;
    platform::ScriptedDialogService* dialogs = nullptr;
    std::unique_ptr<platform::DialogService> previousDialogs;
    void (*previousSave) (DmxUniverse&) = nullptr;
};

inline bool hasCode (const RecordingObserver& observer, int code)
{
    const auto codes = observer.codes();
    return std::find (codes.begin(), codes.end(), code) != codes.end();
}

/** A head's nine links as channel numbers, 0 for none. */
inline std::array<int, 9> linksOf (const DmxFixtureHead& h)
{
    auto n = [] (const DmxChannelParam* p) { return p == nullptr ? 0 : (int) p->channel; };
    return {n (h.dimmer), n (h.pan),   n (h.tilt),  n (h.red),   n (h.green),
            n (h.blue),   n (h.amber), n (h.white), n (h.colour)};
}

using Links = std::array<int, 9>;
} // namespace lumora::test
