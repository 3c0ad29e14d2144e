#include "plainstep.h"
#include "rings.h"
#include "world/unittolvar.h"

#include <benchmark/benchmark.h>
#include <random>

using namespace unittolvar;

namespace {

Raum zufallsBrett()
{
    std::mt19937 g(1);
    std::uniform_int_distribution<int> d(0, 2);
    Raum r;
    for (S& c : r.zellen) {
        const int z = d(g);
        c = z == 2 ? rot : static_cast<S>(z);
    }
    return r;
}

// One generation through the rings, as the window steps it.
void BM_Spiel(benchmark::State& state)
{
    const Rings rings;
    Raum von = zufallsBrett();
    Raum nach;
    for (auto _ : state) {
        Spiel(von, nach);
        benchmark::DoNotOptimize(nach);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * Spalten * Zeilen);
}
BENCHMARK(BM_Spiel);

// The same generation by index arithmetic, for the ratio.
void BM_PlainStep(benchmark::State& state)
{
    Raum von = zufallsBrett();
    Raum nach;
    for (auto _ : state) {
        plainstep::schritt(von, nach);
        benchmark::DoNotOptimize(nach);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * Spalten * Zeilen);
}
BENCHMARK(BM_PlainStep);

// A running animation: each generation fed back, so the board evolves as on screen.
void BM_SpielEvolving(benchmark::State& state)
{
    const Rings rings;
    Raum a = zufallsBrett();
    Raum b;
    for (auto _ : state) {
        Spiel(a, b);
        a = b;
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SpielEvolving);

void BM_Zufall(benchmark::State& state)
{
    Raum r;
    for (auto _ : state) {
        Zufall(r);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_Zufall);

} // namespace
