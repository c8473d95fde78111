// Registry entry only: this ID builds a "Qualcomm Multiple Partition style" manager.
#include "schemes/partition/BBMgr_QualcommMPF.h"

BB_SCHEME_REGISTER(0x126, "Harman Multiple Partition v4.1", "BBMgr_HarmanMPF_V41",
                   &BBMgr_QualcommMPF::Construct);
