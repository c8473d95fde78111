/*
 * Builds a registered scheme by its ID for use inside another scheme, and takes it down again.
 * Construct goes from ID to query callback, from there to the name and then to the object, each
 * step using the callback found first. A step that fails ends in Raise, which does not return.
 */
#include "bbm/SchemeComposite.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/LM_Phapi.h"

namespace SchemeComposite {

namespace {
// Without a host in the record the report goes through the facade's host.
[[noreturn]] void Raise(FlashProgAPI* api, u16 line, const char* file, const char* text) {
  BadBlockMgr::ErrorRaiseOn(api, ALG_ERR_GENERAL, line, file, text);
}
}  // namespace

BadBlockMgr* Construct(BadBlockMgr::BB_SCHEME_PARAMS* params, int id, const char* file) {
  FlashProgAPI* api = params->prog_api_p;
  BadBlockMgr::BBQueryFunc query = nullptr;
  if (!BadBlockMgr::GetBBSchemeCallBack(id, &query)) {
    char text[64];
    // %2X pads with a space, so ID 5 reads "0x 5".
    std::snprintf(text, sizeof text, "%s ID=0x%2X", "Unsupported ", static_cast<unsigned>(id));
    Raise(api, __LINE__, file, text);
  }
  const char* name = nullptr;
  if (!BadBlockMgr::BBSchemeGetName(query, &name))
    Raise(api, __LINE__, file, "Error, BBM not contructed");
  const std::string line = std::string("Bad blocking scheme = ") + name;
  if (api != nullptr) api->EvtLogPost(line.c_str());
  BadBlockMgr* mgr = nullptr;
  if (!BadBlockMgr::BBSchemeContruct(query, params, &mgr) || mgr == nullptr)
    Raise(api, __LINE__, file, "Error, BBM not contructed");
  return mgr;
}

void Delete(BadBlockMgr*& mgr) {
  if (mgr == nullptr) return;
  mgr->DeleteObj();
  // The null pointer makes a second Delete do nothing.
  mgr = nullptr;
}

}  // namespace SchemeComposite
