// The device definition of this build: parameter record, pins, sectors, geometry and OTP area.
#include <gtest/gtest.h>

#include <cstddef>

#include "alg/devdef.h"

namespace {

// Compares the global device tables with literal figures, so that a changed constant or a shifted
// field shows up as a failed test. The early tests read the tables as loaded: the parameter
// record, 63 pin entries, 1054 sectors, the algorithm geometry and the OTP list that refers back
// to the sectors by index. The later ones call DeviceDefine, which rewrites the shared globals for
// another device record, and check the derived fields against that record. The rebuilding test
// therefore has to finish with the default record, or the literal checks would fail in a test that
// runs later in the same process.
TEST(DevParms, FieldsAtTheirOffsets) {
  EXPECT_EQ(sizeof(DEVPARMS), 84u);
  EXPECT_EQ(offsetof(DEVPARMS, dev_code), 0x04u);
  EXPECT_EQ(offsetof(DEVPARMS, parm_08), 0x08u);
  EXPECT_EQ(offsetof(DEVPARMS, mfr_id), 0x0Au);
  EXPECT_EQ(offsetof(DEVPARMS, dev_id), 0x0Cu);
  EXPECT_EQ(offsetof(DEVPARMS, data_width), 0x0Eu);
  EXPECT_EQ(offsetof(DEVPARMS, dev_size), 0x10u);
  EXPECT_EQ(offsetof(DEVPARMS, num_sectors), 0x14u);
  EXPECT_EQ(offsetof(DEVPARMS, num_pins), 0x18u);
  EXPECT_EQ(offsetof(DEVPARMS, supply_a), 0x1Au);
  EXPECT_EQ(offsetof(DEVPARMS, supply_c), 0x1Eu);
  EXPECT_EQ(offsetof(DEVPARMS, erase_timeout), 0x24u);
  EXPECT_EQ(offsetof(DEVPARMS, prog_timeout), 0x28u);
  EXPECT_EQ(offsetof(DEVPARMS, bb_mark_pos), 0x30u);
  EXPECT_EQ(offsetof(DEVPARMS, cmd_flags), 0x34u);
  EXPECT_EQ(offsetof(DEVPARMS, timing_flags), 0x38u);
  EXPECT_EQ(offsetof(DEVPARMS, dev_flags), 0x3Cu);
  EXPECT_EQ(offsetof(DEVPARMS, parm_40), 0x40u);
}

TEST(DevParms, ThisBuildsValues) {
  const DEVPARMS& p = _parms;
  EXPECT_EQ(p.parm_00, 1u);
  EXPECT_EQ(p.dev_code, 2125u);
  EXPECT_EQ(p.parm_08, 100);
  EXPECT_EQ(p.parm_09, 0);
  EXPECT_EQ(p.mfr_id, 0xC2);
  EXPECT_EQ(p.dev_id, 0xF1);
  EXPECT_EQ(p.data_width, 8);
  EXPECT_EQ(p.parm_0f, 0);
  // The size is in bytes and includes the OTP pages: 1024 * 0x21000 = 138412032 for the blocks
  // plus 30 * 2112 = 63360 makes 138475392. The sector count adds up the same way, 1024 + 30 =
  // 1054.
  EXPECT_EQ(p.dev_size, 138475392u);
  EXPECT_EQ(p.num_sectors, 1054u);
  EXPECT_EQ(p.num_pins, 63);
  EXPECT_EQ(p.supply_a, 330);
  EXPECT_EQ(p.supply_b, 800);
  EXPECT_EQ(p.supply_c, 300);
  EXPECT_EQ(p.parm_20, 0u);
  EXPECT_EQ(p.erase_timeout, 30000u);
  EXPECT_EQ(p.prog_timeout, 750u);
  EXPECT_EQ(p.parm_2c, 3u);
  // Bit 15 says that a position is given, and the low bits hold it, here 0. A plain 0 would make
  // the StdNand constructor take its default instead, which is 5 on an 8-bit bus.
  EXPECT_EQ(p.bb_mark_pos, 0x8000u);
  EXPECT_EQ(p.cmd_flags, 1u);
  EXPECT_EQ(p.timing_flags, 0u);
  EXPECT_EQ(p.dev_flags, 0x40u);
  for (u32 w : p.parm_40) EXPECT_EQ(w, 0u);
}

TEST(DevPins, ConnectedEntriesAndTheRestNotConnected) {
  struct Entry {
    int index;
    u32 signal;
    u32 kind;
  };
  const Entry connected[] = {
      {0, 0x0C, 1},   {1, 0xA5, 1},   {3, 0x100A0, 1}, {4, 0xA6, 4},  {5, 0x0F, 1},
      {7, 0xA7, 4},   {8, 0xA4, 1},   {31, 0x20, 4},   {35, 1, 0x0A}, {37, 0x21, 4},
      {39, 1, 0x0A},  {40, 0x25, 4},  {41, 0x27, 4},   {42, 3, 0x0B}, {43, 0x22, 4},
      {44, 0x23, 4},  {45, 0x24, 4},  {46, 0x26, 4},   {47, 3, 0x0B},
  };
  ASSERT_EQ(sizeof(_pins.pins) / sizeof(_pins.pins[0]), 63u);
  // Counts the rows that met a pin entry. A row with an index outside 0 to 62 would not be
  // compared at all, and the count would then stay below 19.
  int listed = 0;
  for (int i = 0; i < 63; ++i) {
    // The values an entry must hold when no row names it, so that unconnected pins are compared
    // too.
    u32 signal = 0x1F, kind = 0;
    for (const Entry& e : connected) {
      if (e.index == i) {
        signal = e.signal;
        kind = e.kind;
        ++listed;
      }
    }
    EXPECT_EQ(_pins.pins[i].signal, signal) << "entry " << i;
    EXPECT_EQ(_pins.pins[i].kind, kind) << "entry " << i;
  }
  EXPECT_EQ(listed, 19);
}

TEST(DevSectors, BlocksThenOtpPagesCoverTheImageWithoutGaps) {
  // The loops below index up to 1053, so a wrong array length must end the test before they read
  // past the table.
  ASSERT_EQ(sizeof(_sects) / sizeof(_sects[0]), std::size_t{_parms.num_sectors});
  for (u32 i = 0; i < 1024; ++i) {
    EXPECT_EQ(_sects[i].sect_first, i * 0x21000u) << i;
    // Both ends are inclusive. A block is 64 pages of 2112 bytes, 0x21000 in all, so block 1 runs
    // from 0x21000 to 0x41FFF.
    EXPECT_EQ(_sects[i].sect_last, i * 0x21000u + 0x20FFFu) << i;
  }
  for (u32 j = 0; j < 30; ++j) {
    // The OTP part starts where the blocks end, 1024 * 0x21000 = 0x8400000, and moves on by one
    // page of 0x840 bytes, so sector 1025 begins at 0x8400840.
    EXPECT_EQ(_sects[1024 + j].sect_first, 0x8400000u + j * 0x840u) << j;
    EXPECT_EQ(_sects[1024 + j].sect_last, 0x8400000u + j * 0x840u + 0x83Fu) << j;
  }
  EXPECT_EQ(_sects[0].sect_first, 0u);
  for (u32 k = 1; k < 1054; ++k) ASSERT_EQ(_sects[k].sect_first, _sects[k - 1].sect_last + 1) << k;
  EXPECT_EQ(_sects[1053].sect_last + 1, _parms.dev_size);
}

TEST(AlgParams, LayoutAndValues) {
  EXPECT_EQ(sizeof(StdNandParams), 36u);
  const StdNandParamsPins& a = alg_params;
  // The geometry is the record's first part; the pins follow it.
  auto at = [&a](const void* field) {
    // Subtracting addresses works for any class layout, while offsetof is guaranteed only for
    // standard-layout types.
    return static_cast<const char*>(field) - reinterpret_cast<const char*>(&a);
  };
  EXPECT_EQ(at(&a.dev_blocks), 0x00);
  EXPECT_EQ(at(&a.reset_timeout), 0x20);
  // 0x24 is 36, the size of StdNandParams checked above: the first pin follows the geometry
  // without padding.
  EXPECT_EQ(at(&a.pin_we), 0x24);
  EXPECT_EQ(at(&a.pin_se), 0x38);

  EXPECT_EQ(a.dev_blocks, 1024u);
  EXPECT_EQ(a.range_blocks, 1024u);
  EXPECT_EQ(a.pages_per_block, 64u);
  EXPECT_EQ(a.blk_bad_max, 20u);
  EXPECT_EQ(a.main_words, 2048u);
  EXPECT_EQ(a.spare_words, 64u);
  EXPECT_EQ(a.ale_style, 2u);
  EXPECT_EQ(a.read_timeout, 30u);
  EXPECT_EQ(a.reset_timeout, 500u);
  EXPECT_EQ(a.pin_we, 0xA6);
  EXPECT_EQ(a.pin_oe, 0xA7);
  EXPECT_EQ(a.pin_ale, 0xA5);
  EXPECT_EQ(a.pin_cle, 0xA4);
  EXPECT_EQ(a.pin_ce, 8);
  EXPECT_EQ(a.pin_se, 0xA9);
  EXPECT_EQ(a.bbm_param_name, nullptr);
  EXPECT_EQ(a.blk_flag_offset, 0u);
  EXPECT_EQ(a.wait_states, 0);
}

TEST(OtpInfo, LayoutAndValues) {
  EXPECT_EQ(sizeof(NAND_OTP_Sector), 16u);
  EXPECT_EQ(sizeof(NandDieInfo), 32u);
  EXPECT_EQ(offsetof(NAND_OTP_Info, otp_cmd_count), 0x04u);
  EXPECT_EQ(offsetof(NAND_OTP_Info, otp_cmds), 0x05u);
  EXPECT_EQ(offsetof(NAND_OTP_Info, otp_flags), 0x10u);
  EXPECT_EQ(offsetof(NAND_OTP_Info, otp_read_confirm), 0x14u);
  EXPECT_EQ(offsetof(NAND_OTP_Info, otp_prog_confirm), 0x15u);

  const NAND_OTP_Info& o = nandotp_info;
  EXPECT_EQ(o.num_otp_sectors, 30u);
  EXPECT_EQ(o.otp_cmd_count, 2);
  EXPECT_EQ(o.otp_cmds[0], 0x30);
  EXPECT_EQ(o.otp_cmds[1], 0x65);
  EXPECT_EQ(o.otp_flags, 2u);
  EXPECT_EQ(o.otp_read_confirm, 0x30);
  EXPECT_EQ(o.otp_prog_confirm, 0x10);
  EXPECT_EQ(o.otp_sectors_p, &samOTPSectors[0]);
}

TEST(OtpInfo, SectorsArePagesTwoOnOfBlockZeroThenAClosingRecord) {
  ASSERT_EQ(sizeof(samOTPSectors) / sizeof(samOTPSectors[0]), 31u);
  for (u32 i = 0; i < 30; ++i) {
    const NAND_OTP_Sector& s = samOTPSectors[i];
    EXPECT_EQ(s.otp_sector_idx, 1024 + i);
    EXPECT_EQ(s.otp_block, 0u);
    // Pages 0 and 1 are left out, so record 0 pairs sector 1024 with page 2 and record 29 pairs
    // sector 1053 with page 31.
    EXPECT_EQ(s.otp_page, 2 + i);
    EXPECT_EQ(s.otp_col, 0u);
    // The sector it names is one page of the image's OTP part.
    const DEVSECTORS& sect = _sects[s.otp_sector_idx];
    EXPECT_EQ(sect.sect_last - sect.sect_first + 1, 2112u);
    EXPECT_GE(sect.sect_first, 1024u * 0x21000u);
  }
  const NAND_OTP_Sector& end = samOTPSectors[30];
  // The OR is zero only if all four fields are. No real record can look like this one, since their
  // sector indexes start at 1024.
  EXPECT_EQ(end.otp_sector_idx | end.otp_block | end.otp_page | end.otp_col, 0u);
}

}  // namespace

