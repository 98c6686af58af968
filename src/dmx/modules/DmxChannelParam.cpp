#include "dmx/modules/DmxChannelParam.h"

#include "dmx/output/DmxHandler.h"
#include "dmx/universe/DmxUniverse.h"
#include "engine/core/ChangeCodes.h"
#include "engine/params/BulkStorage.h"
#include "platform/Locks.h"

#include <bit>

namespace
{
/** 1/255 as a 32-bit float: the level of one DMX step. */
constexpr float dmxStep = 0.003921569f;

/** True when word occurs in text (case ignored) with no letter or digit right before or after it. */
bool hasWord (const juce::String& text, const char* word)
{
    const juce::String w (word);
    const int length = w.length();

    for (int start = text.indexOfIgnoreCase (w); start >= 0; start = text.indexOfIgnoreCase (start + 1, w))
    {
        const bool freeBefore = start == 0 || !juce::CharacterFunctions::isLetterOrDigit (text[start - 1]);
        const bool freeAfter =
            start + length >= text.length() || !juce::CharacterFunctions::isLetterOrDigit (text[start + length]);

        if (freeBefore && freeAfter)
            return true;
    }

    return false;
}

/** The test shared by the red, green, blue, amber and white channels. */
bool isColourComponent (const juce::String& label, bool dimmable, const char* name, const char* letter)
{
    return label.equalsIgnoreCase (name) || (dimmable && (label.containsIgnoreCase (name) || hasWord (label, letter)));
}

const DmxChMod& modifierOf (int channel) noexcept
{
    return DmxHandler::table().chMods[(size_t) (channel - 1)];
}

bool isValidChannel (int channel) noexcept
{
    return channel >= 1 && channel <= DmxSizes::channelCount;
}

/** The names "0" .. "255" as one list that every channel can hold. */
const EnumParam::SharedItems& sharedDefaultValueNames()
{
    static const EnumParam::SharedItems names = []
    {
        auto a = std::make_shared<juce::StringArray>();
        a->ensureStorageAllocated (256);

        for (int i = 0; i < 256; ++i)
            a->add (juce::String (i));

        return a;
    }();

    return names;
}

/** The class name, shared by every channel rather than allocated 8192 times a universe. */
const juce::String& channelParamClassName()
{
    static const juce::String text ("DmxChannelParam");
    return text;
}

/** The storage of every channel parameter in the process, for as long as the code is loaded. */
BulkStorage& channelStorage()
{
    static BulkStorage storage (sizeof (DmxChannelParam));
    return storage;
}

/** The owner as a universe when it is one (the factory gives that type id to universes only). */
DmxUniverse* universeOf (ADspModule* owner) noexcept
{
    if (owner == nullptr || owner->getTypeId() != DmxUniverse::typeId)
        return nullptr;

    return static_cast<DmxUniverse*> (owner);
}
} // namespace

DmxChannelParam::DmxChannelParam (float rate, int channelNumber, ADspModule* ownerModule, const juce::String& name,
                                  const juce::StringArray& valueNames)
    : EnumParam (ownerModule, name, nullptr, 0), channel (channelNumber), sampleRate (rate),
      universe (universeOf (ownerModule)), channelName (name)
{
    setClassName (channelParamClassName());
    setItems (valueNames);
}

DmxChannelParam::~DmxChannelParam() = default;

void* DmxChannelParam::operator new (std::size_t size)
{
    return channelStorage().allocateObject (size);
}

void DmxChannelParam::operator delete (void* block, std::size_t size) noexcept
{
    channelStorage().releaseObject (block, size);
}

const juce::StringArray& DmxChannelParam::defaultValueNames()
{
    return *sharedDefaultValueNames();
}

void DmxChannelParam::setItems (const juce::StringArray& valueNames)
{
    // A universe's 8192 channels all start with the default names: one list serves them all.
    if (&valueNames == &defaultValueNames())
        setSharedItems (sharedDefaultValueNames());
    else
        EnumParam::setItems (valueNames);
}

void DmxChannelParam::setChannelName (const juce::String& name)
{
    channelName = name;
    notify (ChangeCode::dmxNameChanged);
}

void DmxChannelParam::setFixtureName (const juce::String& name)
{
    fixtureName = name;
    notify (ChangeCode::dmxNameChanged);
}

void DmxChannelParam::setFixtureFile (const juce::String& file)
{
    fixtureFile = file;
}

void DmxChannelParam::setValue (float newValue, int code)
{
    juce::ignoreUnused (code);
    const float current = ADspParam::getValue();
    const float target = clampToRange (newValue);

    if (fadePending.load (std::memory_order_seq_cst) && target != current)
    {
        // A crossfade is being prepared: the value is where it glides to, from where it is now.
        fadeEnds.store (packEnds (current, target), std::memory_order_seq_cst);

        // Still pending: the computation takes the new ends (and, if it finishes meanwhile, sees
        // them changed and goes to the target). Otherwise the value is set here and now.
        if (fadePending.load (std::memory_order_seq_cst))
            return;
    }

    fadePending.store (false, std::memory_order_seq_cst);
    ADspParam::setValue (newValue, ChangeCode::valueChanged);
}

