#include "engine/graph/AlgorithmText.h"

#include "engine/core/ChangeCodes.h"
#include "engine/files/EmbeddedResources.h"
#include "engine/graph/ADspModule.h"
#include "engine/graph/CompoundModule.h"
#include "engine/graph/LegacyAlgorithmText.h"
#include "engine/graph/CompoundLookup.h"
#include "engine/graph/PublishedParams.h"
#include "engine/params/ADspParam.h"
#include "engine/params/ParamTweaks.h"
#include "engine/params/StringParam.h"
#include "engine/pins/InputPinM.h"
#include "engine/pins/InputPinS.h"
#include "engine/pins/OutputPinM.h"
#include "engine/pins/OutputPinS.h"
#include "engine/pins/SidechainInput.h"
#include "engine/presets/CmPreset.h"
#include "platform/Log.h"
#include "platform/NumberText.h"
#include "platform/XmlText.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

namespace
{
using compoundLookup::findLastNamed;
using compoundLookup::moduleAt;

/** The version whose algorithms are XML; the lower versions are line-oriented texts. */
constexpr int xmlVersion = 13;

/** Older algorithms list the oscilloscope and the FFT collector; a loaded algorithm leaves them out. */
constexpr int scopeTypeId = 160;
constexpr int fftCollectorTypeId = 161;

/** The first line holds at most this many characters that count. */
constexpr int maxVersionLineLength = 999;

//==============================================================================
// Attribute values. An absent attribute reads as empty text, so as 0.

/** The decimal prefix of the attribute (leading blanks, a sign, digits); 0 when it has none. */
int readInt (const juce::XmlElement& element, const char* name)
{
    const auto value = platform::parseInt64 (element.getStringAttribute (name));

    if (!value.has_value())
        return 0;

    return static_cast<int> (std::clamp<std::int64_t> (*value, INT_MIN, INT_MAX));
}

/** The leading decimal number of the attribute; 0 when it has none. */
float readReal (const juce::XmlElement& element, const char* name)
{
    return platform::parseFloat (element.getStringAttribute (name)).value_or (0.0f);
}

/** The low 8 bits of the attribute's integer ("-1" gives 255). */
std::uint8_t readByte (const juce::XmlElement& element, const char* name)
{
    return static_cast<std::uint8_t> (readInt (element, name) & 0xff);
}

/** The low 16 bits of the attribute's integer, as a signed 16-bit number ("-1" stays -1). */
std::int16_t readWord (const juce::XmlElement& element, const char* name)
{
    return static_cast<std::int16_t> (static_cast<std::uint16_t> (readInt (element, name) & 0xffff));
}

/** The direct children with exactly this tag, in document order. */
std::vector<const juce::XmlElement*> childrenNamed (const juce::XmlElement& parent, const char* tagName)
{
    std::vector<const juce::XmlElement*> found;

    for (auto* child : parent.getChildIterator())
        if (child->getTagName() == tagName)
            found.push_back (child);

    return found;
}

//==============================================================================
/** The number after "V|" on the first line, or nothing when the line is not of that form. */
std::optional<int> readVersionLine (const juce::String& text)
{
    auto line = text.upToFirstOccurrenceOf ("\n", false, false).substring (0, maxVersionLineLength);

    if (line.endsWithChar ('\r'))
        line = line.dropLastCharacters (1);

    const int bar = line.indexOfChar ('|');

    if (bar < 0 || line.substring (0, bar) != "V")
        return std::nullopt;

    return platform::parseInt (line.substring (bar + 1));
}

//==============================================================================
/** Applies one PARAM element to a parameter of a module of the compound. */
void applyParamElement (CompoundModule& compound, ADspParam& param, const juce::XmlElement& element)
{
    if (auto* stringParam = dynamic_cast<StringParam*> (&param))
        if (element.hasAttribute ("strval"))
            stringParam->setText (element.getStringAttribute ("strval"), false);

    auto* tweaks = compound.getParamTweaks (&param);

    param.setMin (readReal (element, "min"));
    param.setMax (readReal (element, "max"));
    param.setSmoothing (readInt (element, "smooth") != 0);
    param.setSmoothFactor (std::clamp (readReal (element, "sfactor"), 0.001f, 1.0f));
    param.setCurve (readInt (element, "curve"));
    param.setChaosEnabled (readInt (element, "chaos") != 0);
    param.setValue (readReal (element, "val"), ChangeCode::valueChanged);

    if (tweaks != nullptr)
        tweaks->setPublished (readInt (element, "visible") != 0);

    param.setName (element.getStringAttribute ("name"));

    const auto channel = readByte (element, "ch");
    param.assignMidiCc (channel, readByte (element, "cc"));
    param.assignMidiNrpn (channel, readWord (element, "nrpn"));
}

/** Names and shows one kind of pin of a module from its elements, by position. */
template <typename Pin>
void applyPinElements (CompoundModule& compound, std::vector<Pin*> pins, const juce::XmlElement& moduleElement,
                       const char* tagName)
{
    size_t index = 0;

    for (auto* element : childrenNamed (moduleElement, tagName))
    {
        if (index >= pins.size())
            break;

        auto* pin = pins[index++];
        pin->setName (element->getStringAttribute ("name"));
        compound.setPinVisible (pin, readInt (*element, "visible") == 1);
    }
}

/** Applies the settings of a MODULE element to the module just created for it. */
void applyModuleElement (CompoundModule& compound, ADspModule& module, const juce::XmlElement& moduleElement)
{
    module.setPosition (readInt (moduleElement, "x"), readInt (moduleElement, "y"));
    module.setModuleName (moduleElement.getStringAttribute ("name"));

    // Copies of the lists: renaming and publishing notify observers, which may rebuild lists.
    const auto params = module.getParams();
    size_t index = 0;

    for (auto* element : childrenNamed (moduleElement, "PARAM"))
    {
        if (index >= params.size())
            break;

        applyParamElement (compound, *params[index++], *element);
    }

    applyPinElements (compound, module.getInputPinsM(), moduleElement, "IM");
    applyPinElements (compound, module.getInputPinsS(), moduleElement, "IS");
    applyPinElements (compound, module.getOutputPinsM(), moduleElement, "OM");
    applyPinElements (compound, module.getOutputPinsS(), moduleElement, "OS");

    // A lighting universe's parameters are its channels: all of them are published, whatever the text says.
    if (module.publishesAllParams())
        for (auto* param : params)
            if (auto* tweaks = compound.getParamTweaks (param))
                tweaks->setPublished (true);
}

/**
    Creates the module of a MODULE element and applies its settings. Returns false when a nested
    compound does not load; true otherwise, also for an element that creates no module.
*/
bool readModuleElement (CompoundModule& compound, const juce::String& text, const juce::XmlElement& moduleElement,
                        AlgorithmReadContext& context)
{
    const int typeId = readInt (moduleElement, "id");

    if (typeId == scopeTypeId || typeId == fftCollectorTypeId)
        return true;

    ADspModule* module = nullptr;

    if (typeId == CompoundModule::typeId)
    {
        const auto nestedName = moduleElement.getStringAttribute ("cmname");
        module = compound.addModuleXml (typeId, text, nestedName, context);

        if (module == nullptr)
        {
            platform::log ("Algorithm \"" + compound.getModuleName() + "\": the nested algorithm \"" + nestedName +
                           "\" does not load");
            return false;
        }
    }
    else
    {
        module = compound.addModule (typeId, {});

        // A module that cannot be built here keeps its place, so that connections by number stay right.
        if (module == nullptr)
            module = compound.addPlaceholderModule (typeId);
    }

    if (module != nullptr)
        applyModuleElement (compound, *module, moduleElement);

    return true;
}

//==============================================================================
void logSkippedConnection (const CompoundModule& compound, const juce::XmlElement& element)
{
    platform::log ("Algorithm \"" + compound.getModuleName() + "\": skipped " + element.getTagName() + " from " +
                   element.getStringAttribute ("src") + "/" + element.getStringAttribute ("srcname") + " to " +
                   element.getStringAttribute ("dest") + "/" + element.getStringAttribute ("destname"));
}

/** Makes the mono connection of a MONOX element: to a pin, or to a parameter as modulation. */
void connectMono (CompoundModule& compound, const juce::XmlElement& element)
{
    auto* source = moduleAt (compound, readInt (element, "src"));
    auto* dest = moduleAt (compound, readInt (element, "dest"));

    OutputPinM* output = nullptr;
    InputPinM* input = nullptr;

    if (source != nullptr && dest != nullptr)
    {
        output = findLastNamed (source->getOutputPinsM(), element.getStringAttribute ("srcname"));
        input = findLastNamed (dest->getMonoInputs(), element.getStringAttribute ("destname"));
    }

    if (output == nullptr || input == nullptr)
    {
        logSkippedConnection (compound, element);
        return;
    }

    if (auto* param = dynamic_cast<ADspParam*> (input))
        output->connectParam (param);
    else
        output->connect (input);
}

/** Makes the stereo connection of a STEREOX element. */
void connectStereo (CompoundModule& compound, const juce::XmlElement& element)
{
    auto* source = moduleAt (compound, readInt (element, "src"));
    auto* dest = moduleAt (compound, readInt (element, "dest"));

    OutputPinS* output = nullptr;
    InputPinS* input = nullptr;

    if (source != nullptr && dest != nullptr)
    {
        output = findLastNamed (source->getOutputPinsS(), element.getStringAttribute ("srcname"));
        input = findLastNamed (dest->getInputPinsS(), element.getStringAttribute ("destname"));
    }

    if (output == nullptr || input == nullptr)
    {
        logSkippedConnection (compound, element);
        return;
    }

    output->connect (input);
}

//==============================================================================
void applyPublishedLook (CompoundModule& compound, const PublishedParams& published, const juce::XmlElement& element)
{
    for (auto* param : published.named (element.getStringAttribute ("name")))
    {
        compound.setParamX (param, readInt (element, "x"));
        compound.setParamY (param, readInt (element, "y"));
        compound.setParamGraphicsFile (param, element.getStringAttribute ("gfile"));
        compound.setParamShowName (param, readInt (element, "showname") == 1);
        compound.setParamShowValue (param, readInt (element, "showval") == 1);
        compound.setParamControlType (param, readInt (element, "ctltype"));
    }
}

void addFactoryPreset (CompoundModule& compound, const juce::XmlElement& element)
{
    // The compound owns the preset from addPreset() on.
    auto* preset = compound.captureCurrentPreset();
    jassert (preset != nullptr);
    preset->setName (element.getStringAttribute ("name"));

    for (auto* stored : childrenNamed (element, "FP-PARAM"))
        preset->setParam (stored->getStringAttribute ("name"), readReal (*stored, "val"), readInt (*stored, "ch"),
                          readInt (*stored, "cc"), readInt (*stored, "nrpn"));

    compound.addPreset (preset);
}

void applyBackground (CompoundModule& compound, const juce::XmlElement& element)
{
    compound.setBackgroundWidth (readInt (element, "w"));
    compound.setBackgroundHeight (readInt (element, "h"));
    compound.setMainPage (element.getStringAttribute ("mainpage"));
    compound.setPresetPage (element.getStringAttribute ("presetpage"));
}

void applyPageVisibility (CompoundModule& compound, const PublishedParams& published, const juce::XmlElement& element)
{
    for (auto* param : published.named (element.getStringAttribute ("name")))
    {
        compound.setParamPageVisible (param, 0, readInt (element, "onp1") == 1);
        compound.setParamPageVisible (param, 1, readInt (element, "onp2") == 1);
    }
}

/** Configures the text view; its DMX channels are always listed, after the parameters it names. */
void applyTextView (TextViewTweak& textView, const PublishedParams& published, const juce::XmlElement& element)
{
    textView.setPublished (readInt (element, "visible") == 1);
    textView.setX (readInt (element, "x"));
    textView.setY (readInt (element, "y"));
    textView.setPageVisible (0, readInt (element, "onp1") == 1);
    textView.setPageVisible (1, readInt (element, "onp2") == 1);
    textView.setGraphicsFile (element.getStringAttribute ("gfile"));

    for (auto* listed : childrenNamed (element, "TVPARAM"))
        if (readInt (*listed, "intextview") == 1)
            for (auto* param : published.named (listed->getStringAttribute ("name")))
                if (!param->isOutputChannel())
                    textView.addParam (param);

    for (auto* param : published.all())
        if (param->isOutputChannel())
            textView.addParam (param);
}

/**
    The XML document of the text. Nested compounds read the text of the compound around them, so
    the outermost read parses it and keeps it in the context for them; a text other than the kept
    one is parsed into own (the kept document stays, as the reads around may still walk it).
    Null when the text holds no XML document.
*/
const juce::XmlElement* documentOf (const juce::String& text, AlgorithmReadContext& context,
                                    std::unique_ptr<const juce::XmlElement>& own)
{
    if (context.document != nullptr)
        if (text.getCharPointer() == context.documentText.getCharPointer() || text == context.documentText)
            return context.document.get();

    const int start = text.indexOfChar ('<');
    auto parsed = start >= 0 ? xmltext::parse (text.substring (start)) : nullptr;

    if (context.document == nullptr && parsed != nullptr)
    {
        context.documentText = text;
        context.document = std::move (parsed);
        return context.document.get();
    }

    own = std::move (parsed);
    return own.get();
}

/** Fills the compound from one ALGO element; false when a nested compound does not load. */
bool readAlgorithmElement (CompoundModule& compound, const juce::String& text, const juce::XmlElement& algorithm,
                           AlgorithmReadContext& context)
{
    // Publishing thousands of parameters one by one would rebuild the pins each time.
    struct PinRebuildHold
    {
        explicit PinRebuildHold (CompoundModule& c) : compound (c) { compound.holdPinRebuilds (true); }
        ~PinRebuildHold() { compound.holdPinRebuilds (false); }
        CompoundModule& compound;
    };

    {
        const PinRebuildHold hold (compound);

        for (auto* element : childrenNamed (algorithm, "MODULE"))
            if (!readModuleElement (compound, text, *element, context))
                return false;
    }

    for (auto* element : childrenNamed (algorithm, "MONOX"))
        connectMono (compound, *element);

    for (auto* element : childrenNamed (algorithm, "STEREOX"))
        connectStereo (compound, *element);

    compound.rebuildPins();

    // A copy: the steps below notify observers, which may rebuild the compound's lists.
    const PublishedParams published (compound.getParams());

    for (auto* element : childrenNamed (algorithm, "PUB-PARAM"))
        applyPublishedLook (compound, published, *element);

    for (auto* element : childrenNamed (algorithm, "FACT-PRESET"))
        addFactoryPreset (compound, *element);

    for (auto* element : childrenNamed (algorithm, "BG"))
        applyBackground (compound, *element);

    for (auto* element : childrenNamed (algorithm, "PARAMVIS"))
        applyPageVisibility (compound, published, *element);

    if (auto* textView = compound.getTextViewTweak())
        for (auto* element : childrenNamed (algorithm, "TEXTVIEW"))
            applyTextView (*textView, published, *element);

    compound.setDescription (algorithm.getStringAttribute ("desc"));
    compoundLookup::findSidechainModule (compound);
    return true;
}
} // namespace

