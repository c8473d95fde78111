// A NAND flash device in one socket of the simulated programmer: an SLC device of a given
// geometry running the command set the algorithm uses (reset, read ID, read, program, erase, read
// status, get and set features, OTP entry), with a page register, model time, sparse storage and
// injectable faults.
//
// Large page (main area above 512 bytes): 00h-address-30h reads, two column cycles. Small page
// (512-byte main area): one column cycle, the read starts at the last address cycle, and the
// pointer commands choose where reads and programs start: 00h the main area, 01h its second half
// (x8 only, for the next operation), 50h the spare area (column = offset in it), kept until 00h
// or reset.
//
// Byte order: a page is stored as the bytes the device holds, column 0 first. On a 16-bit device
// bus word w of a page is bytes 2w (bits 8-15) and 2w + 1 (bits 0-7).
#pragma once
#include <array>
#include <memory>
#include <vector>

#include "platform/types.h"

namespace sim {

struct NandGeometry {
  u32 blocks = 1024;
  u32 pages_per_block = 64;
  u32 main_bytes = 2048;
  u32 spare_bytes = 64;
  u32 width = 8;        // bus width in bits: 8 or 16
  u32 col_cycles = 2;   // column address cycles
  u32 row_cycles = 2;   // row address cycles
  u32 otp_pages = 32;   // pages of the OTP area

  u32 PageBytes() const { return main_bytes + spare_bytes; }
  bool SmallPage() const { return main_bytes <= 512; }
  u32 Rows() const { return blocks * pages_per_block; }
};

// How the device reaches its OTP area.
enum class OtpAccess {
  // A command prefix (otp_prefix) switches the next page command to the OTP area, until reset.
  kPrefix,
  // SET FEATURES 90h with P1 bit 0 enters OTP operation mode (ordinary read and program commands
  // reach the OTP area, a program of otp_protect_page locks it); AFh/A0h/A5h are OTP read,
  // program and protect commands that work in normal mode.
  kFeature,
};

struct BitFlip {
  u32 block;
  u32 page;
  u32 byte;  // byte offset in the page
  u8 bit;
};

struct PageAddress {
  u32 block;
  u32 page;
  bool operator==(const PageAddress&) const = default;
};

// Faults, changeable while the device runs.
struct NandFaults {
  static constexpr u32 kAnyPage = 0xFFFFFFFF;
  // Program of these pages fails (status fail bit, contents unchanged); page kAnyPage = the block.
  std::vector<PageAddress> program_fail;
  // Erase of these blocks fails (status fail bit, contents unchanged).
  std::vector<u32> erase_fail;
  // Bits inverted in the page register on every read of the page (storage stays).
  std::vector<BitFlip> read_flips;
  // The device never becomes ready (ready/busy stuck busy).
  bool never_ready = false;
  // A second program of a page without an erase fails instead of clearing more bits.
  bool fail_on_reprogram = false;
};

struct NandConfig {
  bool present = true;
  NandGeometry geometry;
  // READ ID output from address 00h: maker, device, then the extra ID bytes.
  std::vector<u8> id = {0xC2, 0xF1, 0x80, 0x95, 0x02};
  OtpAccess otp_access = OtpAccess::kPrefix;
  std::vector<u8> otp_prefix = {0x30, 0x65};
  u32 otp_protect_page = 1;
  // Factory bad blocks: spare byte mark_byte (16-bit bus: the bus word there) of each mark page
  // reads mark_value.
  std::vector<u32> bad_blocks;
  std::vector<u32> bad_block_mark_pages = {0, 1};
  u32 mark_byte = 0;
  u8 mark_value = 0x00;
  // WP# asserted: status bit 7 clear, program and erase do nothing.
  bool write_protected = false;
  NandFaults faults;
  // Starting contents (as if programmed once).
  struct Page {
    u32 block;
    u32 page;
    std::vector<u8> data;
  };
  std::vector<Page> contents;
};

struct NandStats {
  u64 array_reads = 0;
  u64 programs = 0;
  u64 program_fails = 0;
  u64 reprograms = 0;  // programs of a page already programmed since its erase
  u64 erases = 0;
  u64 erase_fails = 0;
  u64 resets = 0;
  u64 otp_reads = 0;
  u64 otp_programs = 0;
  u64 commands_while_busy = 0;  // ignored commands other than 70h and FFh
  u64 reads_while_busy = 0;     // data read before the array was ready
  u64 address_overflows = 0;    // row addresses beyond the device (upper bits ignored)
  u64 unknown_commands = 0;
};

using PageData = std::shared_ptr<const std::vector<u8>>;

// Page buffers shared by the devices of one programmer: four devices programmed with the same
// data in one gang cycle keep one copy.
class PageStore {
 public:
  PageData Intern(const std::vector<u8>& data);
  // Intern for a programmed page: null when the page reads all 0xFF (erased).
  PageData InternPage(const std::vector<u8>& data);
  u64 Buffers() const { return buffers_; }

 private:
  PageData last_;
  u64 buffers_ = 0;
};

class NandDevice {
 public:
  NandDevice(const NandConfig& config, PageStore& store);

  const NandConfig& config() const { return config_; }
  const NandGeometry& geometry() const { return geo_; }

