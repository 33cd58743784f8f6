// The HTTP token check takes the same time wherever a guess differs from
// the token and however long the token is: compare the cases' times in one
// run (each case's time is the check of one guess).
#include <benchmark/benchmark.h>

#include <string>

#include "http_params.h"

namespace {

const std::string kToken = "c0ffee0123456789abcdef0123456789abcdef0123456789abcdef0123456789";

std::string Guess(int64_t kind) {
    std::string g = kToken;
    switch (kind) {
        case 0:  // right
            break;
        case 1:  // wrong at the first character
            g[0] = 'x';
            break;
        case 2:  // wrong at the last character
            g.back() = 'x';
            break;
        case 3:  // right but one character short
            g.pop_back();
            break;
        default:  // the length of a much shorter token
            g = g.substr(0, 16);
            break;
    }
    return g;
}

void BM_SameToken(benchmark::State& state) {
    const std::string guess = Guess(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(qzr::fleet::SameToken(kToken, guess));
    state.SetLabel(state.range(0) == 0   ? "right"
                   : state.range(0) == 1 ? "wrong first"
                   : state.range(0) == 2 ? "wrong last"
                   : state.range(0) == 3 ? "one short"
                                         : "16 characters");
}
BENCHMARK(BM_SameToken)->DenseRange(0, 4);

}  // namespace

BENCHMARK_MAIN();
