#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

class CmPresetBank;

/** One stored numeric parameter of a preset: its name, value and MIDI assignment. */
class CmPresetParam
{
public:
    CmPresetParam (const juce::String& name, float value, std::uint8_t channel, std::uint8_t cc, std::int16_t nrpn);
    virtual ~CmPresetParam() = default;

    CmPresetParam (const CmPresetParam&) = default;
    CmPresetParam& operator= (const CmPresetParam&) = default;

    juce::String name;
    float value = 0.0f;
    std::uint8_t channel = 255; ///< the MIDI channel byte, 255 when the preset carries none
    std::uint8_t cc = 255;      ///< controller (0..127) or note (128 + note), 255 = none
    std::int16_t nrpn = -1;     ///< -1 = none
};

/** One stored text parameter of a preset. */
class CmPresetStrParam : public CmPresetParam
{
public:
    CmPresetStrParam (const juce::String& name, const juce::String& text);

    juce::String text;
};

/**
    A stored state of an algorithm: the values and MIDI assignments of its published parameters,
    the texts of its text parameters, and the state its modules write as XML.

    Lookups by name compare the whole name, case included, and act on the first stored parameter
    of that name; a name the preset does not hold changes nothing.

    Message thread only.
*/
class CmPreset
{
public:
    /** The parameter that holds the preset's crossfade time. */
    static constexpr const char* crossfadeName = "Crossfade";

    /** An empty preset with the given name. */
    explicit CmPreset (const juce::String& name);
    virtual ~CmPreset();

    CmPreset (const CmPreset&);
    CmPreset& operator= (const CmPreset&);

    const juce::String& getName() const noexcept { return name; }
    void setName (const juce::String& newName) { name = newName; }

    const juce::String& getBankName() const noexcept { return bankName; }
    void setBankName (const juce::String& newBankName) { bankName = newBankName; }

    const juce::String& getAlgorithmName() const noexcept { return algorithmName; }
    void setAlgorithmName (const juce::String& newAlgorithmName) { algorithmName = newAlgorithmName; }

    /** The XML state text (a preset file's whole text, or a captured module-state document). */
    const juce::String& getStateXml() const noexcept { return stateText; }
    void setStateXml (const juce::String& newStateText) { stateText = newStateText; }

    bool isSelected() const noexcept { return selected; }
    void setSelected (bool isNowSelected) noexcept { selected = isNowSelected; }

    /** The bank that lists the preset (not owned), or null. */
    CmPresetBank* getBank() const noexcept { return bank; }
    void setBank (CmPresetBank* newBank) noexcept { bank = newBank; }

    /** Appends a numeric parameter; channel and controller are cut to bytes, the NRPN to 16 bits. */
    void addParam (const juce::String& paramName, float value, int channel, int cc, int nrpn);

    /** Appends a text parameter (value 0, channel 0, controller 0, NRPN 0). */
    void addStrParam (const juce::String& paramName, const juce::String& text);

    /** Sets value and MIDI assignment of the first parameter of that name. */
    void setParam (const juce::String& paramName, float value, int channel, int cc, int nrpn);

    /** Sets the value of the first parameter of that name. */
    void setParamValue (const juce::String& paramName, float value);

    /** Sets channel and controller of the first parameter of that name. */
    void setParamMidiCc (const juce::String& paramName, int channel, int cc);

    /** Sets channel and NRPN of the first parameter of that name. */
    void setParamMidiNrpn (const juce::String& paramName, int channel, int nrpn);

    /** The first numeric parameter of that name, or null. */
    CmPresetParam* findParam (const juce::String& paramName) noexcept;

    const std::vector<CmPresetParam>& getParams() const noexcept { return params; }
    const std::vector<CmPresetStrParam>& getStrParams() const noexcept { return strParams; }

private:
    juce::String name;
    juce::String bankName;
    juce::String algorithmName;
    std::vector<CmPresetParam> params;
    std::vector<CmPresetStrParam> strParams;
    bool selected = false;
    CmPresetBank* bank = nullptr;
    juce::String stateText;

    JUCE_LEAK_DETECTOR (CmPreset)
};
