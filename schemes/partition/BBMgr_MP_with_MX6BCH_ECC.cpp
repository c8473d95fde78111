// Registry entry only: this ID builds a "Qualcomm Multiple Partition style" manager; no ECC is
// computed under it.
#include "schemes/partition/BBMgr_QualcommMPF.h"

BB_SCHEME_REGISTER(0x128, "MP with MX6 BCH ECC", "BBMgr_MP_with_MX6BCH_ECC",
                   &BBMgr_QualcommMPF::Construct);
