// The dBBM5.00 header of the FlashFX 3.3 and FlashFX Tera reserved areas, and
// the parts of those schemes that work on it.
//
// The reserve is the top R blocks of the device (N blocks). The header (48 + 4R
// bytes, little endian) holds the geometry, the reserve and one remap entry per
// reserve block: block N - 1 - j at offset 48 + 4j (block b at 44 + 4 (N - b)).
// Entries: 0xFFFFFFFF free, a replacement block the bad block it stands for, a
// bad reserve block its own number, the two header blocks their own numbers
// with 1 in bits 28-31. CRC-32 (IEEE 802.3) over the header with bytes 44-47
// zero, stored low byte first at 44. On a 16-bit bus the finished header is
// pair-swapped.
//
// The header block's pages 0 .. header bytes / main take the header (page p:
// header bytes p x main ..), the rest of each page as the image's.
#pragma once
#include "bbm/BadBlockMgr.h"
#include "bbm/BadList.h"
#include "platform/types.h"

#include <memory>

namespace DbbmHeader {

constexpr u32 kFixedBytes = 48;
constexpr u32 kCrcOffset = 44;
constexpr u32 kHeaderNibble = 0x10000000;
constexpr u32 kNoBlock = 0xFFFFFFFFu;

inline u32 HeaderBytes(u32 reserve_blocks) { return kFixedBytes + 4 * reserve_blocks; }
// The smallest s >= 1 with 2^s >= main bytes.
u8 PageShift(u32 main_bytes);
// Page p of the header block carries header bytes.
inline bool IsHeaderPage(u32 page, u32 header_bytes, u32 main_bytes) {
  return main_bytes != 0 && page <= header_bytes / main_bytes;
}

struct Fields {
  u32 serial;
  u32 pages_per_blk;
  u32 main_bytes;
  u32 dev_blocks;      // N
  u32 reserve_blocks;  // R
};

// One socket's header in 8-bit byte order (bytes 0 .. HeaderBytes(R) - 1 of
// buf), CRC included: the remap entry of every listed block with a replacement
// in the reserve (listed reserve blocks that stand for themselves among them),
// then the two header blocks.
void Build(u8 *buf, const Fields &f, const bbm::BadList &list, u32 header, u32 header_next);

// Each socket's header (Build) into buf[d], then in bus order (the manager's
// swap). False at the first socket without a buffer.
bool BuildAll(BadBlockMgr &mgr, const Fields &f, u8 *const buf[4], const u32 header[4],
              const u32 header_next[4]);

// The CRC of a finished header (bytes 44-47 taken as zero).
u32 Crc(const u8 *header, u32 bytes);

// The replacement walk of one socket over its list (ascending). A listed block
// above N - bad_max stands for itself. Every other one takes the next free
// block counted down from the top, past the two header blocks and the listed
// blocks, and never below N - bad_max: the two reserve blocks below that carry
// image data. A block for which none is left gets 0 (no block). False when the
// reserve ran out.
bool AssignReplacements(BadBlockMgr::BadBlkTable *table, u32 count, u32 dev_blocks, u32 bad_max,
                        u32 header, u32 header_next);

// Socket d's header blocks as found (bbm::kNoGood: none) into header_blk and
// next_blk, then its replacements (AssignReplacements). Without both header
// blocks neither gets a block, no listed block a replacement, and the socket
// fails with "FAILED to found m_HeaderPhyBlock at dut%d" (header_reported) or
// "... m_HeaderPhyBlockNext ..."; a reserve that runs out fails it too. True:
// the host asked to stop the job.
bool PlaceHeaders(BadBlockMgr &mgr, u32 d, u64 header, u64 next, bool header_reported,
                  u32 &header_blk, u32 &next_blk);

// Physical block of logical on each socket: the socket's header block for
// header_logical; else its own, or its replacement when listed; a listed
// block without one has none (0xFFFFFFFF).
void Translate(const BadBlockMgr &mgr, u32 logical, u32 header_logical, const u32 header[4],
               u32 phys[4]);

// Page p of the header block into out (page_bytes): the image's page (null:
// 0xFF) with its main area replaced by header bytes p x main_bytes ..
void HeaderPage(u8 *out, const u8 *image, const u8 *header, u32 page, u32 main_bytes,
                u32 page_bytes);

// The reserve's parameters: "BB: max allowed" when below dev_blocks, else
// default_max, as the bad-block limit (returned; traced with the reserve of two
// blocks more), and "Serial Number" into serial (0 when not given).
u32 ReadReserve(FlashProgAPI *api, u32 dev_blocks, u32 default_max, u32 &serial);

// The header buffer (header bytes and one page) and one page buffer per
// socket, filled with 0xFF, owned by store. False when the heap refuses one.
bool AllocBuffers(std::unique_ptr<u8[]> store[8], u32 header_bytes, u32 page_bytes, u8 *header[4],
                  u8 *page[4]);

// The block selection of the area: the set-up notes (an image shorter than the
// device, whose block last_block on must be empty; the reserve truncated from
// the data file), the reserve blocks the image reaches deselected but the
// header block, one commit, and the load note.
void SelectArea(FlashProgAPI *api, u32 img_blocks, u32 dev_blocks, u32 last_block, u32 bad_max,
                u32 header);

// Software Hamming code of count bytes (index bits above 8 not used): O, the
// exclusive or of the 12-bit bit addresses 8i + b of the one bits, in bits
// 0-11, and E, that of their complements, in bits 12-23. 512 bytes of 0xFF give
// 0.
u32 NANDCalcSwEcc(const u8 *data, u32 count);
// The code as stored: complemented, low byte first.
void SwEccBytes(u32 code, u8 out[3]);

}  // namespace DbbmHeader
