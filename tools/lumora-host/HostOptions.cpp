/*
 * Turns the command line into a HostOptions and holds the usage text. parseHostOptions walks the
 * arguments once from left to right, stores what each option asks for, and stops at the first
 * mistake with false and an error text. Decimal values pass through parseNumber, MIDI events
 * through parseMidiEvent, and the text of an editor script through parseEditorScript. Settings
 * that depend on one another are settled after the walk, so the order of those options on the
 * command line does not matter. After a false return the options may be half filled and should not
 * be used.
 */
#include "HostOptions.h"

#include <cmath>

namespace
{
// Checks the characters before converting, because getDoubleValue gives 0 for text without a
// number and could not tell "abc" from "0". The character set also keeps out "inf", "nan" and hex.
// The value is left alone when the text is rejected.
bool parseNumber (const juce::String& text, double& value)
{
    auto t = text.trim();

    if (t.isEmpty() || !t.containsOnly ("0123456789.-+eE"))
        return false;

    value = t.getDoubleValue();
    return true;
}

// The index counts the fields of the split text with the event's kind as field 0, so it is one
// higher than the same field's index in v. A missing channel gives 1, and one out of range is
// clamped: 0 becomes 1 and 20 becomes 16.
int channelArgument (const juce::StringArray& parts, int index)
{
    return index < parts.size() ? juce::jlimit (1, 16, parts[index].getIntValue()) : 1;
}

/** note:TIME:NOTE:VEL:LEN[:CH], cc:TIME:CC:VALUE[:CH], program:TIME:PROGRAM[:CH] */
bool parseMidiEvent (const juce::String& text, std::vector<ScheduledMidi>& out, juce::String& error)
{
    auto parts = juce::StringArray::fromTokens (text, ":", "");
    std::vector<double> v;

    // Field 0 is the kind, so the numbers start at 1 and v[0] is the time. Each field must be a
    // number before the kind is looked at, so an empty field, as in "cc:1::5", is reported as a
    // bad number.
    for (int i = 1; i < parts.size(); ++i)
    {
        double d = 0;
        if (!parseNumber (parts[i], d))
        {
            error = "bad number in MIDI event '" + text + "'";
            return false;
        }
        v.push_back (d);
    }

    const auto kind = parts[0];
    // Drops the fraction, then clamps to the 7-bit range of MIDI data: 64.9 gives 64 and 200 gives
    // 127.
    auto byte = [] (double d) { return (juce::uint8) juce::jlimit (0, 127, (int) d); };

    // The size tests ask for the required fields only, which leaves the channel optional.
    if (kind == "note" && v.size() >= 4)
    {
        const int ch = channelArgument (parts, 5);
        out.push_back ({v[0], juce::MidiMessage::noteOn (ch, byte (v[1]), byte (v[2]))});
        // LEN is a duration, so the note-off time is the sum: "note:1:60:100:0.5" gives a note-on
        // at 1 s and a note-off at 1.5 s, both on channel 1.
        out.push_back ({v[0] + v[3], juce::MidiMessage::noteOff (ch, byte (v[1]))});
        return true;
    }

    if (kind == "cc" && v.size() >= 3)
    {
        out.push_back (
            {v[0], juce::MidiMessage::controllerEvent (channelArgument (parts, 4), byte (v[1]), byte (v[2]))});
        return true;
    }

    if (kind == "program" && v.size() >= 2)
    {
        out.push_back ({v[0], juce::MidiMessage::programChange (channelArgument (parts, 3), byte (v[1]))});
        return true;
    }

    // Reached by an unknown kind and also by a known kind with too few fields, such as "cc:1:7".
    error = "unknown MIDI event '" + text + "'";
    return false;
}
} // namespace