void DmxChannelParam::beginFade (float start, float target, float lengthInSamples, bool snap) noexcept
{
    fadeEnds.store (packEnds (start, target), std::memory_order_seq_cst);
    fadeSnap.store (snap, std::memory_order_relaxed);
    fadeLength.store (lengthInSamples, std::memory_order_relaxed);
    fadeFraction.store (0.0f, std::memory_order_relaxed);
    fadeElapsed.store (0, std::memory_order_relaxed);
    fadePending.store (true, std::memory_order_seq_cst);

    // The computation skips channels at rest: this one moves from the next pass on.
    if (universe != nullptr)
        universe->wakeChannel (channel - 1);
}

void DmxChannelParam::advanceFade (int numSamples) noexcept
{
    if (!fadePending.load (std::memory_order_seq_cst))
        return;

    const auto elapsed = fadeElapsed.load (std::memory_order_relaxed) + (std::uint32_t) numSamples;
    const float length = fadeLength.load (std::memory_order_relaxed);
    const float fraction = (float) elapsed / length;
    const bool finished = (float) elapsed >= length;
    fadeElapsed.store (elapsed, std::memory_order_relaxed);
    fadeFraction.store (fraction, std::memory_order_relaxed);

    const auto ends = fadeEnds.load (std::memory_order_seq_cst);
    const auto [start, target] = unpackEnds (ends);

    if (!fadeSnap.load (std::memory_order_relaxed))
        setValueDirect (finished ? target : start + (target - start) * fraction);
    else if (fraction >= 0.5f)
        setValueDirect (target);

    if (!finished)
        return;

    fadePending.store (false, std::memory_order_seq_cst);

    // A setValue() on another thread that recorded new ends while this step ran left the value to
    // the crossfade, which is now over: the value goes to that target.
    if (const auto latest = fadeEnds.load (std::memory_order_seq_cst); latest != ends)
        setValueDirect (unpackEnds (latest).second);
}

std::uint64_t DmxChannelParam::packEnds (float start, float target) noexcept
{
    return ((std::uint64_t) std::bit_cast<std::uint32_t> (start) << 32) | std::bit_cast<std::uint32_t> (target);
}

std::pair<float, float> DmxChannelParam::unpackEnds (std::uint64_t ends) noexcept
{
    return {std::bit_cast<float> ((std::uint32_t) (ends >> 32)), std::bit_cast<float> ((std::uint32_t) ends)};
}

void DmxChannelParam::setValueDirect (float newValue)
{
    ADspParam::setValue (newValue, ChangeCode::valueChanged);
}

bool DmxChannelParam::getOverride (int& overrideValue) const noexcept
{
    if (!isValidChannel (channel))
        return false;

    const auto& mod = modifierOf (channel);

    if (!mod.isOverrideOn())
        return false;

    overrideValue = mod.getOverrideVal();
    return true;
}

float DmxChannelParam::getValue() const noexcept
{
    if (int fixed = 0; getOverride (fixed))
        return (float) fixed * dmxStep;

    return ADspParam::getValue();
}

float DmxChannelParam::getValueAt (int sampleIndex) const noexcept
{
    if (int fixed = 0; getOverride (fixed))
        return (float) fixed * dmxStep;

    return ADspParam::getValueAt (sampleIndex);
}

float DmxChannelParam::getNormalisedAt (int sampleIndex) const noexcept
{
    if (int fixed = 0; getOverride (fixed))
        return (float) fixed * dmxStep;

    return ADspParam::getNormalisedAt (sampleIndex);
}

bool DmxChannelParam::isPan() const
{
    return getLabel().containsIgnoreCase ("pan");
}

bool DmxChannelParam::isTilt() const
{
    return getLabel().containsIgnoreCase ("tilt");
}

bool DmxChannelParam::isDimmer() const
{
    const auto& label = getLabel();
    return dimmable && (label.containsIgnoreCase ("dimmer") || hasWord (label, "dim"));
}

bool DmxChannelParam::isColour() const
{
    const auto& label = getLabel();
    return !dimmable && (label.containsIgnoreCase ("colour") || hasWord (label, "color") || hasWord (label, "col"));
}

bool DmxChannelParam::isRed() const
{
    return isColourComponent (getLabel(), dimmable, "red", "r");
}

bool DmxChannelParam::isGreen() const
{
    return isColourComponent (getLabel(), dimmable, "green", "g");
}

bool DmxChannelParam::isBlue() const
{
    return isColourComponent (getLabel(), dimmable, "blue", "b");
}

bool DmxChannelParam::isAmber() const
{
    return isColourComponent (getLabel(), dimmable, "amber", "a");
}

bool DmxChannelParam::isWhite() const
{
    return isColourComponent (getLabel(), dimmable, "white", "w");
}

int getDmxValue (const DmxChannelParam* param) noexcept
{
    if (param == nullptr)
        return 0;

    if (int fixed = 0; param->getOverride (fixed))
        return (int) ((float) fixed * dmxStep * 255.0f);

    float x = param->getValueAt (0);

    if (isValidChannel (param->channel))
    {
        const juce::ScopedLock lock (platform::channelTableLock());

        if (DmxHandler::table().invertTable[(size_t) (param->channel - 1)] != 0)
            x = 1.0f - x;
    }

    return (int) (x * 255.0f);
}
