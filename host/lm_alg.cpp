#include "host/lm_alg.h"

#include "platform/debug.h"

namespace {

const char kFileInfo[] = "file_info_unavailable";

// OSE receive selections: the count, then the numbers admitted.
const SIGSELECT connect_sel[] = {1, LMALG_CONNECT_SIG};
const SIGSELECT any_sel[] = {0};

}  // namespace

void LmAlgInit() {
  HVAlgorithm* alg_p = AlgoCreate();

  if (alg_p == nullptr) {
    dbgprintf("LmAlgInit():  Unable to create algorithm.\n");
  } else {
    // Signals other than the connect request stay queued for the loop below.
    union SIGNAL* req = receive_dbg(connect_sel, kFileInfo, 0);
    if (req->sig_no == LMALG_CONNECT_SIG) {
      dbgprintf("LmAlgInit():  Received ptr to ProgAPI\n");
      try {
        alg_p->ProgApiPtrSet(req->lmalg_connect_req.progapi_p);
      } catch (const HostError& e) {
        // The host already holds the report; the object is still answered, so that the host
        // is not left waiting and can destroy it.
        dbgprintf("LmAlgInit():  %s\n", e.what());
      }
      union SIGNAL* rsp = alloc(sizeof(LmAlgConnectRsp), LMALG_CONNECT_SIG);
      rsp->lmalg_connect_rsp.alg_p = alg_p;
      send_dbg(&rsp, sender_dbg(&req, kFileInfo, 0), kFileInfo, 0);
      dbgprintf("LmAlgInit():  Sent ptr to HVAlgorithm.\n");
    } else {
      dbgprintf("LmAlgInit():  Received unknown signal.\n");
    }
    free_buf_dbg(&req, kFileInfo, 0);
  }

  for (;;) {
    union SIGNAL* sig = receive_dbg(any_sel, kFileInfo, 0);
    if (sig->sig_no == LMALG_DESTROY_SIG) {
      if (alg_p != nullptr) {
        HVAlgorithm::AlgorithmDestruct(alg_p);
        alg_p = nullptr;
      }
      union SIGNAL* rsp = alloc(sizeof(LmAlgDestroyRsp), LMALG_DESTROY_SIG);
      send_dbg(&rsp, sender_dbg(&sig, kFileInfo, 0), kFileInfo, 0);
    } else {
      dbgprintf("LmAlgInit(): Received unknown signal\n");
    }
    free_buf_dbg(&sig, kFileInfo, 0);
  }
}
