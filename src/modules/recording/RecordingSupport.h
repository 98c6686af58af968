#pragma once

#include "engine/params/ADspParam.h"
#include "platform/MessageThread.h"

#include <cmath>

namespace recording_support
{
/**
    A parameter's value as an observer reads it where the change was made: the value set on the
    message thread (which never reads the audio thread's slice), the first sample of the slice
    elsewhere (so that a driven parameter gives what drives it). Whole numbers by truncation.
*/
inline float currentValue (const ADspParam& param) noexcept
{
    return platform::isMessageThread() ? param.getValue() : param.getValueAt (0);
}

inline int wholeValue (const ADspParam& param) noexcept
{
    const float value = currentValue (param);
    return std::isfinite (value) ? (int) value : 0;
}
} // namespace recording_support
