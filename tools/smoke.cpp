// Smoke run of the simulated programmer: registers the host, posts to the event log, and uses
// the aligned-buffer pool, then prints what the host saw.
#include <cstdio>

#include "host/LM_Phapi.h"
#include "platform/debug.h"
#include "sim/Programmer.h"

int main() {
  sim::Programmer prog;
  LM_Phapi::LMRegisterAPI(&prog.host());
  Post2EvtLog("Simulated programmer ready\nActive DUTs: 4");
  void* block = LM_Phapi::AlignedBufGet(64);
  LM_Phapi::AlignedBufFree(block);
  std::printf("board generation %d, active DUT mask 0x%X\n", theLM_Phapi.m_nBoardGen,
              ActiveDUTMaskGet());
  for (const auto& line : prog.host().EventLog()) std::printf("event log: %s\n", line.c_str());
  LM_Phapi::ModuleExit();
  return 0;
}
