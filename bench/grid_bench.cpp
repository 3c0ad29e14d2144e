// The window's hot paths: one full repaint of the grid, and one animation step as a tick runs it.
#include "busyboard.h"
#include "drawgrid.h"
#include "platform.h"
#include "timer.h"
#include "umain.h"
#include "world/unittolvar.h"

#include <QApplication>
#include <QFile>
#include <QMouseEvent>

#include <algorithm>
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

// A tick on a board that stays busy: a seeded random board, stepped until it has settled into
// its usual churn of about 1,000 of the 1,920 cells changing colour on every tick. `./dev bench`
// also counts this benchmark's instructions per tick with callgrind.
void BM_TickBusyBoard(benchmark::State& state)
{
    using namespace unittolvar;
    Window w;
    fillBusyBoard(A);
    for (int i = 0; i < 50; ++i)
        w.form.Auswerten();
    Raum shownLast = A;
    double changed = 0;
    for (auto _ : state) {
        // The tick shows A: the cells that change on the screen are those that differ from
        // what the last tick showed.
        for (std::size_t i = 0; i < sizeof(Raum); ++i)
            changed += A.zellen[i] != shownLast.zellen[i];
        shownLast = A;
        w.form.Auswerten();
    }
    state.counters["changed_cells"] = changed / double(state.iterations());
}
BENCHMARK(BM_TickBusyBoard)->Unit(benchmark::kMicrosecond);

long residentKb()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// A million generations and a million cell selections, the way the window meets them; the
// resident memory must not grow. Every 100th generation runs as a tick, with its repaint.
void BM_Soak(benchmark::State& state)
{
    using namespace unittolvar;
    Window w;
    DrawGrid* grid = w.form.Spielfeld;
    for (auto _ : state) {
        // Warm up: the first repaints and events allocate what they keep.
        for (int i = 0; i < 1000; ++i)
            w.form.Auswerten();
        QApplication::processEvents();
        const long before = residentKb();
        long peak = before;
        for (int i = 0; i < 1000000; ++i) {
            if (i % 100 == 0) {
                w.form.Auswerten();
            } else {
                Spiel(A, B);
                A = B;
            }
            if (i % 4096 == 0)
                Zufall(A); // keep it busy
            const QPoint p((i * 37) % 800 + 2, (i * 11) % 480 + 2);
            QMouseEvent press(QEvent::MouseButtonPress, p, grid->mapToGlobal(p), Qt::LeftButton,
                Qt::LeftButton, Qt::NoModifier);
            QMouseEvent release(QEvent::MouseButtonRelease, p, grid->mapToGlobal(p), Qt::LeftButton,
                Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(grid, &press);
            QApplication::sendEvent(grid, &release);
            if (i % 1000 == 0) {
                QApplication::processEvents();
                peak = std::max(peak, residentKb());
            }
        }
        QApplication::processEvents();
        state.counters["rss_before_kB"] = double(before);
        state.counters["rss_after_kB"] = double(residentKb());
        state.counters["rss_peak_kB"] = double(std::max(peak, residentKb()));
    }
}
BENCHMARK(BM_Soak)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    platform::install();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
