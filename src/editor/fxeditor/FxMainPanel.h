#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/**
    The holder of one layer's editor in the effect editor panel: it owns the editor (which may be
    null) and gives it its whole area.

    Message thread.
*/
class FxMainPanel : public juce::Component
{
public:
    /** Holds the editor (owned; may be null), made visible as its child. */
    explicit FxMainPanel (std::unique_ptr<juce::Component> layerEditor);
    ~FxMainPanel() override;

    void resized() override;

    juce::Component* getEditor() const noexcept { return editor.get(); }

private:
    std::unique_ptr<juce::Component> editor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FxMainPanel)
};
