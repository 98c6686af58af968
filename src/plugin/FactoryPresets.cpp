/*
 * Seeds the data folder's presets from the installation, checking one condition after another; the
 * first that fails ends the call with false.
 */
#include "plugin/FactoryPresets.h"

#include "platform/Log.h"

bool copyFactoryPresets (const juce::File& installFolder, const juce::File& dataFolder)
{
    if (dataFolder == juce::File())
        return false;

    const auto target = dataFolder.getChildFile ("Presets");

    // A plain file of that name ends the call too.
    if (target.exists())
        return false;

    if (!target.createDirectory())
    {
        platform::log ("Lumora: cannot create " + target.getFullPathName());
        return false;
    }

    // An unset installation folder stays unset and fails the directory check below.
    const auto source = installFolder == juce::File() ? juce::File() : installFolder.getChildFile ("Presets");

    if (!source.isDirectory())
    {
        platform::log ("Lumora: no factory presets in " + source.getFullPathName());
        return false;
    }

    if (!source.copyDirectoryTo (target))
    {
        platform::log ("Lumora: the factory presets could not be copied to " + target.getFullPathName());
        return false;
    }

    return true;
}
