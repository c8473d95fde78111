// "Skip bad blocks MLC3": skip bad blocks from block 0; in a program step every page whose image
// data (main and spare area) is all 0xFF is left unprogrammed.
#include <cstring>
#include <memory>

#include "bbm/SkipCommon.h"
#include "platform/debug.h"

namespace {

const char kFile[] = "BBMgr_Skip_MLC3";

class BBMgr_Skip_MLC3 : public SkipSchemeBase {
 public:
  explicit BBMgr_Skip_MLC3(const BB_SCHEME_PARAMS& params)
      : SkipSchemeBase(params, kFile),
        m_blank_page(new u8[m_page_sz_bytes]) {
    std::memset(m_blank_page.get(), 0xFF, m_page_sz_bytes);
  }
  ~BBMgr_Skip_MLC3() override { dbgprintf("BBMgr_Skip_MLC3: dtor\n"); }

  void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                   ImagePageInfo& window) override {
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
    mode = DATA_MODE_COMMON;
    const DEV_OP_INFO* op = m_prog_api_p->DevOpInfoGet();
    if (op == nullptr || op->dev_op != AlgorithmTypes::PROGRAM) return;
    if (std::memcmp(data[0], m_blank_page.get(), m_page_sz_bytes) != 0) return;
    SkipCommon::LeavePageOut(mode, data);
    dbgprintf("Page Skip on Blk = %u, Page = %u\n", block, page);
  }

 private:
  // One erased page, main and spare bytes.
  std::unique_ptr<u8[]> m_blank_page;
};

}  // namespace

BB_SCHEME_REGISTER(0x8B, "Skip bad blocks MLC3", "BBMgr_Skip_MLC3",
                   &BadBlockMgr::New<BBMgr_Skip_MLC3>);
