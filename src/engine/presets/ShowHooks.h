#pragma once

#include <juce_core/juce_core.h>

class ADspModule;

/**
    What the show manager asks of the editor's main view when it switches shows. The main view
    registers itself with ShowManager::setEditorHooks() while it is open and removes itself (null)
    before it closes; with no hooks registered the show manager treats the main view as closed.

    Every call comes on the message thread.
*/
class ShowEditorHooks
{
public:
    virtual ~ShowEditorHooks() = default;

    /** Empties the device panel's icon selection and deletes every fixture icon of the panel. */
    virtual void clearDeviceIcons() = 0;

    /** Deletes every channel controller of the fader rack. */
    virtual void clearFaders() = 0;

    /** Re-renders the fixture-icon image and re-sizes the fader overview and the fader rack. */
    virtual void refreshFixturesAndFaders() = 0;

    /**
        Rebuilds the fixture icons, the fader rack and the performance grid after a show switch and
        refreshes the faders; with arrange true also puts all fixture icons in a square grid (the
        show had no readable "DmxConfig.xml").
    */
    virtual void refreshEditorViews (bool arrange) = 0;
};

//==============================================================================
/**
    Reads a show's "DmxConfig.xml" into the DMX universe module: true when the file was read. The
    DMX engine installs it at start-up; until then no show has a configuration.
*/
using ShowConfigReader = bool (*) (ADspModule& universe, const juce::String& showFolder);

/** Installs (or, with null, removes) the reader of show configurations. Message thread. */
void setShowConfigReader (ShowConfigReader reader) noexcept;

/** The installed reader of show configurations, or null. */
ShowConfigReader getShowConfigReader() noexcept;
