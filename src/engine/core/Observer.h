#pragma once

class Observable;

/**
    Receives the change codes of the Observable objects it watches (see ChangeCodes.h).

    An observer must remove itself from every source before it is destroyed. A parameter that is
    destroyed first tells its observers with ChangeCode::paramDestroyed.
*/
class Observer
{
public:
    virtual ~Observer() = default;

    /**
        Called on the thread that made the change (the audio thread for parameter changes made
        there), with the Observable part of the changed object and the change code. Receivers that
        need the object's class test it with dynamic_cast.
    */
    virtual void update (Observable* source, int code) = 0;
};
