// The root of every algorithm object and the flash-algorithm base. Operations an algorithm does
// not implement report "not supported" (error 33) to the host and return at once.
#pragma once
#include "include/AlgorithmTypes.h"
#include "include/DevTables.h"
#include "platform/ProgAPI.h"
#include "platform/reg.h"
#include "platform/types.h"

class HVAlgorithm : public AlgorithmTypes {
 public:
  HVAlgorithm(DEVPARMS* parms, DEVPINS* pins);
  HVAlgorithm(DEVPARMS* parms, DEVPINS* pins, ALGO_TYPE_E type, PROG_API_TYPE_E api_type);

  virtual void ProgApiPtrSet(ProgAPI* api);
  virtual void Initialize();
  virtual DEVPARMS* GetDevParms();
  virtual DEVPINS* GetDevPins();
  virtual u32 AlgoTypeGet();
  virtual PROG_API_TYPE_E APITypeGet();
  virtual void PowerUp();
  virtual void PowerDown();

  // Destroys an algorithm object the host holds by its HVAlgorithm part.
  static void AlgorithmDestruct(HVAlgorithm* p);

  ProgAPI* m_pProgAPI;
  DEVPARMS* m_pDevParms;
  DEVPINS* m_pDevPins;
  u32 m_AlgoType;
  u32 m_ProgAPIType;
  u32 m_HostRegs[6];
  vreg16_p m_pCompDataReg;
  vreg16_p m_pCompMaskReg;

 protected:
  // Destroyed only through the tables of a derived family (AlgorithmDestruct).
  ~HVAlgorithm() = default;
};

#define FLASHALG_NOT_SUPPORTED(api, file)                                     \
  do {                                                                        \
    if ((api) != nullptr) (api)->ExceptionRaise(ALG_ERR_NOT_SUPPORTED, __LINE__, file, nullptr); \
  } while (0)

class FlashAlg : public HVAlgorithm {
 public:
  FlashAlg(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors);

  void ProgApiPtrSet(ProgAPI* api) override;

  virtual bool IDCheck() { FLASHALG_NOT_SUPPORTED(m_pFlashProgAPI, "include\\FlashAlg"); return false; }
  virtual ALG_RESULT BlankCheck() { FLASHALG_NOT_SUPPORTED(m_pFlashProgAPI, "include\\FlashAlg"); return ALG_RESULT_NOT_SUPPORTED; }
  virtual ALG_RESULT Erase() { FLASHALG_NOT_SUPPORTED(m_pFlashProgAPI, "include\\FlashAlg"); return ALG_RESULT_NOT_SUPPORTED; }
  virtual ALG_RESULT Program() { FLASHALG_NOT_SUPPORTED(m_pFlashProgAPI, "include\\FlashAlg"); return ALG_RESULT_NOT_SUPPORTED; }
  virtual ALG_RESULT Protect() { FLASHALG_NOT_SUPPORTED(m_pFlashProgAPI, "include\\FlashAlg"); return ALG_RESULT_NOT_SUPPORTED; }
  virtual ALG_RESULT Verify() { FLASHALG_NOT_SUPPORTED(m_pFlashProgAPI, "include\\FlashAlg"); return ALG_RESULT_NOT_SUPPORTED; }
  virtual DEVSECTORS* GetDevSectors() { return m_pDevSectors; }
  virtual u32 GetNumSectors() { return m_pDevParms != nullptr ? m_pDevParms->num_sectors : 0; }
  virtual ALG_RESULT Read() { FLASHALG_NOT_SUPPORTED(m_pFlashProgAPI, "include\\FlashAlg"); return ALG_RESULT_NOT_SUPPORTED; }
  virtual int Function1(void*, int) { FLASHALG_NOT_SUPPORTED(m_pFlashProgAPI, "include\\FlashAlg"); return 0; }
  virtual int Function2(void*, int) { FLASHALG_NOT_SUPPORTED(m_pFlashProgAPI, "include\\FlashAlg"); return 0; }
  virtual int Function3(void*, int) { FLASHALG_NOT_SUPPORTED(m_pFlashProgAPI, "include\\FlashAlg"); return 0; }
  virtual int Op1(void*, int) { FLASHALG_NOT_SUPPORTED(m_pFlashProgAPI, "include\\FlashAlg"); return 0; }
  virtual int Op2(void*, int) { FLASHALG_NOT_SUPPORTED(m_pFlashProgAPI, "include\\FlashAlg"); return 0; }
  virtual int Op3(void*, int) { FLASHALG_NOT_SUPPORTED(m_pFlashProgAPI, "include\\FlashAlg"); return 0; }
  virtual int EraseBlock(int) { FLASHALG_NOT_SUPPORTED(m_pFlashProgAPI, "include\\FlashAlg"); return 0; }
  virtual int ProgramBlock(int) { FLASHALG_NOT_SUPPORTED(m_pFlashProgAPI, "include\\FlashAlg"); return 0; }
  virtual int ProtectBlock(int) { FLASHALG_NOT_SUPPORTED(m_pFlashProgAPI, "include\\FlashAlg"); return 0; }
  virtual ~FlashAlg() = default;

  FlashProgAPI* m_pFlashProgAPI;
  DEVSECTORS* m_pDevSectors;
};
