#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/**
    The look-and-feel of the control surface's labels. It gives each label the colours its text
    editor takes when editing starts (text and highlight in the GUI's text colour, highlighted text
    black, focus outline orange), then draws the label as the desktop's default look-and-feel does.
    When the default is itself a LabelLF (or derives from one), a plain LookAndFeel_V4 draws it.

    One LabelLF serves every label (shared()); it lives until shutdown.

    Message thread only.
*/
class LabelLF : public juce::LookAndFeel_V2
{
public:
    /** The colour of a label's text editor's focus outline. */
    static constexpr juce::uint32 focusOutlineColour = 0xFFFFA500;

    LabelLF();
    ~LabelLF() override;

    void drawLabel (juce::Graphics& g, juce::Label& label) override;

    /** The look-and-feel every label view uses, made on the first call and deleted at shutdown. */
    static LabelLF& shared();

private:
    std::unique_ptr<juce::LookAndFeel_V4> plainLook;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LabelLF)
};
