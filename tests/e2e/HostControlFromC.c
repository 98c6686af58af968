/* A host program's use of the host control table written in C: the header compiles as C and the
   entries are called through it with C's types. */

#include "HostControlFromC.h"

int countBanksAndPresetsFromC (const HostControlTable* table)
{
    int total = 0;
    const int banks = table->hostGetBankCount();

    for (int i = 0; i < banks; ++i)
    {
        /* The name lives until the next bank call: copy it first. */
        char bank[256] = {0};
        const char* name = table->hostGetBankName (i);

        if (name == 0)
            return -1;

        for (int c = 0; c < 255 && name[c] != 0; ++c)
            bank[c] = name[c];

        total += 1 + table->hostGetPresetCount (bank);
    }

    return total;
}

bool loadShowFromC (const HostControlTable* table, const char* show)
{
    return table->hostLoadShow (show);
}
