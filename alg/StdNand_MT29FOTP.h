// The NAND algorithm for devices whose OTP area is reached with OTP command prefixes, or in the
// OTP operation mode that SET FEATURES 90h switches on ("MT29FCMD" nonzero), and locked with the
// OTP protect command.
#pragma once
#include "alg/stdnand.h"

class StdNand_MT29FOTP : public StdNand {
 public:
  static StdNand_MT29FOTP* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors,
                                     StdNandParamsPins* params, NAND_OTP_Info* otp,
                                     u32 die_avail_start, u32 die_data_start, u32 die_avail_end,
                                     u32 die_data_end, u32 whole_avail_size,
                                     bool use8BitBBMarking);
  static StdNand_MT29FOTP* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors,
                                     StdNandParamsPins* params, NAND_OTP_Info* otp,
                                     NandDieInfo* dies, u32 die_avail_start, u32 die_data_start,
                                     u32 die_avail_end, u32 die_data_end, u32 whole_avail_size,
                                     bool use8BitBBMarking);
  static StdNand_MT29FOTP* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORGROUPS* groups,
                                     StdNandParamsPins* params, NAND_OTP_Info* otp,
                                     NandDieInfo* dies, DEVPARMS_64* parms64, ALGO_TYPE_E type,
                                     u64 die_avail_start, u64 die_data_start, u64 die_avail_end,
                                     u64 die_data_end, u64 whole_avail_size,
                                     bool use8BitBBMarking);

  ~StdNand_MT29FOTP() override;

  ALG_RESULT ProgStatusCheck() override;
  ALG_RESULT BlankCheckOTP() override;
  ALG_RESULT ProgramOTP(ImagePageInfo& ipi) override;
  ALG_RESULT VerifyOTP(ImagePageInfo& ipi) override;
  ALG_RESULT ReadOTP(ImagePageInfo& ipi) override;
  ALG_RESULT Protect() override;
  // all: every OTP sector in the window, selected by the host or not.
  virtual ALG_RESULT ReadOTP(ImagePageInfo& ipi, bool all);
  virtual void EnterOTPMode();
  virtual void ExitOTPMode();

  // A command cycle and the page address of each DUT's block.
  void CmdAddrLatch(u8 command, const u32 block[4], u16 page, u16 column, bool rowOnly);
  // Status read until every DUT passes or prog_timeout reads; the DUTs still failing.
  u8 StatusCheck(bool protect);

 protected:
  StdNand_MT29FOTP(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* params,
                   NAND_OTP_Info* otp, u32 die_avail_start, u32 die_data_start,
                   u32 die_avail_end, u32 die_data_end, u32 whole_avail_size,
                   bool use8BitBBMarking);
  StdNand_MT29FOTP(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* params,
                   NAND_OTP_Info* otp, NandDieInfo* dies, u32 die_avail_start,
                   u32 die_data_start, u32 die_avail_end, u32 die_data_end,
                   u32 whole_avail_size, bool use8BitBBMarking);
  StdNand_MT29FOTP(DEVPARMS* parms, DEVPINS* pins, DEVSECTORGROUPS* groups,
                   StdNandParamsPins* params, NAND_OTP_Info* otp, NandDieInfo* dies,
                   DEVPARMS_64* parms64, ALGO_TYPE_E type, u64 die_avail_start,
                   u64 die_data_start, u64 die_avail_end, u64 die_data_end,
                   u64 whole_avail_size, bool use8BitBBMarking);

 private:
  template <typename... Args>
  static StdNand_MT29FOTP* Place(Args&&... args);
};
