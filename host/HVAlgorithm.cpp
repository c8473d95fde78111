#include "include/FlashAlg.h"
#include "include/FlashAlg64.h"
#include "host/LM_Phapi.h"
#include "platform/debug.h"

HVAlgorithm::HVAlgorithm(DEVPARMS* parms, DEVPINS* pins)
    : HVAlgorithm(parms, pins, ALGO_TYPE_BASE, PROG_API_TYPE_PROGAPI) {}

HVAlgorithm::HVAlgorithm(DEVPARMS* parms, DEVPINS* pins, ALGO_TYPE_E type,
                         PROG_API_TYPE_E api_type)
    : m_pProgAPI(nullptr), m_pDevParms(parms), m_pDevPins(pins), m_AlgoType(type),
      m_ProgAPIType(api_type), m_HostRegs{}, m_pCompDataReg(nullptr), m_pCompMaskReg(nullptr) {
  dbgprintf("HVAlgorithm Constructed\n");
}

void HVAlgorithm::ProgApiPtrSet(ProgAPI* api) {
  m_pProgAPI = api;
  if (APITypeGet() == PROG_API_TYPE_FLASH) LM_Phapi::LMRegisterAPI(api);
}

void HVAlgorithm::Initialize() {
  if (m_pProgAPI == nullptr) return;
  for (int i = 0; i < 6; i += 2) {
    m_HostRegs[i] = m_pProgAPI->AuxAddrGet();
    m_HostRegs[i + 1] = m_pProgAPI->GangDataPortGet();
  }
  m_pCompDataReg = vreg16_p(m_pProgAPI->CompDataRegGet());
  m_pCompMaskReg = vreg16_p(m_pProgAPI->CompMaskRegGet());
  dbgprintf("HVAlgorithm Initialized\n");
}

DEVPARMS* HVAlgorithm::GetDevParms() { return m_pDevParms; }
DEVPINS* HVAlgorithm::GetDevPins() { return m_pDevPins; }
u32 HVAlgorithm::AlgoTypeGet() { return m_AlgoType; }
PROG_API_TYPE_E HVAlgorithm::APITypeGet() { return static_cast<PROG_API_TYPE_E>(m_ProgAPIType); }

void HVAlgorithm::PowerUp() {
  if (m_pProgAPI == nullptr || m_pDevParms == nullptr) return;
  m_pProgAPI->SupplyASet(m_pDevParms->supply_a, true);
  m_pProgAPI->SupplyBSet(m_pDevParms->supply_b, true);
  m_pProgAPI->SupplyCSet(m_pDevParms->supply_c, true);
}

void HVAlgorithm::PowerDown() {
  if (m_pProgAPI == nullptr) return;
  m_pProgAPI->SupplyASet(0, true);
  m_pProgAPI->SupplyBSet(0, true);
  m_pProgAPI->SupplyCSet(0, true);
}

void HVAlgorithm::AlgorithmDestruct(HVAlgorithm* p) {
  if (p == nullptr) return;
  const u32 type = p->AlgoTypeGet();
  switch (type) {
    case ALGO_TYPE_3:
    case ALGO_TYPE_4:
      if (auto* flash = dynamic_cast<FlashAlg*>(p)) delete flash;
      return;
    case ALGO_TYPE_FLASH64:
    case ALGO_TYPE_8:
    case ALGO_TYPE_9: {
      // The whole object starts at its AlgImagePaging part, ahead of the part the host holds.
      auto* whole = dynamic_cast<AlgImagePaging*>(p);
      if (whole == nullptr) return;
      if (p->m_AlgoType & ALGO_TYPE_IN_ALIGNED_BUF) {
        dbgprintf("HVAlg Destruct: manual delete from LM_Phapi buffer\n");
        whole->~AlgImagePaging();
        LM_Phapi::AlignedBufFree(whole);
      } else {
        delete whole;
      }
      return;
    }
    case ALGO_TYPE_6:
      if (auto* whole = dynamic_cast<AlgImagePaging*>(p)) delete whole;
      return;
    default:
      return;
  }
}
