/*
 * Simulates a NAND flash chip cycle by cycle: commands and addresses drive a state machine, data
 * goes through the page register reg_, and confirm commands move pages between it and the stored
 * array. The caller passes in the time; an operation takes effect at once and only sets
 * busy_until_, and cycles that arrive too early are counted and mostly dropped. Erased pages are
 * null pointers, and equal neighbours share one buffer through PageStore. The register is filled
 * with 0xFF lazily, so it must be settled before it is read as a whole. The bulk transfers have to
 * match the single cycles.
 */
#include "sim/NandDevice.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "sim/Timing.h"

namespace sim {

namespace {
// Marks a device that stays busy for good; StartBusy and Reset both preserve this value.
constexpr u64 kNever = std::numeric_limits<u64>::max();

// Eight bytes at a time, stopping at the first word that is not all ones.
bool AllErased(const std::vector<u8>& v) {
  const u8* p = v.data();
  const size_t n = v.size();
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    u64 w;
    // Copying the word avoids any alignment demand on the buffer.
    std::memcpy(&w, p + i, 8);
    if (w != ~u64{0}) return false;
  }
  for (; i < n; ++i)
    if (p[i] != 0xFF) return false;
  return true;
}
}  // namespace

// Compares with the latest buffer only, which is enough when the same page is stored several times
// in a row. Buffers are const and a changed page gets a new pointer, so sharing cannot alter
// another page. Callers must rule out all-0xFF data first, because InternPage relies on last_ not
// being erased.
PageData PageStore::Intern(const std::vector<u8>& data) {
  if (last_ && *last_ == data) return last_;
  last_ = std::make_shared<const std::vector<u8>>(data);
  ++buffers_;
  return last_;
}

PageData PageStore::InternPage(const std::vector<u8>& data) {
  if (last_ && *last_ == data) return last_;  // the last buffer is never erased
  if (AllErased(data)) return {};
  return Intern(data);
}

NandDevice::NandDevice(const NandConfig& config, PageStore& store)
    : config_(config), geo_(config.geometry), store_(store) {
  pages_.resize(geo_.Rows());
  prog_count_.assign(geo_.Rows(), 0);
  otp_.resize(geo_.otp_pages);
  otp_count_.assign(geo_.otp_pages, 0);
  reg_.assign(geo_.PageBytes(), 0xFF);
  if (config_.faults.never_ready) busy_until_ = kNever;

  for (u32 block : config_.bad_blocks) {
    if (block >= geo_.blocks) continue;
    std::vector<u8> page(geo_.PageBytes(), 0xFF);
    const u32 at = geo_.main_bytes + config_.mark_byte;
    // A 16-bit device gets two mark bytes: with 2048 main bytes and mark_byte 0, these are bytes
    // 2048 and 2049.
    for (u32 k = 0; k < geo_.width / 8 && at + k < page.size(); ++k) page[at + k] = config_.mark_value;
    for (u32 p : config_.bad_block_mark_pages)
      if (p < geo_.pages_per_block) SetPage(block, p, page);
  }
  // Applied after the marks, and SetPage replaces the whole page, so contents for a marked page
  // must carry the mark themselves if it is to stay.
  for (const auto& c : config_.contents)
    if (c.block < geo_.blocks && c.page < geo_.pages_per_block) SetPage(c.block, c.page, c.data);
}

// ---------------------------------------------------------------- bus cycles