  // ---- bus cycles (delivered by the FPGA); values are bus words, an x8 device uses bits 0-7 ----
  void Command(u8 cmd, u64 now);
  void Address(u8 byte, u64 now);
  void DataIn(u16 word, u64 now);
  u16 DataOut(u64 now);
  // The next data-out cycle returns the status register.
  bool StatusOutput() const { return out_ == Out::kStatus; }
  // Page data cycles in bulk (the state machine): bytes in device order, whole bus words.
  void DataInBytes(const u8* data, u32 bytes, u64 now);
  void DataOutBytes(u8* data, u32 bytes, u64 now);
  // A run of n data-in cycles of bus words values[i] (the CPU driving a data port), the first
  // at first_ns and none earlier than that: taken at once where they all land in the page
  // register (true); false and nothing done otherwise.
  template <typename T>
  bool DataInRun(const T* values, u32 n, u64 first_ns);
  // The page-register bytes that the next data-out cycles return (two per cycle on x16), the
  // first of them at first_ns: null unless they are plain register reads; cycles is cut to
  // those that stay in the register. DataOutSkip then takes cycles.
  const u8* DataOutSpan(u32& cycles, u64 first_ns);
  void DataOutSkip(u32 cycles) { col_ += geo_.width == 16 ? 2 * cycles : cycles; }

  // Ready/busy: busy until this time (all ones: never ready).
  u64 BusyUntil() const { return busy_until_; }
  bool Ready(u64 now) const { return now >= busy_until_; }
  // Status register: 0x80 not write-protected, 0x40 ready, 0x20 array ready, 0x01 last
  // program or erase failed.
  u8 Status(u64 now) const;

  // ---- contents ----
  std::vector<u8> Page(u32 block, u32 page) const;
  bool PageErased(u32 block, u32 page) const;
  // Programs of the page since its last erase.
  u32 ProgramCount(u32 block, u32 page) const;
  // Writes a page directly (as one program of an erased page); data shorter than a page is
  // padded with 0xFF.
  void SetPage(u32 block, u32 page, const std::vector<u8>& data);
  void EraseContents(u32 block);
  // Pages not reading all 0xFF.
  u64 ProgrammedPages() const;
  std::vector<u8> OtpPage(u32 page) const;
  void SetOtpPage(u32 page, const std::vector<u8>& data);
  bool OtpLocked() const { return otp_locked_; }
  bool InOtpMode() const { return otp_prefix_mode_ || otp_feature_mode_; }
  std::array<u8, 4> Feature(u8 address) const { return features_[address]; }

  NandFaults& faults() { return config_.faults; }
  void SetWriteProtect(bool on) { config_.write_protected = on; }
  const NandStats& stats() const { return stats_; }

 private:
  enum class State { kIdle, kReadAddr, kProgAddr, kProgData, kEraseAddr, kIdAddr, kSetFeatAddr,
                     kSetFeatData, kGetFeatAddr, kProtectAddr };
  enum class Out { kNone, kData, kStatus, kId, kFeature };
  enum class Area { kMain, kOtp };
  // Small-page read pointer: main area, its second half, spare area.
  enum class Pointer { kA, kB, kC };

  bool Busy(u64 now) const { return now < busy_until_; }
  void StartBusy(u64 now, u64 ns);
  void Reset(u64 now);
  void Setup(State s, Area area);
  // Column (bytes) and row of the collected address cycles.
  u32 Column() const;
  u32 Row(u32 first_row_cycle) const;
  void ReadPage(u64 now, bool busy);
  void Program(u64 now);
  void Erase(u64 now);
  void Protect(u64 now);
  bool ProgramFails(u32 block, u32 page) const;
  void ProgramRow(std::vector<PageData>& pages, std::vector<u8>& counts, u32 row, u64 now);
  const std::vector<u8>* Stored(u32 row) const;
  // The page register after a program setup reads 0xFF outside the bytes written since; the
  // fill is done when the register is read (Settle) or written elsewhere (Touch).
  void ClearRegister();
  void Touch(u32 from, u32 to);
  void Settle();

  NandConfig config_;
  NandGeometry geo_;
  PageStore& store_;
  std::vector<PageData> pages_;   // per row; null = erased
  std::vector<u8> prog_count_;    // per row
  std::vector<PageData> otp_;     // per OTP page
  std::vector<u8> otp_count_;
  bool otp_locked_ = false;
  std::array<std::array<u8, 4>, 256> features_{};

  State state_ = State::kIdle;
  Out out_ = Out::kNone;
  Area area_ = Area::kMain;
  Pointer pointer_ = Pointer::kA;
  std::array<u8, 8> addr_{};
  u32 naddr_ = 0;
  std::vector<u8> reg_;   // page register
  bool reg_lazy_ = false; // bytes outside [reg_lo_, reg_hi_) read 0xFF but are not filled yet
  u32 reg_lo_ = 0;
  u32 reg_hi_ = 0;
  u32 col_ = 0;           // byte position in the page register
  u8 id_addr_ = 0;
  u32 id_pos_ = 0;
  u32 feat_pos_ = 0;
  u8 feat_addr_ = 0;
  std::array<u8, 4> feat_data_{};
  u32 prefix_pos_ = 0;
  bool otp_prefix_mode_ = false;
  bool otp_feature_mode_ = false;
  bool last_fail_ = false;
  u64 busy_until_ = 0;
  std::vector<u8> scratch_;
  NandStats stats_;
};

}  // namespace sim