//==============================================================================
bool canOpenAlgorithm (const AlgorithmReadContext& context, const juce::String& algorithmName)
{
    if (context.isOpen (algorithmName))
    {
        platform::log ("Algorithm \"" + algorithmName + "\" contains itself");
        return false;
    }

    if (context.openAlgorithms.size() >= AlgorithmReadContext::maxNesting)
    {
        platform::log ("Algorithm \"" + algorithmName + "\": compounds nested deeper than " +
                       juce::String (AlgorithmReadContext::maxNesting) + " levels refused");
        return false;
    }

    return true;
}

bool loadAlgorithm (CompoundModule& compound, const juce::String& text, const juce::String& designText)
{
    compound.deleteAllModules();
    compound.deleteAllPresets();
    setDesignText (designText.toStdString());

    const auto version = readVersionLine (text);

    if (!version.has_value())
    {
        platform::log ("Algorithm text: the first line is not \"V|<version>\"");
        return false;
    }

    compound.setAlgorithmVersion (*version);

    if (*version < 0 || *version > xmlVersion)
    {
        platform::log ("Algorithm text: unknown version " + juce::String (*version));
        return false;
    }

    const auto name = compound.getModuleName();
    bool loaded = false;

    if (*version == xmlVersion)
        loaded = readAlgorithmXml (compound, text, name);
    else if (*version == 3)
        loaded = readAlgorithmTextV3 (compound, text, name);
    else if (*version >= 4 && *version <= 7)
        loaded = readAlgorithmTextV4to7 (compound, text, name);
    else if (*version == 8)
        loaded = readAlgorithmTextV8 (compound, text, name);
    else
        loaded = readAlgorithmTextV9to12 (compound, text, name);

    compound.refreshParams();
    compound.notify (ChangeCode::algorithmLoaded);
    return loaded;
}

bool readAlgorithmXml (CompoundModule& compound, const juce::String& text, const juce::String& algorithmName,
                       AlgorithmReadContext& context)
{
    if (!canOpenAlgorithm (context, algorithmName))
        return false;

    std::unique_ptr<const juce::XmlElement> ownDocument;
    const auto* document = documentOf (text, context, ownDocument);

    if (document == nullptr)
    {
        platform::log ("Algorithm text: no XML document");
        return false;
    }

    for (auto* algorithm : childrenNamed (*document, "ALGO"))
    {
        if (algorithm->getStringAttribute ("name") == algorithmName)
        {
            const OpenAlgorithmScope scope (context, algorithmName);
            return readAlgorithmElement (compound, text, *algorithm, context);
        }
    }

    platform::log ("Algorithm text: no algorithm \"" + algorithmName + "\"");
    return false;
}

bool readAlgorithmXml (CompoundModule& compound, const juce::String& text, const juce::String& algorithmName)
{
    AlgorithmReadContext context;
    return readAlgorithmXml (compound, text, algorithmName, context);
}
