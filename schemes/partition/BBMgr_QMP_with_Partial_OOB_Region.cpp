// Registry entry only: this ID builds a "Qualcomm Multiple Partition v2.1" manager.
#include "schemes/partition/BBMgr_QualcommMPF_21.h"

BB_SCHEME_REGISTER(0x125, "QMP with Partial OOB Region", "BBMgr_QMP_with_Partial_OOB_Region",
                   &BBMgr_QualcommMPF_21::Construct);
