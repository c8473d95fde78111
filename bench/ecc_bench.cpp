// Throughput of the shared ECC and CRC codes, per message as each code is used.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "bbm/EccGen.h"
#include "ecc/BCHEncoder.h"
#include "ecc/IMX28_BCH.h"
#include "ecc/IMX51_BCH.h"
#include "ecc/IMX_NFC_Hamming.h"
#include "ecc/IMX_NFC_RS.h"
#include "ecc/MTK_V310_BCH.h"
#include "ecc/Monahans_BCH.h"
#include "ecc/Monahans_ECC.h"
#include "ecc/RBA_SpareECC.h"
#include "ecc/RSEncoder.h"
#include "ecc/crc.h"
#include "ecc/hamming.h"

namespace {

std::vector<u8> Data(size_t n) {
  std::mt19937 rng(static_cast<unsigned>(n));
  std::vector<u8> d(n);
  for (auto& b : d) b = static_cast<u8>(rng());
  return d;
}

// Runs fn over a buffer of len bytes and reports len bytes per iteration.
template <typename Fn>
void Run(benchmark::State& state, size_t len, Fn fn) {
  std::vector<u8> d = Data(len + 64);
  std::vector<u8> out(64);
  for (auto _ : state) {
    fn(d.data(), out.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(len));
}

void BCH_m13_t8_512(benchmark::State& s) {
  static const ecc::BCHEncoder code(0x201B, 8, ecc::BitOrder::LsbFirst);
  Run(s, 512, [](const u8* d, u8* o) { code.Encode(d, 512, o); });
}
void BCH_m13_t8_512_msb(benchmark::State& s) {
  static const ecc::BCHEncoder code(0x201B, 8, ecc::BitOrder::MsbFirst);
  Run(s, 512, [](const u8* d, u8* o) { code.Encode(d, 512, o); });
}
void BCH_m14_t18_1024(benchmark::State& s) {
  Run(s, 1024, [](const u8* d, u8* o) { ecc::Ecc_bch_1kIn_Out32Byte(d, o); });
}
void BCH_m14_t12_1033(benchmark::State& s) {
  Run(s, 1033, [](const u8* d, u8* o) {
    u8 e[32] = {};
    ecc::iGenBch(d, e);
    o[0] = e[9];
  });
}
void BCH_m15_t16_2080_BootRom(benchmark::State& s) {
  Run(s, 2080, [](const u8* d, u8* o) { ecc::CalBootRomEcc(d, o); });
}
void BCH_m13_t4_520_V310(benchmark::State& s) {
  std::vector<u8> sector = Data(528);
  Run(s, 520, [&](const u8*, u8* o) {
    ecc::make_ecc_512_4bit_v31(sector.data());
    o[0] = sector[520];
  });
}
void BCH_m13_t8_2112_Imx28Page(benchmark::State& s) {
  std::vector<u8> page = Data(2112);
  Run(s, 2112, [&](const u8*, u8* o) { o[0] = static_cast<u8>(ecc::EncodeImx28Page(page.data(), 2112)); });
}
void BCH_m13_t8_524_Imx51(benchmark::State& s) {
  Run(s, 524, [](const u8* d, u8* o) { ecc::ECC_Skip_MX51_14BYTE(d, o); });
}
void BCH_m14_t4_521_Brcm(benchmark::State& s) {
  Run(s, 521, [](const u8* d, u8* o) { ecc::nand_calculate_ecc_BRCM_bch(d, o, 14, 4224, 4168, 4, 521, 7); });
}
void BCH_m13_t4_521_Bcm(benchmark::State& s) {
  Run(s, 521, [](const u8* d, u8* o) { ecc::CalculateECC(d, o, 4224, 4172, 4, 521, 7); });
}

void RS_GF1024_512_VariantA(benchmark::State& s) {
  static const ecc::RSEncoder enc;
  Run(s, 512, [](const u8* d, u8* o) { enc.Encode(d, 512, ecc::RSEncoder::Variant::A, o); });
}
void RS_GF1024_518_Lge14(benchmark::State& s) {
  Run(s, 518, [](const u8* d, u8* o) { ecc::Calculate_ECC(d, o); });
}
void RS_GF1024_520_Pantech(benchmark::State& s) {
  std::vector<u8> out(528);
  Run(s, 520, [&](const u8* d, u8* o) {
    ecc::shm_gen_ecc520(d, out.data());
    o[0] = out[520];
  });
}
void RS_GF512_519_ImxNfc(benchmark::State& s) {
  Run(s, 519, [](const u8* d, u8* o) { ecc::ComputeNFC_ECC(d, o); });
}

void BCH_m13_t4_512(benchmark::State& s) {
  static const ecc::BCHEncoder code(0x201B, 4, ecc::BitOrder::LsbFirst);
  Run(s, 512, [](const u8* d, u8* o) { code.Encode(d, 512, o); });
}

// The Hamming generators: the SmartMedia 3-byte code (plain and inverted), the i.MX NFC code,
// the Monahans 6-byte code with low-byte-first (x8) and high-byte-first (x16) words, and the
// parity-term core under them over 256 and 512 bytes in both word byte orders.
void Hamming_EccGen3_512(benchmark::State& s) {
  Run(s, 512, [](const u8* d, u8* o) {
    EccGen3(d, false);
    o[0] = ecc_gen[0];
  });
}
void Hamming_EccGen3_512_inverted(benchmark::State& s) {
  Run(s, 512, [](const u8* d, u8* o) {
    EccGen3(d, true);
    o[0] = ecc_gen[0];
  });
}
void Hamming_ImxNfc_512(benchmark::State& s) {
  Run(s, 512, [](const u8* d, u8* o) {
    const u32 v = ecc::make_ecc_512byte(d);
    o[0] = static_cast<u8>(v);
  });
}
void Hamming_Monahans_512(benchmark::State& s) {
  Run(s, 512, [](const u8* d, u8* o) { ecc::ECC_Monahans_6BYTE(d, o, 1); });
}
void Hamming_Monahans_512_high_first(benchmark::State& s) {
  Run(s, 512, [](const u8* d, u8* o) { ecc::ECC_Monahans_6BYTE(d, o, 2); });
}
template <size_t N>
void Hamming_Terms(benchmark::State& s) {
  Run(s, N, [](const u8* d, u8* o) { o[0] = static_cast<u8>(ecc::HammingParityTerms(d, N).odd_index); });
}
template <size_t N, bool HighFirst>
void Hamming_WordTerms(benchmark::State& s) {
  Run(s, N, [](const u8* d, u8* o) {
    ecc::HammingTerms e, od;
    ecc::HammingWordTerms(d, N / 2, HighFirst, &e, &od);
    o[0] = static_cast<u8>(e.odd_index ^ od.odd_index);
  });
}

void Crc32_Ieee_2048(benchmark::State& s) {
  Run(s, 2048, [](const u8* d, u8* o) { o[0] = static_cast<u8>(ecc::crc32_ieee(d, 2048)); });
}
void Crc16_Mcrf4xx_512(benchmark::State& s) {
  Run(s, 512, [](const u8* d, u8* o) { o[0] = static_cast<u8>(ecc::crc16_mcrf4xx(d, 512)); });
}

}  // namespace

BENCHMARK(BCH_m13_t4_512);
BENCHMARK(BCH_m13_t8_512);
BENCHMARK(BCH_m13_t8_512_msb);
BENCHMARK(BCH_m14_t18_1024);
BENCHMARK(BCH_m14_t12_1033);
BENCHMARK(BCH_m15_t16_2080_BootRom);
BENCHMARK(BCH_m13_t4_520_V310);
BENCHMARK(BCH_m13_t8_2112_Imx28Page);
BENCHMARK(BCH_m13_t8_524_Imx51);
BENCHMARK(BCH_m14_t4_521_Brcm);
BENCHMARK(BCH_m13_t4_521_Bcm);
BENCHMARK(RS_GF1024_512_VariantA);
BENCHMARK(RS_GF1024_518_Lge14);
BENCHMARK(RS_GF1024_520_Pantech);
BENCHMARK(RS_GF512_519_ImxNfc);
BENCHMARK(Hamming_EccGen3_512);
BENCHMARK(Hamming_EccGen3_512_inverted);
BENCHMARK(Hamming_ImxNfc_512);
BENCHMARK(Hamming_Monahans_512);
BENCHMARK(Hamming_Monahans_512_high_first);
BENCHMARK(Hamming_Terms<256>);
BENCHMARK(Hamming_Terms<512>);
BENCHMARK(Hamming_WordTerms<256, false>);
BENCHMARK(Hamming_WordTerms<256, true>);
BENCHMARK(Hamming_WordTerms<512, false>);
BENCHMARK(Hamming_WordTerms<512, true>);
BENCHMARK(Crc32_Ieee_2048);
BENCHMARK(Crc16_Mcrf4xx_512);

BENCHMARK_MAIN();
