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

void BM_GridRepaint(benchmark::State& state)
{
    Window w;
    for (auto _ : state)
        w.form.Spielfeld->repaint();
}
BENCHMARK(BM_GridRepaint)->Unit(benchmark::kMicrosecond);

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
