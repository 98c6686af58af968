/*
 * Sets the text editor colours on a label whenever it is painted, then hands the painting to
 * another look-and-feel. The default look-and-feel is looked up afresh at each paint, so a new
 * default takes effect at the next one. The shared instance sits in a JUCE singleton.
 */
#include "surface/look/LabelLF.h"

#include "editor/look/GuiColours.h"

namespace
{
/** Keeps the shared LabelLF until JUCE shuts down. */
class SharedLabelLF : public juce::DeletedAtShutdown
{
public:
    SharedLabelLF() = default;

    // Without this call the singleton pointer would outlive the object it points to.
    ~SharedLabelLF() override { clearSingletonInstance(); }

    LabelLF look;

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (SharedLabelLF)
};

JUCE_IMPLEMENT_SINGLETON (SharedLabelLF)
} // namespace

LabelLF::LabelLF() = default;

LabelLF::~LabelLF() = default;

LabelLF& LabelLF::shared()
{
    return SharedLabelLF::getInstance()->look;
}

void LabelLF::drawLabel (juce::Graphics& g, juce::Label& label)
{
    const auto text = guiTextColour();
    label.setColour (juce::TextEditor::textColourId, text);
    label.setColour (juce::TextEditor::highlightColourId, text);
    label.setColour (juce::TextEditor::highlightedTextColourId, juce::Colours::black);
    label.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (focusOutlineColour));

    auto& defaultLook = juce::LookAndFeel::getDefaultLookAndFeel();

    if (dynamic_cast<LabelLF*> (&defaultLook) == nullptr)
    {
        defaultLook.drawLabel (g, label);
        return;
    }

    // Drawing "as the default does" would call this function again.
    if (plainLook == nullptr)
        plainLook = std::make_unique<juce::LookAndFeel_V4>();

    plainLook->drawLabel (g, label);
}
