// StdNand: bus primitives, busy waits and address cycles, identification, dies and socket
// switching, socket-failure reports, and the power cycle.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "alg/stdnand.h"
#include "bbm/BadBlockMgr.h"
#include "host/LM_Phapi.h"
#include "hw/NANDAPI.h"
#include "platform/board.h"
#include "platform/ose.h"

namespace {

// Drives the NAND bus for four sockets and takes the devices through power-up and power-down.
// Single bus cycles are the base, BusyWait and BlkAddSet build on them, and resets, ID checks and
// die switches use those. Socket masks run through it all: a read of the data register gives one
// bit per socket that differs from the compare registers, and MisCompare turns such bits into a
// report and a decision to go on. The chip-enable pin and the expected device ID follow the
// selected die, so SwitchToDie comes before cycles meant for one die.
constexpr const char* kFile = "..\\stdnand";

constexpr u8 kCmdReset = 0xFF;
constexpr u8 kCmdReadId = 0x90;
constexpr u8 kCmdStatus = 0x70;
constexpr u8 kCmdRead = 0x00;
constexpr u8 kCmdReadConfirm = 0x30;
constexpr u8 kCmdProgram = 0x80;

constexpr int kSktStateActive = 1;
constexpr int kSktStateDisabled = 4;

// Host pins switched around the supplies.
constexpr PIN_NAME_E kPinPowerGood = PIN_NAME_E(12);
constexpr PIN_NAME_E kPinAux179 = PIN_NAME_E(179);

// For these two device codes the power cycle leaves pin 179 alone, both before and after the
// supplies are switched on.
bool KeepsPin179(u32 dev_code) { return dev_code == 531 || dev_code == 294; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Errors and small helpers

void StdNand::RaiseError(u32 code, int line, const char* text, const char* file) {
  if (file == nullptr) file = kFile;
  // Control never returns to the caller: if ExceptionRaise does come back, the path runs on into
  // abort. Callers therefore use a pointer right after its null check without a return of their
  // own.
  if (m_pFlashProgAPI != nullptr)
    m_pFlashProgAPI->ExceptionRaise(code, static_cast<u16>(line), file, text);
  // Without a host object the report only reaches the debug channel; nothing can go on then.
  ExcErrorMsg(code, static_cast<u16>(line), file, text);
  std::abort();
}

// Guards the entry points that use the bus, the bad block manager and the primary table. The
// secondary table is not covered here; PowerDown tests it separately before its rescan.
void StdNand::RequireSetUp() {
  if (m_pNandAPI == nullptr || m_bb_mgr_p == nullptr || m_PrimaryBadBlockInfo_p == nullptr)
    RaiseError(ALG_ERR_GENERAL, __LINE__, "Initialization failed");
}

bool StdNand::HostStop() { return m_pFlashProgAPI->SysEventPoll() != 0; }

// Host flags are indexed with m_BlkFlagOffset added, so a block number taken from the device must
// pass through here or add the same offset itself.
bool StdNand::BlockSelected(BLOCK_FLAG_E array, u32 block) {
  return m_pFlashProgAPI->BlockFlagGet(array, static_cast<u32>(block + m_BlkFlagOffset));
}

void StdNand::PageData(u32 block, u32 page, u32& words, BadBlockMgr::DATA_MODE_E& mode,
                       u8* data[4], ImagePageInfo& ipi) {
  words = m_bb_mgr_p->NumWordsProgPerPageGet(block, page);
  m_bb_mgr_p->PageDataGet(block, page, mode, data, ipi);
}

// The smaller of the configured limit and the scheme's limit for this block wins: with 4
// configured and 1 allowed by the scheme the page gets 1, with 4 and 8 it gets 4.
void StdNand::SetPageAllowance(u32 block) {
  const u32 limit = m_bb_mgr_p->ErrorBitsAllowedPerPage(static_cast<int>(block));
  m_ErrBitsPerPage = m_ErrBitsPerPageSet < limit ? m_ErrBitsPerPageSet : limit;
}

// Gives each of the four DUTs the full budget of the block. The counters are overwritten, so this
// belongs at the start of a block; a call in the middle would forget the errors already counted.
void StdNand::SetBlockBudgets(u32 block) {
  const u32 budget = m_bb_mgr_p->TotallyErrorBitsAllowedInBlock(static_cast<int>(block));
  for (u32& left : m_pdwErrorBitsAllowLeftInBlock) left = budget;
}

// Bits 8 to 11 of dev_flags hold the number of dies less one, so 0x300 gives 4 and a clear field
// gives 1. The result is never 0, and loops over the dies run at least once.
u32 StdNand::DieNumGet() const { return ((m_pDevParms->dev_flags >> 8) & 0xF) + 1; }

bool StdNand::LargePage() const { return (m_pDevParms->cmd_flags & 0x11) != 0; }

// ---------------------------------------------------------------------------------------------
// Bus cycles

void StdNand::CmdCycle(u8 cmd) {
  // CLE must be high while the byte is written, as that is what makes the devices take it as a
  // command rather than as data.
  m_pNandAPI->SetCLE(true);
  *m_pNandAPI->m_pDataReg = static_cast<u16>(cmd);
  m_pNandAPI->SetCLE(false);
}

// Puts the same address byte on all sockets. AddrCycle is the variant for addresses that differ
// from socket to socket, as they do once bad blocks shift the block numbers.
void StdNand::AddrCycleCommon(u8 addr) {
  m_pNandAPI->SetALE(true);
  *m_pNandAPI->m_pDataReg = static_cast<u16>(addr);
  m_pNandAPI->SetALE(false);
}

void StdNand::AddrCycle(u16 addr[4]) {
  if ((m_pDevParms->cmd_flags & 0x100) == 0) {
    m_pNandAPI->AddrWriteSet(addr);
    return;
  }
  // The same cycle with its register writes kept together.
  NANDHardwareAPI* api = m_pNandAPI;
  // Interrupts stay off from loading the four registers until they are cleared again, so no
  // handler can use the bus registers halfway through the cycle.
  const u32 irq = platform::IntDisable();
  for (int i = 0; i < 4; ++i) *api->m_pDutAddrReg[i] = addr[i];
  // The select register is saved and put back, because plain writes to the data register depend on
  // it afterwards. The 0 written to the data register only makes the cycle; the values come from
  // the four per-DUT registers.
  const u16 sel = *api->m_pDutAddrSelReg;
  *api->m_pDutAddrSelReg = static_cast<u16>(0xFFFF);
  *api->m_pCtrlReg |= api->m_dwALEBit;
  *api->m_pDataReg = static_cast<u16>(0);
  *api->m_pCtrlReg &= ~api->m_dwALEBit;
  *api->m_pDutAddrSelReg = sel;
  for (int i = 0; i < 4; ++i) *api->m_pDutAddrReg[i] = static_cast<u16>(0);
  platform::IntRestore(irq);
}

// Same sequence as the inline branch of AddrCycle but without raising ALE, which makes it a data
// cycle with a separate value for each DUT. Interrupts are not masked here.
void StdNand::DataWriteSet(const u16 values[4]) {
  NANDHardwareAPI* api = m_pNandAPI;
  for (int i = 0; i < 4; ++i) *api->m_pDutAddrReg[i] = values[i];
  const u16 sel = *api->m_pDutAddrSelReg;
  *api->m_pDutAddrSelReg = static_cast<u16>(0xFFFF);
  *api->m_pDataReg = static_cast<u16>(0);
  *api->m_pDutAddrSelReg = sel;
  for (int i = 0; i < 4; ++i) *api->m_pDutAddrReg[i] = static_cast<u16>(0);
}

// Acts on whichever die SwitchToDie selected last, since that call replaces m_pinCE.
void StdNand::CESet(PIN_LEVEL_E level) { m_pNandAPI->PinSet(m_pinCE, level); }

// Ends with the pin low, so the device is selected afterwards whatever its state was before.
void StdNand::CEPulse() {
  CESet(PIN_LEVEL_HIGH);
  CESet(PIN_LEVEL_LOW);
}

// Builds column bytes first, then row bytes, low byte first. Style 3 with 64 pages per block,
// block 5, page 3 and column 0 has row 5 * 64 + 3 = 0x143 and gives 00 00 43 01 00; with rowOnly
// it gives 43 01 00. An unknown style returns 0 and no address cycle is sent.
int StdNand::AddrBytesBuild(const u32 block[4], u32 page, u32 column, bool rowOnly,
                            u16 bytes[kMaxAddrCycles][4]) {
  int cycles;
  switch (m_AleStyle) {
    case 0: cycles = 3; break;
    case 1: case 2: case 4: cycles = 4; break;
    case 3: case 5: case 6: case 7: cycles = 5; break;
    default: return 0;
  }
  // Styles 0 and 1 have a single column byte, the others two; the remaining cycles carry the row.
  const int colBytes = m_AleStyle <= 1 ? 1 : 2;
  int n = 0;
  // n counts from 0 even when rowOnly skips the column positions, so the caller can send bytes[0]
  // to bytes[n - 1] in both cases.
  for (int pos = rowOnly ? colBytes : 0; pos < cycles; ++pos, ++n) {
    for (int dut = 0; dut < 4; ++dut) {
      u32 v;
      if (pos < colBytes) {
        v = column >> (8 * pos);
      } else {
        const u32 row = block[dut] * m_PagesPerBlock + (page & 0xFFFF);
        v = row >> (8 * (pos - colBytes));
      }
      bytes[n][dut] = static_cast<u16>(v & 0xFF);
    }
  }
  return n;
}

void StdNand::AddrCyclesSend(const u32 block[4], u32 page, u32 column, bool rowOnly) {
  u16 bytes[kMaxAddrCycles][4];
  const int n = AddrBytesBuild(block, page, column, rowOnly, bytes);
  for (int i = 0; i < n; ++i) AddrCycle(bytes[i]);
}

// Address for failure reports, not for the bus. Block 5, page 3 becomes 0x5003; the page has the
// low 12 bits to itself, so page numbers must stay below 4096.
u32 StdNand::DeviceAddrCompute(u32 block, u32 page) { return block << 12 | page; }

// ---------------------------------------------------------------------------------------------
// Busy wait and addressing

int StdNand::BusyWait(int polls, DEV_OP_E op, int address, bool report) {
  *m_pCompDataReg = m_usReadyBitMask;
  *m_pCompMaskReg = static_cast<u16>(~m_usReadyBitMask);
  // The compare registers now expect just the ready bit and ignore the rest, so each read yields
  // the sockets still busy. They stay that way on return: a caller that compares data or IDs next
  // has to load both registers again.
  CmdCycle(kCmdStatus);
  // With no polls the status command has still gone out and the devices count as ready.
  if (polls <= 0) return 0;
  u16 busy = 0;
  for (int i = 0; i < polls; ++i) {
    busy = *m_pNandAPI->m_pDataReg;
    if (busy == 0) return 0;
    // Devices with this flag need the status command again before each further status read.
    if (m_pDevParms->dev_flags & 0x2) CmdCycle(kCmdStatus);
    platform::DelayLoop(10);
  }
  // Without report a timeout looks the same as ready, so such a caller has to judge the operation
  // by other means. With report, 1 is returned only if MisCompare decides to stop.
  if (!report) return 0;
  return MisCompare(op, static_cast<u8>(busy & 0xFF), static_cast<u32>(address), 0) ? 0 : 1;
}

// Opens an operation: waits until the devices are ready, resets them if the settings ask for it,
// then sends the command and the address. Reports carry the logical block, while the bus gets the
// per-DUT blocks from phys. Returns 1 when a wait ends in a stop, and the command may then not
// have been sent.
int StdNand::BlkAddSet(u8 cmd, bool second, u32 logical, u32 phys[4], u32 page, u32 polls,
                       bool rowOnly) {
  const u32 failAddr = DeviceAddrCompute(logical, page);
  if (BusyWait(static_cast<int>(polls), READ, static_cast<int>(failAddr), true) == 1) return 1;
  if ((m_bResetBeforeProg && cmd == kCmdProgram) ||
      (m_bResetBeforeRead && (cmd == kCmdRead || cmd == kCmdReadConfirm))) {
    CEPulse();
    CmdCycle(kCmdReset);
    if (BusyWait(static_cast<int>(m_reset_timeout), READ, 0, true) == 1) return 1;
  }
  u16 bytes[kMaxAddrCycles][4];
  const int n = AddrBytesBuild(phys, page, 0, rowOnly, bytes);
  CmdCycle(cmd);
  if (m_pDevParms->cmd_flags & 0x10000) CEPulse();
  for (int i = 0; i < n; ++i) AddrCycle(bytes[i]);
  // BusyWait leaves the devices answering with status. Sending the command again, 0x00 for a read,
  // turns them back to data output without another address.
  if (second) {
    if (BusyWait(static_cast<int>(polls), READ, static_cast<int>(failAddr), true) == 1) return 1;
    CmdCycle(cmd);
  }
  return 0;
}

// Translates the logical block for each DUT first and hands over the die-relative numbers, which
// may differ between sockets.
int StdNand::BlkAddSet(u8 cmd, bool second, u32 logical, u32 page, u32 polls, bool rowOnly) {
  u32 phys[4] = {logical, logical, logical, logical};
  u32 dieBlock[4] = {0, 0, 0, 0};
  BlockNumTranslate(logical, phys, dieBlock, nullptr);
  return BlkAddSet(cmd, second, logical, dieBlock, page, polls, rowOnly);
}

// ---------------------------------------------------------------------------------------------
// Reset

int StdNand::ResetDie() {
  // A falling edge on chip enable starts the reset sequence, and the pin then stays low for the
  // commands that follow.
  CEPulse();
  CmdCycle(kCmdReset);
  if (BusyWait(static_cast<int>(m_reset_timeout), READ, 0, true) == 1) return 1;
  u32 zero[4] = {0, 0, 0, 0};
  // After the reset, block 0 page 0 is addressed for reading on all sockets, so a device that took
  // the reset but cannot start a read is noticed here too.
  const int result = BlkAddSet(kCmdRead, true, 0, zero, 0, m_read_timeout, false) != 0 ? 1 : 0;
  CESet(PIN_LEVEL_HIGH);
  return result;
}

int StdNand::ResetDevice() {
  int result = 0;
  const u32 dies = DieNumGet();
  // Stops at the first die that fails, but die 0 is selected again in either case. Chip enable
  // ends high, which is why callers pull it low before they go on.
  for (u32 die = 0; die < dies; ++die) {
    SwitchToDie(die, nullptr);
    result |= ResetDie();
    if (result != 0) break;
  }
  SwitchToDie(0, nullptr);
  CESet(PIN_LEVEL_HIGH);
  return result;
}

// ---------------------------------------------------------------------------------------------
// Dies and sockets

bool StdNand::SwitchToDie(u32 die, u32* dieIndex) {
  // A device with one die needs no switching, and neither its sockets nor its pin are touched.
  // From two dies on, m_pDieInfo must be filled.
  if (DieNumGet() < 2) return true;
  CESet(PIN_LEVEL_HIGH);
  // Without dieIndex every socket takes part, which also brings back those switched off for an
  // earlier die. With dieIndex {0, 1, 0, 1} and die 1 the mask becomes 0xA.
  u32 mask = 0xFF;
  if (dieIndex != nullptr) {
    mask = 0;
    for (int i = 0; i < 4; ++i)
      if (dieIndex[i] == die) mask |= 1u << i;
  }
  // If no socket has a block on this die, the previous chip-enable pin and device ID stay in
  // force, so the caller must skip the die.
  if (!SetDutsState(mask)) return false;
  m_pinCE = m_pDieInfo[die].die_pin_ce;
  CESet(PIN_LEVEL_LOW);
  // The dies may have different IDs, and IDCheckNoDieSwitch compares with dev_id.
  m_pDevParms->dev_id = static_cast<u16>(m_pDieInfo[die].die_id & 0xFFFF);
  return true;
}

// Tells whether at least one socket has its block on this die, so a die that nobody needs can be
// passed over before any socket is switched.
bool StdNand::CheckDieExist(u32 die, u32* dieIndex) {
  if (DieNumGet() < 2 || dieIndex == nullptr) return true;
  for (int i = 0; i < 4; ++i)
    if (dieIndex[i] == die) return true;
  return false;
}

u16 StdNand::GetSocketEnumFromWord(u16 socket) { return socket <= 4 ? socket : 0; }

bool StdNand::SetDutsState(u32 dutMask) {
  if (m_pDevParms->timing_flags & 0x20) *m_pNandAPI->m_pDataReg = static_cast<u16>(0xFF);
  const u16 active = LM_Phapi::ActiveDUTMaskGet();
  int count = 0;
  for (u32 i = 0; i < 4; ++i) {
    const int socket =
        GetSocketEnumFromWord(static_cast<u16>(BadBlockMgr::SocketNumChange(i + 1)));
    const bool isActive = (active >> i) & 1;
    if (isActive) ++count;
    const bool inMask = (dutMask >> i) & 1;
    // A socket switched off here is remembered in m_dwDieOffDuts, and only remembered ones are
    // switched on again. A socket that is off for another reason, such as a failure, stays off.
    if (!inMask && isActive) {
      m_pFlashProgAPI->SocketStateSet(kSktStateDisabled, socket);
      m_dwDieOffDuts |= 1u << i;
      --count;
      if (m_bNandLegacyMode) CEPulse();
    } else if (inMask && !isActive && (m_dwDieOffDuts & (1u << i))) {
      m_pFlashProgAPI->SocketStateSet(kSktStateActive, socket);
      m_dwDieOffDuts &= ~(1u << i);
      ++count;
      if (m_bNandLegacyMode) CESet(PIN_LEVEL_LOW);
    }
  }
  return count > 0;
}

// DUT i is socket 4 - i, so DUT 0 is socket 4. The sockets switched off are noted in disabled and
// not in m_dwDieOffDuts, so only EnableDutsExcept with the same array brings them back.
void StdNand::DisableAllDutsExcept(int dut, bool disabled[4]) {
  for (int i = 0; i < 4; ++i) {
    disabled[i] = false;
    if (i != dut && m_pFlashProgAPI->SocketStateGet(4 - i) == kSktStateActive) {
      m_pFlashProgAPI->SocketStateSet(kSktStateDisabled, 4 - i);
      disabled[i] = true;
    }
  }
}

void StdNand::EnableDutsExcept(int dut, bool disabled[4]) {
  for (int i = 0; i < 4; ++i)
    if (i != dut && disabled[i]) m_pFlashProgAPI->SocketStateSet(kSktStateActive, 4 - i);
}

void StdNand::GetDutsValue(u16 out[4]) {
  for (int i = 0; i < 4; ++i) {
    // The address of each result register is fetched from the host on first use and kept.
    if (!m_pDutResultReg[i])
      m_pDutResultReg[i] =
          vreg16_p(m_pFlashProgAPI->HWAddrGet(static_cast<HW_ADDR_E>(HWADDR_DUT0_RESULT + i)));
    out[i] = *m_pDutResultReg[i];
  }
}

// Returns true to carry on and false to stop. The failure status is recorded before the host is
// asked for its answer. While sockets are switched off for another die the answer is overruled
// with true, so the work goes on for them.
bool StdNand::MisCompare(DEV_OP_E op, u8 dutMask, u32 address, u16 data) {
  if (dutMask == 0) return m_dwDieOffDuts != 0;
  LM_Phapi::SocketFailStatusSet(op, dutMask, static_cast<u64>(address));
  const int answer = m_pFlashProgAPI->DutFailReport(op, dutMask, address, data);
  if (m_dwDieOffDuts != 0) return true;
  return answer != 0;
}

// ---------------------------------------------------------------------------------------------
// Identification

bool StdNand::IDCheckNoDieSwitch(char* text) {
  DEVPARMS* parms = m_pDevParms;
  // With this flag only the low byte of each ID counts: the mask 0xFF00 excludes the high byte
  // from the comparison.
  const bool lowByteOnly = (parms->cmd_flags & 0x1000000) != 0;
  CESet(PIN_LEVEL_LOW);
  u32 failBits = 0;
  bool ok = true;

  if (parms->dev_flags & 0x2) {
    CmdCycle(kCmdReadId);
    AddrCycleCommon(0x00);
    *m_pCompDataReg = parms->mfr_id;
  }
  CmdCycle(kCmdReadId);
  AddrCycleCommon(0x00);
  *m_pCompDataReg = parms->mfr_id;
  *m_pCompMaskReg = lowByteOnly ? static_cast<u16>(0xFF00) : m_usDataMask;

  // Each read fetches the next ID byte and compares it at the same time, so the expected value has
  // to be in the register beforehand.
  u8 bits = static_cast<u8>(*m_pNandAPI->m_pDataReg & 0xFF);
  bool makerStopped = false;
  if (bits != 0) {
    failBits |= bits;
    if (!MisCompare(IDCHECK, bits, 0, parms->mfr_id)) {
      ok = false;
      makerStopped = true;
    }
  }
  if (!makerStopped) {
    *m_pCompDataReg = parms->dev_id;
    bits = static_cast<u8>(*m_pNandAPI->m_pDataReg & 0xFF);
    if (bits != 0) {
      failBits |= bits;
      if (!MisCompare(IDCHECK, bits, 1, parms->dev_id)) ok = false;
    }
  }
  // The extra ID bytes are checked only without text, that is for IDCheck; the repeated check in
  // IDCheckLoop stops after maker and device.
  if (text == nullptr) {
    for (int i = 0; i < m_ExtraIDCount && ok; ++i) {
      *m_pCompDataReg = m_usExtraID[i];
      bits = static_cast<u8>(*m_pNandAPI->m_pDataReg & 0xFF);
      // The address 0xED00 + i in the report marks an extra ID byte: the second one appears as
      // 0xED01.
      if (bits != 0 && !MisCompare(IDCHECK, bits, 0xED00u + static_cast<u32>(i), m_usExtraID[i]))
        ok = false;
    }
  }
  // Bit 3 is socket 1 and bit 0 is socket 4, so failBits 0x9 adds "1, 4, " to the text.
  if (text != nullptr && failBits != 0) {
    char line[256];
    std::snprintf(line, sizeof line, "%s%s%s%s%s", text, (failBits & 0x8) ? "1, " : "",
                  (failBits & 0x4) ? "2, " : "", (failBits & 0x2) ? "3, " : "",
                  (failBits & 0x1) ? "4, " : "");
    Post2EvtLog(line);
  }
  if (lowByteOnly) *m_pCompMaskReg = m_usDataMask;
  return ok;
}

bool StdNand::IDCheck() {
  zr_printf("StdNand::IDCheck()\n");
  RequireSetUp();
  SwitchToDie(0, nullptr);
  const u32 dies = DieNumGet();
  for (u32 die = 0; die < dies; ++die) {
    SwitchToDie(die, nullptr);
    if (!IDCheckNoDieSwitch(nullptr)) return false;
  }
  return ResetDevice() == 0;
}

bool StdNand::IDCheckLoop(int count) {
  char text[] = "StdNand::IDCheckLoop(): failed on socket(s): ";
  SwitchToDie(0, nullptr);
  *m_pCompMaskReg = m_usDataMask;
  bool ok = true;
  const u32 dies = DieNumGet();
  for (u32 die = 0; die < dies && ok; ++die) {
    SwitchToDie(die, nullptr);
    for (int i = 0; i < count && ok; ++i) {
      ok = IDCheckNoDieSwitch(text);
      // Devices with this timing flag are reset between two rounds; a reset that fails ends the
      // loop like a wrong ID.
      if (ok && (m_pDevParms->timing_flags & 0x2)) ok = ResetDie() == 0;
      CESet(PIN_LEVEL_HIGH);
    }
  }
  CESet(PIN_LEVEL_HIGH);
  // ResetDevice stands first so that it runs even when the check has failed.
  ok = (ResetDevice() == 0) && ok;
  return ok;
}

// ---------------------------------------------------------------------------------------------
// State-machine parameters

void StdNand::InitAPIParams(NAND_API_PARMS* p) {
  std::memset(p, 0, sizeof *p);
  p->PageSize = m_MainWords + m_SpareWords;
  switch (m_AleStyle) {
    // The counts must match those in AddrBytesBuild, or the state machine and the CPU-driven path
    // would address differently.
    case 0: p->NumAddrBytes = 3; break;
    case 1: case 2: case 4: p->NumAddrBytes = 4; break;
    case 3: case 5: case 6: case 7: p->NumAddrBytes = 5; break;
    default: RaiseError(ALG_ERR_DATA, __LINE__, "m_AleStyle invalid"); return;
  }
  p->TwoByteReadCmd = LargePage() ? 1 : 0;
  p->DataWidth = m_DataWidth;
  p->WaitStates = m_WaitStates;
  p->uSdelayBusyPoll = m_uSdelayBusyPoll;
}

// ---------------------------------------------------------------------------------------------
// Power cycle

void StdNand::SetUpPrePowerUp() {
  zr_printf("StdNand::SetUpPrePowerUp\n");
  // Sets all first-call flags, so the first Program for these devices does its one-time steps
  // again.
  m_ucFirstCallFlags = 0xFF;
  m_dwDieOffDuts = 0;
  // No mask made of the four DUT bits equals 0xF0, so the first SetChipECC after power-up is not
  // taken for a repetition.
  m_ucChipECCMask = 0xF0;
  for (int i = 0; i < 4; ++i) {
    // All ones stands for no practical limit until SetBlockBudgets enters the budget of a block.
    m_pdwErrorBitsAllowLeftInBlock[i] = 0xFFFFFFFF;
    m_pErrorBitsAllowLeftPerChip[i] = static_cast<s32>(m_ErrBitsPerChip);
  }
  std::memset(m_BitErrCount, 0, sizeof m_BitErrCount);
  if (m_PrimaryBadBlockInfo_p != nullptr) std::memset(m_PrimaryBadBlockInfo_p, 0, m_DevBlocks);
  if (m_SecondaryBadBlockInfo_p != nullptr)
    std::memset(m_SecondaryBadBlockInfo_p, 0, m_DevBlocks);
  if (m_pNandAPI->SpeedUpInstalled()) {
    NAND_API_PARMS p;
    InitAPIParams(&p);
    m_pNandAPI->SetFPGADefaults();
    m_pNandAPI->SM_InitNandParameters(&p);
  }
  m_pNandAPI->InitPins(m_pinCE, m_pinWE, m_pinOE, m_pinALE, m_pinCLE);
  if (m_pFlashProgAPI->PinAvailableGet(m_pinSE) != 0)
    m_pFlashProgAPI->PinLevelSet(m_pinSE, PIN_LEVEL_LOW, 0, 0);
  m_pFlashProgAPI->PinLevelSet(kPinPowerGood, PIN_LEVEL_LOW, 0, 0);
  if (!KeepsPin179(m_pDevParms->dev_code))
    m_pFlashProgAPI->PinLevelSet(kPinAux179, PIN_LEVEL_LOW, 0, 0);
  CESet(PIN_LEVEL_HIGH);
}

void StdNand::PowerUp() {
  zr_printf("StdNand::PowerUp()\n");
  RequireSetUp();
  SetUpPrePowerUp();
  const DEVPARMS* parms = m_pDevParms;
  // The top bit of dev_flags puts supply C before A. Supply B is last in both orders, and the last
  // of the three calls passes true, as the last one in PowerDownRelease does.
  if (parms->dev_flags & 0x80000000u) {
    m_pFlashProgAPI->SupplyCSet(parms->supply_c, false);
    m_pFlashProgAPI->SupplyASet(parms->supply_a, false);
  } else {
    m_pFlashProgAPI->SupplyASet(parms->supply_a, false);
    m_pFlashProgAPI->SupplyCSet(parms->supply_c, false);
  }
  m_pFlashProgAPI->SupplyBSet(parms->supply_b, true);
  SetUpPostPowerUp();
  m_SBImagePos = ~static_cast<u64>(0);
}

void StdNand::SetUpPostPowerUp() {
  zr_printf("StdNand::SetUpPostPowerUp\n");
  platform::DelayLoop(10000);
  SwitchToDie(0, nullptr);
  m_pFlashProgAPI->PinLevelSet(kPinPowerGood, PIN_LEVEL_HIGH, 0, 0);
  if (!KeepsPin179(m_pDevParms->dev_code))
    m_pFlashProgAPI->PinLevelSet(kPinAux179, PIN_LEVEL_LOW, 0, 0);
  CESet(PIN_LEVEL_HIGH);
  m_pFlashProgAPI->DevicePoweredSet(true);
  delay(10);
  if (ResetDevice() != 0) RaiseError(ALG_ERR_GENERAL, __LINE__, "Unknown error calling ResetDie");
  if (!m_bCloseSafetyID) IDCheckLoop(256);  // failing sockets are already reported
  PowerUpScanAndFeed();
  // The scan may have left another die selected or the devices in the middle of a read, so they
  // are reset once more.
  if (ResetDevice() != 0) RaiseError(ALG_ERR_GENERAL, __LINE__, "Unknown error calling ResetDie");
  // Blocks that PreProgVeriBlocks deselected for the previous devices are selected again, so the
  // new devices get them too.
  PreProgVeriBlocksFlagRestore();
}

void StdNand::PowerDown() {
  zr_printf("StdNand::PowerDown()\n");
  FlashProgAPI* api = m_pFlashProgAPI;
  u32 debugMsgs = 0;
  if (api->SFValueGet("Debug Messages in Eventlog", &debugMsgs) != 0 && debugMsgs != 0) {
    for (int i = 0; i < 4; ++i) {
      char line[96];
      std::snprintf(line, sizeof line, "BitErrors Skt%d-> 1:%03d 2:%03d 3:%03d 4:%03d\n", 4 - i,
                    static_cast<int>(m_BitErrCount[0][i]), static_cast<int>(m_BitErrCount[1][i]),
                    static_cast<int>(m_BitErrCount[2][i]), static_cast<int>(m_BitErrCount[3][i]));
      Post2EvtLog(line);
    }
  }
  // The rescan needs all four pointers; the release below checks its own and runs even after an
  // incomplete setup.
  const bool ready = m_pNandAPI != nullptr && m_bb_mgr_p != nullptr &&
                     m_PrimaryBadBlockInfo_p != nullptr && m_SecondaryBadBlockInfo_p != nullptr;
  // An error report during the rescan still leaves the devices unpowered.
  try {
    if (ready) PowerDownRescan();
  } catch (...) {
    PowerDownRelease();
    throw;
  }
  PowerDownRelease();
}

void StdNand::PowerDownRescan() {
  SwitchToDie(0, nullptr);
  ResetDevice();
  // The rescan is dropped if the mark check is off, the host wants to stop or the marks cannot be
  // read.
  if (!m_bCheckBBMarkInFile || m_pFlashProgAPI->SysEventPoll() != 0 ||
      BadBlockMemUpdate(m_SecondaryBadBlockInfo_p) != 0)
    return;
  // Blocks that went bad during the job are added before the comparison, so that they count in it
  // as well.
  if (m_NewBadBlkStatus == 1 || (m_NewBadBlkStatus == 0 && m_bReadDone))
    AddNewBadBlocksToTable(m_SecondaryBadBlockInfo_p);
  m_bReadDone = false;
  const u8 active = static_cast<u8>(LM_Phapi::ActiveDUTMaskGet());
  u8 changedAll = 0;
  for (u32 b = 0; b < m_DevBlocks; ++b) {
    // Only changes on active DUTs count: 0x1 before and 0x5 now give 0x4 with all four active, and
    // 0 with active mask 0x3.
    const u8 changed =
        static_cast<u8>((m_SecondaryBadBlockInfo_p[b] ^ m_PrimaryBadBlockInfo_p[b]) & active);
    if (changed == 0) continue;
    char line[112];
    std::snprintf(line, sizeof line, "Inconsistent Bad Block Info: Block %d was 0x%X, now it's 0x%X\n",
                  static_cast<int>(b), m_PrimaryBadBlockInfo_p[b], m_SecondaryBadBlockInfo_p[b]);
    Post2EvtLog(line);
    changedAll |= changed;
  }
  if (changedAll != 0) MisCompare(READ, changedAll, 0, 0);
}

void StdNand::PowerDownRelease() {
  FlashProgAPI* api = m_pFlashProgAPI;
  if (m_PrimaryBadBlockInfo_p != nullptr) std::memset(m_PrimaryBadBlockInfo_p, 0, m_DevBlocks);
  if (m_SecondaryBadBlockInfo_p != nullptr)
    std::memset(m_SecondaryBadBlockInfo_p, 0, m_DevBlocks);
  // Set to null after the delete because WriteNewBadBlocks tests this pointer, and a second
  // PowerDown must not free it twice.
  delete[] m_pScanBadBlockCopy;
  m_pScanBadBlockCopy = nullptr;
  if (m_pBBMarkPageBuf != nullptr) std::memset(m_pBBMarkPageBuf, 0xFF, m_PageBytes);
  if (m_bb_mgr_p != nullptr) m_bb_mgr_p->CleanUpGetBlocksToMarkBad(m_pNewBadBlkCount, m_pNewBadBlkList);
  if (m_pNandAPI != nullptr) CESet(PIN_LEVEL_HIGH);
  api->PinLevelSet(kPinPowerGood, PIN_LEVEL_LOW, 0, 0);
  // Gives the pin change time to take effect before the supplies go to 0.
  platform::DelayLoop(1000);
  api->DevicePoweredSet(false);
  api->SupplyASet(0, false);
  api->SupplyBSet(0, false);
  api->SupplyCSet(0, true);
  if (m_pNandAPI != nullptr && m_pNandAPI->SpeedUpInstalled()) m_pNandAPI->SB_Reset();
}
