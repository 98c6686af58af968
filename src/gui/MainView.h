#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace gui
{

/**
    The editor's main view while an editor is open, null otherwise. The editor sets it before its
    main view builds its panels and clears it when it closes; the control surfaces show their
    message boxes over it. Message thread only.
*/
juce::Component* getCurrentMainView() noexcept;

/** Sets (or, with null, clears) the main view. Message thread only. */
void setCurrentMainView (juce::Component* view) noexcept;

} // namespace gui
