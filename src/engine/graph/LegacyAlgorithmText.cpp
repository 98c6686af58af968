/*
 * Fills a compound module from a line-oriented algorithm text. Each public reader starts a new
 * read context and goes through readLegacyAlgorithmText(), which parses the whole block first and
 * changes the compound only if that worked. applyBlock() then adds the modules, connects them,
 * rebuilds the pins and applies the settings that find parameters by name, each step using the
 * result of the one before. Nested compounds get the same text and context, with the form chosen
 * by nestedLegacyForm(). Bad connections are logged and skipped, while a nested compound that does
 * not load ends the read with false.
 */
#include "engine/graph/LegacyAlgorithmText.h"

#include "engine/core/ChangeCodes.h"
#include "engine/graph/ADspModule.h"
#include "engine/graph/CompoundModule.h"
#include "engine/graph/CompoundLookup.h"
#include "engine/graph/PublishedParams.h"
#include "engine/params/ADspParam.h"
#include "engine/params/ParamTweaks.h"
#include "engine/pins/InputPinM.h"
#include "engine/pins/InputPinS.h"
#include "engine/pins/OutputPinM.h"
#include "engine/pins/OutputPinS.h"
#include "engine/pins/SidechainInput.h"
#include "engine/presets/CmPreset.h"
#include "platform/Log.h"

#include <algorithm>
#include <string>

