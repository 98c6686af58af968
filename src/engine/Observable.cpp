#include "engine/Observable.h"

#include <algorithm>

void Observable::addObserver (Observer* observer)
{
    observers.push_back (observer);
}

void Observable::removeObserver (Observer* observer) noexcept
{
    const auto found = std::find (observers.begin(), observers.end(), observer);

    if (found != observers.end())
        observers.erase (found);
}

void Observable::notify (int code)
{
    if (held)
    {
        pendingCode = code;
        pending = true;
        return;
    }

    // By index, with the size read anew each time: an observer appended by an update() is called
    // in this same loop.
    for (size_t i = 0; i < observers.size(); ++i)
        observers[i]->update (this, code);

    pending = false;
}

void Observable::endHold()
{
    held = false;

    if (pending)
        notify (pendingCode);
}
