/*
 * Stores the parameters, texts and MIDI assignments of a preset and edits them by name. The
 * setters go through findParam, so an unknown name is ignored, while the add functions append
 * without looking for an existing entry. A second parameter of the same name is therefore kept,
 * but the setters do not reach it.
 */
#include "engine/presets/CmPreset.h"

CmPresetParam::CmPresetParam (const juce::String& paramName, float paramValue, std::uint8_t midiChannel,
                              std::uint8_t midiCc, std::int16_t nrpnNumber)
    : name (paramName), value (paramValue), channel (midiChannel), cc (midiCc), nrpn (nrpnNumber)
{
}

CmPresetStrParam::CmPresetStrParam (const juce::String& paramName, const juce::String& paramText)
    : CmPresetParam (paramName, 0.0f, 0, 0, 0), text (paramText)
{
}

//==============================================================================
CmPreset::CmPreset (const juce::String& presetName) : name (presetName) {}

CmPreset::~CmPreset() = default;

CmPreset::CmPreset (const CmPreset&) = default;

// Written out field by field, unlike the defaulted copy constructor, so a new field has to be
// added here too. The bank pointer is copied as well, but the copy is not thereby listed in that
// bank.
CmPreset& CmPreset::operator= (const CmPreset& other)
{
    if (this != &other)
    {
        name = other.name;
        bankName = other.bankName;
        algorithmName = other.algorithmName;
        params = other.params;
        strParams = other.strParams;
        selected = other.selected;
        bank = other.bank;
        stateText = other.stateText;
    }

    return *this;
}

void CmPreset::addParam (const juce::String& paramName, float value, int channel, int cc, int nrpn)
{
    // The casts keep the low bits: a channel or controller of -1 becomes 255, the mark for none,
    // and 300 becomes 44.
    params.emplace_back (paramName, value, static_cast<std::uint8_t> (channel), static_cast<std::uint8_t> (cc),
                         static_cast<std::int16_t> (nrpn));
}

void CmPreset::addStrParam (const juce::String& paramName, const juce::String& text)
{
    strParams.emplace_back (paramName, text);
}

CmPresetParam* CmPreset::findParam (const juce::String& paramName) noexcept
{
    // The result points into the vector, so a later addParam may leave it dangling.
    for (auto& param : params)
        if (param.name == paramName)
            return &param;

    return nullptr;
}

void CmPreset::setParam (const juce::String& paramName, float value, int channel, int cc, int nrpn)
{
    if (auto* param = findParam (paramName))
    {
        param->value = value;
        param->channel = static_cast<std::uint8_t> (channel);
        param->cc = static_cast<std::uint8_t> (cc);
        param->nrpn = static_cast<std::int16_t> (nrpn);
    }
}

void CmPreset::setParamValue (const juce::String& paramName, float value)
{
    if (auto* param = findParam (paramName))
        param->value = value;
}

void CmPreset::setParamMidiCc (const juce::String& paramName, int channel, int cc)
{
    if (auto* param = findParam (paramName))
    {
        // The value and the NRPN keep what they had.
        param->channel = static_cast<std::uint8_t> (channel);
        param->cc = static_cast<std::uint8_t> (cc);
    }
}

void CmPreset::setParamMidiNrpn (const juce::String& paramName, int channel, int nrpn)
{
    if (auto* param = findParam (paramName))
    {
        param->channel = static_cast<std::uint8_t> (channel);
        param->nrpn = static_cast<std::int16_t> (nrpn);
    }
}
