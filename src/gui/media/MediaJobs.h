#pragma once

#include "platform/DialogOwner.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace fx
{
struct ShowMediaUpgradeReport;
}

/*
    The media library's jobs as the editor runs them: the look at which files the show's presets
    use, and the one-time upgrade of an older show to a media folder of its own, each behind its
    progress window, with the questions and messages around them.
*/
namespace gui
{
/**
    Reads the presets below folder on a worker thread behind the progress window "Scanning media
    library" and hands the "path" values of their image and video layers to onDone on the message
    thread (not when owner went first). Message thread only.
*/
void scanPresetsForMedia (const juce::String& folder, std::function<void (const juce::StringArray& usedPaths)> onDone,
                          platform::DialogOwner* owner = nullptr);

/**
    Before every media action: onResult (true) when the current show's media folder exists or has
    just been set up (asking the user, upgrading the show); onResult (false) when the user declined.
    Returns at once; onResult runs on the message thread, not when owner went first.

    The user's "No" is answered with the box "Operation cancelled". After an upgrade a box says how
    it went: the success message, or a warning naming what could not be done, and the show is
    reloaded when a preset was rewritten. When the media folder could not be made, onResult gets
    false as well. Message thread only.
*/
void ensureShowMediaLibrary (platform::DialogOwner* owner, std::function<void (bool ready)> onResult);

/**
    Upgrades the show's media (fx::upgradeShowMedia) on a worker thread behind the progress window
    "Upgrading show", when the show's preset folder exists and its media folder does not; otherwise
    nothing is done (the report says it did not run). onDone gets the report on the message thread,
    not when owner went first. Returns at once. Message thread only.
*/
void runShowMediaUpgrade (const juce::String& showName,
                          std::function<void (const fx::ShowMediaUpgradeReport& report)> onDone,
                          platform::DialogOwner* owner = nullptr);
} // namespace gui