void NandDevice::Command(u8 cmd, u64 now) {
  // Reset and status are accepted while the device is busy; the commands below the busy check are
  // counted and dropped then.
  if (cmd == 0xFF) {
    Reset(now);
    return;
  }
  if (cmd == 0x70) {
    out_ = Out::kStatus;
    return;
  }
  if (Busy(now)) {
    ++stats_.commands_while_busy;
    return;
  }

  const u32 addr_cycles = geo_.col_cycles + geo_.row_cycles;
  if (config_.otp_access == OtpAccess::kPrefix && !config_.otp_prefix.empty()) {
    const auto& prefix = config_.otp_prefix;
    // A 0x30 after the address cycles of a read is that read's confirm, even if the prefix
    // contains 0x30 as well. Without this exception the matcher could swallow it.
    const bool read_confirm = cmd == 0x30 && state_ == State::kReadAddr && naddr_ > 0;
    if (!read_confirm) {
      // Matched bytes are consumed without being executed. For a prefix A B C, A and B move
      // prefix_pos_ to 2 and C switches the mode on.
      if (cmd == prefix[prefix_pos_]) {
        if (++prefix_pos_ == prefix.size()) {
          otp_prefix_mode_ = true;
          prefix_pos_ = 0;
          state_ = State::kIdle;
        }
        return;
      }
      // A mismatch starts the match over. The byte may itself be the first of a new prefix;
      // otherwise it is executed below as an ordinary command.
      prefix_pos_ = cmd == prefix[0] ? 1 : 0;
      if (prefix_pos_ != 0) return;
    }
  }

  const Area area = InOtpMode() ? Area::kOtp : Area::kMain;
  const bool small = geo_.SmallPage();
  switch (cmd) {
    case 0x01:
    case 0x50:
      // The pointer commands exist on small-page devices only, and 0x01 only with an 8-bit bus,
      // where the one column byte cannot reach the second 256 bytes.
      if (!small || (cmd == 0x01 && geo_.width == 16)) {
        ++stats_.unknown_commands;
        state_ = State::kIdle;
        break;
      }
      [[fallthrough]];
    case 0x00:
      // The pointer is kept across commands: A starts at the page's beginning, B at byte 256, C in
      // the spare area. Column applies it.
      if (small) pointer_ = cmd == 0x00 ? Pointer::kA : cmd == 0x01 ? Pointer::kB : Pointer::kC;
      Setup(State::kReadAddr, area);
      // after a status read this returns the device to data output
      if (out_ == Out::kStatus || out_ == Out::kData) out_ = Out::kData;
      break;
    case 0x30:
      // Small-page reads have already started at their last address cycle, so they take no
      // confirm.
      if (small) {
        ++stats_.unknown_commands;
      } else if (state_ == State::kReadAddr && naddr_ >= addr_cycles) {
        ReadPage(now, true);
      } else if (state_ == State::kReadAddr) {
        out_ = Out::kData;  // no new address: continue the output of the page register
      } else {
        ++stats_.unknown_commands;
      }
      state_ = State::kIdle;
      break;
    case 0x80:
      Setup(State::kProgAddr, area);
      ClearRegister();
      col_ = 0;
      break;
    case 0x10:
      // Accepted without any data cycles too: the register then counts as all 0xFF, and the page
      // keeps its contents while its program count rises.
      if ((state_ == State::kProgAddr || state_ == State::kProgData) && naddr_ >= addr_cycles)
        Program(now);
      else if (state_ == State::kProtectAddr && naddr_ >= addr_cycles)
        Protect(now);
      else
        ++stats_.unknown_commands;
      state_ = State::kIdle;
      break;
    case 0x60:
      Setup(State::kEraseAddr, area);
      break;
    case 0xD0:
      // An erase address has row cycles only, so fewer cycles are required than for a program.
      if (state_ == State::kEraseAddr && naddr_ >= geo_.row_cycles)
        Erase(now);
      else
        ++stats_.unknown_commands;
      state_ = State::kIdle;
      break;
    case 0x90:
      Setup(State::kIdAddr, Area::kMain);
      break;
    case 0xEF:
      Setup(State::kSetFeatAddr, Area::kMain);
      break;
    case 0xEE:
      Setup(State::kGetFeatAddr, Area::kMain);
      break;
    case 0xAF:
    case 0xA0:
    case 0xA5:
      // These commands belong to the feature style of OTP access; with any other style they count
      // as unknown.
      if (config_.otp_access != OtpAccess::kFeature) {
        ++stats_.unknown_commands;
        state_ = State::kIdle;
        break;
      }
      if (cmd == 0xAF) {
        Setup(State::kReadAddr, Area::kOtp);
        if (out_ == Out::kStatus) out_ = Out::kData;
      } else if (cmd == 0xA0) {
        Setup(State::kProgAddr, Area::kOtp);
        ClearRegister();
        col_ = 0;
      } else {
        Setup(State::kProtectAddr, Area::kOtp);
      }
      break;
    default:
      ++stats_.unknown_commands;
      state_ = State::kIdle;
      break;
  }
}

