// Slots of StdNand whose operations live in sources of their own. Each definition here goes
// when its operation lands. Until then the slots inherited from FlashAlg64 answer as its
// defaults do (error 33 from include\FlashAlg64), Initialize runs the HVAlgorithm part's, and
// StdNand's own slots report error 33 from ..\stdnand.
#include "alg/stdnand.h"
#include "bbm/BadBlockMgr.h"
#include "host/LM_Phapi.h"
#include "hw/NANDAPI.h"
#include "platform/board.h"

namespace {

const char kFile[] = "..\\stdnand";

void NotBuilt(int line) {
  ExcErrorMsg(ALG_ERR_NOT_SUPPORTED, static_cast<u16>(line), kFile, nullptr);
}

}  // namespace

ALG_RESULT StdNand::Protect() { return FlashAlg64::Protect(); }
ALG_RESULT StdNand::VerifySecProt() { return FlashAlg64::VerifySecProt(); }
ALG_RESULT StdNand::ReadSecProt() { return FlashAlg64::ReadSecProt(); }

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
