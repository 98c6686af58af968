/*
 * Keeps one process-wide, non-owning pointer to a component, which callers set, read and clear.
 */
#include "gui/MainView.h"

namespace gui
{
namespace
{
juce::Component* currentMainView = nullptr;
} // namespace

juce::Component* getCurrentMainView() noexcept
{
    return currentMainView;
}

void setCurrentMainView (juce::Component* view) noexcept
{
    currentMainView = view;
}

} // namespace gui