void NandDevice::Address(u8 byte, u64 now) {
  if (Busy(now)) {
    ++stats_.commands_while_busy;
    return;
  }
  switch (state_) {
    case State::kReadAddr:
    case State::kProgAddr:
    case State::kEraseAddr:
    case State::kProtectAddr:
      // Cycles beyond the size of addr_ are ignored.
      if (naddr_ < addr_.size()) addr_[naddr_++] = byte;
      if (state_ == State::kReadAddr && naddr_ == geo_.col_cycles + geo_.row_cycles) {
        // in prefix OTP mode the page is output straight after its address, without a confirm;
        // a small-page read starts at its last address cycle
        if (area_ == Area::kOtp && otp_prefix_mode_)
          ReadPage(now, false);
        else if (geo_.SmallPage())
          ReadPage(now, true);
      }
      break;
    case State::kIdAddr:
      // The address cycle alone switches the output to the ID and rewinds it; no confirm follows.
      id_addr_ = byte;
      id_pos_ = 0;
      out_ = Out::kId;
      state_ = State::kIdle;
      break;
    case State::kSetFeatAddr:
      feat_addr_ = byte;
      feat_pos_ = 0;
      state_ = State::kSetFeatData;
      break;
    case State::kGetFeatAddr:
      feat_addr_ = byte;
      feat_pos_ = 0;
      out_ = Out::kFeature;
      state_ = State::kIdle;
      // Until this time has passed, DataOut answers 0 for the feature bytes and counts the read.
      StartBusy(now, timing::kNandFeatureNs);
      break;
    default:
      break;
  }
}

void NandDevice::DataIn(u16 word, u64 now) {
  if (Busy(now)) {
    ++stats_.commands_while_busy;
    return;
  }
  switch (state_) {
    case State::kProgAddr:
      // The address is turned into a byte column once, at the first data cycle; later cycles only
      // step it.
      col_ = Column();
      state_ = State::kProgData;
      [[fallthrough]];
    case State::kProgData:
      if (geo_.width == 16) {
        if (col_ + 1 < reg_.size()) {
          // Touch has to come before the write: it may settle the register, which would overwrite
          // the new bytes with 0xFF.
          Touch(col_, col_ + 2);
          // The high byte goes to the lower address: word 0x1234 at column 0 stores 0x12, then
          // 0x34.
          reg_[col_] = static_cast<u8>(word >> 8);
          reg_[col_ + 1] = static_cast<u8>(word);
        }
        // The column moves on past the end as well, so surplus data is dropped and does not wrap
        // around.
        col_ += 2;
      } else {
        if (col_ < reg_.size()) {
          Touch(col_, col_ + 1);
          reg_[col_] = static_cast<u8>(word);
        }
        ++col_;
      }
      break;
    case State::kSetFeatData:
      feat_data_[feat_pos_++] = static_cast<u8>(word);
      // The feature is stored only when its last byte has arrived; an unfinished sequence changes
      // nothing in features_.
      if (feat_pos_ == feat_data_.size()) {
        features_[feat_addr_] = feat_data_;
        if (config_.otp_access == OtpAccess::kFeature && feat_addr_ == 0x90)
          otp_feature_mode_ = (feat_data_[0] & 0x01) != 0;
        state_ = State::kIdle;
        StartBusy(now, timing::kNandFeatureNs);
      }
      break;
    default:
      break;
  }
}

u16 NandDevice::DataOut(u64 now) {
  const u16 floating = geo_.width == 16 ? 0xFFFF : 0x00FF;
  switch (out_) {
    case Out::kStatus:
      return Status(now);
    case Out::kId: {
      u8 v = 0;
      // The ID repeats: with 5 bytes configured, the sixth read returns the first again. Any other
      // ID address reads 0.
      if (id_addr_ == 0x00 && !config_.id.empty()) v = config_.id[id_pos_ % config_.id.size()];
      ++id_pos_;
      return v;
    }
    case Out::kFeature: {
      if (Busy(now)) {
        ++stats_.reads_while_busy;
        return 0;
      }
      const u8 v = feat_pos_ < 4 ? features_[feat_addr_][feat_pos_] : 0;
      ++feat_pos_;
      return v;
    }
    case Out::kData: {
      if (Busy(now)) {
        ++stats_.reads_while_busy;
        return 0;
      }
      // A program sequence may have left the register lazily cleared, with old bytes outside the
      // written range.
      Settle();
      u16 v;
      if (geo_.width == 16) {
        v = col_ + 1 < reg_.size() ? static_cast<u16>(reg_[col_] << 8 | reg_[col_ + 1]) : 0xFFFF;
        col_ += 2;
      } else {
        v = col_ < reg_.size() ? reg_[col_] : 0xFF;
        ++col_;
      }
      return v;
    }
    case Out::kNone:
      break;
  }
  return floating;
}

