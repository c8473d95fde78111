// "Voicemate2" (0x41): the design of BBMgr_Voicemate2.h with "Voicemate2 - language cnt" (4 or
// 5) language regions ending at the device end and no tail area.
//
// Device layout, N device blocks, L regions, R_i = N - 398 L + 398 i:
//   0                  block 0
//   1 .. 64            skip from 1
//   65 .. 87           single S (logical 65), pairs P_0 .. P_6 from S + 1 (logical 66 .. 79),
//                      windows W1, W2 of four good blocks (logical 80 .. 83, 84 .. 87);
//                      fold 88 .. 127; 128
//   129 .. 384, 385 .. 448, 449 .. R_0 - 1     skip areas
//   R_i .. R_i + 397   as in BBMgr_Voicemate2.h
// Table blocks 80 (ECC 81) and 84 (ECC 85) address blocks W1 + 2 and W2 + 2 on every socket.
#pragma once
#include "schemes/reserve_fs/BBMgr_Voicemate2.h"

class BBMgr_Voicemate2_1 : public BBMgr_Voicemate2 {
 public:
  static const Form kForm;
  explicit BBMgr_Voicemate2_1(const BB_SCHEME_PARAMS& params)
      : BBMgr_Voicemate2(params, kForm, 4) {}
  // "Voicemate2 - language cnt", then the design's set-up.
  void Initialize() override;
};
