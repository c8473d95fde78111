// Registry entry only: this ID builds a "Qualcomm Multiple Partition v2.1" manager.
#include "schemes/partition/BBMgr_QualcommMPF_21.h"

BB_SCHEME_REGISTER(0x10A, "QMP v2.1 Enhance", "BBMgr_QualcommMPF_21_Enhance",
                   &BBMgr_QualcommMPF_21::Construct);