void NandDevice::DataInBytes(const u8* data, u32 bytes, u64 now) {
  // While busy or in another state, the single-cycle path is taken, so that statistics and feature
  // writes come out the same. On a 16-bit bus an odd last byte is not transferred.
  if (Busy(now) || (state_ != State::kProgAddr && state_ != State::kProgData)) {
    const u32 step = geo_.width == 16 ? 2 : 1;
    for (u32 i = 0; i + step <= bytes; i += step)
      DataIn(step == 2 ? static_cast<u16>(data[i] << 8 | data[i + 1]) : data[i], now);
    return;
  }
  if (state_ == State::kProgAddr) {
    col_ = Column();
    state_ = State::kProgData;
  }
  if (col_ < reg_.size()) {
    // With a 2112-byte register and column 2100, 20 bytes store 12 and drop 8; the column ends at
    // 2120.
    const u32 n = std::min<u32>(bytes, static_cast<u32>(reg_.size()) - col_);
    Touch(col_, col_ + n);
    std::memcpy(reg_.data() + col_, data, n);
  }
  col_ += bytes;
}

void NandDevice::DataOutBytes(u8* data, u32 bytes, u64 now) {
  // Status, ID and feature output, as well as reads while busy, go through DataOut cycle by cycle,
  // since each read can step a position or a counter.
  if (out_ != Out::kData || Busy(now)) {
    const u32 step = geo_.width == 16 ? 2 : 1;
    for (u32 i = 0; i + step <= bytes; i += step) {
      const u16 v = DataOut(now);
      if (step == 2) {
        data[i] = static_cast<u8>(v >> 8);
        data[i + 1] = static_cast<u8>(v);
      } else {
        data[i] = static_cast<u8>(v);
      }
    }
    return;
  }
  u32 n = 0;
  Settle();
  if (col_ < reg_.size()) {
    n = std::min<u32>(bytes, static_cast<u32>(reg_.size()) - col_);
    std::memcpy(data, reg_.data() + col_, n);
  }
  std::memset(data + n, 0xFF, bytes - n);
  col_ += bytes;
}

// Takes n data cycles in one go, one value per cycle. False means that nothing was taken and no
// state changed, so the cycles still have to go through DataIn. An 8-bit device uses the low byte
// of each value.
template <typename T>
bool NandDevice::DataInRun(const T* values, u32 n, u64 first_ns) {
  // busy ends at most once, and data cycles start nothing: ready for the first is ready for all
  if (Busy(first_ns) || (state_ != State::kProgAddr && state_ != State::kProgData)) return false;
  if (state_ == State::kProgAddr) {
    col_ = Column();
    state_ = State::kProgData;
  }
  const u32 step = geo_.width == 16 ? 2 : 1;
  const u32 size = static_cast<u32>(reg_.size());
  // On a 16-bit bus with a 2112-byte register and column 2108, 4 words give a fit of 2; the other
  // 2 only move the column, to 2116.
  const u32 fit =
      col_ < size ? std::min(n, (size - col_) / step) : 0;  // whole words in the register
  if (fit != 0) {
    Touch(col_, col_ + fit * step);
    u8* p = reg_.data() + col_;
    if (step == 1 && sizeof(T) == 1) {
      std::memcpy(p, values, fit);
    } else if (step == 1) {
      for (u32 i = 0; i < fit; ++i) p[i] = static_cast<u8>(values[i]);
    } else {
      for (u32 i = 0; i < fit; ++i) {
        const u16 w = values[i];
        p[2 * i] = static_cast<u8>(w >> 8);
        p[2 * i + 1] = static_cast<u8>(w);
      }
    }
  }
  col_ += n * step;
  return true;
}

// The template's body is in this file, so the two value types in use are instantiated here for
// callers elsewhere.
template bool NandDevice::DataInRun(const u8*, u32, u64);
template bool NandDevice::DataInRun(const u16*, u32, u64);

// Lends out the register from the current column and cuts cycles down to what is left in it. The
// column is not moved here, and the bytes hold only until the register changes. Null means that
// the cycles cannot be served this way, and cycles is then unchanged.
const u8* NandDevice::DataOutSpan(u32& cycles, u64 first_ns) {
  if (out_ != Out::kData || Busy(first_ns)) return nullptr;
  const u32 step = geo_.width == 16 ? 2 : 1;
  const u32 size = static_cast<u32>(reg_.size());
  const u32 fit = col_ < size ? (size - col_) / step : 0;
  if (fit == 0) return nullptr;
  cycles = std::min(cycles, fit);
  Settle();
  return reg_.data() + col_;
}

