/*
 * Turns a plug-in's description and its live instance into a text report on standard output. The
 * format name "VST" decides two branches: the id comes either from the description's number or
 * from the module's class factory, and the layouts come either from a list handed in or from
 * questions to the instance. The VST2 list therefore has to be gathered by probeVst2Layouts first
 * and passed to printPluginIdentity. Both routes try mono and stereo on each side and write the
 * accepted pairs the same way, as in "mono->stereo".
 */
#include "PluginIdentity.h"
#include "Vst2Plugin.h"
#include "Vst3ClassId.h"

namespace
{
// Takes the bytes from the highest down, so 0x41424344 gives "ABCD". Control codes below 32 and
// bytes outside ASCII become '?', which keeps the result at four characters.
juce::String fourCharacters (int id)
{
    juce::String s;
    for (int shift = 24; shift >= 0; shift -= 8)
    {
        const auto c = (char) ((id >> shift) & 0xff);
        s << juce::String::charToString (
            juce::CharPointer_ASCII::isValidString (&c, 1) && c >= 32 ? (juce::juce_wchar) c : '?');
    }
    return s;
}

/** VST2 versions come back as four numbers; a trailing zero says nothing. */
juce::String tidyVersion (juce::String version)
{
    auto parts = juce::StringArray::fromTokens (version, ".", "");
    while (parts.size() > 3 && parts[parts.size() - 1] == "0")
        parts.remove (parts.size() - 1);
    return parts.joinIntoString (".");
}

void print (const juce::String& key, const juce::String& value)
{
    // std::endl flushes every line, so what was printed is already out if a later call into the
    // plug-in brings the process down.
    std::cout << key << ": " << value << std::endl;
}

const std::pair<const char*, int> layoutNames[] = {{"mono", 1}, {"stereo", 2}};

/** The main-bus layouts a host would offer, and whether the plug-in accepts each. */
juce::StringArray supportedLayouts (juce::AudioPluginInstance& plugin)
{
    const std::pair<const char*, juce::AudioChannelSet> sets[] = {
        {"mono", juce::AudioChannelSet::mono()},
        {"stereo", juce::AudioChannelSet::stereo()},
    };

    juce::StringArray accepted;

    for (auto& [inName, in] : sets)
    {
        for (auto& [outName, out] : sets)
        {
            // Fetched afresh for every pair, so only the main buses differ from the current
            // layout; further buses, such as a sidechain, keep their present channel sets.
            auto layout = plugin.getBusesLayout();

            // Bus 0 must exist on both sides before it can be replaced, so a plug-in without
            // inputs or without outputs yields an empty list.
            if (layout.inputBuses.isEmpty() || layout.outputBuses.isEmpty())
                continue;

            layout.inputBuses.getReference (0) = in;
            layout.outputBuses.getReference (0) = out;

            if (plugin.checkBusesLayoutSupported (layout))
                accepted.add (juce::String (inName) + "->" + outName);
        }
    }

    return accepted;
}
} // namespace

juce::StringArray probeVst2Layouts (const juce::File& library)
{
    juce::StringArray accepted;
    Vst2Plugin probe;
    std::string error;

    // A failed load returns the same empty list as a library that accepts no pair; the error text
    // is not passed on.
    if (!probe.load (library.getFullPathName().toStdString(), error))
        return accepted;

    for (auto& [inName, ins] : layoutNames)
        for (auto& [outName, outs] : layoutNames)
            if (probe.offerArrangement (ins, outs))
                accepted.add (juce::String (inName) + "->" + outName);

    return accepted;
}

void printPluginIdentity (const juce::PluginDescription& d, juce::AudioPluginInstance& plugin, const juce::File& file,
                          const juce::StringArray& vst2Layouts)
{
    print ("format", d.pluginFormatName);
    print ("name", plugin.getName());
    print ("vendor", d.manufacturerName);
    print ("version", tidyVersion (d.version));
    print ("category", d.category);
    print ("instrument", d.isInstrument ? "yes" : "no");

    if (d.pluginFormatName == "VST")
    {
        print ("vst2 id", fourCharacters (d.uniqueId));
    }
    else
    {
        juce::String classId, vst2Id;
        // The result can be ignored because both strings are cleared first: on failure the two
        // lines are printed with empty values. The live instance keeps the module loaded, which
        // the lookup depends on.
        readVst3ClassId (file, classId, vst2Id);
        print ("class id", classId);
        print ("vst2 id", vst2Id);
    }

    print ("layouts", (d.pluginFormatName == "VST" ? vst2Layouts : supportedLayouts (plugin)).joinIntoString (" "));
    print ("inputs", juce::String (plugin.getTotalNumInputChannels()));
    print ("outputs", juce::String (plugin.getTotalNumOutputChannels()));
    print ("midi in", plugin.acceptsMidi() ? "yes" : "no");
    print ("midi out", plugin.producesMidi() ? "yes" : "no");
    print ("latency", juce::String (plugin.getLatencySamples()));
    print ("tail", juce::String (plugin.getTailLengthSeconds()));
    print ("editor", plugin.hasEditor() ? "yes" : "no");

    // VST3 plug-ins also publish non-automatable parameters that stand for MIDI controllers;
    // hosts keep those out of their lists, and so does this one.
    juce::StringArray names;
    // Only automatable parameters enter the list, so the numbers printed below are positions in
    // that list, not the plug-in's own parameter indices.
    int hidden = 0;
    for (auto* p : plugin.getParameters())
    {
        if (p->isAutomatable())
            names.add (p->getName (256));
        else
            ++hidden;
    }

    // The first few of each list; --params and --programs print them all.
    constexpr int shown = 16;

    print ("parameters", juce::String (names.size()));
    for (int i = 0; i < juce::jmin (shown, names.size()); ++i)
        print ("parameter " + juce::String (i), names[i]);
    // With 20 names, 0 to 15 are printed above and this line says "4 more".
    if (names.size() > shown)
        print ("parameter ...", juce::String (names.size() - shown) + " more");
    print ("hidden parameters", juce::String (hidden));

    print ("programs", juce::String (plugin.getNumPrograms()));
    for (int i = 0; i < juce::jmin (shown, plugin.getNumPrograms()); ++i)
        print ("program " + juce::String (i), plugin.getProgramName (i));
    if (plugin.getNumPrograms() > shown)
        print ("program ...", juce::String (plugin.getNumPrograms() - shown) + " more");
}
