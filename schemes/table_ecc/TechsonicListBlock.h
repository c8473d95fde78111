// The list-block skip layout of "Techsonic Mode4 style" (0x35) and "Techsonic Mode5 style"
// (0x48). Each socket's first good block holds, in every page, the list page of that socket's
// bad blocks:
//   0 .. 12   the layout's 13-character magic text, then 00, FF FF
//   16        n + 1 (n = the socket's listed bad blocks): one byte (Mode4) or 16-bit LE (Mode5)
//   then      00 00, and the n blocks in ascending order, each 16-bit little-endian
// the rest of the page 0xFF. The image follows from logical position 1 on, skip-mapped. The
// list block is the last logical block the job programs. A nonzero "device blocks offset" k
// leaves the list block out and starts the image at logical position k + 1.
#pragma once
#include "bbm/BBMgr_Skip.h"
#include "bbm/HostServices.h"

class TechsonicListBlock : public BBMgr_Skip {
 public:
  struct Layout {
    const char* magic;  // 13 characters
    u32 count_bytes;    // width of the n + 1 field at byte 16
    // Mode5: the list block is counted only when the device limit is the smaller one (an image
    // below it gives its last block to the list), and it is selected for erase and program.
    bool mode5;
    const char* dtor_trace;
    const char* file;  // the name error reports carry
  };

  static const char* const m_spec_func_offset;

  TechsonicListBlock(const BB_SCHEME_PARAMS& params, const Layout& layout)
      : BBMgr_Skip(params), m_layout(layout) {}
  ~TechsonicListBlock() override;

  void Initialize() override;
  using BBMgr_Skip::BlockNumTranslate;
  void BlockNumTranslate(u32 block, u32 phys[4]) override;
  u32 NumBlocksProgGet() override;
  u32 NumBlocksReadGet() override;
  void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                   ImagePageInfo& window) override;
  bool BadBlocksReadNotify() override;

 private:
  // m_dev_blocks - offset - maximum bad blocks.
  u32 Room() const;
  bool HasListBlock() const { return m_dwBlockOffset == 0; }
  void ComposeListPage(u32 d);

  Layout m_layout;
  bbm::HostArrays<u8> m_pListPage;
  u32 m_dwBlockOffset = 0;
};
