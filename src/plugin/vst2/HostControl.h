#pragma once

#include "include/LumoraHostControl.h"

/**
    The process's one host control table (see LumoraHostControl.h), which the VST2 entry hands to
    the host program in every plug-in record. Its fifteen functions act on the live instance's engine,
    on ShowManager, on the DMX universe's process-wide switches and on an existing DmxHandler.
*/
HostControlTable* hostControlTable() noexcept;

/** How long a table call waits for the message thread before it gives its empty answer. */
constexpr int hostControlWaitMs = 2000;