u8 NandDevice::Status(u64 now) const {
  u8 s = config_.write_protected ? 0x00 : 0x80;
  // A ready device reads 0xE0 after success and 0xE1 after a failure, and 0x60 or 0x61 when write
  // protected. While busy the fail bit stays hidden, although the outcome is already known.
  if (!Busy(now)) s |= 0x60 | (last_fail_ ? 0x01 : 0x00);
  return s;
}

// ---------------------------------------------------------------- operations

void NandDevice::StartBusy(u64 now, u64 ns) {
  if (config_.faults.never_ready || busy_until_ == kNever) {
    busy_until_ = kNever;
    return;
  }
  busy_until_ = now + ns;
}

// Clears the command state, the fail bit, the pointer and the prefix OTP mode. Page contents,
// features, the feature OTP mode and the OTP lock survive.
void NandDevice::Reset(u64 now) {
  ++stats_.resets;
  state_ = State::kIdle;
  out_ = Out::kNone;
  naddr_ = 0;
  prefix_pos_ = 0;
  otp_prefix_mode_ = false;
  last_fail_ = false;
  pointer_ = Pointer::kA;
  if (config_.faults.never_ready || busy_until_ == kNever) {
    busy_until_ = kNever;
    return;
  }
  // a running array operation completes before the reset takes effect
  busy_until_ = std::max(busy_until_, now) + timing::kNandResetNs;
}

void NandDevice::Setup(State s, Area area) {
  state_ = s;
  area_ = area;
  // Dropping the old address cycles makes each new sequence supply its own address before a
  // confirm is accepted.
  naddr_ = 0;
}

u32 NandDevice::Column() const {
  u32 c = 0;
  // Low byte first: cycles 0x00 and 0x04 give column 0x400, which on a 16-bit bus is byte 2048.
  for (u32 k = 0; k < geo_.col_cycles && k < naddr_; ++k) c |= static_cast<u32>(addr_[k]) << (8 * k);
  const u32 bus = geo_.width / 8;
  if (!geo_.SmallPage()) return bus * c;
  switch (pointer_) {
    case Pointer::kB: return 256 + c;
    // The offset wraps within the spare area: with 512 main and 16 spare bytes on an 8-bit bus,
    // 0x12 gives byte 514. The max avoids a division by zero when there is no spare.
    case Pointer::kC: return geo_.main_bytes + bus * (c % std::max<u32>(1, geo_.spare_bytes / bus));
    case Pointer::kA: break;
  }
  return bus * c;
}

// first is the index of the first row cycle: col_cycles for reads and programs, 0 for erases. At
// most four cycles are used, as many as fit in 32 bits.
u32 NandDevice::Row(u32 first) const {
  u32 r = 0;
  for (u32 k = first; k < naddr_ && k < first + 4; ++k)
    r |= static_cast<u32>(addr_[k]) << (8 * (k - first));
  return r;
}

void NandDevice::ClearRegister() {
  // Only bytes from reg_lo_ up to but not including reg_hi_ are valid from now on; the rest counts
  // as 0xFF but is not written yet. A page that is loaded completely thus saves the fill.
  reg_lazy_ = true;
  reg_lo_ = reg_hi_ = 0;
}

void NandDevice::Touch(u32 from, u32 to) {
  if (!reg_lazy_) return;
  // An empty range adopts the new one; a range that joins at either end extends it. A rewrite
  // inside the range needs no change.
  if (reg_lo_ == reg_hi_) {
    reg_lo_ = from;
    reg_hi_ = to;
  } else if (from == reg_hi_) {
    reg_hi_ = to;
  } else if (to == reg_lo_) {
    reg_lo_ = from;
  } else if (from < reg_lo_ || to > reg_hi_) {
    Settle();  // not next to the bytes written so far: fill the rest now
  }
}

void NandDevice::Settle() {
  if (!reg_lazy_) return;
  // Fills on both sides of the valid range, leaving the loaded bytes alone. Further calls do
  // nothing until the next ClearRegister.
  std::fill(reg_.begin(), reg_.begin() + reg_lo_, u8{0xFF});
  std::fill(reg_.begin() + reg_hi_, reg_.end(), u8{0xFF});
  reg_lazy_ = false;
}

