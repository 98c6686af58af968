#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <vector>

namespace platform
{

/**
    Whoever opens dialogs and must not be answered once it is gone. A view keeps one as a member and
    names it in every dialog it opens; when the view is destroyed, the owner closes those of its
    dialogs that are still open, and their callbacks never run.

    The dialog services register each dialog opened for an owner (open()) and ask before they
    deliver its answer (deliver()).

    Message thread only.
*/
class DialogOwner
{
public:
    DialogOwner() = default;

    /** Closes the dialogs still open (closeAll()). */
    virtual ~DialogOwner();

    /** Closes every dialog of this owner that is still open, without running its callback. */
    void closeAll();

    /** The number of this owner's dialogs that are open. */
    int getNumOpen() const noexcept;

    //==============================================================================
    /** What an owner and a service share about one open dialog. */
    struct OpenDialog
    {
        /** Takes the dialog away without answering; called at most once, by the owner. */
        std::function<void()> close;

        /** Set once the dialog has answered or its owner has closed it. */
        bool ended = false;
    };

    /** The service's side of one dialog; empty for a dialog without an owner. */
    using Ticket = std::shared_ptr<OpenDialog>;

    /**
        For the dialog services: registers a dialog that is being opened for owner (which may be
        null: then nothing is registered and the ticket is empty). close takes the dialog off the
        screen without answering; it must cope with the dialog being gone already.
    */
    static Ticket open (DialogOwner* owner, std::function<void()> close);

    /**
        For the dialog services, when a dialog answers: whether its answer may be delivered. False
        once its owner has closed it; otherwise the dialog ends here and its owner forgets it. A
        dialog without an owner is always answered.
    */
    static bool deliver (const Ticket& ticket) noexcept;

private:
    std::vector<Ticket> dialogs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DialogOwner)
};

} // namespace platform
