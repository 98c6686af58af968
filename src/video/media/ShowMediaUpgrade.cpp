#include "video/media/ShowMediaUpgrade.h"

#include "engine/files/Files.h"
#include "engine/presets/PresetFile.h"
#include "video/media/FxMediaPath.h"

namespace fx
{
namespace show_media_upgrade_detail
{
/** The file an absolute path names, when it is a file; juce::File() for anything else, so that a
    relative text (a Windows drive path on this system) is never taken from the working folder. */
juce::File existingFileAt (const juce::String& path)
{
    if (!path.startsWithChar ('/'))
        return {};

    const juce::File file (path);
    return file.existsAsFile() ? file : juce::File();
}

/** Copies source to target through a temporary file beside it, moved into place only when all of
    it was written: a short write (a full disk) is not reported by the stream itself, so the size
    written is checked. */
bool copyFileChecked (const juce::File& source, const juce::File& target)
{
    juce::FileInputStream in (source);

    if (!in.openedOk())
        return false;

    const auto size = in.getTotalLength();
    juce::TemporaryFile temporary (target);

    {
        juce::FileOutputStream out (temporary.getFile());

        if (!out.openedOk() || out.writeFromInputStream (in, -1) != size)
            return false;

        out.flush();

        if (out.getStatus().failed())
            return false;
    }

    return temporary.getFile().getSize() == size && temporary.overwriteTargetFileWithTemporary();
}

/** Copies source into folder as fileName (a plain name), creating the folder when missing. */
bool copyIntoFolder (const juce::File& folder, const juce::File& source, const juce::String& fileName)
{
    if (!isPlainMediaFileName (fileName) || !source.existsAsFile())
        return false;

    const auto target = folder.getChildFile (fileName);

    if (target == source)
        return true;

    if (!folder.isDirectory() && !folder.createDirectory())
        return false;

    return copyFileChecked (source, target);
}

/** name-N.ext for the first N from 1 to 10000 that is neither taken in the folder nor given in
    this run; empty when all are. */
juce::String numberedName (const juce::String& name, const juce::File& folder, const juce::StringArray& given)
{
    for (int n = 1; n <= 10000; ++n)
    {
        const auto candidate = numberedMediaFileName (name, n);

        if (!given.contains (candidate) && !folder.getChildFile (candidate).exists())
            return candidate;
    }

    return {};
}

/** Writes the preset through a temporary file beside it, moved over the original only when all
    of it was written, so a failed write (a full disk) leaves the old preset in place. */
bool writePreset (const juce::XmlElement& preset, const juce::File& file)
{
    juce::MemoryOutputStream text;
    preset.writeTo (text, {});
    return replaceFileWithBytes (file, text.getData(), text.getDataSize());
}

/** The state of one run: the sources handled and the name each was given, index by index. */
struct Run
{
    juce::File mediaFolder;
    juce::String legacyMediaFolder;
    juce::StringArray sources;
    juce::StringArray names;
    juce::StringArray failedSources;
    ShowMediaUpgradeReport& report;

    /** Brings one layer's reference over; true when its "path" was rewritten. */
    bool upgradeLayer (juce::XmlElement& layer)
    {
        const auto raw = layer.getStringAttribute ("path");

        if (raw.isEmpty())
            return false;

        auto name = normaliseMediaPath (raw).fromLastOccurrenceOf ("/", false, false);
        auto source = raw;

        if (raw.startsWith ("../"))
            source = raw.replace ("../", legacyMediaFolder);

        const auto sourceFile = existingFileAt (source);

        if (sourceFile == juce::File())
        {
            report.missingFiles.addIfNotAlreadyThere (raw);
            return false;
        }

        if (const auto handled = sources.indexOf (source); handled >= 0)
            return rename (layer, names[handled]);

        if (failedSources.contains (source))
            return false;

        if (!isPlainMediaFileName (name))
        {
            report.refusedNames.addIfNotAlreadyThere (raw);
            return false;
        }

        // A file already in the show's folder is kept where it is, under its own name.
        if (sourceFile.getParentDirectory() == mediaFolder)
            return remember (layer, source, sourceFile.getFileName());

        if (names.contains (name) || mediaFolder.getChildFile (name).exists())
        {
            name = numberedName (name, mediaFolder, names);

            if (name.isEmpty())
            {
                report.unnamedFiles.add (source);
                failedSources.add (source);
                return false;
            }
        }

        if (!copyIntoFolder (mediaFolder, sourceFile, name))
        {
            report.failedCopies.add (source);
            failedSources.add (source);
            return false;
        }

        report.copiedFiles.add (name);
        return remember (layer, source, name);
    }

    bool remember (juce::XmlElement& layer, const juce::String& source, const juce::String& name)
    {
        sources.add (source);
        names.add (name);
        return rename (layer, name);
    }

