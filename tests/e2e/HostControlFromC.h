#pragma once

#include "LumoraHostControl.h"

#ifdef __cplusplus
extern "C"
{
#endif

/** The number of banks plus the presets of each, as a C host program counts them; -1 when a name is missing. */
int countBanksAndPresetsFromC (const HostControlTable* table);

/** hostLoadShow called from C. */
bool loadShowFromC (const HostControlTable* table, const char* show);

#ifdef __cplusplus
}
#endif
