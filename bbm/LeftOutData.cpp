/*
 * Reports image data that would otherwise be dropped without notice during programming. Check
 * first narrows the DUT mask, and only for DUTs still due does it ask Programming and scan the
 * page with Erased. m_reported carries state between calls.
 */
#include "bbm/LeftOutData.h"

#include "host/LM_Phapi.h"
#include "include/AlgorithmTypes.h"

namespace bbm {

bool LeftOutDataGuard::Programming(FlashProgAPI* api) {
  const DEV_OP_INFO* op = api->DevOpInfoGet();
  return op != nullptr &&
         (op->dev_op == AlgorithmTypes::PROGRAM || op->dev_op == AlgorithmTypes::PROGRAM_VERIFY);
}

bool LeftOutDataGuard::Erased(const u8* data, u32 bytes) {
  for (u32 i = 0; i < bytes; ++i)
    if (data[i] != 0xFF) return false;
  return true;
}

u16 LeftOutDataGuard::Check(FlashProgAPI* api, u32 block, u32 page, const u8* image, u32 bytes,
                            u16 dut_mask) {
  // With dut_mask 0xF, active DUTs 0x7 and DUT 0 already in m_reported, due is 0x6.
  const u16 due = static_cast<u16>(dut_mask & ::ActiveDUTMaskGet() & 0xF & ~m_reported);
  if (due == 0 || image == nullptr || !Programming(api) || Erased(image, bytes)) return 0;
  for (u32 d = 0; d < 4; ++d)
    if ((due & (1u << d)) != 0)
      api->DutFailReport(AlgorithmTypes::PROGRAM, static_cast<u8>(1u << d), block << 12 | page, 0);
  m_reported = static_cast<u16>(m_reported | due);
  return due;
}

}  // namespace bbm
