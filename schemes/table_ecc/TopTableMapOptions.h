// The partition map of the multiple-partition schemes that keep their bad block table in the top
// blocks of the device: 16 partitions, pads selected and committed one by one, marks from the
// parameter spare bytes on pages up to 4096 bytes.
#pragma once
#include "schemes/partition/PartitionMap.h"

// file: the scheme's source file name for its error reports; prefix: its parameter prefix.
inline PartitionMap::Options TopTableMapOptions(const char* file, const char* prefix) {
  PartitionMap::Options o;
  o.file = file;
  o.partitions = 16;
  o.prefix = prefix;
  o.end_check = PartitionMap::END_BEYOND;
  o.select = PartitionMap::SELECT_PADS;
  o.pad_commit_each = true;
  o.capacity_text = PartitionMap::CAPACITY_SKT;
  o.marks.form = SpecialBBmarkTable::FORM_PARAM_SPARE;
  o.marks.page_sizes = SpecialBBmarkTable::PAGES_TO_4096;
  return o;
}