juce::String hostUsage()
{
    // The defaults quoted here repeat the initial values in HostOptions and the 30 seconds set in
    // parseHostOptions, so change them together. The script's lines are appended last, under
    // --editor-script.
    return "usage: lumora-host PLUGIN [options]\n"
           "  PLUGIN                 a .vst3 bundle or a VST2 .so file\n"
           "  --info                 print what a host sees (the default without --play)\n"
           "  --play                 play a signal through the plug-in\n"
           "  --signal KIND          silence | impulse | sine[:HZ] | noise | bursts[:HZ] (default sine:440);\n"
           "                         bursts: sine bursts of 120 ms (default 100 Hz) from 4 s on, every\n"
           "                         600 to 1000 ms at irregular times\n"
           "  --input FILE.wav       play this file instead of a generated signal\n"
           "  --output FILE.wav      write what the plug-in returns\n"
           "  --state FILE           write the plug-in's state chunk after playing\n"
           "  --seconds S            length of a generated signal (default 1)\n"
           "  --rate HZ              sample rate (default 48000)\n"
           "  --block N              block size (default 512)\n"
           "  --channels 1|2         mono or stereo in and out (default 2)\n"
           "  --tempo BPM            tempo reported by the play head (default 120)\n"
           "  --midi-clock BPM       send MIDI clock at this tempo\n"
           "  --midi EVENT           note:TIME:NOTE:VEL:LEN[:CH] | cc:TIME:CC:VALUE[:CH] | program:TIME:PROG[:CH]\n"
           "                         (times in seconds; repeatable)\n"
           "  --expect-passthrough   fail unless the output equals the input, delayed by the latency\n"
           "  --tolerance T          largest difference allowed by --expect-passthrough (default 0)\n"
           "  --params               print the host parameters\n"
           "  --programs             print the programs\n"
           "  --program TIME:INDEX   choose a program at a time in seconds (repeatable)\n"
           "  --param TIME:INDEX:V   set a host parameter to V (0 to 1) at a time in seconds (repeatable)\n"
           "  --instances N          load N instances side by side; the last one plays (default 1)\n"
           "  --recreate             destroy every instance after loading, then load them again\n"
           "  --realtime             play at the pace of the clock, with the message loop running\n"
           "  --artnet [N]           receive Art-Net on 127.0.0.1 and print the first N channels\n"
           "                         of each universe whenever they change (default 8)\n"
           "  --light-latency        play bursts in real time, receive Art-Net, and report the time from\n"
           "                         each burst's onset to the first packet with channel 1 of universe 0\n"
           "                         above 0 (implies --play --realtime --artnet; default 30 seconds)\n"
           "  --editor [WxH]         open the editor, print its size, and resize it to WxH\n"
           "  --screen-png FILE      after playing, save a picture of the whole X screen (the plug-in\n"
           "                         windows of its own included) as a PNG file\n"
           "  --editor-png FILE      with --editor: save a picture of the editor as a PNG file, after\n"
           "                         the resize when one is asked for\n"
           "  --editor-drag X,Y,DX,DY  with --editor: drag the real pointer in the editor from X,Y by\n"
           "                         DX,DY (pixels; 0,0 is a click) and report the parameters' gestures\n"
           "                         and changes; repeat it for several drags, made in order\n"
           "  --editor-script FILE   with the editor open, run the steps in FILE while playing,\n" +
           editorScriptUsage();
}

