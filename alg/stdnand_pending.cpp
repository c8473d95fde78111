// Slots of StdNand whose operations live in sources of their own. Each definition here goes
// when its operation lands. Until then the slots inherited from FlashAlg64 answer as its
// defaults do (error 33 from include\FlashAlg64), Initialize runs the HVAlgorithm part's, and
// StdNand's own slots report error 33 from ..\stdnand.
#include "alg/stdnand.h"
#include "host/LM_Phapi.h"

namespace {

const char kFile[] = "..\\stdnand";

void NotBuilt(int line) {
  ExcErrorMsg(ALG_ERR_NOT_SUPPORTED, static_cast<u16>(line), kFile, nullptr);
}

}  // namespace

void StdNand::Initialize() { HVAlgorithm::Initialize(); }
void StdNand::PowerUp() { FlashAlg64::PowerUp(); }
void StdNand::PowerDown() { FlashAlg64::PowerDown(); }
bool StdNand::IDCheck() { return FlashAlg64::IDCheck(); }
ALG_RESULT StdNand::BlankCheck() { return FlashAlg64::BlankCheck(); }
ALG_RESULT StdNand::Erase() { return FlashAlg64::Erase(); }
ALG_RESULT StdNand::Protect() { return FlashAlg64::Protect(); }
ALG_RESULT StdNand::Program(ImagePageInfo& ipi) { return FlashAlg64::Program(ipi); }
ALG_RESULT StdNand::Verify(ImagePageInfo& ipi) { return FlashAlg64::Verify(ipi); }
ALG_RESULT StdNand::VerifySecProt() { return FlashAlg64::VerifySecProt(); }
ALG_RESULT StdNand::Read(ImagePageInfo& ipi) { return FlashAlg64::Read(ipi); }
ALG_RESULT StdNand::ReadSecProt() { return FlashAlg64::ReadSecProt(); }

bool StdNand::IDCheckNoDieSwitch(char*) { NotBuilt(__LINE__); return false; }
void StdNand::SetUpPrePowerUp() { NotBuilt(__LINE__); }
void StdNand::SetUpPostPowerUp() { NotBuilt(__LINE__); }
ALG_RESULT StdNand::ProgStatusCheck() { NotBuilt(__LINE__); return ALG_RESULT_NOT_SUPPORTED; }
ALG_RESULT StdNand::GetProgResult(u32, u32*, u32) {
  NotBuilt(__LINE__);
  return ALG_RESULT_NOT_SUPPORTED;
}
int StdNand::EraseBlock(u32, u32*, u32*) { NotBuilt(__LINE__); return ALG_RESULT_NOT_SUPPORTED; }
int StdNand::ProgramBlock_Std(ImagePageInfo&, u32, u32*) {
  NotBuilt(__LINE__);
  return ALG_RESULT_NOT_SUPPORTED;
}
int StdNand::ProgramBlock_SM(ImagePageInfo&, u32, u32*) {
  NotBuilt(__LINE__);
  return ALG_RESULT_NOT_SUPPORTED;
}
int StdNand::VerifyBlock_Std(ImagePageInfo&, u32, u32*) {
  NotBuilt(__LINE__);
  return ALG_RESULT_NOT_SUPPORTED;
}
int StdNand::VerifyBlock_SM(ImagePageInfo&, u32, u32*) {
  NotBuilt(__LINE__);
  return ALG_RESULT_NOT_SUPPORTED;
}
ALG_RESULT StdNand::PreProgVeriBlocks() { NotBuilt(__LINE__); return ALG_RESULT_NOT_SUPPORTED; }
void StdNand::PreProgVeriBlocksFlagRestore() { NotBuilt(__LINE__); }
ALG_RESULT StdNand::BlankCheckOTP() { NotBuilt(__LINE__); return ALG_RESULT_NOT_SUPPORTED; }
ALG_RESULT StdNand::ProgramOTP(ImagePageInfo&) {
  NotBuilt(__LINE__);
  return ALG_RESULT_NOT_SUPPORTED;
}
ALG_RESULT StdNand::VerifyOTP(ImagePageInfo&) {
  NotBuilt(__LINE__);
  return ALG_RESULT_NOT_SUPPORTED;
}
ALG_RESULT StdNand::ReadOTP(ImagePageInfo&) { NotBuilt(__LINE__); return ALG_RESULT_NOT_SUPPORTED; }
bool StdNand::BlockNumTranslate(u32, u32*, u32*, u32*) { NotBuilt(__LINE__); return false; }
bool StdNand::MisCompare(DEV_OP_E, u8, u32, u16) { NotBuilt(__LINE__); return false; }
bool StdNand::CheckDieExist(u32, u32*) { NotBuilt(__LINE__); return false; }
bool StdNand::SwitchToDie(u32, u32*) { NotBuilt(__LINE__); return false; }
int StdNand::GetBBMarkPages(int) { NotBuilt(__LINE__); return 0; }
int StdNand::GetRealBBMarkPage(int, int) { NotBuilt(__LINE__); return 0; }

