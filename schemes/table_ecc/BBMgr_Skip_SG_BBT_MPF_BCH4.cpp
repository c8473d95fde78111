// "Skip SG BBT MPF BCH4" (0x135): the partitions and table blocks of "Skip SG BBT MPF V2" (the
// two highest good blocks are logical blocks dev - 1 and dev - 2), but no table is written
// (the pages are built without ECC and never handed out) and the marks are scanned.
#include "schemes/table_ecc/BBMgr_Skip_SG_BBT_MPF_V2.h"

namespace {
constexpr const char* kFile = "BBMgr_Skip_SG_BBT_MPF_BCH4";
}

BBMgr_Skip_SG_BBT_MPF_BCH4::BBMgr_Skip_SG_BBT_MPF_BCH4(const BB_SCHEME_PARAMS& p)
    : BBMgr_Skip_SG_BBT_MPF_V2(p,
                               {kFile, "BBMgr_Skip_SG_BBT_MPF_BCH4: dtor\n", 0, BBMARK_DEFAULT}) {}

BB_SCHEME_REGISTER(0x135, "Skip SG BBT MPF BCH4", kFile,
                   &BadBlockMgr::New<BBMgr_Skip_SG_BBT_MPF_BCH4>);
