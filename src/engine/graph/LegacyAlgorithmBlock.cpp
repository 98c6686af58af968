/*
 * Turns one named block of a line-oriented algorithm text into a plain LegacyAlgorithmBlock
 * record, without creating any module. parseLegacyAlgorithmBlock() takes a BlockParser through the
 * sections in their fixed order. The sections share one line reader, so each must consume exactly
 * its own lines or the next one starts in the wrong place. Inside a line, a FieldReader splits the
 * fields. A field that does not parse only shortens what its line sets, whereas text that ends
 * inside a counted record fails the whole parse and leaves a reason in the caller's error string.
 */
#include "engine/graph/LegacyAlgorithmBlock.h"

#include "engine/files/TextLines.h"
#include "platform/NumberText.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>

namespace
{
// Modules of this type have one extra line, the nested block's name, after their first line. The
// builder makes the same choice through CompoundModule::typeId, so the two values must agree for
// nestedName to be filled when it is used.
constexpr int compoundTypeId = 20002;

/**
    Reads the "|"-separated fields of one line from the left. A number field is read as the number
    at its start; a text field runs to the next "|" and needs at least one character. Once a field
    is missing or does not parse, every later read fails, and count() says how many were read.
*/
class FieldReader
{
public:
    // Keeps a view, not a copy: the line's bytes must outlive the reader.
    explicit FieldReader (std::string_view lineToRead) noexcept : rest (lineToRead) {}

    int count() const noexcept { return fieldsRead; }

    bool integer (int& out)
    {
        // On failure `out` keeps its old value, so the defaults of the record structs stand for
        // fields that were not read.
        if (!startField())
            return false;

        const auto value = platform::parseInt64 (takeField());

        if (!value.has_value())
            return fail();

        // Clamped before the narrowing cast, so 3000000000 becomes 2147483647 instead of wrapping
        // to a negative number.
        out = static_cast<int> (std::clamp<std::int64_t> (*value, INT_MIN, INT_MAX));
        return succeed();
    }

    bool real (float& out)
    {
        if (!startField())
            return false;

        const auto value = platform::parseFloat (takeField());

        if (!value.has_value())
            return fail();

        out = *value;
        return succeed();
    }

    bool text (juce::String& out)
    {
        if (!startField())
            return false;

        const auto field = takeField();

        // An empty field ends the reading of the line: for "5||7" read as number, text, number,
        // count() stays 1 and the 7 is never reached.
        if (field.empty())
            return fail();

        out = textFromBytes (field);
        return succeed();
    }

    /** One raw byte, whatever it is (a "|" too); missing only at the end of the line. */
    bool rawByte (int& out)
    {
        // startField() has already consumed the separator, so a "|" found here is the value
        // itself. After "Gain|1.5", the rest "|||3" is separator, byte 124, separator and then the
        // number 3.
        if (!startField() || rest.empty())
            return fail();

        // Through unsigned char, so bytes above 127 give 128 to 255 rather than negative numbers
        // where char is signed.
        out = static_cast<unsigned char> (rest.front());
        rest.remove_prefix (1);
        return succeed();
    }

private:
    // Moves past the separator in front of a field. The separator is consumed when the next field
    // is asked for, not after the previous one, so a line may end right after its last field.
    bool startField() noexcept
    {
        if (failed)
            return false;

        // The first field has no separator before it. If that field fails, the `failed` flag stops
        // later calls above, so a count of 0 here really means the start of the line.
        if (fieldsRead == 0)
            return true;

        // After takeField() the rest is empty or starts with "|". After rawByte() it can start
        // with anything, and another character there ends the reading.
        if (rest.empty() || rest.front() != '|')
            return fail();

        rest.remove_prefix (1);
        return true;
    }

    std::string_view takeField() noexcept
    {
        // Without a further "|" the position is npos and substr() takes all that is left. The view
        // is then shortened by the field's size, since removing npos characters would be
        // undefined. The "|" itself stays for startField().
        const auto bar = rest.find ('|');
        const auto field = rest.substr (0, bar);
        rest.remove_prefix (field.size());
        return field;
    }

