// "Skip SG BBT MPF V2 2PBBT" (0x12F): "Skip SG BBT MPF V2" with the table in pages 0-1 of each
// table block only; it reads the tables of either scheme back.
#include "schemes/table_ecc/BBMgr_Skip_SG_BBT_MPF_V2.h"

namespace {
constexpr const char* kFile = "BBMgr_Skip_SG_BBT_MPF_V2_2PBBT";
}

BBMgr_Skip_SG_BBT_MPF_V2_2PBBT::BBMgr_Skip_SG_BBT_MPF_V2_2PBBT(const BB_SCHEME_PARAMS& p)
    : BBMgr_Skip_SG_BBT_MPF_V2(
          p, {kFile, "BBMgr_Skip_SG_BBT_MPF_V2_2PBBT: dtor\n", 2, BBMARK_TABLE}) {}

BB_SCHEME_REGISTER(0x12F, "Skip SG BBT MPF V2 2PBBT", kFile,
                   &BadBlockMgr::New<BBMgr_Skip_SG_BBT_MPF_V2_2PBBT>);