namespace {

// The tables as built for other device records, and back for this build's.
TEST(DeviceDefine, TablesFollowTheDeviceRecord) {
  struct Case {
    DeviceRecord d;
    // Expected results that cannot be copied from the record. In these cases ale_style is 0 or 1
    // for 512-byte pages and 2 or 3 for larger ones, the odd value standing where the page count
    // exceeds 65536 and a row address no longer fits two bytes.
    u32 ale_style, cmd_flags, mark_flags, bb_mark_pos;
  };
  DeviceRecord small16;
  small16.main_bytes = 512;
  small16.spare_bytes = 16;
  small16.pages_per_block = 32;
  small16.blocks = 2048;
  small16.bus_width = 16;
  small16.id = {0xEC, 0x55};
  small16.mark_byte = 2;
  small16.mark_pages = {0, 1};
  DeviceRecord small8 = small16;
  small8.bus_width = 8;
  small8.blocks = 4096;  // 131072 pages: three row bytes
  small8.mark_byte = 5;
  small8.mark_pages = {31};
  DeviceRecord large = {};
  large.main_bytes = 4096;
  large.spare_bytes = 224;
  large.pages_per_block = 128;
  large.blocks = 2048;  // 262144 pages
  large.mark_pages = {0, 126};
  // The default record has to stay last: the checks after the loop expect its tables to be the
  // ones in force.
  const Case cases[] = {
      {small16, 0, 0x0, 0x40 | 0x2000, 0x8000},  // the mark word is in the 16-bit mark table
      {small8, 1, 0x0, 0x10, 0x8005},
      {large, 3, 0x1, 0x40 | 0x20, 0x8000},
      {DeviceRecord{}, 2, 0x1, 0x40, 0x8000},
  };
  for (const Case& c : cases) {
    const DeviceRecord& d = c.d;
    SCOPED_TRACE(std::to_string(d.main_bytes) + " x" + std::to_string(d.bus_width));
    // An empty field name means that the record can be built. The assertion stops the test before
    // DeviceDefine gets a refused one.
    ASSERT_EQ(DeviceCheck(d).field, "") << DeviceCheck(d).what;
    DeviceDefine(d);
    EXPECT_EQ(DeviceDefined(), d);
    EXPECT_EQ(_parms.mfr_id, d.id[0]);
    EXPECT_EQ(_parms.dev_id, d.id[1]);
    EXPECT_EQ(_parms.data_width, d.bus_width);
    EXPECT_EQ(_parms.cmd_flags, c.cmd_flags);
    // Only the bits 0x2000, 0x40, 0x20 and 0x10 are compared; other device flags are left out of
    // the check.
    EXPECT_EQ(_parms.dev_flags & 0x2070, c.mark_flags);
    EXPECT_EQ(_parms.bb_mark_pos, c.bb_mark_pos);
    EXPECT_EQ(_parms.num_sectors, d.blocks + 30);
    EXPECT_EQ(_parms.dev_size, d.ImageBytes());
    EXPECT_EQ(_parms.dev_code, 2125u);  // the rest of the record stays
    EXPECT_EQ(_parms.erase_timeout, 30000u);
    EXPECT_EQ(alg_params.dev_blocks, d.blocks);
    EXPECT_EQ(alg_params.range_blocks, d.blocks);
    EXPECT_EQ(alg_params.pages_per_block, d.pages_per_block);
    // Geometry is in bus words: 512 bytes on the 16-bit bus are 512 * 8 / 16 = 256 words, and the
    // 16 spare bytes are 8.
    EXPECT_EQ(alg_params.main_words, d.main_bytes * 8 / d.bus_width);
    EXPECT_EQ(alg_params.spare_words, d.spare_bytes * 8 / d.bus_width);
    EXPECT_EQ(alg_params.ale_style, c.ale_style);
    // Two percent of the blocks, rounded down, but at least 20: 4096 blocks give 81, and 1024 give
    // 20.
    EXPECT_EQ(alg_params.blk_bad_max, std::max<u32>(20, d.blocks / 50));

    // sectors: the blocks, then the OTP pages, without gaps up to the image size
    const DEVSECTORS* s = DeviceSectors();
    EXPECT_EQ(s[0].sect_first, 0u);
    for (u32 i = 1; i < _parms.num_sectors; ++i) ASSERT_EQ(s[i].sect_first, s[i - 1].sect_last + 1) << i;
    // in bus words
    EXPECT_EQ(s[1].sect_first, d.BlockBytes() / d.BusBytes());
    EXPECT_EQ(s[d.blocks + 1].sect_first - s[d.blocks].sect_first, d.PageBytes() / d.BusBytes());
    // dev_size stays in bytes while sector addresses count bus words, hence the division on a
    // 16-bit device.
    EXPECT_EQ(s[_parms.num_sectors - 1].sect_last + 1, _parms.dev_size / d.BusBytes());
    EXPECT_EQ(samOTPSectors[0].otp_sector_idx, d.blocks);
    // The OTP pages end at 31 for any geometry, which just fits the 32-page blocks of the small
    // devices.
    EXPECT_EQ(samOTPSectors[29].otp_page, 31u);
    EXPECT_EQ(samOTPSectors[30].otp_sector_idx, 0u);
    EXPECT_EQ(nandotp_info.otp_sectors_p, samOTPSectors);
  }
  // this build's device: its own constant sector list and the mark table as loaded
  EXPECT_EQ(DeviceSectors(), _sects);
  EXPECT_EQ(default_BBmark_16bitsmallpage[0], 2);
  EXPECT_EQ(default_BBmark_16bitsmallpage[6], 15);

  DeviceDefine(small16);
  // Mark byte 2 lies in 16-bit word 1, so entry 1 now holds the 2 and entry 0 is cleared. Entry 6
  // keeps its 15.
  for (int i = 0; i < 7; ++i) EXPECT_EQ(default_BBmark_16bitsmallpage[i], i == 1 ? 2 : i == 6 ? 15 : 0) << i;
  // a job's own mark position goes at the next job's set-up: back to the device's table
  default_BBmark_16bitsmallpage[1] = 0;
  default_BBmark_16bitsmallpage[3] = 2;
  ResetDefaultBBmark16BitSmallPage();
  EXPECT_EQ(default_BBmark_16bitsmallpage[1], 2);
  EXPECT_EQ(default_BBmark_16bitsmallpage[3], 0);
  // Puts the shared tables back to this build's device for the tests that follow.
  DeviceDefine(DeviceRecord{});
  EXPECT_EQ(default_BBmark_16bitsmallpage[0], 2);
  EXPECT_EQ(default_BBmark_16bitsmallpage[1], 0);
}

TEST(DeviceDefine, RecordsThatCannotBeBuiltNameTheirField) {
  // Applies one change to a default record, which is valid by itself, and returns the name of the
  // field that DeviceCheck objects to.
  auto with = [](auto change) {
    DeviceRecord d;
    change(d);
    return DeviceCheck(d).field;
  };
  EXPECT_EQ(with([](DeviceRecord& d) { d.main_bytes = 1024; }), "main_bytes");
  EXPECT_EQ(with([](DeviceRecord& d) { d.bus_width = 16; d.spare_bytes = 63; }), "spare_bytes");
  EXPECT_EQ(with([](DeviceRecord& d) { d.main_bytes = 512; }), "spare_bytes");  // 64 > 16
  EXPECT_EQ(with([](DeviceRecord& d) { d.pages_per_block = 16; }), "pages_per_block");
  EXPECT_EQ(with([](DeviceRecord& d) { d.blocks = 0; }), "blocks");
  // 8192 blocks of 128 pages of 8192 + 640 bytes: more than the 32-bit sector addresses reach
  EXPECT_EQ(with([](DeviceRecord& d) {
              // 8192 * 128 * 8832 = 9261023232 bytes, over twice the 4294967296 that 32 bits can
              // address. The report names blocks although four fields differ from the default.
              d.main_bytes = 8192; d.spare_bytes = 640; d.pages_per_block = 128; d.blocks = 8192;
            }),
            "blocks");
  EXPECT_EQ(with([](DeviceRecord& d) { d.id = {0xC2}; }), "id");
  EXPECT_EQ(with([](DeviceRecord& d) { d.mark_byte = 64; }), "mark_byte");
  // An odd byte is not the start of a 16-bit word.
  EXPECT_EQ(with([](DeviceRecord& d) { d.bus_width = 16; d.mark_byte = 3; }), "mark_byte");
  EXPECT_EQ(with([](DeviceRecord& d) { d.mark_pages = {5}; }), "mark_pages");
  EXPECT_EQ(with([](DeviceRecord& d) { d.mark_pages = {}; }), "mark_pages");
  // Page 63 is the last of the block, but it is listed twice.
  EXPECT_EQ(with([](DeviceRecord& d) { d.mark_pages = {63, 63}; }), "mark_pages");
  // The unchanged record passes, so the refusals above come from the changes made.
  EXPECT_EQ(with([](DeviceRecord&) {}), "");
}

}  // namespace
