// The window's hot paths: one full repaint of the grid, and one animation step as a tick runs it.
#include "drawgrid.h"
#include "timer.h"
#include "umain.h"
#include "world/unittolvar.h"

#include <QApplication>

#include <benchmark/benchmark.h>

namespace {

struct Window {
    Window()
    {
        form.tmrAnimation->setEnabled(false);
        form.show();
        QApplication::processEvents();
        unittolvar::Zufall(unittolvar::A);
    }
    TfrmMain form;
};

// A full repaint of a board that did not change: what a stopped board's repaints cost.
void BM_GridRepaint(benchmark::State& state)
{
    Window w;
    for (auto _ : state)
        w.form.Spielfeld->repaint();
}
BENCHMARK(BM_GridRepaint)->Unit(benchmark::kMicrosecond);

// A full repaint in which every cell changes colour: the worst a step can ask for.
void BM_GridRepaintAllChanged(benchmark::State& state)
{
    using namespace unittolvar;
    Window w;
    Raum boards[2];
    for (int i = 0; i < 2; ++i)
        for (std::size_t c = 0; c < sizeof(Raum); ++c)
            boards[i].zellen[c] = (c + std::size_t(i)) % 2 == 0 ? gruen : rot;
    int i = 0;
    for (auto _ : state) {
        A = boards[i ^= 1];
        w.form.Spielfeld->repaint();
    }
}
BENCHMARK(BM_GridRepaintAllChanged)->Unit(benchmark::kMicrosecond);

// What a timer tick costs: the step, the repaint, the copy.
void BM_Tick(benchmark::State& state)
{
    Window w;
    for (auto _ : state) {
        w.form.Auswerten();
        if (state.iterations() % 64 == 0)
            unittolvar::Zufall(unittolvar::A); // keep the board busy
    }
}
BENCHMARK(BM_Tick)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
