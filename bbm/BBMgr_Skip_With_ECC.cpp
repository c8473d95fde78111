// Registry entry only: this ID builds a "Skip Bad Blocks" manager; no ECC is computed under it.
#include "bbm/BBMgr_Skip.h"

BB_SCHEME_REGISTER(0x12B, "Skip Bad Blocks with ECC", "BBMgr_Skip_With_ECC",
                   &BBMgr_Skip::Construct);
