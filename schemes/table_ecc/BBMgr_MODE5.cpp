// "Techsonic Mode5 style" (0x48): the list block of TechsonicListBlock with the magic
// "NAND002GMODE5" and a 16-bit count. An image smaller than the device's room gives its own last
// block to the list (that block's data is not programmed); the list block is selected for erase
// and program.
#include "schemes/table_ecc/TechsonicListBlock.h"

namespace {

const TechsonicListBlock::Layout kLayout = {"NAND002GMODE5", 2, true, "BBMgr_MODE5: dtor\n",
                                            "BBMgr_MODE5"};

class BBMgr_MODE5 : public TechsonicListBlock {
 public:
  explicit BBMgr_MODE5(const BB_SCHEME_PARAMS& params) : TechsonicListBlock(params, kLayout) {}
};

}  // namespace

BB_SCHEME_REGISTER(0x48, "Techsonic Mode5 style", "BBMgr_MODE5", &BadBlockMgr::New<BBMgr_MODE5>);