    // Makes the failure permanent for this line, and returns false so that a read can return the
    // result directly.
    bool fail() noexcept
    {
        failed = true;
        return false;
    }

    bool succeed() noexcept
    {
        ++fieldsRead;
        return true;
    }

    std::string_view rest;
    int fieldsRead = 0;
    bool failed = false;
};

/** The number after the prefix ("IM|", "FP|", ...) of a section's first line, or nothing. */
std::optional<int> countAfter (std::string_view line, std::string_view prefix)
{
    // substr() shortens its length to what is there, so a line shorter than the prefix just
    // compares unequal.
    if (line.substr (0, prefix.size()) != prefix)
        return std::nullopt;

    int count = 0;
    FieldReader fields (line.substr (prefix.size()));

    if (!fields.integer (count))
        return std::nullopt;

    // A negative count such as "IM|-3" becomes 0, which gives an empty section rather than a
    // missing one.
    return std::max (count, 0);
}

/** A plain count line; one that does not parse counts as 0. */
int countOf (std::string_view line)
{
    return std::max (platform::parseInt (line).value_or (0), 0);
}

/** Walks the lines of one block and records why it stopped short. */
class BlockParser
{
public:
    BlockParser (std::string_view text, LegacyAlgorithmForm blockForm, juce::String& errorText)
        : lines (text, legacyAlgorithmMaxLine), form (blockForm), error (errorText)
    {
    }

    // Searches forward from the current line and leaves the reader on the line after the match,
    // where modules() has to begin. The whole line must be equal, and the first match is taken.
    bool findBlock (const juce::String& name)
    {
        // Compared as UTF-8 bytes, the same encoding readLegacyAlgorithmText() gives the text, so
        // names outside ASCII match too.
        const auto wanted = ("N|" + name).toStdString();

        while (!lines.atEnd())
            if (lines.next() == wanted)
                return true;

        error = "no block \"N|" + name + "\"";
        return false;
    }

    /** The next line of a record that must be there; false (with the reason) at the end of the text. */
    bool required (std::string_view& line, const char* what)
    {
        if (lines.atEnd())
        {
            error = juce::String ("the text ends inside ") + what;
            return false;
        }

        line = lines.next();
        return true;
    }

    /** Whether an optional section starts: the text has another line. */
    bool hasMore() const noexcept { return !lines.atEnd(); }

    bool modules (std::vector<LegacyAlgorithmBlock::Module>& out)
    {
        std::string_view line;

        // A block that ends right after its name holds nothing.
        if (!hasMore())
            return true;

        // The count is used only as a loop limit and reserves no memory, so a huge number in a
        // short text just fails at the first line that is not there.
        const int count = countOf (lines.next());

        for (int i = 0; i < count; ++i)
        {
            LegacyAlgorithmBlock::Module module;

            if (!required (line, "the modules") || !moduleRecord (line, module))
                return false;

            out.push_back (std::move (module));
        }

        return true;
    }

    // Takes the count line from the caller and so serves both the mono and the stereo section,
    // which have the same layout.
    bool connections (std::vector<LegacyAlgorithmBlock::Connection>& out, std::string_view countLine)
    {
        const int count = countOf (countLine);
        std::string_view line;

        for (int i = 0; i < count; ++i)
        {
            if (!required (line, "the connections"))
                return false;

            LegacyAlgorithmBlock::Connection connection;
            FieldReader fields (line);
            // The chain stops at the first field that cannot be read. "0|Out|1" gives source 0,
            // output "Out" and dest 1 with complete false. The record is still kept, so the
            // builder can log the connection it skips.
            connection.complete = fields.integer (connection.source) && fields.text (connection.output) &&
                                  fields.integer (connection.dest) && fields.text (connection.input);
            out.push_back (std::move (connection));
        }

        return true;
    }

