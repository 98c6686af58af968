/*
 * Reads fixture text into channels, each with a function name and names for the DMX values 0 to
 * 255. parse takes a non-blank line as the function, then passes the following lines to
 * scanRangeLine until a range ends at 255. scanRangeLine drives a Scanner over one line and
 * reports in fieldsRead how far it got, which parse uses to tell the line formats apart. nameRange
 * then writes each accepted range over the default names, so later ranges win where they overlap.
 */
#include "dmx/FixtureFile.h"

#include "platform/NumberText.h"

#include <cfloat>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace FixtureFile
{
namespace
{
/** A cursor over the characters of one line, with the scanf conversions the range lines use. */
class Scanner
{
public:
    // The cursor points into the line's own characters, so the line must outlive the scanner.
    explicit Scanner (const juce::String& line) : p (line.getCharPointer()) {}

    /** %[^,\n]: one or more characters up to a comma or the end. */
    bool readField (juce::String& field)
    {
        const auto start = p;

        while (!p.isEmpty() && *p != ',' && *p != '\n')
            ++p;

        if (p == start)
            return false;

        field = juce::String (start, p);
        return true;
    }

    /** A literal character. */
    bool expect (juce::juce_wchar c)
    {
        if (*p != c)
            return false;

        ++p;
        return true;
    }

    /** %d: white space, an optional sign and at least one digit; saturates beyond the int range. */
    bool readInt (int& value)
    {
        skipWhitespace();
        // A second cursor reads ahead, and p moves past the number only on success. White space
        // stays skipped either way.
        auto q = p;
        bool negative = false;

        if (*q == '+' || *q == '-')
        {
            negative = *q == '-';
            ++q;
        }

        if (!juce::CharacterFunctions::isDigit (*q))
            return false;

        std::int64_t magnitude = 0;
        // One more than the largest int, so that the smallest int, -2147483648, can still be
        // formed. Capping at each digit keeps the 64-bit product from overflowing however long the
        // number is.
        constexpr std::int64_t limit = (std::int64_t) std::numeric_limits<int>::max() + 1;

        while (juce::CharacterFunctions::isDigit (*q))
        {
            magnitude = std::min (limit, magnitude * 10 + (*q - '0'));
            ++q;
        }

        const auto signedValue = negative ? -magnitude : magnitude;
        value = (int) std::clamp<std::int64_t> (signedValue, std::numeric_limits<int>::min(),
                                                std::numeric_limits<int>::max());
        p = q;
        return true;
    }

    /** %f: white space, then a decimal number with an optional exponent, or inf / infinity / nan. */
    bool readFloat (float& value)
    {
        skipWhitespace();
        auto q = p;
        juce::String text;

        if (*q == '+' || *q == '-')
            text << juce::String::charToString (*q++);

        // The longer word has to come first: matching "inf" in "infinity" would leave "inity"
        // behind, and the comma expected next would not be found.
        for (const char* word : {"infinity", "inf", "nan"})
        {
            if (juce::String (q).startsWithIgnoreCase (word))
            {
                for (int i = 0; word[i] != 0; ++i)
                    ++q;

                p = q;
                const bool negative = text == "-";
                value = juce::String (word) == "nan" ? std::numeric_limits<float>::quiet_NaN()
                                                     : (negative ? -std::numeric_limits<float>::infinity()
                                                                 : std::numeric_limits<float>::infinity());
                return true;
            }
        }

        // Digits on both sides of the point count together, so ".5" and "5." are numbers while a
        // lone "." is not.
        int digits = 0;

        while (juce::CharacterFunctions::isDigit (*q))
        {
            text << juce::String::charToString (*q++);
            ++digits;
        }

        if (*q == '.')
        {
            text << ".";
            ++q;

            while (juce::CharacterFunctions::isDigit (*q))
            {
                text << juce::String::charToString (*q++);
                ++digits;
            }
        }

        if (digits == 0)
            return false;

        if (*q == 'e' || *q == 'E')
        {
            // The exponent is taken only if a digit follows. In "2e,x" the number is 2 and the
            // cursor stays on the "e".
            auto r = q + 1;
            juce::String exponent ("e");

            if (*r == '+' || *r == '-')
                exponent << juce::String::charToString (*r++);

            if (juce::CharacterFunctions::isDigit (*r))
            {
                while (juce::CharacterFunctions::isDigit (*r))
                    exponent << juce::String::charToString (*r++);

                text << exponent;
                q = r;
            }
        }

        p = q;

        // Not JUCE's reader: its exponent arithmetic overflows on hostile text. Like scanf, a
        // number too large saturates and one too small reads as 0.
        if (const auto number = platform::parseDouble (text))
            value = (float) juce::jlimit ((double) -FLT_MAX, (double) FLT_MAX, *number);
        else
            value = text.containsIgnoreCase ("e-") ? 0.0f : (text.startsWithChar ('-') ? -FLT_MAX : FLT_MAX);

        return true;
    }

private:
    void skipWhitespace()
    {
        while (!p.isEmpty() && juce::CharacterFunctions::isWhitespace (*p))
            ++p;
    }

    juce::String::CharPointerType p;
};

bool isBlank (const juce::String& line)
{
    return line.trim().isEmpty();
}

/** Gives the values low..high (the part of it inside 0..255) their names from one range line. */
void nameRange (juce::StringArray& names, const RangeLine& range, bool numbered)
{
    // Computed in 64 bits, so that extreme limits from the file cannot overflow. A range with low
    // above high, or wholly outside 0 to 255, names nothing.
    const auto first = std::max<std::int64_t> (range.low, 0);
    const auto last = std::min<std::int64_t> (range.high, 255);

    // The counter runs from 0 up to 100 over the range; a range of two values runs 0, 100.
    const auto steps = std::max<std::int64_t> ((std::int64_t) range.high - range.low - 1, 1);

    for (auto value = first; value <= last; ++value)
    {
        if (!numbered)
        {
            // The list must already hold 256 entries, because StringArray::set appends when the
            // index lies past the end.
            names.set ((int) value, range.name);
            continue;
        }

        // For 0 to 255 there are 254 steps: value 127 gives 50, 254 gives 100, and 255 is capped
        // at 100. Counting starts at the range's own low, even when that is negative.
        const auto counter = (int) std::min (100.0, (double) (value - range.low) * 100.0 / (double) steps);
        names.set ((int) value,
                   range.name.isEmpty() ? juce::String (counter) : range.name + " " + juce::String (counter));
    }
}

const juce::StringArray& defaultNames()
{
    // Built once on first use; parse copies the list before changing it.
    static const juce::StringArray names = []
    {
        juce::StringArray n;

        for (int i = 0; i < 256; ++i)
            n.add (juce::String (i));

        return n;
    }();

    return names;
}
} // namespace

//==============================================================================
juce::String Channel::getValueName (int value) const
{
    if (value < 0 || value > 255)
        return {};

    // Channels parsed for counting only, or without a usable range line, have no names and show
    // the plain number.
    return valueNames.isEmpty() ? juce::String (value) : valueNames[value];
}

RangeLine scanRangeLine (const juce::String& line, bool five)
{
    // On an early return the fields read so far stay filled in, and fieldsRead tells the caller
    // which ones to use.
    RangeLine r;
    Scanner s (line);

    if (!s.readField (r.type))
        return r;

    r.fieldsRead = 1;

    if (!s.expect (',') || !s.readInt (r.low))
        return r;

    r.fieldsRead = 2;

    if (!s.expect (',') || !s.readInt (r.high))
        return r;

    r.fieldsRead = 3;

    // The factor sits between high and name, so a complete line counts five fields with it and
    // four without.
    if (five)
    {
        if (!s.expect (',') || !s.readFloat (r.factor))
            return r;

        r.fieldsRead = 4;
    }

    if (!s.expect (',') || !s.readField (r.name))
        return r;

    ++r.fieldsRead;
    return r;
}

juce::Result parse (const juce::String& text, int maxChannels, Definition& result, bool countOnly)
{
    // Cleared first, so a failed parse leaves no channels from an earlier call.
    result.channels.clear();

    if (maxChannels < 1)
        return juce::Result::fail ("The fixture has no channel left to patch.");

    juce::StringArray lines;
    lines.addLines (text);

    int i = 0;

    // Reaching maxChannels ends the reading without an error, and the remaining lines are ignored.
    while (i < lines.size() && (int) result.channels.size() < maxChannels)
    {
        if (isBlank (lines[i]))
        {
            ++i;
            continue;
        }

        Channel channel;
        channel.function = lines[i++];

        juce::StringArray names;

        // Counting skips the costly names but walks the lines the same way, so the channel count
        // is equal in both modes.
        if (!countOnly)
            names = defaultNames();

        bool renamed = false;

        while (i < lines.size())
        {
            const auto& line = lines[i++];
            // The form with a factor is tried first. "DC,0,255,1.5,Dim" passes and is treated as
            // type D; "V,0,255,Speed" stops at the factor with three fields and is scanned again
            // without one.
            auto range = scanRangeLine (line, true);

            if (range.fieldsRead >= 4 && range.type == "DC")
                range.type = "D";
            else
                range = scanRangeLine (line, false);

            // Type, low and high are required, the name is not. Blank or malformed lines inside a
            // channel are passed over.
            if (range.fieldsRead < 3)
                continue;

            ++channel.rangesRead;
            const bool numbered = range.type == "D" || range.type == "V";
            // Assigned on every range, so the last one read decides: a D range followed by a V
            // range leaves this false.
            channel.dimmable = range.type == "D";

            if (range.type == "B")
                channel.zeroMaster = range.low;

            if (!numbered)
                channel.namedValues = true;

            if (!countOnly)
            {
                nameRange (names, range, numbered);
                renamed = true;
            }

            // Only a high of exactly 255 closes the channel. Without one, the rest of the text is
            // read as ranges of this channel.
            if (range.high == 255)
                break;
        }

        if (renamed)
            channel.valueNames = std::move (names);

        result.channels.push_back (std::move (channel));
    }

    if (result.channels.empty())
        return juce::Result::fail ("The fixture file holds no channel.");

    return juce::Result::ok();
}

} // namespace FixtureFile