namespace
{
using compoundLookup::findLastNamed;
using compoundLookup::moduleAt;

using Block = LegacyAlgorithmBlock;

/** The smoothing factor's range. */
constexpr float minSmoothFactor = 0.001f;
constexpr float maxSmoothFactor = 1.0f;

/** The MIDI channel byte that stands for any channel. */
constexpr int anyChannel = 255;

/** Applies one parameter line: each setting only when the line has its field, in the reader's order. */
void applyParamLine (CompoundModule& compound, ADspParam& param, const Block::ParamLine& line, LegacyAlgorithmForm form)
{
    // The limits below follow the reading order in paramLine(), including the reserved fourth
    // field, which is why there is no test for 4.
    const int fields = line.fields;

    if (fields >= 2)
        param.setMin (line.minimum);

    if (fields >= 3)
        param.setMax (line.maximum);

    if (fields >= 7)
        param.setSmoothing (line.smoothing != 0);

    // The clamp also covers a factor written as 0, which becomes 0.001.
    if (fields >= 8)
        param.setSmoothFactor (std::clamp (line.smoothFactor, minSmoothFactor, maxSmoothFactor));

    if (fields >= 9)
        param.setCurve (line.curve);

    if (fields >= 10)
        param.setChaosEnabled (line.chaos != 0);

    // The value is the line's first field but is applied only now, so setValue() runs with the
    // line's own range, smoothing and curve already in place.
    if (fields >= 1)
        param.setValue (line.value, ChangeCode::valueChanged);

    // A parameter without tweaks in this compound has no published flag to set.
    if (fields >= 5)
        if (auto* tweaks = compound.getParamTweaks (&param))
            tweaks->setPublished (line.published != 0);

    if (fields >= 6)
        param.setName (line.name);

    // Version 8 knows the controller only; from version 9 on, the channel and the NRPN follow it.
    if (form == LegacyAlgorithmForm::version8 && fields == 11)
    {
        // The reader stops a version 8 line at 11 fields, so 11 means that the controller was
        // there. The mask keeps the low byte: 255 stays 255 and 256 becomes 0.
        param.assignMidiCc (anyChannel, line.controller & 0xff);
    }
    else if (form == LegacyAlgorithmForm::versions9to12 && fields >= 11)
    {
        // A line that ends after the controller binds it on any channel, the same as in version 8.
        const int channel = fields >= 12 ? (line.channel & 0xff) : anyChannel;
        param.assignMidiCc (channel, line.controller & 0xff);

        // Keeps the low 16 bits and reads them as a signed number: 65535 and -1 both give -1, and
        // 40000 gives -25536.
        if (fields >= 13)
            param.assignMidiNrpn (channel, static_cast<std::int16_t> (static_cast<std::uint16_t> (line.nrpn & 0xffff)));
    }
}

// Matches lines to pins by position, since the name in the line is the one the pin is to get. One
// template serves the mono and stereo pins of both directions.
template <typename Pin>
void applyPinLines (CompoundModule& compound, const std::vector<Pin*>& pins, const std::vector<Block::PinLine>& lines)
{
    // Lines beyond the module's pins are ignored.
    for (size_t i = 0; i < std::min (pins.size(), lines.size()); ++i)
    {
        if (lines[i].named)
            pins[i]->setName (lines[i].name);

        // Applied even to a line without a name. A line whose flag did not parse has 0 here and
        // hides its pin.
        compound.setPinVisible (pins[i], lines[i].visible == 1);
    }
}

void applyModuleRecord (CompoundModule& compound, ADspModule& module, const Block::Module& record,
                        LegacyAlgorithmForm form)
{
    module.setPosition (record.x, record.y);
    module.setModuleName (record.name);

    // Copies of the lists: renaming and publishing notify observers, which may rebuild lists.
    const auto params = module.getParams();

    // Parameters are matched by position. Those without a line keep their settings, and lines
    // beyond the last parameter are ignored.
    for (size_t i = 0; i < std::min (params.size(), record.params.size()); ++i)
        applyParamLine (compound, *params[i], record.params[i], form);

    applyPinLines (compound, module.getInputPinsM(), record.pins[Block::monoInputs]);
    applyPinLines (compound, module.getInputPinsS(), record.pins[Block::stereoInputs]);
    applyPinLines (compound, module.getOutputPinsM(), record.pins[Block::monoOutputs]);
    applyPinLines (compound, module.getOutputPinsS(), record.pins[Block::stereoOutputs]);

    // A lighting universe's parameters are its channels: all of them are published, whatever the text says.
    if (module.publishesAllParams())
        for (auto* param : params)
            if (auto* tweaks = compound.getParamTweaks (param))
                tweaks->setPublished (true);
}

/** Creates the module of a record and applies it; false when a nested compound does not load. */
bool addModuleRecord (CompoundModule& compound, const juce::String& text, const Block::Module& record,
                      LegacyAlgorithmForm form, AlgorithmReadContext& context)
{
    ADspModule* module = nullptr;

    if (record.typeId == CompoundModule::typeId)
    {
        // The nested algorithm is a block of its own in the same text, so the whole text is passed
        // on together with the name to look for. The shared context lets the nested read see which
        // algorithms are already open.
        module = compound.addModuleFromText (record.typeId, text, record.nestedName, context, nestedLegacyForm (form));

        if (module == nullptr)
        {
            platform::log ("Algorithm \"" + compound.getModuleName() + "\": the nested algorithm \"" +
                           record.nestedName + "\" does not load");
            return false;
        }
    }
    else
    {
        module = compound.addModule (record.typeId, {});

        // A module that cannot be built here keeps its place, so that connections by number stay right.
        if (module == nullptr)
            module = compound.addPlaceholderModule (record.typeId);
    }

    // Still null when not even a placeholder could be made. The record is then dropped and the
    // read goes on, because only a nested compound that fails makes this function return false.
    if (module != nullptr)
        applyModuleRecord (compound, *module, record, form);

    return true;
}

//==============================================================================
void logSkippedConnection (const CompoundModule& compound, const char* kind, const Block::Connection& line)
{
    platform::log ("Algorithm \"" + compound.getModuleName() + "\": skipped the " + kind + " connection from " +
                   juce::String (line.source) + "/" + line.output + " to " + juce::String (line.dest) + "/" +
                   line.input);
}

void connectMono (CompoundModule& compound, const Block::Connection& line)
{
    auto* source = moduleAt (compound, line.source);
    auto* dest = moduleAt (compound, line.dest);
    OutputPinM* output = nullptr;
    InputPinM* input = nullptr;

    // `complete` has to be tested as well: a line that did not parse has module number 0 by
    // default, and that could be a real module.
    if (line.complete && source != nullptr && dest != nullptr)
    {
        // The pins already carry the names from their module records, so the names in a connection
        // line are looked up among those.
        output = findLastNamed (source->getOutputPinsM(), line.output);
        // This list can hold parameters as well as plain input pins, hence the cast below.
        input = findLastNamed (dest->getMonoInputs(), line.input);
    }

    // One test covers an incomplete line, an unknown module and an unknown pin name. The
    // connection is left out and the rest of the algorithm still loads.
    if (output == nullptr || input == nullptr)
    {
        logSkippedConnection (compound, "mono", line);
        return;
    }

    // A parameter is connected through its own call; any other input takes the plain connect().
    if (auto* param = dynamic_cast<ADspParam*> (input))
        output->connectParam (param);
    else
        output->connect (input);
}

void connectStereo (CompoundModule& compound, const Block::Connection& line)
{
    auto* source = moduleAt (compound, line.source);
    auto* dest = moduleAt (compound, line.dest);
    OutputPinS* output = nullptr;
    InputPinS* input = nullptr;

    if (line.complete && source != nullptr && dest != nullptr)
    {
        output = findLastNamed (source->getOutputPinsS(), line.output);
        input = findLastNamed (dest->getInputPinsS(), line.input);
    }

    if (output == nullptr || input == nullptr)
    {
        logSkippedConnection (compound, "stereo", line);
        return;
    }

    output->connect (input);
}

//==============================================================================
void applyPublishedLine (CompoundModule& compound, const PublishedParams& published, const Block::PublishedLine& line,
                         LegacyAlgorithmForm form)
{
    // The name is the third field, and without it there is no parameter to look up.
    if (line.fields < 3)
        return;

    // Every parameter found under the name gets the settings, so parameters that share a name also
    // share the line's position and look.
    for (auto* param : published.named (line.name))
    {
        compound.setParamX (param, line.x);
        compound.setParamY (param, line.y);

        if (line.fields >= 4)
            compound.setParamGraphicsFile (param, line.graphicsFile);

        if (line.fields >= 5)
            compound.setParamShowName (param, line.showName == 1);

        if (line.fields >= 6)
            compound.setParamShowValue (param, line.showValue == 1);

        if (line.fields >= 7 && form != LegacyAlgorithmForm::version3)
            compound.setParamControlType (param, line.controlType);
    }
}

// Starts from a capture of the compound's current state and writes the record's values over it by
// name. This is why presets are added after the modules have their parameter values.
void addFactoryPreset (CompoundModule& compound, const Block::FactoryPreset& record)
{
    // The compound owns the preset from addPreset() on.
    auto* preset = compound.captureCurrentPreset();
    jassert (preset != nullptr);
    preset->setName (record.name);

    // setParam() takes the channel before the controller, the reverse of their order in the text
    // and in PresetValue. Forms without these fields pass on the defaults 255, 255 and -1.
    for (const auto& value : record.values)
        preset->setParam (value.name, value.value, value.channel, value.controller, value.nrpn);

    compound.addPreset (preset);
}

void applyTextView (TextViewTweak& textView, const PublishedParams& published, const Block::TextView& record)
{
    if (!record.configured)
        return;

    textView.setPublished (record.visible == 1);
    textView.setX (record.x);
    textView.setY (record.y);
    // The compound's pages are numbered from 0, so the record's page1 is page 0 and page2 is page
    // 1. Any flag other than 1 hides the view on that page.
    textView.setPageVisible (0, record.page1 == 1);
    textView.setPageVisible (1, record.page2 == 1);
    textView.setGraphicsFile (record.graphicsFile);

    for (const auto& name : record.listed)
        for (auto* param : published.named (name))
            textView.addParam (param);
}

// Applies the sections in an order that matters: connections need all the modules, and the later
// sections need the rebuilt parameter list. When it returns false, the modules added so far stay
// in the compound.
bool applyBlock (CompoundModule& compound, const juce::String& text, const Block& block, LegacyAlgorithmForm form,
                 AlgorithmReadContext& context)
{
    {
        // Publishing parameters one by one would rebuild the pins each time; they are rebuilt below.
        compound.holdPinRebuilds (true);
        // The result is kept in a flag instead of returning from the loop, so the hold on pin
        // rebuilds is released on failure too.
        bool added = true;

        for (const auto& record : block.modules)
            if (!(added = addModuleRecord (compound, text, record, form, context)))
                break;

        compound.holdPinRebuilds (false);

        if (!added)
            return false;
    }

    // Connections name modules by number and may point to one that comes later in the text, so
    // they wait until all modules are in place.
    for (const auto& line : block.monoConnections)
        connectMono (compound, line);

    if (block.stereoConnections.has_value())
        for (const auto& line : *block.stereoConnections)
            connectStereo (compound, line);

    // Makes up for the rebuilds held back above. It has to come before getParams(), whose list all
    // the lookups by name below use.
    compound.rebuildPins();

    // A copy: the steps below notify observers, which may rebuild the compound's lists.
    const PublishedParams published (compound.getParams());

    if (block.published.has_value())
        for (const auto& line : *block.published)
            applyPublishedLine (compound, published, line, form);

    if (block.factoryPresets.has_value())
        for (const auto& record : *block.factoryPresets)
            addFactoryPreset (compound, record);

    if (block.background.has_value())
    {
        // Width and height are set only as a pair: a line "640" has one field and changes neither.
        if (block.background->fields >= 2)
        {
            compound.setBackgroundWidth (block.background->width);
            compound.setBackgroundHeight (block.background->height);
        }

        if (block.background->fields >= 3)
            compound.setMainPage (block.background->mainPage);
    }

    if (block.presetPage.has_value())
        compound.setPresetPage (*block.presetPage);

    if (block.pageVisibility.has_value())
    {
        for (const auto& line : *block.pageVisibility)
        {
            for (auto* param : published.named (line.name))
            {
                // Page numbers count from 0 here, while the record's members count from 1.
                compound.setParamPageVisible (param, 0, line.page1 == 1);
                compound.setParamPageVisible (param, 1, line.page2 == 1);
            }
        }
    }

    // A compound may have no text view; the section is then ignored.
    if (block.textView.has_value())
        if (auto* textView = compound.getTextViewTweak())
            applyTextView (*textView, published, *block.textView);

    // Set even when the text has no description, so an earlier one does not remain.
    compound.setDescription (block.description.value_or (juce::String()));
    compoundLookup::findSidechainModule (compound);
    return true;
}
} // namespace

