// "Monahans BBM" (0x6C): the image laid out for the Monahans boot code. The last R blocks of the
// device form a replacement pool; every listed bad block gets a good pool block, counted down from
// the top, and each DUT's relocations go into its NR table in the last page of block 0 (see
// MonahansNRTable.h). Every other page is the image's. With "Spare area" set the table page also
// carries the 6-byte Hamming code of each 512-byte sector at spare bytes 40 .. 63.
//
// Only devices with 64 spare bytes per page (2048-byte pages) on an 8- or 16-bit bus.
#pragma once
#include "schemes/soc/MonahansNRTable.h"

class BBMgr_Monahans : public MonahansNRScheme {
 public:
  explicit BBMgr_Monahans(const BB_SCHEME_PARAMS& params);
};