const std::vector<u8>* NandDevice::Stored(u32 row) const {
  return pages_[row] ? pages_[row].get() : nullptr;
}

void NandDevice::ReadPage(u64 now, bool busy) {
  u32 row = Row(geo_.col_cycles);
  const bool otp = area_ == Area::kOtp;
  const u32 limit = otp ? geo_.otp_pages : geo_.Rows();
  if (limit == 0) return;
  if (row >= limit) {
    ++stats_.address_overflows;
    // Rows past the end wrap: on a 1024-row device, row 1030 reads row 6.
    row %= limit;
  }
  const PageData& src = otp ? otp_[row] : pages_[row];
  reg_lazy_ = false;  // the whole register is loaded
  if (src)
    std::memcpy(reg_.data(), src->data(), reg_.size());
  else
    std::fill(reg_.begin(), reg_.end(), 0xFF);
  if (otp) {
    ++stats_.otp_reads;
  } else {
    ++stats_.array_reads;
    const u32 block = row / geo_.pages_per_block, page = row % geo_.pages_per_block;
    // Flips go into the register, not the stored page, so the shared buffer stays intact and each
    // read of the page shows the same errors.
    for (const BitFlip& f : config_.faults.read_flips)
      if (f.block == block && f.page == page && f.byte < reg_.size())
        reg_[f.byte] ^= static_cast<u8>(1u << (f.bit & 7));
  }
  // Must run before the pointer changes, because Column depends on it.
  col_ = Column();
  // Pointer B holds for one operation only, whereas C stays until another pointer command or a
  // reset.
  if (pointer_ == Pointer::kB) pointer_ = Pointer::kA;
  out_ = Out::kData;
  if (busy) StartBusy(now, timing::kNandReadNs);
}

bool NandDevice::ProgramFails(u32 block, u32 page) const {
  for (const PageAddress& a : config_.faults.program_fail)
    if (a.block == block && (a.page == page || a.page == NandFaults::kAnyPage)) return true;
  return false;
}

void NandDevice::ProgramRow(std::vector<PageData>& pages, std::vector<u8>& counts, u32 row,
                            u64 now) {
  StartBusy(now, timing::kNandProgramNs);
  // A count above 0 means the page was programmed or preset since its last erase. With
  // fail_on_reprogram the contents then stay as they are.
  if (counts[row] > 0) {
    ++stats_.reprograms;
    if (config_.faults.fail_on_reprogram) {
      last_fail_ = true;
      ++stats_.program_fails;
      return;
    }
  }
  Settle();
  if (pages[row]) {
    scratch_ = reg_;
    const std::vector<u8>& old = *pages[row];
    // Programming can only clear bits: 0xF0 over a stored 0x3C leaves 0x30. The result is built in
    // scratch_ so that the register keeps the loaded data.
    for (std::size_t i = 0; i < scratch_.size(); ++i) scratch_[i] &= old[i];
    pages[row] = store_.InternPage(scratch_);
  } else {
    pages[row] = store_.InternPage(reg_);  // an erased page takes the register as it is
  }
  // Stops at 255, since a wrap to 0 would make the page look freshly erased.
  if (counts[row] < 255) ++counts[row];
  last_fail_ = false;
}

void NandDevice::Program(u64 now) {
  if (pointer_ == Pointer::kB) pointer_ = Pointer::kA;
  const bool otp = area_ == Area::kOtp;
  u32 row = Row(geo_.col_cycles);
  const u32 limit = otp ? geo_.otp_pages : geo_.Rows();
  if (limit == 0) return;
  if (row >= limit) {
    ++stats_.address_overflows;
    row %= limit;
  }
  // Returns before any busy time starts, and last_fail_ keeps its earlier value.
  if (config_.write_protected) return;  // not executed; the status shows write protection

  if (otp) {
    ++stats_.otp_programs;
    // In feature mode, programming this one page sets the lock instead of storing data.
    if (otp_feature_mode_ && row == config_.otp_protect_page) {
      Protect(now);
      return;
    }
    // A locked OTP area takes the usual program time and then reports failure, with its contents
    // unchanged.
    if (otp_locked_) {
      StartBusy(now, timing::kNandProgramNs);
      last_fail_ = true;
      ++stats_.program_fails;
      return;
    }
    ProgramRow(otp_, otp_count_, row, now);
    return;
  }

  ++stats_.programs;
  // An injected failure leaves both the page and its program count untouched.
  if (ProgramFails(row / geo_.pages_per_block, row % geo_.pages_per_block)) {
    StartBusy(now, timing::kNandProgramNs);
    last_fail_ = true;
    ++stats_.program_fails;
    return;
  }
  ProgramRow(pages_, prog_count_, row, now);
}