    bool publishedLines (std::vector<LegacyAlgorithmBlock::PublishedLine>& out)
    {
        const int count = countOf (lines.next());
        std::string_view line;

        for (int i = 0; i < count; ++i)
        {
            if (!required (line, "the published parameters"))
                return false;

            LegacyAlgorithmBlock::PublishedLine published;
            FieldReader fields (line);
            (void) (fields.integer (published.x) && fields.integer (published.y) && fields.text (published.name) &&
                    fields.text (published.graphicsFile) && fields.integer (published.showName) &&
                    fields.integer (published.showValue) &&
                    (form == LegacyAlgorithmForm::version3 || fields.integer (published.controlType)));
            // The builder decides by this count what to apply: "10|20|Gain" gives 3, enough for
            // the position and the name. A version 3 line stops at 6, because its form ends the
            // chain before the control type.
            published.fields = fields.count();
            out.push_back (std::move (published));
        }

        return true;
    }

    bool factoryPresets (std::vector<LegacyAlgorithmBlock::FactoryPreset>& out)
    {
        // A first line that is not "FP|" and a number is consumed, and no preset is read.
        const auto count = countAfter (lines.next(), "FP|");
        std::string_view line;

        for (int i = 0; i < count.value_or (0); ++i)
        {
            if (!required (line, "the factory presets"))
                return false;

            LegacyAlgorithmBlock::FactoryPreset preset;
            // Stays 0 when the name is empty or the number does not parse. No value lines are then
            // consumed, and the next line is taken as the next preset.
            int values = 0;
            FieldReader presetFields (line);
            (void) (presetFields.text (preset.name) && presetFields.integer (values));

            // A preset line "Hall|2" takes the two lines after it as its values. A negative number
            // runs no pass.
            for (int v = 0; v < values; ++v)
            {
                if (!required (line, "the factory presets"))
                    return false;

                // A value line that parses only in part is still added, with the defaults of
                // PresetValue for the rest.
                preset.values.push_back (presetValue (line));
            }

            out.push_back (std::move (preset));
        }

        return true;
    }

    LegacyAlgorithmBlock::Background background()
    {
        LegacyAlgorithmBlock::Background result;
        FieldReader fields (lines.next());
        (void) (fields.integer (result.width) && fields.integer (result.height) && fields.text (result.mainPage));
        result.fields = fields.count();
        return result;
    }

    juce::String wholeLine() { return textFromBytes (lines.next()); }

    bool pageVisibility (std::vector<LegacyAlgorithmBlock::PageLine>& out)
    {
        const int count = countOf (lines.next());
        std::string_view line;

        for (int i = 0; i < count; ++i)
        {
            if (!required (line, "the page visibility"))
                return false;

            LegacyAlgorithmBlock::PageLine page;
            FieldReader fields (line);

            // The second flag is read only after the name and the first flag. A missing flag stays
            // 0, which the builder takes as hidden on that page.
            if (fields.text (page.name) && fields.integer (page.page1))
                fields.integer (page.page2);

            out.push_back (std::move (page));
        }

        return true;
    }

    bool textView (LegacyAlgorithmBlock::TextView& out)
    {
        const auto first = lines.next();

        // A first line without the prefix is consumed all the same, and the section stays
        // unconfigured. The description is then looked for on the following line.
        if (first.substr (0, 3) != "TV|")
            return true;

        FieldReader fields (first.substr (3));
        int count = 0;

        if (!fields.integer (count))
            return true;

        // The count alone makes the section configured. The fields after it may be missing and
        // then keep their defaults.
        out.configured = true;
        (void) (fields.integer (out.visible) && fields.integer (out.x) && fields.integer (out.y) &&
                fields.integer (out.page1) && fields.integer (out.page2) && fields.text (out.graphicsFile));

        std::string_view line;

        for (int i = 0; i < count; ++i)
        {
            if (!required (line, "the text view"))
                return false;

            juce::String name;
            int listed = 0;
            FieldReader listedFields (line);

            // The count covers all the lines of the list, not just the chosen ones: "Gain|0" is
            // consumed but not listed, "Gain|1" is.
            if (listedFields.text (name) && listedFields.integer (listed) && listed == 1)
                out.listed.push_back (name);
        }

        return true;
    }

