#pragma once

class ADspParam;

/**
    Listener of a user's gestures on parameters: the controls call beginGesture() when a drag
    starts, parameterChanged() after each value they set, and endGesture() when the drag ends. The
    plug-in processor implements it for host automation, the editor's main view for its own use.
    Message thread.
*/
class ADspParamListener
{
public:
    virtual ~ADspParamListener() = default;

    /** A gesture on the parameter starts. Does nothing unless overridden. */
    virtual void beginGesture (ADspParam* /*param*/) {}

    /** The control has set a new value on the parameter. */
    virtual void parameterChanged (ADspParam* param) = 0;

    /** The gesture on the parameter ends. Does nothing unless overridden. */
    virtual void endGesture (ADspParam* /*param*/) {}
};
