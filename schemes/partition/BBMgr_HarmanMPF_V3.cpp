// Registry entry only: this ID builds a "Qualcomm Multiple Partition style" manager.
#include "schemes/partition/BBMgr_QualcommMPF.h"

BB_SCHEME_REGISTER(0x100, "Harman Multiple Partition V3 Qoros", "BBMgr_HarmanMPF_V3",
                   &BBMgr_QualcommMPF::Construct);
