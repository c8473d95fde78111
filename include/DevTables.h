// The device records the host reads from an algorithm: parameter record, pin table, sector list.
#pragma once
#include "platform/types.h"

struct DEVPARMS {
  u32 parm_00;
  u32 dev_code;
  u8 parm_08;
  u8 parm_09;
  u16 mfr_id;
  u16 dev_id;
  u8 data_width;
  u8 parm_0f;
  u32 dev_size;
  u32 num_sectors;
  u16 num_pins;
  u16 supply_a;
  u16 supply_b;
  u16 supply_c;
  u32 parm_20;
  u32 erase_timeout;
  u32 prog_timeout;
  u32 parm_2c;
  u32 bb_mark_pos;
  u32 cmd_flags;
  u32 timing_flags;
  u32 dev_flags;
  u32 parm_40[5];
};

struct DEVPIN {
  u32 signal;
  u32 kind;
};

// The package pin table: one entry per package pin.
struct DEVPINS {
  DEVPIN pins[63];
};

// One sector: first and last (inclusive) byte address in the host's image.
struct DEVSECTORS {
  u32 sect_first;
  u32 sect_last;
};

// A run of equal sectors; an array of these ends with a record whose size or count is 0.
struct DEVSECTORGROUPS {
  u64 grp_first;
  u32 grp_sect_size;
  u32 grp_sect_count;
};

// Host-defined; only stored and returned.
struct DEVPARMS_64;