    /** The description after a "[D]" line, or nothing when the line there is not "[D]". */
    std::optional<juce::String> description()
    {
        if (lines.next() != "[D]")
            return std::nullopt;

        // The two later forms put "\n" between the lines. The earlier ones add no separator of
        // their own and only convert the line breaks that a line contains.
        const bool joined = form == LegacyAlgorithmForm::version8 || form == LegacyAlgorithmForm::versions9to12;
        std::string result;
        // A flag rather than a test for an empty result, because an empty first line counts too:
        // the lines "" and "a" must join to "\na".
        bool firstLine = true;

        while (!lines.atEnd())
        {
            const auto line = lines.next();

            // The end marker may be missing. The description then runs to the end of the text, and
            // that is not an error.
            if (line == "[EOD]")
                break;

            if (joined)
            {
                if (!firstLine)
                    result += '\n';

                result.append (line);
            }
            else
            {
                appendWithCrLf (result, line);
            }

            firstLine = false;
        }

        if (!joined && !result.empty() && result.back() == '\n')
            result.pop_back();

        return textFromBytes (result);
    }

    std::string_view nextLine() { return lines.next(); }

private:
    // Reads the rest of a module whose first line is already taken: the nested name if there is
    // one, the parameters, then the four pin sections. Fields that do not parse leave defaults and
    // reading goes on; it returns false only when the text ends too soon.
    bool moduleRecord (std::string_view moduleLine, LegacyAlgorithmBlock::Module& module)
    {
        FieldReader fields (moduleLine);
        (void) (fields.integer (module.typeId) && fields.integer (module.x) && fields.integer (module.y) &&
                fields.text (module.name));

        std::string_view line;

        // This depends on the type id just parsed. Taking the extra line for another type, or
        // leaving it out here, would shift every following line of the block by one.
        if (module.typeId == compoundTypeId)
        {
            if (!required (line, "a module"))
                return false;

            // The whole line is the name, so it may contain "|".
            module.nestedName = textFromBytes (line);
        }

        if (!required (line, "a module"))
            return false;

        const int paramCount = countOf (line);

        for (int i = 0; i < paramCount; ++i)
        {
            if (!required (line, "a module's parameters"))
                return false;

            module.params.push_back (paramLine (line));
        }

        // The order must match PinKind, because the same index picks the prefix here and the list
        // in module.pins.
        static constexpr const char* pinPrefixes[] = {"IM|", "IS|", "OM|", "OS|"};

        for (size_t kind = 0; kind < module.pins.size(); ++kind)
        {
            if (!required (line, "a module's pins"))
                return false;

            // A line without the expected prefix is used up and counts as a section with no pins.
            const int pinCount = countAfter (line, pinPrefixes[kind]).value_or (0);

            for (int i = 0; i < pinCount; ++i)
            {
                if (!required (line, "a module's pins"))
                    return false;

                LegacyAlgorithmBlock::PinLine pin;
                FieldReader pinFields (line);

                // "1|In" sets both members. "1|" leaves `named` false, and the builder then keeps
                // the pin's own name but still applies the visibility.
                if (pinFields.integer (pin.visible))
                    pin.named = pinFields.text (pin.name);

                module.pins[kind].push_back (std::move (pin));
            }
        }

        return true;
    }

    LegacyAlgorithmBlock::ParamLine paramLine (std::string_view line) const
    {
        LegacyAlgorithmBlock::ParamLine param;
        FieldReader fields (line);
        // The fourth field's value is dropped, but it must parse for the fields after it to be
        // read, and it counts. That is why `published` is field 5 and the name field 6.
        int reserved = 0;

        const bool common = fields.real (param.value) && fields.real (param.minimum) && fields.real (param.maximum) &&
                            fields.integer (reserved) && fields.integer (param.published) && fields.text (param.name);

        if (form == LegacyAlgorithmForm::version3)
        {
            // The seventh field is reserved text and sets nothing.
            param.fields = std::min (fields.count(), 6);
            return param;
        }

        // The form tests stand inside the chain, so it stops where the form's fields end: at 10
        // for versions 4 to 7, 11 for version 8 and 13 for versions 9 to 12. Extra fields on a
        // line are not counted, and applyParamLine() relies on these limits.
        if (common && fields.integer (param.smoothing) && fields.real (param.smoothFactor) &&
            fields.integer (param.curve) && fields.integer (param.chaos) && form != LegacyAlgorithmForm::versions4to7 &&
            fields.integer (param.controller) && form == LegacyAlgorithmForm::versions9to12 &&
            fields.integer (param.channel))
            fields.integer (param.nrpn);

        param.fields = fields.count();
        return param;
    }

