// Hex text of the largest enrollment block, both ways.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "text/hex_text.h"

namespace {
constexpr int kBlock = 17520;

void BM_FormatHexText(benchmark::State& state) {
    std::vector<uint8_t> bytes(kBlock);
    for (int i = 0; i < kBlock; ++i) bytes[i] = static_cast<uint8_t>(i * 7);
    for (auto _ : state) {
        qzr::TextResult text;
        qzr::FormatHexText(&text, bytes.data(), kBlock);
        benchmark::DoNotOptimize(text.handle());
    }
    state.SetBytesProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_FormatHexText);

void BM_ParseHexText(benchmark::State& state) {
    std::string text;
    for (int i = 0; i < kBlock; ++i) text += "a7 ";
    std::vector<uint8_t> bytes(kBlock);
    for (auto _ : state) {
        int32_t capacity = kBlock;
        qzr::ParseHexText(text.c_str(), bytes.data(), &capacity);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_ParseHexText);
}  // namespace

BENCHMARK_MAIN();