void NandDevice::Erase(u64 now) {
  u32 row = Row(0);
  if (row >= geo_.Rows()) {
    ++stats_.address_overflows;
    row %= geo_.Rows();
  }
  if (config_.write_protected) return;
  StartBusy(now, timing::kNandEraseNs);
  // The page part of the row is ignored: with 64 pages per block, row 325 erases block 5.
  const u32 block = row / geo_.pages_per_block;
  ++stats_.erases;
  // An erase addressed to the OTP area fails every time, whatever the block.
  const bool fails = area_ == Area::kOtp ||
                     std::find(config_.faults.erase_fail.begin(), config_.faults.erase_fail.end(),
                               block) != config_.faults.erase_fail.end();
  if (fails) {
    last_fail_ = true;
    ++stats_.erase_fails;
    return;
  }
  EraseContents(block);
  last_fail_ = false;
}

void NandDevice::Protect(u64 now) {
  if (config_.write_protected) return;
  StartBusy(now, timing::kNandProgramNs);
  // Nothing in this file clears the lock again, neither a reset nor an erase.
  otp_locked_ = true;
  last_fail_ = false;
}

// ---------------------------------------------------------------- contents

std::vector<u8> NandDevice::Page(u32 block, u32 page) const {
  // Out of range gives an empty vector, which a caller can tell from an erased page, returned as a
  // full page of 0xFF.
  if (block >= geo_.blocks || page >= geo_.pages_per_block) return {};
  const u32 row = block * geo_.pages_per_block + page;
  if (const auto* p = Stored(row)) return *p;
  return std::vector<u8>(geo_.PageBytes(), 0xFF);
}

bool NandDevice::PageErased(u32 block, u32 page) const {
  if (block >= geo_.blocks || page >= geo_.pages_per_block) return true;
  return !pages_[block * geo_.pages_per_block + page];
}

u32 NandDevice::ProgramCount(u32 block, u32 page) const {
  if (block >= geo_.blocks || page >= geo_.pages_per_block) return 0;
  return prog_count_[block * geo_.pages_per_block + page];
}

void NandDevice::SetPage(u32 block, u32 page, const std::vector<u8>& data) {
  if (block >= geo_.blocks || page >= geo_.pages_per_block) return;
  std::vector<u8> full(geo_.PageBytes(), 0xFF);
  // Short data is padded with 0xFF up to the page size and long data is cut, so stored pages have
  // the full length that ReadPage copies.
  std::copy_n(data.begin(), std::min<std::size_t>(data.size(), full.size()), full.begin());
  const u32 row = block * geo_.pages_per_block + page;
  pages_[row] = AllErased(full) ? PageData() : store_.Intern(full);
  // The page counts as programmed once even if its data is all 0xFF, so the next program without
  // an erase is a reprogram.
  prog_count_[row] = 1;
}

void NandDevice::EraseContents(u32 block) {
  if (block >= geo_.blocks) return;
  for (u32 p = 0; p < geo_.pages_per_block; ++p) {
    // Only this page's reference is dropped; a buffer shared with other pages lives on.
    pages_[block * geo_.pages_per_block + p].reset();
    prog_count_[block * geo_.pages_per_block + p] = 0;
  }
}

u64 NandDevice::ProgrammedPages() const {
  u64 n = 0;
  for (const auto& p : pages_) n += p ? 1 : 0;
  return n;
}

std::vector<u8> NandDevice::OtpPage(u32 page) const {
  if (page >= otp_.size()) return {};
  if (otp_[page]) return *otp_[page];
  return std::vector<u8>(geo_.PageBytes(), 0xFF);
}

// Writes directly, without regard to the OTP lock or write protection.
void NandDevice::SetOtpPage(u32 page, const std::vector<u8>& data) {
  if (page >= otp_.size()) return;
  std::vector<u8> full(geo_.PageBytes(), 0xFF);
  std::copy_n(data.begin(), std::min<std::size_t>(data.size(), full.size()), full.begin());
  otp_[page] = AllErased(full) ? PageData() : store_.Intern(full);
  otp_count_[page] = 1;
}

}  // namespace sim