    LegacyAlgorithmBlock::PresetValue presetValue (std::string_view line) const
    {
        LegacyAlgorithmBlock::PresetValue value;
        FieldReader fields (line);

        // The controller is a single raw byte here, so the character "A" means 65, while parameter
        // lines write it as a number. The two earliest forms stop after the value and keep 255,
        // 255 and -1 for the MIDI members.
        if (fields.text (value.name) && fields.real (value.value) && form != LegacyAlgorithmForm::version3 &&
            form != LegacyAlgorithmForm::versions4to7 && fields.rawByte (value.controller) &&
            form == LegacyAlgorithmForm::versions9to12 && fields.integer (value.channel))
            fields.integer (value.nrpn);

        return value;
    }

    /** Appends a description line of the early forms with every line break made CR LF. */
    static void appendWithCrLf (std::string& result, std::string_view line)
    {
        for (size_t i = 0; i < line.size(); ++i)
        {
            const char c = line[i];

            // A CR without an LF after it, or an LF without a CR before it, becomes a pair; an
            // existing pair is copied as it is. "a\rb" and "a\nb" both become "a\r\nb". The
            // neighbours are looked up in the source line, not in the result.
            if (c == '\r' && (i + 1 >= line.size() || line[i + 1] != '\n'))
                result += "\r\n";
            else if (c == '\n' && (i == 0 || line[i - 1] != '\r'))
                result += "\r\n";
            else
                result += c;
        }
    }

    // The one reading position that all section methods share and move forward.
    TextLineReader lines;
    LegacyAlgorithmForm form;
    juce::String& error;
};
} // namespace

std::optional<LegacyAlgorithmBlock> parseLegacyAlgorithmBlock (std::string_view text, const juce::String& name,
                                                               LegacyAlgorithmForm form, juce::String& error)
{
    BlockParser parser (text, form, error);
    LegacyAlgorithmBlock block;

    if (!parser.findBlock (name) || !parser.modules (block.modules))
        return std::nullopt;

    // The mono connections are read even when their count line is missing; later sections end the
    // read early, with what was read so far, when the text has no further line.
    if (!parser.connections (block.monoConnections, parser.nextLine()))
        return std::nullopt;

    if (!parser.hasMore())
        return block;

    // Created before its count line is read, so a section with a count of 0 is present but empty,
    // which differs from a section the text never reached. The later list sections do the same.
    block.stereoConnections.emplace();

    if (!parser.connections (*block.stereoConnections, parser.nextLine()))
        return std::nullopt;

    if (!parser.hasMore())
        return block;

    block.published.emplace();

    if (!parser.publishedLines (*block.published))
        return std::nullopt;

    if (!parser.hasMore())
        return block;

    block.factoryPresets.emplace();

    if (!parser.factoryPresets (*block.factoryPresets))
        return std::nullopt;

    if (!parser.hasMore())
        return block;

    block.background = parser.background();

    // Only this form has the preset page, the page visibility and the text view between the
    // background and the description. In the other forms the line after the background is already
    // the description's.
    if (form == LegacyAlgorithmForm::versions9to12)
    {
        if (!parser.hasMore())
            return block;

        block.presetPage = parser.wholeLine();

        if (!parser.hasMore())
            return block;

        block.pageVisibility.emplace();

        if (!parser.pageVisibility (*block.pageVisibility))
            return std::nullopt;

        if (!parser.hasMore())
            return block;

        block.textView = LegacyAlgorithmBlock::TextView{};

        if (!parser.textView (*block.textView))
            return std::nullopt;
    }

    // The description can still be empty here, when the next line is not "[D]"; that does not fail
    // the parse.
    if (parser.hasMore())
        block.description = parser.description();

    return block;
}
