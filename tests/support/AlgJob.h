// The steps every whole-job harness takes with its algorithm object on the simulated host:
// connecting and powering up, the windows of image blocks, and the end of the job.
//
//   nand_ = StdNand::CreateObj(...);
//   ASSERT_NE(nand_, nullptr);
//   algjob::PowerUp(*nand_, host());
//   ...
//   return algjob::RunBlocks(*nand_, buf_, beg, num, pages, page_bytes, program, ImagePage);
//   ...
//   algjob::Close(nand_);                // in the harness's destructor
#pragma once
#include <algorithm>
#include <cstddef>
#include <vector>

#include "alg/stdnand.h"
#include "host/LM_Phapi.h"
#include "platform/debug.h"
#include "sim/Host.h"

namespace algjob {

// Connects the object to the host, sets the job up and powers the sockets up.
inline void PowerUp(StdNand& nand, sim::Host& host) {
  static_cast<HVAlgorithm*>(&nand)->ProgApiPtrSet(&host);
  nand.Initialize();
  nand.PowerUp();
}

// Powers down (when powered; a failing power-down is left to the tests that look for it) and
// destroys the object; nand is null afterwards.
inline void End(StdNand*& nand, bool powered = true) {
  if (nand == nullptr) return;
  if (powered) {
    try {
      nand->PowerDown();
    } catch (...) {
    }
  }
  HVAlgorithm::AlgorithmDestruct(nand);
  nand = nullptr;
}

// End, then the module's buffers and the debug log taken, ready for the next job.
inline void Close(StdNand*& nand, bool powered = true) {
  End(nand, powered);
  LM_Phapi::ModuleExit();
  platform::DebugTake();
}

// A window of logical blocks beg .. beg + num - 1 over bytes [data, data + size) that sit at
// `offset` of the image.
inline ImagePageInfo Window(u8* data, size_t size, u64 offset, u32 beg, u32 num) {
  ImagePageInfo w{};
  w.beg_data_p = data;
  w.end_data_p = data + size - 1;
  w.img_offset_lo = static_cast<u32>(offset);
  w.img_offset_hi = static_cast<u32>(offset >> 32);
  w.beg_block = beg;
  w.num_blocks = num;
  w.sb_img_offset = ~0ull;
  return w;
}

// buf holds logical blocks beg .. beg + num - 1 of `pages` pages of page_bytes, page(block,
// page) each, one after another.
template <class PageFn>
void FillBlocks(std::vector<u8>& buf, u32 beg, u32 num, u32 pages, u32 page_bytes, PageFn&& page) {
  buf.assign(static_cast<size_t>(num) * pages * page_bytes, 0xFF);
  for (u32 b = 0; b < num; ++b)
    for (u32 p = 0; p < pages; ++p) {
      const std::vector<u8> bytes = page(beg + b, p);
      std::copy_n(bytes.begin(), std::min<size_t>(bytes.size(), page_bytes),
                  buf.begin() + static_cast<std::ptrdiff_t>((static_cast<size_t>(b) * pages + p) *
                                                            page_bytes));
    }
}

// Program or verify logical blocks beg .. beg + num - 1 from a window of their own (buf),
// holding page(block, page).
template <class PageFn>
ALG_RESULT RunBlocks(StdNand& nand, std::vector<u8>& buf, u32 beg, u32 num, u32 pages,
                     u32 page_bytes, bool program, PageFn&& page) {
  FillBlocks(buf, beg, num, pages, page_bytes, page);
  const u64 block_bytes = u64{pages} * page_bytes;
  ImagePageInfo w = Window(buf.data(), buf.size(), beg * block_bytes, beg, num);
  return program ? nand.Program(w) : nand.Verify(w);
}

}  // namespace algjob
