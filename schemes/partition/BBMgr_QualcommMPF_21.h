// "Qualcomm Multiple Partition v2.1" (also "QMP v2.1 Enhance" and "QMP with Partial OOB
// Region"): the QMP v2.1 partition model as it is (QMP21PartitionMap.h).
#pragma once
#include "schemes/partition/QMP21PartitionMap.h"

class BBMgr_QualcommMPF_21 : public QMP21PartitionMap {
 public:
  explicit BBMgr_QualcommMPF_21(const BB_SCHEME_PARAMS& params);
  ~BBMgr_QualcommMPF_21() override;

  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
};
