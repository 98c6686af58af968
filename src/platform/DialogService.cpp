#include "platform/DialogService.h"

#include "platform/Log.h"

namespace platform
{

namespace
{
/** Used while no other service is installed: logs and decides nothing. */
class HeadlessDialogService final : public DialogService
{
public:
    void showMessage (const DialogRequest& request, std::function<void()> onClosed) override
    {
        log ("Message: " + request.title + ": " + request.message);

        if (onClosed)
            onClosed();
    }

    void askQuestion (const DialogRequest& request, std::function<void (int)>) override
    {
        log ("Question left unanswered (no dialog service): " + request.title + ": " + request.message);
    }
};

std::unique_ptr<DialogService>& installedService()
{
    static std::unique_ptr<DialogService> service;
    return service;
}

DialogService& headlessService()
{
    static HeadlessDialogService service;
    return service;
}
} // namespace

DialogService& getDialogService()
{
    auto& service = installedService();
    return service != nullptr ? *service : headlessService();
}

std::unique_ptr<DialogService> setDialogService (std::unique_ptr<DialogService> service)
{
    return std::exchange (installedService(), std::move (service));
}

void showMessageBox (DialogIcon icon, const juce::String& title, const juce::String& message,
                     std::function<void()> onClosed)
{
    getDialogService().showMessage ({icon, title, message, {"OK"}}, std::move (onClosed));
}

void askYesNo (DialogIcon icon, const juce::String& title, const juce::String& message,
               std::function<void (bool)> onAnswer)
{
    getDialogService().askQuestion ({icon, title, message, {"Yes", "No"}},
                                    [onAnswer = std::move (onAnswer)] (int buttonIndex)
                                    {
                                        if (onAnswer)
                                            onAnswer (buttonIndex == 0);
                                    });
}

} // namespace platform
