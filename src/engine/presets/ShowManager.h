#pragma once

#include "engine/core/Observable.h"

#include <juce_core/juce_core.h>

class CmPresetBank;
class CompoundModule;
class PresetControl;
class ShowEditorHooks;

/**
    The process-wide keeper of the current show. A show is a folder of banks inside the data folder:
    "Default Show" is the data folder's "Presets" folder, every other show the folder of its name in
    the data folder's "Shows" folder. Switching shows reloads the engine's banks and presets and the
    show's DMX configuration, refreshes the editor's views, remembers the show in the settings
    ("currentShow") and selects the first bank and preset.

    Threads: everything runs on the message thread. loadShow() called on another thread hands the
    switch to the message thread (see there). The show names and the current show name are guarded
    by a lock, so the name lookups may be made from any thread but the audio thread.

    When no JUCE message manager exists at all (a program or a test without a message loop), the
    calling thread counts as the message thread.
*/
class ShowManager : public Observable
{
public:
    /** The name of the show kept in the data folder's "Presets" folder. */
    static constexpr const char* defaultShowName = "Default Show";

    /** The single show manager, made on first use; it lives until the library is unloaded. */
    static ShowManager& instance();

    /** The current show name, or "Default Show" when none is set. */
    juce::String getCurrentShowName() const;

    /** Sets the current show name without loading anything (the processor, from the settings). */
    void setCurrentShowName (const juce::String& name);

    /** The index of the first show name equal to the name (exact, case-sensitive), or -1. */
    int findShow (const juce::String& name) const;

    /**
        Lists the shows that can be loaded by name besides "Default Show": the names of the visible
        subfolders of the data folder's "Shows" folder, sorted by name ignoring case
        (listSubfolderNames). They become the show names that findShow() and loadShow() consult, and
        are returned. Any thread but the audio thread.
    */
    juce::StringArray listShows();

    /**
        The names of the engine's banks in bank order, a name twice when two banks share it; none
        without an engine. Message thread.
    */
    juce::StringArray listBankNames() const;

    /**
        The names of the presets of the bank findBankByName() finds for the name, in the bank's
        order; none when no bank has the name or there is no engine. Message thread.
    */
    juce::StringArray listPresetNames (const juce::String& bankName) const;

    /** The show names as the last listShows() found them. */
    juce::StringArray getShowNames() const;

    /**
        Switches to a show. Without force, loading the current show again does nothing and gives
        true. A name that is neither "Default Show" nor one of the show names gives false and
        changes nothing. Otherwise the editor's views are cleared, the engine reloads its banks and
        presets from the show folder, the show becomes current and is stored in the settings, code 0
        is notified, the preset controller selects bank 0 and preset 0, and the editor rebuilds its
        views; noConfiguration tells whether the show's "DmxConfig.xml" was not read. True.

        On the message thread the switch happens at once. From another thread the two checks are
        made at once (giving their result) and the switch itself is posted to the message thread:
        the result is then true when it was posted, false when it could not be (the message manager
        is shutting down), and noConfiguration is left as it was, since it is not known yet.
    */
    bool loadShow (const juce::String& name, bool& noConfiguration, bool force);

    /**
        Selects the bank of that name and then its preset of that name through the preset
        controller; nothing without one. Message thread.
    */
    void loadBankAndPreset (const juce::String& bankName, const juce::String& presetName);

    /** The folder of a show: the data folder's "Presets" for "Default Show", else "Shows/" + name. */
    static juce::String showFolderPath (const juce::String& name);

    //==============================================================================
    /** Sets the engine and its preset controller (not owned; null to forget them). Message thread. */
    void setEngine (CompoundModule* engine, PresetControl* presetControl) noexcept;

    CompoundModule* getEngine() const noexcept { return engine; }
    PresetControl* getPresetControl() const noexcept { return presetControl; }

    /**
        Registers the editor's main view while it is open (null when it closes); without hooks the
        main view counts as closed. Not owned. Message thread.
    */
    void setEditorHooks (ShowEditorHooks* hooks) noexcept { editorHooks = hooks; }

    ShowEditorHooks* getEditorHooks() const noexcept { return editorHooks; }

private:
    ShowManager() = default;

    bool isKnownShow (const juce::String& name) const;
    bool loadShowHere (const juce::String& name, bool& noConfiguration, bool force);

    mutable juce::CriticalSection namesLock;
    juce::StringArray showNames;
    juce::String currentShowName;
    CompoundModule* engine = nullptr;
    PresetControl* presetControl = nullptr;
    ShowEditorHooks* editorHooks = nullptr;

    JUCE_DECLARE_NON_COPYABLE (ShowManager)
};

/**
    The last of the engine's banks whose name equals the text exactly (case-sensitive, not trimmed),
    or null. Message thread.
*/
CmPresetBank* findBankByName (CompoundModule& engine, const juce::String& bankName);
