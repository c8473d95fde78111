// Registry entry only: this ID builds a "Skip Bad Blocks" manager.
#include "bbm/BBMgr_Skip.h"

BB_SCHEME_REGISTER(0xB5, "Skip with Atmel BBM Largepage", "BBMgr_Skip_Atmel_BBM_Largepage",
                   &BBMgr_Skip::Construct);
