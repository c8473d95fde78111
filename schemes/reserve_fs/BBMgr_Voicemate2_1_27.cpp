#include "schemes/reserve_fs/BBMgr_Voicemate2_1_27.h"

namespace {
constexpr char kFile[] = "BBMgr_Voicemate2_1_27";
}

const BBMgr_Voicemate2::Form BBMgr_Voicemate2_1::kForm = {
    kFile,
    "BBMgr_Voicemate2_1: dtor\n",
    {{1, 64, -1, 0}, {129, 384, 22, 23}, {385, 448, 24, 25}, {449, 0, 26, -1}},
    0,
    {{1, 1}, {2, 2}, {2, 2}, {2, 2}, {2, 2}, {2, 2}, {2, 2}, {2, 2}, {4, 2}, {4, 3}},
    10,
    128,
    {{80, 81, 8}, {84, 85, 9}},
    2,
};

void BBMgr_Voicemate2_1::Initialize() {
  SFValueGetPrivate("Voicemate2 - language cnt", &m_dwLanguageCnt, __LINE__, kFile);
  if (m_dwLanguageCnt != 4 && m_dwLanguageCnt != 5)
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile,
               "Parameter out of range: Voicemate2 - language cnt ");
  BBMgr_Voicemate2::Initialize();
}

BB_SCHEME_REGISTER(0x41, "Voicemate2", kFile, &BadBlockMgr::New<BBMgr_Voicemate2_1>);
