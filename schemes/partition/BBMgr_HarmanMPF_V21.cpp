// Registry entry only: this ID builds a "Qualcomm Multiple Partition style" manager.
#include "schemes/partition/BBMgr_QualcommMPF.h"

BB_SCHEME_REGISTER(0xA7, "Harman Multiple Partition V2.1", "BBMgr_HarmanMPF_V21",
                   &BBMgr_QualcommMPF::Construct);