//==============================================================================
LegacyAlgorithmForm nestedLegacyForm (LegacyAlgorithmForm form) noexcept
{
    // Blocks nested in a version 9 to 12 text are read as version 8, and blocks nested in those
    // stay at version 8. Their parameter lines therefore end at the controller, and no preset
    // page, page visibility or text view is expected. The other forms pass on unchanged.
    return form == LegacyAlgorithmForm::versions9to12 ? LegacyAlgorithmForm::version8 : form;
}

bool readLegacyAlgorithmText (CompoundModule& compound, const juce::String& text, const juce::String& algorithmName,
                              LegacyAlgorithmForm form, AlgorithmReadContext& context)
{
    // Asked before any parsing, so a refusal leaves the compound as it was. Nested reads share the
    // context and can be refused by it too.
    if (!canOpenAlgorithm (context, algorithmName))
        return false;

    // Must be a named variable, because the parser works on views into it. The finished block
    // holds its own strings and does not depend on it.
    const auto bytes = text.toStdString();
    juce::String error;
    const auto block = parseLegacyAlgorithmBlock (bytes, algorithmName, form, error);

    if (!block.has_value())
    {
        platform::log ("Algorithm text: " + error);
        return false;
    }

    // Keeps the algorithm marked as open until applyBlock() returns, which covers the nested reads
    // made inside it. It needs a name: a temporary would end at once.
    const OpenAlgorithmScope scope (context, algorithmName);
    // Passes the original text rather than the parsed block, since each nested compound searches
    // the text again for its own name.
    return applyBlock (compound, text, *block, form, context);
}

