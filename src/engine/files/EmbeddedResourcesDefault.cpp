#include "engine/files/EmbeddedResourceTable.h"

// The table of a binary that links no resource table: empty. This must stay the only definition
// in its own source file, so that it is a member of the engine library of its own, which the
// linker takes only when no resource table defined the function first (see EmbeddedResourceTable.h).
EmbeddedResourceTable getLinkedResourceTable() noexcept
{
    return {};
}
