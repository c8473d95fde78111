// "NFC MPF": "Generic Multiple Partition" whose bad blocks are filled with zeros at the first
// Program of a job, and whose scan reads a 64-entry mark table of its own on every page size:
// spare bytes 0 and 53 on an 8-bit bus, spare words 0 and 5 on a 16-bit bus, all of them marked.
#include "schemes/partition/BBMgr_GenericMPF.h"

namespace {

constexpr const char* kFile = "BBMgr_NFC_ECC_Multiple_Partition";

SpecialBBmarkTable::Options TableOptions() {
  SpecialBBmarkTable::Options o;
  o.form = SpecialBBmarkTable::FORM_CTOR_64;
  return o;
}

class BBMgr_NFC_ECC_Multiple_Parition : public BBMgr_GenericMPF {
 public:
  // The table is built here, so a bus width other than 8 or 16 bits stops the construction.
  explicit BBMgr_NFC_ECC_Multiple_Parition(const BB_SCHEME_PARAMS& params)
      : BBMgr_GenericMPF(params), m_nfc_bbmark_table(*this, kFile, TableOptions()) {
    m_nfc_bbmark_table.SpecialBBmarkTableBuild();
  }

  int FillBadBlocksWithZeros() override { return 1; }
  bool HasSpecialBBmark() override { return true; }
  // The base's nine-entry table is built by its Initialize but never handed out.
  u16* GetSpecialBBmark() override { return m_nfc_bbmark_table.Table(); }

 private:
  SpecialBBmarkTable m_nfc_bbmark_table;
};

}  // namespace

BB_SCHEME_REGISTER(0x81, "NFC MPF", kFile, &BadBlockMgr::New<BBMgr_NFC_ECC_Multiple_Parition>);