    /** Sets the layer's "path"; true when that changed it. */
    static bool rename (juce::XmlElement& layer, const juce::String& name)
    {
        if (layer.getStringAttribute ("path") == name)
            return false;

        layer.setAttribute ("path", name);
        return true;
    }
};
} // namespace show_media_upgrade_detail

//==============================================================================
juce::String ShowMediaUpgradeReport::describeFailures() const
{
    juce::StringArray lines;

    auto addList = [&lines] (const juce::String& heading, const juce::StringArray& items)
    {
        if (items.isEmpty())
            return;

        constexpr int maxShown = 8;
        lines.add (heading);

        for (int i = 0; i < juce::jmin (items.size(), maxShown); ++i)
            lines.add ("    " + items[i]);

        if (items.size() > maxShown)
            lines.add ("    ... and " + juce::String (items.size() - maxShown) + " more");
    };

    if (!mediaFolderReady)
        lines.add ("The media folder could not be created: " +
                   (mediaFolder.isEmpty() ? "no media folder is set" : mediaFolder));

    addList ("These files could not be copied into the media folder:", failedCopies);
    addList ("These files have no usable name in the media folder:", refusedNames);
    addList ("Every numbered name was taken for these files:", unnamedFiles);
    addList ("These presets could not be written:", unwritablePresets);

    if (stopped)
        lines.add ("The upgrade was stopped before it went through every preset.");

    return lines.joinIntoString ("\n");
}

juce::String numberedMediaFileName (const juce::String& name, int number)
{
    const auto dot = name.lastIndexOfChar ('.');
    const auto stem = dot >= 0 ? name.substring (0, dot) : name;
    const auto extension = dot >= 0 ? name.substring (dot) : juce::String();
    return stem + "-" + juce::String (number) + extension;
}

bool isPlainMediaFileName (const juce::String& name)
{
    if (name.isEmpty() || name == "." || name == "..")
        return false;

    for (auto c : name)
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7f)
            return false;

    return true;
}

ShowMediaUpgradeReport upgradeShowMedia (const juce::String& showName, const juce::String& showFolder,
                                         const juce::String& showMediaFolder, MediaJobProgress* progress)
{
    using namespace show_media_upgrade_detail;

    ShowMediaUpgradeReport report;
    report.ran = true;
    report.mediaFolder = showMediaFolder;

    // A relative text would make the folder below the process's working folder.
    if (!showMediaFolder.startsWithChar ('/'))
        return report;

    const juce::File mediaFolder (showMediaFolder);
    report.mediaFolderReady = mediaFolder.createDirectory().wasOk() && mediaFolder.isDirectory();

    if (!report.mediaFolderReady)
        return report;

    const auto presets = listPresetFiles (showFolder);
    report.presetsFound = presets.size();

    if (progress != nullptr)
        progress->setStatus ("Processing show " + showName);

    Run run{mediaFolder, dataFolderPath() + "/Media/", {}, {}, {}, report};
    const auto n = presets.size();

    for (int i = 0; i < n; ++i)
    {
        if (progress != nullptr)
        {
            if (progress->shouldStop())
            {
                report.stopped = true;
                break;
            }

            progress->setProgress ((double) (i + 1) / (double) n);
        }

        const auto& file = presets.getReference (i);
        auto preset = juce::XmlDocument::parse (file);

        if (preset == nullptr)
            continue;

        auto* universe = preset->getChildByName ("DmxUniverse");
        auto* scene = universe != nullptr ? universe->getChildByName ("SpaceFx") : nullptr;

        if (scene == nullptr)
            continue;

        bool changed = false;

        for (const auto* tag : {"FxVPX", "FxImage"})
            for (auto* layer : scene->getChildWithTagNameIterator (tag))
                if (layer->hasAttribute ("path"))
                    changed = run.upgradeLayer (*layer) || changed;

        if (!changed)
            continue;

        if (writePreset (*preset, file))
            report.rewrittenPresets.add (file.getFullPathName());
        else
            report.unwritablePresets.add (file.getFullPathName());
    }

    return report;
}

bool copyIntoShowMediaLibrary (const juce::String& showName, const juce::String& source, const juce::String& fileName)
{
    using namespace show_media_upgrade_detail;

    const auto folder = showMediaFolderPath (showName);
    const auto sourceFile = existingFileAt (source);

    if (!folder.startsWithChar ('/') || sourceFile == juce::File() || !isPlainMediaFileName (fileName))
        return false;

    const juce::File target (folder);

    if (sourceFile.getParentDirectory() == target && sourceFile.getFileName() == fileName)
        return true;

    return copyIntoFolder (target, sourceFile, fileName);
}
} // namespace fx
