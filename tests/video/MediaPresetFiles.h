#pragma once

// Helpers the media library's tests share: preset files with picture and video layers, and an
// independent reader of what they hold (Python's xml.etree).

#include "video/media/MediaLibrary.h"

#include "RunCommand.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace lumora::test
{
/** One layer of a preset's scene: its tag ("FxImage", "FxVPX", ...) and its "path", if any. */
struct MediaLayer
{
    juce::String tag;
    std::optional<juce::String> path;
};

/** Records what a media job reports, and asks it to stop once it has reported stopAfter values. */
class RecordingProgress final : public fx::MediaJobProgress
{
public:
    void setProgress (double proportion) override { values.push_back (proportion); }
    void setStatus (const juce::String& text) override { statuses.add (text); }
    bool shouldStop() const override { return (int) values.size() >= stopAfter; }

    std::vector<double> values;
    juce::StringArray statuses;
    int stopAfter = 1 << 30;
};

/** The text of a preset whose scene holds the layers, in this order, as the engine saves it. */
inline juce::String presetText (const std::vector<MediaLayer>& layers, const juce::String& name = "p")
{
    juce::XmlElement preset ("FenwoldPreset");
    preset.setAttribute ("product", "Lumora");
    preset.setAttribute ("name", name);
    preset.setAttribute ("algoname", "Lumora");
    preset.createNewChildElement ("Params");
    auto* scene = preset.createNewChildElement ("DmxUniverse")->createNewChildElement ("SpaceFx");

    for (auto& layer : layers)
    {
        auto* element = scene->createNewChildElement (layer.tag);
        element->setAttribute ("name", layer.tag.toLowerCase());

        if (layer.path.has_value())
            element->setAttribute ("path", *layer.path);
    }

    return preset.toString();
}

/** Writes a preset file (and its folder); false when it cannot be written. */
inline bool writePreset (const juce::File& file, const std::vector<MediaLayer>& layers)
{
    return file.getParentDirectory().createDirectory() && file.replaceWithText (presetText (layers));
}

/** Writes a small file of distinct content (its own path), creating its folder. */
inline juce::File writeMediaFile (const juce::File& file)
{
    EXPECT_TRUE (file.getParentDirectory().createDirectory());
    EXPECT_TRUE (file.replaceWithText ("media " + file.getFullPathName()));
    return file;
}

/**
    The "path" values of the FxVPX and FxImage children of FenwoldPreset/DmxUniverse/SpaceFx in
    the file, in document order, as Python's xml.etree reads them; "<unreadable>" when it cannot
    parse the file. The test's own parser plays no part.
*/
inline juce::StringArray pathsReadByPython (const juce::File& preset, const juce::File& workFolder)
{
    const auto script = workFolder.getChildFile ("preset_paths.py");

    if (!script.existsAsFile())
        script.replaceWithText ("import sys, xml.etree.ElementTree as ET\n"
                                "try:\n"
                                "    root = ET.parse(sys.argv[1]).getroot()\n"
                                "except Exception:\n"
                                "    print('<unreadable>')\n"
                                "    sys.exit(0)\n"
                                "scene = root.find('DmxUniverse/SpaceFx')\n"
                                "for layer in ([] if scene is None else list(scene)):\n"
                                "    if layer.tag in ('FxVPX', 'FxImage') and 'path' in layer.attrib:\n"
                                "        print(layer.attrib['path'])\n");

    const auto output = runCommand ("/usr/bin/python3 '" + script.getFullPathName().toStdString() + "' '" +
                                    preset.getFullPathName().toStdString() + "'");
    return juce::StringArray::fromLines (juce::String (output).trimEnd());
}
} // namespace lumora::test
