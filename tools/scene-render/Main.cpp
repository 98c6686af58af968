// lumora-scene-render: draws a video scene into PNG frames.
//
//   lumora-scene-render --scene <file> [--then <file>] [--crossfade <seconds>] [--size <W>x<H>]
//                       [--frames <n>] [--time <ms>] [--frame-ms <ms>] [--rate <fps>]
//                       [--levels <sub>,<lo>,<mid>,<hi>] [--out <prefix>] [--preview]
//                       [--write-xml <file>] [--report]
//
// <file> is a scene element "SpaceFx", or any XML holding one (a preset ".prt"). Each frame runs
// the engine's two passes as the FX renderer does: the preview (320 x 240; it advances the
// animation and the crossfade) and the output at the chosen size, each on a cleared black image.
// --time runs that many milliseconds of frames before the first one written. --out writes
// <prefix>-NNNN.png (output) and, with --preview, <prefix>-preview-NNNN.png. --then loads a second
// scene after the first with the crossfade time given, as a preset load does. --write-xml writes
// the edited scene back as XML after loading. --report prints, for each pass, the crossfade state
// and the fade alpha, effective opacity and pixel rectangle of every layer.

#include "video/FxCompoundShape.h"
#include "video/FxEnvironment.h"
#include "video/SpaceFx.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdio>
#include <map>

namespace
{
int fail (const juce::String& message)
{
    std::fprintf (stderr, "lumora-scene-render: %s\n", message.toRawUTF8());
    return 1;
}

std::unique_ptr<juce::XmlElement> readFile (const juce::String& path)
{
    const juce::File file (juce::File::getCurrentWorkingDirectory().getChildFile (path));
    return juce::XmlDocument::parse (file);
}

void report (SpaceFx& engine, const char* pass, int frame, bool isOutput)
{
    std::printf ("%s %d crossfading %d position %.9g\n", pass, frame, engine.isCrossfading() ? 1 : 0,
                 (double) engine.getCrossfadePosition());

    const auto describe = [&] (const char* which, const std::shared_ptr<FxCompoundShape>& scene)
    {
        if (scene == nullptr)
            return;

        for (int i = 0; i < scene->getNumLayers(); ++i)
        {
            const auto* layer = scene->getLayer (i);
            const auto& b = layer->pixelBounds;
            std::printf ("  %s %d %s fade %.9g opacity %.9g bounds %d %d %d %d\n", which, i,
                         layer->tree.getType().toString().toRawUTF8(), (double) layer->fadeAlpha,
                         (double) layer->getEffectiveOpacity (isOutput), b[0], b[1], b[2], b[3]);
        }
    };

    describe ("displayed", engine.getDisplayedScene());
    describe ("outgoing", engine.getOutgoingScene());
}

bool writePng (const juce::Image& image, const juce::String& path)
{
    const juce::File file (juce::File::getCurrentWorkingDirectory().getChildFile (path));
    file.deleteFile();
    juce::FileOutputStream stream (file);

    if (!stream.openedOk())
        return false;

    juce::PNGImageFormat png;
    return png.writeImageToStream (image, stream);
}
} // namespace

int main (int argc, char** argv)
{
    std::map<juce::String, juce::String> options;
    juce::StringArray flags;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);

        if (arg == "--preview" || arg == "--report")
            flags.add (arg);
        else if (arg.startsWith ("--") && i + 1 < argc)
            options[arg] = argv[++i];
        else
            return fail ("unknown argument " + arg);
    }

    if (options.count ("--scene") == 0)
        return fail ("--scene <file> is required");

    const auto get = [&options] (const char* key, const juce::String& fallback)
    { return options.count (key) > 0 ? options[key] : fallback; };

    const auto size = juce::StringArray::fromTokens (get ("--size", "800x600"), "x", {});
    const int width = juce::jlimit (1, 8192, size[0].getIntValue());
    const int height = juce::jlimit (1, 8192, size.size() > 1 ? size[1].getIntValue() : 600);
    const int frames = juce::jlimit (0, 100000, get ("--frames", "1").getIntValue());
    const int rate = get ("--rate", "20").getIntValue();
    fx::renderRate.store (rate);
    const double frameMs = get ("--frame-ms", juce::String (rate > 0 ? 1000.0 / rate : 50.0)).getDoubleValue();
    const double startMs = get ("--time", "0").getDoubleValue();
    const auto levels = juce::StringArray::fromTokens (get ("--levels", "0,0,0,0"), ",", {});
    const bool printReport = flags.contains ("--report");

    const auto first = readFile (options["--scene"]);

    if (first == nullptr || FxCompoundShape::findSceneElement (*first) == nullptr)
        return fail ("no scene element \"SpaceFx\" in " + options["--scene"]);

    SpaceFx engine;
    engine.setCrossfadeTime (0.0f);
    engine.loadXml (FxCompoundShape::findSceneElement (*first));

    if (options.count ("--write-xml") > 0)
    {
        const auto xml = engine.createSpaceFxXml();
        const juce::File file (juce::File::getCurrentWorkingDirectory().getChildFile (options["--write-xml"]));

        if (!file.replaceWithText (xml->toString()))
            return fail ("cannot write " + file.getFullPathName());
    }

    std::unique_ptr<juce::XmlElement> second;

    if (options.count ("--then") > 0)
    {
        second = readFile (options["--then"]);

        if (second == nullptr || FxCompoundShape::findSceneElement (*second) == nullptr)
            return fail ("no scene element \"SpaceFx\" in " + options["--then"]);
    }

    juce::Image preview (juce::Image::ARGB, SpaceFx::previewWidth, SpaceFx::previewHeight, true,
                         juce::SoftwareImageType());
    juce::Image output (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());

    const auto runFrame = [&] (int frame, bool write)
    {
        engine.feedAudio (levels[0].getFloatValue(), levels[1].getFloatValue(), levels[2].getFloatValue(),
                          levels[3].getFloatValue(), (float) frameMs);

        {
            juce::Graphics g (preview);
            g.fillAll (juce::Colours::black);
            engine.render (g, false);
        }

        if (printReport && write)
            report (engine, "preview", frame, false);

        {
            juce::Graphics g (output);
            g.fillAll (juce::Colours::black);
            engine.renderAt (g, true, width, height);
        }

        if (printReport && write)
            report (engine, "output", frame, true);

        if (write && options.count ("--out") > 0)
        {
            const auto number = juce::String (frame).paddedLeft ('0', 4);
            const auto prefix = options["--out"];

            if (!writePng (output, prefix + "-" + number + ".png"))
                return false;

            if (flags.contains ("--preview") && !writePng (preview, prefix + "-preview-" + number + ".png"))
                return false;
        }

        return true;
    };

    const int skipped = frameMs > 0.0 ? juce::roundToInt (startMs / frameMs) : 0;

    for (int i = 0; i < skipped; ++i)
        runFrame (-1, false);

    if (second != nullptr)
    {
        engine.setCrossfadeTime (get ("--crossfade", "0").getFloatValue());
        engine.loadXml (FxCompoundShape::findSceneElement (*second));
    }

    for (int frame = 0; frame < frames; ++frame)
        if (!runFrame (frame, true))
            return fail ("cannot write the frames to " + options["--out"]);

    return 0;
}
