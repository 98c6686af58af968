/*
 * Tracks open dialogs through tickets shared between an owner and a dialog service. A dialog ends
 * either through deliver() or through closeAll(); whichever comes first sets the ticket's ended
 * flag, which the other side then respects. Ended tickets stay in the list until the next open()
 * or closeAll() drops them.
 */
#include "platform/DialogOwner.h"

#include <algorithm>

namespace platform
{

DialogOwner::~DialogOwner()
{
    closeAll();
}

void DialogOwner::closeAll()
{
    // Closing a dialog may open or close others (focus moves, a window goes): work on a copy.
    auto open = std::exchange (dialogs, {});

    for (auto& dialog : open)
    {
        if (dialog->ended)
            continue;

        // Set before close runs, so a deliver() for this ticket reached from inside it returns
        // false.
        dialog->ended = true;

        if (dialog->close)
            dialog->close();
    }
}

int DialogOwner::getNumOpen() const noexcept
{
    return (int) std::count_if (dialogs.begin(), dialogs.end(), [] (const Ticket& d) { return !d->ended; });
}

DialogOwner::Ticket DialogOwner::open (DialogOwner* owner, std::function<void()> close)
{
    if (owner == nullptr)
        return {};

    auto& dialogs = owner->dialogs;
    dialogs.erase (std::remove_if (dialogs.begin(), dialogs.end(), [] (const Ticket& d) { return d->ended; }),
                   dialogs.end());

    auto ticket = std::make_shared<OpenDialog>();
    ticket->close = std::move (close);
    dialogs.push_back (ticket);
    return ticket;
}

bool DialogOwner::deliver (const Ticket& ticket) noexcept
{
    if (ticket == nullptr)
        return true;

    if (ticket->ended)
        return false;

    ticket->ended = true;
    // Releases whatever close captured, as the ticket may stay in the owner's list for a while.
    ticket->close = nullptr;
    return true;
}

} // namespace platform
