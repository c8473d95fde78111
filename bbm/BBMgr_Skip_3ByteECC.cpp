// Registry entry only: this ID builds a "Skip Bad Blocks" manager; no ECC is computed under it.
#include "bbm/BBMgr_Skip.h"

BB_SCHEME_REGISTER(0x116, "Skip With 3 ByteECC", "BBMgr_Skip_3ByteECC", &BBMgr_Skip::Construct);
