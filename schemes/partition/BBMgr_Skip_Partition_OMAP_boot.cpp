// "Skip with Partition style" with an OMAP boot partition: up to 16 partitions given in pages.
// Every block of partition 1 but its last receives a copy of image block 0 (main and spare
// bytes of each page), on that socket's good blocks from the partition's Start; the last block
// is its one reserve block. The other partitions absorb their own bad blocks and leave their
// reserves unprogrammed; blocks outside every partition keep the host's selection and have no
// block. No mark table.
#include "bbm/HostServices.h"
#include "platform/debug.h"
#include "schemes/partition/SMPPartitionMap.h"

namespace {

constexpr const char* kFile = "BBMgr_Skip_Partition_OMAP_boot";

PartitionMap::Options MapOptions() {
  PartitionMap::Options o = SMPPartitionMap::Layout(kFile, 16);
  o.boot_partition = true;
  o.reserve_from = 1;
  o.select_walk = false;
  o.marks.form = SpecialBBmarkTable::FORM_NONE;
  return o;
}

class BBMgr_SkipMPF_OMAP : public SMPPartitionMap {
 public:
  explicit BBMgr_SkipMPF_OMAP(const BB_SCHEME_PARAMS& params)
      : SMPPartitionMap(params, MapOptions()) {}
  ~BBMgr_SkipMPF_OMAP() override { dbgprintf("BBMgr_SkipMPF_OMAP: dtor\n"); }

  void Initialize() override {
    SMPPartitionMap::Initialize();
    // Image block 0 with the spare bytes of every page; nothing is written past the work space.
    const u64 need = u64{m_page_sz_bytes} * m_pages_per_blk;
    void* area = nullptr;
    const u32 size = m_prog_api_p->WorkSpaceGet(&area);
    if (area == nullptr || size < need)
      m_prog_api_p->ExceptionRaise(ALG_ERR_NO_MEMORY, __LINE__, kFile,
                                   "Work space too small for image block 0");
    m_WorkSpace = static_cast<u8*>(area);
    if (!bbm::ReadImage(m_prog_api_p, 0, m_WorkSpace, static_cast<u32>(need)))
      m_prog_api_p->ExceptionRaise(ALG_ERR_DATA, __LINE__, kFile,
                                   "Image shorter than the boot block");
  }

  void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                   ImagePageInfo& window) override {
    if (m_WorkSpace == nullptr || m_map.Count() == 0 || block > m_map.End(0)) {
      BadBlockMgr::PageDataGet(block, page, mode, data, window);
      return;
    }
    mode = DATA_MODE_PER_DUT;
    u8* copy = m_WorkSpace + static_cast<size_t>(page) * m_page_sz_bytes;
    for (u32 d = 0; d < 4; ++d) data[d] = copy;
  }

 private:
  u8* m_WorkSpace = nullptr;  // the host's; holds image block 0 (pages of m_page_sz_bytes)
};

}  // namespace

BB_SCHEME_REGISTER(0x78, "Skip with Partition style", kFile,
                   &BadBlockMgr::New<BBMgr_SkipMPF_OMAP>);