bool readAlgorithmTextV3 (CompoundModule& compound, const juce::String& text, const juce::String& algorithmName)
{
    // A new context for each call, so algorithms opened by an earlier read have no effect on this
    // one. The other three readers do the same and differ only in the form.
    AlgorithmReadContext context;
    return readLegacyAlgorithmText (compound, text, algorithmName, LegacyAlgorithmForm::version3, context);
}

bool readAlgorithmTextV4to7 (CompoundModule& compound, const juce::String& text, const juce::String& algorithmName)
{
    AlgorithmReadContext context;
    return readLegacyAlgorithmText (compound, text, algorithmName, LegacyAlgorithmForm::versions4to7, context);
}

bool readAlgorithmTextV8 (CompoundModule& compound, const juce::String& text, const juce::String& algorithmName)
{
    AlgorithmReadContext context;
    return readLegacyAlgorithmText (compound, text, algorithmName, LegacyAlgorithmForm::version8, context);
}

bool readAlgorithmTextV9to12 (CompoundModule& compound, const juce::String& text, const juce::String& algorithmName)
{
    AlgorithmReadContext context;
    // The form applies to the outermost block only; nested ones go through nestedLegacyForm().
    return readLegacyAlgorithmText (compound, text, algorithmName, LegacyAlgorithmForm::versions9to12, context);
}
