// "Techsonic Mode4 style" (0x35): the list block of TechsonicListBlock with the magic
// "NAND128MMODE4" and a one-byte count; the list block is always one logical block behind the
// image.
#include "schemes/table_ecc/TechsonicListBlock.h"

namespace {

const TechsonicListBlock::Layout kLayout = {"NAND128MMODE4", 1, false, "BBMgr_MODE4: dtor\n",
                                            "BBMgr_MODE4"};

class BBMgr_MODE4 : public TechsonicListBlock {
 public:
  explicit BBMgr_MODE4(const BB_SCHEME_PARAMS& params) : TechsonicListBlock(params, kLayout) {}
};

}  // namespace

BB_SCHEME_REGISTER(0x35, "Techsonic Mode4 style", "BBMgr_MODE4", &BadBlockMgr::New<BBMgr_MODE4>);
