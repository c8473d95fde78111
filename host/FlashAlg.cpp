#include "include/FlashAlg.h"

FlashAlg::FlashAlg(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors)
    : HVAlgorithm(parms, pins, ALGO_TYPE_FLASH, PROG_API_TYPE_FLASH),
      m_pFlashProgAPI(nullptr),
      m_pDevSectors(sectors) {}

void FlashAlg::ProgApiPtrSet(ProgAPI* api) {
  HVAlgorithm::ProgApiPtrSet(api);
  m_pFlashProgAPI = api;
}
