// Schemes made of other registered schemes: a composite builds its sub-managers through the
// registry by scheme ID, from records of its own (its whole device, or a region numbered from
// 0), owns them in the aligned-buffer pool behind itself and deletes them in its destructor.
#pragma once
#include "bbm/BadBlockMgr.h"

namespace SchemeComposite {

// The registered scheme with the given ID, built from params; posts "Bad blocking scheme = "
// and its name. Every error goes to the host of the record, reported with file: an ID not
// registered is 553 "Unsupported  ID=0x<ID>", a scheme without a name or that builds nothing
// 553 "Error, BBM not contructed".
BadBlockMgr* Construct(BadBlockMgr::BB_SCHEME_PARAMS* params, int id, const char* file);

// DeleteObj on the manager, if any; the pointer is null afterwards.
void Delete(BadBlockMgr*& mgr);

}  // namespace SchemeComposite