bool parseHostOptions (const juce::StringArray& args, HostOptions& o, juce::String& error)
{
    // These remember what the user typed, since a stored value alone cannot show whether it was
    // asked for or is the default.
    bool infoAsked = false;
    bool secondsGiven = false, signalGiven = false;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& a = args[i];

        // Takes the next argument as the option's value and moves i past it, so the loop does not
        // read it as an option. The value may itself start with a dash. The reference a was bound
        // before i moved and still names the option in messages.
        auto value = [&] (juce::String& out) -> bool
        {
            if (i + 1 >= args.size())
            {
                error = a + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };

        auto number = [&] (double& out, double lo, double hi) -> bool
        {
            juce::String text;
            if (!value (text))
                return false;
            // The range test relies on parseNumber having filled out, so it must come second. A
            // number out of range has therefore already been stored when this returns false.
            if (!parseNumber (text, out) || out < lo || out > hi)
            {
                error = a + ": '" + text + "' is not a number from " + juce::String (lo) + " to " + juce::String (hi);
                return false;
            }
            return true;
        };

        juce::String text;
        double d = 0;

        if (a == "--info")
        {
            infoAsked = true;
        }
        else if (a == "--play")
        {
            o.play = true;
        }
        else if (a == "--expect-passthrough")
        {
            o.expectPassThrough = true;
        }
        else if (a == "--signal")
        {
            if (!value (o.signal))
                return false;
            signalGiven = true;
        }
        else if (a == "--input")
        {
            if (!value (text))
                return false;
            // getChildFile resolves a relative path against the working directory and takes an
            // absolute one as it is.
            o.inputFile = juce::File::getCurrentWorkingDirectory().getChildFile (text);
        }
        else if (a == "--output")
        {
            if (!value (text))
                return false;
            o.outputFile = juce::File::getCurrentWorkingDirectory().getChildFile (text);
        }
        else if (a == "--state")
        {
            if (!value (text))
                return false;
            o.stateFile = juce::File::getCurrentWorkingDirectory().getChildFile (text);
        }
        else if (a == "--seconds")
        {
            if (!number (o.seconds, 0.0, 3600.0))
                return false;
            secondsGiven = true;
        }
        else if (a == "--rate")
        {
            if (!number (o.sampleRate, 8000.0, 384000.0))
                return false;
        }
        else if (a == "--block")
        {
            // Read into d because the field is an int; a fraction is dropped after the range
            // check, so 512.7 gives 512.
            if (!number (d, 1, 65536))
                return false;
            o.blockSize = (int) d;
        }
        else if (a == "--channels")
        {
            if (!number (d, 1, 2))
                return false;
            o.channels = (int) d;
        }
        else if (a == "--tempo")
        {
            if (!number (o.tempo, 1.0, 999.0))
                return false;
        }
        else if (a == "--midi-clock")
        {
            if (!number (o.midiClockBpm, 1.0, 999.0))
                return false;
        }
        else if (a == "--tolerance")
        {
            if (!number (o.tolerance, 0.0, 1.0))
                return false;
        }
        else if (a == "--midi")
        {
            // Whichever of the two calls fails has already set the error. Repeated options add to
            // the same list.
            if (!value (text) || !parseMidiEvent (text, o.midi, error))
                return false;
        }
        else if (a == "--params")
        {
            o.listParameters = true;
        }
        else if (a == "--programs")
        {
            o.listPrograms = true;
        }
        else if (a == "--recreate")
        {
            o.recreate = true;
        }
        else if (a == "--realtime")
        {
            o.realTime = true;
        }
        else if (a == "--light-latency")
        {
            o.lightLatency = true;
        }
        else if (a == "--instances")
        {
            if (!number (d, 1, 16))
                return false;
            o.instances = (int) d;
        }
        else if (a == "--program")
        {
            if (!value (text))
                return false;

            double time = 0, index = 0;
            // Splits at the first colon, so "1.5:3" is program 3 at 1.5 s. A second colon ends up
            // in the index text, where parseNumber rejects it.
            if (!text.containsChar (':') || !parseNumber (text.upToFirstOccurrenceOf (":", false, false), time) ||
                !parseNumber (text.fromFirstOccurrenceOf (":", false, false), index) || time < 0 || index < 0)
            {
                error = "--program: '" + text + "' is not TIME:INDEX";
                return false;
            }
            o.programChanges.push_back ({time, (int) index});
        }
        else if (a == "--param")
        {
            if (!value (text))
                return false;

            const auto fields = juce::StringArray::fromTokens (text, ":", "");
            double time = 0, index = 0, level = 0;
            // The field count is tested first, so the three fields exist when they are read. The
            // index must be whole and not negative; its upper limit depends on the plug-in, so
            // play() checks that later and skips an index that is too high. For example, "2:5:0.5"
            // sets parameter 5 to 0.5 at 2 s.
            if (fields.size() != 3 || !parseNumber (fields[0], time) || !parseNumber (fields[1], index) ||
                !parseNumber (fields[2], level) || time < 0 || index < 0 || index != std::floor (index) || level < 0 ||
                level > 1)
            {
                error = "--param: '" + text + "' is not TIME:INDEX:VALUE with VALUE from 0 to 1";
                return false;
            }
            o.parameterChanges.push_back ({time, (int) index, (float) level});
        }
        else if (a == "--artnet")
        {
            o.artNet = true;
            // The count is optional: the next argument is taken only when it is all digits, and
            // otherwise stays for the next round, as a plug-in path would. containsOnly is true
            // for an empty string, hence the second test. A count of 0 becomes 1, and 600 becomes
            // 512.
            if (i + 1 < args.size() && args[i + 1].containsOnly ("0123456789") && args[i + 1].isNotEmpty())
                o.artNetChannels = juce::jlimit (1, 512, args[++i].getIntValue());
        }
        else if (a == "--editor")
        {
            o.editor = true;
            // The size is optional too, and is recognised by being digits and "x" only. Without
            // it, width and height stay 0 and the host does not resize the editor.
            if (i + 1 < args.size() && args[i + 1].containsChar ('x') && args[i + 1].containsOnly ("0123456789x"))
            {
                text = args[++i];
                o.editorWidth = text.upToFirstOccurrenceOf ("x", false, false).getIntValue();
                o.editorHeight = text.fromFirstOccurrenceOf ("x", false, false).getIntValue();
                // Both sides must be positive, since the host looks only at the width when it
                // decides whether to resize. "x600" has width 0 and is refused.
                if (o.editorWidth <= 0 || o.editorHeight <= 0)
                {
                    error = "--editor: '" + text + "' is not WIDTHxHEIGHT";
                    return false;
                }
            }
        }
        else if (a == "--editor-drag")
        {
            // A missing value becomes an empty string, which splits into no fields and gets the
            // same message as a malformed one.
            const auto fields =
                juce::StringArray::fromTokens (i + 1 < args.size() ? args[i + 1] : juce::String(), ",", "");
            bool numbers = fields.size() == 4;

            for (auto& field : fields)
                numbers = numbers && field.trim().containsOnly ("-0123456789") && field.trim().isNotEmpty();

            if (!numbers)
            {
                error = "--editor-drag: expected X,Y,DX,DY in pixels";
                return false;
            }

            o.editorDrags.push_back (
                {fields[0].getIntValue(), fields[1].getIntValue(), fields[2].getIntValue(), fields[3].getIntValue()});
            o.editor = true;
            // Skips the value, which was only peeked at above.
            ++i;
        }
        else if (a == "--screen-png")
        {
            // An empty name is refused because an empty screenPng means that no picture is wanted.
            if (i + 1 >= args.size() || args[i + 1].isEmpty())
            {
                error = "--screen-png: no file given";
                return false;
            }

            o.screenPng = args[++i];
        }
        else if (a == "--editor-script")
        {
            if (!value (text))
                return false;

            const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (text);

            // Tested separately because loadFileAsString returns an empty string for a file it
            // cannot read, which would look like an empty script.
            if (!file.existsAsFile())
            {
                error = "--editor-script: no file " + file.getFullPathName();
                return false;
            }

            // Parsing the script here reports its mistakes before the plug-in is loaded.
            if (!parseEditorScript (file.loadFileAsString(), o.editorSteps, error))
            {
                error = "--editor-script: " + error;
                return false;
            }

            // The script is advanced from play()'s message loop and acts on the open editor, so it
            // needs both. Real-time pacing keeps the signal from running out before the script's
            // waits have passed, which play() would report as a failure.
            o.editorScript = o.editor = o.play = o.realTime = true;
        }
        else if (a == "--editor-png")
        {
            if (i + 1 >= args.size() || args[i + 1].isEmpty())
            {
                error = "--editor-png: no file given";
                return false;
            }

            o.editorPng = args[++i];
            o.editor = true;
        }
        else if (a.startsWith ("-"))
        {
            error = "unknown option " + a;
            return false;
        }
        else if (o.pluginPath.isEmpty())
        {
            o.pluginPath = a;
        }
        else
        {
            error = "more than one plug-in given";
            return false;
        }
    }

    if (o.pluginPath.isEmpty())
    {
        error = "no plug-in given";
        return false;
    }

    // Done after the loop so that --signal, --seconds and --input count wherever they stand on the
    // command line.
    if (o.lightLatency)
    {
        if (o.inputFile != juce::File())
        {
            error = "--light-latency plays its own bursts; it takes no --input";
            return false;
        }

        o.play = o.realTime = o.artNet = true;

        // The default signal is a sine, so only signalGiven separates a user who asked for a sine,
        // which is an error here, from one who named no signal and gets bursts. The prefix test
        // also admits a frequency, as in "bursts:80".
        if (!signalGiven)
            o.signal = "bursts";
        else if (!o.signal.startsWith ("bursts"))
        {
            error = "--light-latency needs the bursts signal";
            return false;
        }

        // The bursts start at 4 s, so the usual default of 1 second would end before the first
        // onset.
        if (!secondsGiven)
            o.seconds = 30.0;
    }

    // Playing ends with the script, so this is an upper limit: play() fails when the script has
    // not finished by then. Coming after the block above, it also replaces the 30 seconds when
    // both options are given.
    if (o.editorScript && !secondsGiven)
        o.seconds = 60.0;

    // Must come last, since it depends on the flags that other options switch on. A plug-in path
    // alone prints the info; with --play the info appears only when --info is given too.
    o.info = infoAsked || !(o.play || o.listParameters || o.listPrograms || o.editor);
    return true;
}
