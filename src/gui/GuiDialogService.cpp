/*
 * Holds the GUI's current dialog service in a function-local static and falls back to a
 * JUCE-backed one, built on first use, while none is installed.
 */
#include "gui/GuiDialogService.h"

#include "gui/JuceGuiDialogService.h"

namespace gui
{

namespace
{
std::unique_ptr<GuiDialogService>& installedService()
{
    static std::unique_ptr<GuiDialogService> service;
    return service;
}

GuiDialogService& juceService()
{
    static JuceGuiDialogService service;
    return service;
}
} // namespace

juce::Component* componentOf (platform::DialogOwner* owner) noexcept
{
    if (auto* view = dynamic_cast<ComponentDialogOwner*> (owner))
        return &view->getComponent();

    return nullptr;
}

GuiDialogService& getGuiDialogService()
{
    auto& service = installedService();
    return service != nullptr ? *service : juceService();
}

std::unique_ptr<GuiDialogService> setGuiDialogService (std::unique_ptr<GuiDialogService> service)
{
    // Ownership of the old service passes to the caller, so references from getGuiDialogService()
    // last only as long as the caller keeps it.
    return std::exchange (installedService(), std::move (service));
}

} // namespace gui
