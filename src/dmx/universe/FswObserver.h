#pragma once

/**
    The interface of objects that react to footswitch events. A footswitch source calls
    handleFootswitch() on the message thread with an event code; codes 1..9 have fixed meanings for
    the receiver (next, previous and random preset; next, previous and random bank; jump to the last
    preset on and off; tap tempo), other codes are ignored.
*/
class FswObserver
{
public:
    virtual ~FswObserver() = default;

    /** One footswitch event: the source's own argument (receivers may ignore it) and the code. */
    virtual void handleFootswitch (int source, int code) = 0;
};
