#include "schemes/reserve_fs/BBMgr_GBBM22_AMAX.h"

BBMgr_GBBM22_AMAX::BBMgr_GBBM22_AMAX(const BB_SCHEME_PARAMS& params)
    : BBMgr_GBBM22_SMDImageFormat(params, Variant{"BBMgr_GBBM22_AMAX", "BBMgr_GBBM22_AMAX::ctor\n",
                                                  "BBMgr_GBBM22_AMAX: dtor\n", true}) {}

BB_SCHEME_REGISTER(0x70, "AMAX GBBM v2.2", "BBMgr_GBBM22_AMAX",
                   &BadBlockMgr::New<BBMgr_GBBM22_AMAX>);
