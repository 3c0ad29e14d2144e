// Tests of the main window, TfrmMain: its layout, board, buttons, timer, closing and placement.
#include "button.h"
#include "gridimage.h"
#include "heapcount.h"
#include "layout.h"
#include "timer.h"
#include "umain.h"
#include "windowcase.h"
#include "world/unittolvar.h"

#include <QAbstractEventDispatcher>
#include <QAccessible>
#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

using namespace unittolvar;
using namespace gridimage;

namespace {

bool allEqual(const Raum& r, S v)
{
    return std::all_of(std::begin(r.zellen), std::end(r.zellen), [v](S c) { return c == v; });
}

// A macro, because QVERIFY2 leaves the function it stands in. In a helper function a failure would
// end just the helper, and the test would go on. The loop that runs once makes it a single
// statement.
#define VERIFY_SHOWS(image, board)                                                                 \
    do {                                                                                           \
        QString why;                                                                               \
        QVERIFY2(shows(image, board, &why), qPrintable(why));                                      \
    } while (false)

// The nodes of both rings, X first, after checking every link; empty if a ring is broken.
std::vector<void*> ringNodes()
{
    std::vector<void*> nodes;
    // The lengths are 80 and 24, so intact rings give 104 nodes.
    for (auto [anchor, length] : { std::pair { XA, Spalten }, { YA, Zeilen } }) {
        Zahl p = anchor;
        for (int i = 1; i <= length; ++i, p = p->N) {
            // Each node must hold its place, counted from 1, and its two links must be matched by
            // its neighbours. A ring that is too short fails here as well, since the walk comes
            // back to the anchor, numbered 1, too early.
            if (p->I != i || p->N->V != p || p->V->N != p)
                return {};
            nodes.push_back(p);
        }
        // A ring that is too long is caught here: after length steps the walk has not returned to
        // where it began.
        if (p != anchor)
            return {};
    }
    return nodes;
}

// Counts the ticks a timer would deliver from now on, and keeps them from it: a tick after the
// window closed must be seen, not run the step on freed rings.
class LateTicks : public QObject {
public:
    // Counting starts with the construction, so ticks before that are not included.
    explicit LateTicks(QObject* timer) { timer->installEventFilter(this); }

    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::Timer)
            return false;
        ++count;
        // Answering true keeps the event from the timer, which therefore never emits timeout for
        // it.
        return true;
    }
};

// The timers that the window and its parts have asked the event loop for.
int timersOf(QObject& window)
{
    QAbstractEventDispatcher* loop = QAbstractEventDispatcher::instance();
    qsizetype timers = loop->registeredTimers(&window).size();
    for (QObject* part : window.findChildren<QObject*>())
        timers += loop->registeredTimers(part).size();
    return int(timers);
}

// Presses a button as assistive technology does, through its press action.
void pressAccessibly(QWidget* button)
{
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(button);
    QVERIFY(node != nullptr && node->actionInterface() != nullptr);
    node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
}

// What each tick leaves: the board it leaves in A, and the screen.
struct AfterTick {
    Raum board;
    QImage screen;
};

} // namespace

class TestWindow : public WindowCase {
    Q_OBJECT

    // The window as the program starts it, shown, come to rest: the start cell gone, the timer
    // enabled and resting. Whether it came to rest.
    bool startedAndAtRest()
    {
        window = std::make_unique<TfrmMain>();
        window->show();
        return QTest::qWaitForWindowExposed(window.get())
            && QTest::qWaitFor([&] { return window->tmrAnimation->resting(); }, 5000);
    }

private slots:
    void startsWithTheFirstCellGreenAndTheTimerRunning()
    {
        window = std::make_unique<TfrmMain>();
        QVERIFY(window->tmrAnimation->enabled());
        // In milliseconds: 25 steps a second.
        QCOMPARE(window->tmrAnimation->interval(), 40);
        QCOMPARE(window->tmrAnimation->timerType(), Qt::PreciseTimer);
        QCOMPARE(A[1][1], gruen);
        // An empty board but for the first cell, which is cell 0, 0 of the grid. The comparison of
        // the whole board shows that nothing else is set.
        Raum expected {};
        expected[1][1] = gruen;
        QCOMPARE(std::memcmp(&A, &expected, sizeof A), 0);
        QVERIFY(allEqual(B, leer));
        QCOMPARE(window->Spielfeld->currentCell(), QPoint(0, 0));
        QCOMPARE(window->windowTitle(), QStringLiteral("tolvar"));
    }

    void layoutMatchesTheDesign_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("caption");
        // The grid and the panel have no caption; their empty string is not compared, as the check
        // is made for push buttons alone.
        QTest::newRow("grid") << "Spielfeld" << layout::grid << QString();
        QTest::newRow("panel") << "pnlBottom" << layout::panel << QString();
        QTest::newRow("next") << "btnNext" << layout::next << QStringLiteral("&Nächster Zeittakt");
        QTest::newRow("start") << "btnStart" << layout::start << QStringLiteral("&Start");
        QTest::newRow("stop") << "btnStopp" << layout::stop << QStringLiteral("Sto&pp");
        QTest::newRow("clear") << "btnLeer" << layout::clear << QStringLiteral("&leer");
        QTest::newRow("random") << "btnZufall" << layout::random << QStringLiteral("&Zufall");
    }
    void layoutMatchesTheDesign()
    {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        QFETCH(QString, caption);
        window = std::make_unique<TfrmMain>();
        const auto* w = window->findChild<QWidget*>(name);
        // The widgets are found by object name, so a changed name fails here before the pointer is
        // used.
        QVERIFY(w != nullptr);
        QCOMPARE(w->geometry(), geometry);
        if (const auto* b = qobject_cast<const QPushButton*>(w))
            QCOMPARE(b->text(), caption);
    }

    void windowIsFixedAtItsSize()
    {
        window = std::make_unique<TfrmMain>();
        QCOMPARE(window->size(), QSize(1236, 621));
        QCOMPARE(window->minimumSize(), QSize(1236, 621));
        QCOMPARE(window->maximumSize(), QSize(1236, 621));
        // The cells take 800 by 480 of this, which leaves 5 pixels on the right and 4 at the
        // bottom.
        QCOMPARE(window->Spielfeld->contentsRect(), QRect(2, 2, 805, 484));
    }

    void tabOrderRunsThroughTheButtonsThenTheGrid()
    {
        window = std::make_unique<TfrmMain>();
        // The first button stands at both ends, so the test also sees that the order closes into a
        // circle.
        const QWidget* expected[] = { window->btnNext, window->btnStart, window->btnStopp,
            window->btnLeer, window->btnZufall, window->Spielfeld, window->btnNext };
        QWidget* w = window->btnNext;
        for (std::size_t i = 1; i < std::size(expected); ++i) {
            // The chain also links widgets that Tab does not stop at, and these are skipped. As
            // the chain is a ring, the loop ends at the latest when it is back at a button.
            do
                w = w->nextInFocusChain();
            while (!(w->focusPolicy() & Qt::TabFocus));
            QCOMPARE(w, expected[i]);
        }
    }

    // In the default sans-serif (TOLVAR_SANS_SERIF names the one the test's session made it, as
    // a desktop does: DejaVu Sans, Noto Sans, Cantarell), at the size of the desktop's interface
    // font (TOLVAR_FONT_POINTS, else Qt's), every caption fits inside its button's bevel, in the
    // font the button draws it in, no smaller than 6 points; where the button's own font fits, in
    // that.
    void captionsAreShownWhole()
    {
        const QString family = qEnvironmentVariable("TOLVAR_SANS_SERIF");
        const qreal points = qEnvironmentVariable("TOLVAR_FONT_POINTS").toDouble();
        const QFont before = QApplication::font();
        if (points > 0) {
            QFont sized = before;
            sized.setPointSizeF(points);
            QApplication::setFont(sized);
        }
        window = std::make_unique<TfrmMain>();
        for (Button* b : { window->btnNext, window->btnStart, window->btnStopp, window->btnLeer,
                 window->btnZufall }) {
            const QString caption = b->text();
            if (!family.isEmpty())
                QCOMPARE(QFontInfo(b->font()).family(), family);
            const QRect room = b->rect().adjusted(2, 2, -2, -2); // inside the bevel
            const auto needed = [&](const QFont& font) {
                return QFontMetrics(font).boundingRect(b->captionArea(),
                    Qt::AlignCenter | Qt::TextWordWrap | Qt::TextShowMnemonic, caption);
            };
            const QFont drawn = b->captionFont();
            QVERIFY2(room.contains(needed(drawn)), qPrintable(caption));
            QVERIFY2(drawn.pointSizeF() >= 6, qPrintable(caption));
            if (room.contains(needed(b->font())))
                QCOMPARE(drawn, b->font());
        }
        QApplication::setFont(before);
    }

    void paintsEveryCellFromTheCurrentBoard()
    {
        TfrmMain& w = quiet();
        std::mt19937 g(11);
        // A quarter of the cells become green, a third of the rest, again a quarter, red, and
        // about half stay empty.
        for (S& c : A.zellen)
            c = static_cast<S>(g() % 4 == 0 ? gruen : g() % 3 == 0 ? rot : leer);
        A[5][5] = 5; // no state of the game: white
        // Green throughout, so a cell drawn from B by mistake would stand out wherever A is not
        // green.
        std::memset(&B, gruen, sizeof B); // never drawn
        w.Spielfeld->repaint();
        const QImage grid = onScreen(w.Spielfeld);
        VERIFY_SHOWS(grid, A);
        // Right of and below the cells: the window colour.
        const QRgb base = w.Spielfeld->palette().color(QPalette::Base).rgb();
        // The cells end at 2 + 800 = 802 across and 2 + 480 = 482 down, the contents at 807 and
        // 486. Both strips are checked over their full depth, but just at each seventh pixel along
        // their length.
        for (int y = 2; y < 486; y += 7)
            for (int x = 802; x < 807; ++x)
                QCOMPARE(pixel(grid, x, y), base);
        for (int x = 2; x < 807; x += 7)
            for (int y = 482; y < 486; ++y)
                QCOMPARE(pixel(grid, x, y), base);
    }

    void clicksCycleAndShowAtTheRelease()
    {
        TfrmMain& w = quiet();
        // The three states in the order of the clicks; the last click brings the cell back to
        // empty.
        const QRgb colours[] = { TfrmMain::clGreen, TfrmMain::clRed, TfrmMain::clWhite };
        for (QRgb expected : colours) {
            QTest::mouseClick(w.Spielfeld, Qt::LeftButton, {}, at(0, 0)); // the current cell
            QCoreApplication::processEvents(); // the release's repaint
            QCOMPARE(cellColour(onScreen(w.Spielfeld), 0, 0), expected);
        }
    }

    void aStepShowsTheGenerationBeforeIt()
    {
        TfrmMain& w = quiet();
        A[10][5] = gruen;
        A[11][5] = gruen;
        // A copy, since the click below overwrites the board.
        const Raum start = A;
        Raum first;
        // The expected boards come from the same function the game uses. The test is about which
        // generation the screen shows, not about the rules.
        Spiel(start, first);
        Raum second;
        Spiel(first, second);

        w.btnNext->click();
        QCOMPARE(std::memcmp(&A, &first, sizeof A), 0);
        // The board is already one step on, while the screen shows the one the step began with.
        VERIFY_SHOWS(onScreen(w.Spielfeld), start);

        w.btnNext->click();
        QCOMPARE(std::memcmp(&A, &second, sizeof A), 0);
        VERIFY_SHOWS(onScreen(w.Spielfeld), first);

        // Nothing was changed since the last step, so stopping keeps the board and just lets the
        // screen catch up.
        w.btnStopp->click(); // brings the screen up to the board
        VERIFY_SHOWS(onScreen(w.Spielfeld), second);
    }

    void stopThrowsAwayChangesSinceTheLastStep_data()
    {
        QTest::addColumn<Gesture>("change");
        QTest::newRow("clicked cells") << Gesture([](TfrmMain& w) {
            QTest::mouseClick(w.Spielfeld, Qt::LeftButton, {}, at(30, 10));
            QTest::mouseClick(w.Spielfeld, Qt::LeftButton, {}, at(31, 10));
        });
        QTest::newRow("random fill") << Gesture([](TfrmMain& w) { w.btnZufall->click(); });
    }
    void stopThrowsAwayChangesSinceTheLastStep()
    {
        QFETCH(Gesture, change);
        TfrmMain& w = quiet();
        Zufall(A);
        w.btnNext->click();
        // Taken after the step, because that is the board stopping must bring back, and not the
        // random one before it.
        const Raum last = A;
        change(w);
        // Makes sure the change had an effect. Otherwise the comparison after stopping would hold
        // even if nothing were thrown away.
        QVERIFY(std::memcmp(&A, &last, sizeof A) != 0);
        w.btnStopp->click();
        QCOMPARE(std::memcmp(&A, &last, sizeof A), 0);
        VERIFY_SHOWS(onScreen(w.Spielfeld), last);
    }

    void randomFillLeavesTheNextBoardAndTheTimer()
    {
        TfrmMain& w = quiet();
        // A known filling, so that a write to the next board could be noticed.
        std::memset(&B, rot, sizeof B);
        w.btnZufall->click();
        QVERIFY(!w.tmrAnimation->enabled());
        QVERIFY(allEqual(B, rot));
        // Indexed by the state itself; the largest is 10, hence eleven places.
        int counts[11] = {};
        for (S c : A.zellen)
            ++counts[c];
        // The three counts reach 1920 just when no cell holds any other value.
        QCOMPARE(counts[0] + counts[1] + counts[10], 1920);
        // An even share would be 640 each, so 500 leaves ample room for chance.
        QVERIFY(counts[0] > 500 && counts[1] > 500 && counts[10] > 500);
    }

    void clearingWhileRunningStaysClear()
    {
        TfrmMain& w = quiet();
        Zufall(A);
        QSignalSpy ticks(w.tmrAnimation, &QTimer::timeout);
        w.btnStart->click();
        QVERIFY(ticks.wait(5000)); // animating
        w.btnLeer->click();
        QVERIFY(allEqual(A, leer));
        QVERIFY(allEqual(B, leer));
        const qsizetype cleared = ticks.count();
        QTest::qWait(300); // nothing may happen: seven ticks' time
        // At most the one tick that finds the cleared board still, and the timer rests.
        QVERIFY2(ticks.count() <= cleared + 1,
            qPrintable(QStringLiteral("%1 ticks after leer").arg(ticks.count() - cleared)));
        QVERIFY(w.tmrAnimation->enabled());
        QVERIFY(w.tmrAnimation->resting());
        QVERIFY(allEqual(A, leer));
        VERIFY_SHOWS(onScreen(w.Spielfeld), Raum {});
    }

    void aLoneCellLeavesTheBoardThenTheScreen()
    {
        TfrmMain& w = quiet();
        QSignalSpy ticks(w.tmrAnimation, &QTimer::timeout);
        w.btnStart->click();
        QTest::mouseClick(w.Spielfeld, Qt::LeftButton, {}, at(20, 8));
        QCoreApplication::processEvents();
        QCOMPARE(A[21][9], gruen);
        // The wait of 200 ms is five times the interval. This tick empties the board but draws the
        // generation before it, so the cell still shows green.
        QVERIFY(ticks.wait(200));
        QCOMPARE(A[21][9], leer);
        QCOMPARE(cellColour(onScreen(w.Spielfeld), 20, 8), TfrmMain::clGreen);
        // The second tick draws the board the first one left, and the cell disappears from the
        // screen.
        QVERIFY(ticks.wait(200));
        QCOMPARE(cellColour(onScreen(w.Spielfeld), 20, 8), TfrmMain::clWhite);
    }

    // As the program starts, the first tick takes the green start cell away and the second shows
    // that and finds nothing left to change. From then on the timer stays enabled but nothing in
    // the window asks for a timer, and no tick runs however long the window stays open.
    void restsOnceAStepChangesNothing()
    {
        window = std::make_unique<TfrmMain>();
        TfrmMain& w = *window;
        QSignalSpy ticks(w.tmrAnimation, &QTimer::timeout);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY2(QTest::qWaitFor([&] { return w.tmrAnimation->resting(); }, 5000),
            "the timer never came to rest");
        QCOMPARE(ticks.count(), 2);
        QVERIFY(w.tmrAnimation->enabled());
        QCOMPARE(timersOf(w), 0);
        QTest::qWait(300); // nothing may happen: seven ticks' time
        QCOMPARE(ticks.count(), 2);
        QCOMPARE(timersOf(w), 0);
        QVERIFY(allEqual(A, leer));
        VERIFY_SHOWS(onScreen(w.Spielfeld), Raum {});
    }

    // Every input on the resting board, and what the free-running timer would have shown after
    // one and two more ticks: A a generation on at each, the screen a generation behind it. An
    // input that writes the board wakes the timer, its next tick within one interval; what writes
    // nothing (a step that finds nothing to change, Start, the window's own events) wakes
    // nothing, and the ticks it leaves out would have changed nothing.
    void atRestWhatWritesTheBoardWakesIt_data()
    {
        QTest::addColumn<Gesture>("input");
        QTest::addColumn<bool>("wakes");
        const auto row = [](const char* name, bool wakes, const Gesture& input) {
            QTest::newRow(name) << input << wakes;
        };
        row("a click: a lone green cell", true,
            [](TfrmMain& w) { QTest::mouseClick(w.Spielfeld, Qt::LeftButton, {}, at(20, 8)); });
        row("a double click", true, [](TfrmMain& w) { doubleClick(w.Spielfeld, at(20, 8)); });
        row("a drag", true, [](TfrmMain& w) {
            QTest::mousePress(w.Spielfeld, Qt::LeftButton, {}, at(20, 8));
            QTest::mouseMove(w.Spielfeld, at(21, 8));
            QTest::mouseMove(w.Spielfeld, at(22, 9));
            QTest::mouseRelease(w.Spielfeld, Qt::LeftButton, {}, at(22, 9));
        });
        row("a key on the board", true, [](TfrmMain& w) {
            w.Spielfeld->setFocus();
            QTest::keyClick(w.Spielfeld, Qt::Key_Right);
        });
        row("the wheel", true, [](TfrmMain& w) { wheel(w.Spielfeld, -120); });
        row("Zufall", true, [](TfrmMain& w) { w.btnZufall->click(); });
        row("Alt+Z", true, [](TfrmMain& w) {
            w.Spielfeld->setFocus();
            pressKey(w.Spielfeld, Qt::Key_Z, Qt::AltModifier, QStringLiteral("z"), false);
        });
        row("Zufall pressed by assistive technology", true,
            [](TfrmMain& w) { pressAccessibly(w.btnZufall); });
        row("leer: nothing changes", true, [](TfrmMain& w) { w.btnLeer->click(); });
        row("Nächster Zeittakt: nothing changes", false, [](TfrmMain& w) { w.btnNext->click(); });
        row("Nächster Zeittakt pressed by assistive technology", false,
            [](TfrmMain& w) { pressAccessibly(w.btnNext); });
        row("Start", false, [](TfrmMain& w) { w.btnStart->click(); });
        row("a right click", false,
            [](TfrmMain& w) { QTest::mouseClick(w.Spielfeld, Qt::RightButton, {}, at(20, 8)); });
        row("the pointer moving over the board", false, [](TfrmMain& w) {
            QTest::mouseMove(w.Spielfeld, at(20, 8));
            QTest::mouseMove(w.Spielfeld, at(30, 12));
        });
        row("the focus moving", false, [](TfrmMain& w) {
            w.btnNext->setFocus();
            QTest::keyClick(&w, Qt::Key_Tab);
            w.Spielfeld->setFocus();
        });
        row("an exposure", false, [](TfrmMain& w) { w.repaint(); });
        row("a move", false, [](TfrmMain& w) { w.move(w.pos() + QPoint(40, 30)); });
        row("hidden and shown", false, [](TfrmMain& w) {
            w.hide();
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
        });
        row("minimised and restored", false, [](TfrmMain& w) {
            w.showMinimized();
            QCoreApplication::processEvents();
            w.showNormal();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
        });
    }
    void atRestWhatWritesTheBoardWakesIt()
    {
        QFETCH(Gesture, input);
        QFETCH(bool, wakes);
        QVERIFY2(startedAndAtRest(), "the timer never came to rest");
        TfrmMain& w = *window;
        std::vector<AfterTick> ticks;
        connect(w.tmrAnimation, &QTimer::timeout, this, [&] {
            ticks.push_back({ A, onScreen(w.Spielfeld) });
        });

        input(w);
        QVERIFY(w.tmrAnimation->enabled());
        if (wakes) {
            QVERIFY2(w.tmrAnimation->isActive(), "the timer was not woken");
            QVERIFY(w.tmrAnimation->remainingTime() <= TfrmMain::stepInterval);
        } else {
            QVERIFY2(w.tmrAnimation->resting(), "the timer was woken");
        }
        const Raum written = A;
        Raum after[3] = { written, {}, {} };
        Spiel(after[0], after[1]);
        Spiel(after[1], after[2]);

        if (wakes)
            QTRY_VERIFY_WITH_TIMEOUT(ticks.size() >= 2 || w.tmrAnimation->resting(), 5000);
        else
            QTest::qWait(200); // nothing may happen: five ticks' time
        QCOMPARE(timersOf(w) == 0, w.tmrAnimation->resting());
        for (std::size_t k = 1; k <= 2; ++k) {
            if (k <= ticks.size()) {
                QVERIFY2(ticks[k - 1].board == after[k], qPrintable(QString::number(k)));
                VERIFY_SHOWS(ticks[k - 1].screen, after[k - 1]);
                continue;
            }
            // The timer rests: the board holds still, and the ticks it leaves out change nothing.
            QVERIFY2(w.tmrAnimation->resting(), qPrintable(QString::number(k)));
            QVERIFY2(A == after[k], qPrintable(QString::number(k)));
            VERIFY_SHOWS(onScreen(w.Spielfeld), after[k - 1]);
        }
        if (!wakes)
            QCOMPARE(ticks.size(), std::size_t(0));
    }

    // Stopp at rest, and Stopp after an edit made at rest, stop the timer as always: the edit is
    // thrown away, the board returns to the last computed generation (the empty board), and
    // nothing wakes the timer again, not even an edit.
    void stopAtRestStopsTheTimerAndEditsWakeNothing_data()
    {
        QTest::addColumn<Gesture>("edit");
        QTest::newRow("at rest") << Gesture([](TfrmMain&) {});
        QTest::newRow("after a click") << Gesture(
            [](TfrmMain& w) { QTest::mouseClick(w.Spielfeld, Qt::LeftButton, {}, at(20, 8)); });
        QTest::newRow("after Zufall") << Gesture([](TfrmMain& w) { w.btnZufall->click(); });
    }
    void stopAtRestStopsTheTimerAndEditsWakeNothing()
    {
        QFETCH(Gesture, edit);
        QVERIFY2(startedAndAtRest(), "the timer never came to rest");
        TfrmMain& w = *window;
        QSignalSpy ticks(w.tmrAnimation, &QTimer::timeout);
        edit(w);
        w.btnStopp->click();
        QVERIFY(!w.tmrAnimation->enabled());
        QVERIFY(allEqual(A, leer));
        VERIFY_SHOWS(onScreen(w.Spielfeld), Raum {});

        QTest::mouseClick(w.Spielfeld, Qt::LeftButton, {}, at(30, 10));
        w.btnZufall->click();
        w.btnLeer->click();
        QVERIFY(!w.tmrAnimation->enabled());
        QCOMPARE(timersOf(w), 0);
        QTest::qWait(200); // nothing may happen: five ticks' time
        QCOMPARE(ticks.count(), 0);
    }

    void timerSwitches_data()
    {
        QTest::addColumn<bool>("on");
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("after");
        // Start leaves the timer on and stop leaves it off, whatever it was before. The other
        // three buttons, added in the loop, must keep it as it was.
        QTest::newRow("on, stop") << true << "btnStopp" << false;
        QTest::newRow("on, start") << true << "btnStart" << true;
        QTest::newRow("off, start") << false << "btnStart" << true;
        QTest::newRow("off, stop") << false << "btnStopp" << false;
        for (const char* b : { "btnNext", "btnLeer", "btnZufall" }) {
            QTest::addRow("on, %s", b) << true << b << true;
            QTest::addRow("off, %s", b) << false << b << false;
        }
    }
    void timerSwitches()
    {
        QFETCH(bool, on);
        QFETCH(QString, button);
        QFETCH(bool, after);
        TfrmMain& w = quiet();
        w.tmrAnimation->setEnabled(on);
        // Of the 40 ms at most about 25 are left after this wait. A restart by the click would put
        // the value back to about 40, above the one noted below.
        QTest::qWait(15); // so that a restarted timer would have more time left
        const int remaining = w.tmrAnimation->remainingTime();
        w.findChild<QPushButton*>(button)->click();
        QCOMPARE(w.tmrAnimation->enabled(), after);
        // The remaining time means something just for a timer that was running and still is.
        if (on && after) // kept running, not restarted
            QVERIFY2(w.tmrAnimation->remainingTime() <= remaining, "the timer was restarted");
    }

    void selectingACellLeavesTheTimer()
    {
        // Each pass takes a window from quiet() again, so the second does not depend on the first.
        for (bool on : { true, false }) {
            TfrmMain& w = quiet();
            w.tmrAnimation->setEnabled(on);
            QTest::mouseClick(w.Spielfeld, Qt::LeftButton, {}, at(3, 3));
            QCOMPARE(w.tmrAnimation->enabled(), on);
        }
    }

    void closingStopsTheTimerAndFreesTheRingsOnce_data()
    {
        QTest::addColumn<Gesture>("before");
        QTest::newRow("right after start-up") << Gesture([](TfrmMain&) {});
        QTest::newRow("while the timer runs") << Gesture([](TfrmMain& w) {
            // Waits for a real tick, so the window is closed after at least one step by the timer.
            QSignalSpy ticks(w.tmrAnimation, &QTimer::timeout);
            QVERIFY(ticks.wait(200));
        });
        // The button is never released, so the window closes in the middle of the drag.
        QTest::newRow("during a drag") << Gesture([](TfrmMain& w) {
            QTest::mousePress(w.Spielfeld, Qt::LeftButton, {}, at(5, 5));
            QTest::mouseMove(w.Spielfeld, at(9, 7));
        });
    }
    void closingStopsTheTimerAndFreesTheRingsOnce()
    {
        QFETCH(Gesture, before);
        // Made directly, as quiet() would leave the timer off and there would be nothing to stop.
        window = std::make_unique<TfrmMain>(); // timer running, as the program starts
        TfrmMain& w = *window;
        w.show();
        before(w);
        QVERIFY(w.tmrAnimation->enabled());

        // The addresses have to be collected while the rings exist. After the closing they serve
        // as keys and are not followed.
        const std::vector<void*> nodes = ringNodes();
        QCOMPARE(nodes.size(), std::size_t(104));
        HeapRecorder heap;
        heap.pause();
        // The nodes were allocated before the recorder existed, so they are entered by hand, with
        // the recording paused meanwhile.
        for (void* n : nodes)
            heap.noteAllocation(n); // so that their releases are counted
        heap.resume();
        w.close();
        QVERIFY(!w.tmrAnimation->enabled());
        w.close(); // a second request must not free anything again
        const LateTicks late(w.tmrAnimation);
        QTest::qWait(150); // nothing may happen: almost four ticks' time
        QVERIFY2(late.count == 0,
            qPrintable(QStringLiteral("the timer ticked %1 times after the window closed")
                           .arg(late.count)));
        // Destroyed while the recording still runs, so a second release by the destructor would be
        // counted too.
        window.reset();
        heap.pause();
        // Exactly one release for each of the 104 nodes: none is leaked and none is freed twice.
        for (void* n : nodes)
            QCOMPARE(heap.blocks().at(n), 1);
    }

    // Any sequence of input leaves a valid board and intact rings. Seeded: TOLVAR_FUZZ_SEED
    // replays a run.
    void randomInputKeepsTheWorldValid()
    {
        const unsigned seed = qEnvironmentVariableIsSet("TOLVAR_FUZZ_SEED")
            ? unsigned(qEnvironmentVariableIntValue("TOLVAR_FUZZ_SEED"))
            : 20261216u;
        // Printed in each run, so the seed of a failing one can be read from its output.
        qInfo("seed %u", seed);
        window = std::make_unique<TfrmMain>();
        TfrmMain& w = *window;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        std::mt19937 g(seed);
        // A number from 0 to n - 1; n must be greater than 0. The calls below pass the sizes of
        // the arrays they index, so a change to an array needs the matching number changed.
        const auto pick = [&](int n) { return int(g() % unsigned(n)); };
        const auto anywhere = [&] {
            // From -100 to 908 across and from -100 to 587 down, around a grid of 809 by 488.
            return QPoint(pick(809 + 200) - 100, pick(488 + 200) - 100); // some outside the grid
        };
        const Qt::MouseButton buttons[] = { Qt::LeftButton, Qt::RightButton, Qt::MiddleButton };
        const Qt::KeyboardModifiers modifiers[] = { Qt::NoModifier, Qt::ShiftModifier,
            Qt::ControlModifier, Qt::AltModifier, Qt::ControlModifier | Qt::ShiftModifier };
        const Qt::Key keys[] = { Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down,
            Qt::Key_Home, Qt::Key_End, Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Tab,
            Qt::Key_Backtab, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space, Qt::Key_Escape,
            Qt::Key_A, Qt::Key_N, Qt::Key_S, Qt::Key_P, Qt::Key_L, Qt::Key_Z, Qt::Key_F1 };
        DrawGrid* grid = w.Spielfeld;

        for (int i = 0; i < 10000; ++i) {
            const Qt::MouseButton button = buttons[pick(3)];
            const Qt::KeyboardModifiers mods = modifiers[pick(5)];
            switch (pick(9)) {
            case 0:
                QTest::mouseClick(grid, button, mods, anywhere());
                break;
            case 1: {
                const QPoint p = anywhere();
                const int clicks = 2 + pick(2); // double or triple
                doubleClick(grid, p, button, mods);
                if (clicks == 3)
                    QTest::mouseClick(grid, button, mods, p);
                break;
            }
            case 2: {
                QTest::mousePress(grid, button, mods, anywhere());
                // One to six moves, which may go far outside the grid.
                for (int m = pick(6); m >= 0; --m)
                    QTest::mouseMove(grid, QPoint(pick(1400) - 300, pick(900) - 200));
                // The button is drawn anew, so about two releases in three are of another button
                // than the one pressed.
                QTest::mouseRelease(grid, buttons[pick(3)], mods, anywhere());
                break;
            }
            case 3:
                // Turns of 40, 80 or 120 either way, so parts of a full notch occur as well.
                wheel(grid, (pick(2) ? 1 : -1) * (pick(3) + 1) * 40, mods);
                break;
            case 4: {
                // No widget may have the focus at this moment; the window then takes the key.
                QWidget* focus
                    = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : &w;
                const Qt::Key k = keys[pick(int(std::size(keys)))];
                // The letter keys have consecutive codes, so the distance from A gives the small
                // letter. Other keys carry no text.
                const QString text = k >= Qt::Key_A && k <= Qt::Key_Z
                    ? QString(QChar('a' + (k - Qt::Key_A)))
                    : QString();
                // One key press in four is sent as a repeat.
                pressKey(focus, k, mods, text, pick(4) == 0);
                QTest::keyRelease(focus, k, mods);
                break;
            }
            case 5:
                QTest::mouseClick(w.findChildren<QPushButton*>().at(pick(5)), Qt::LeftButton);
                break;
            case 6:
                w.Auswerten(); // a tick
                break;
            case 7:
                QCoreApplication::processEvents(); // queued repaints and real ticks
                break;
            default:
                grid->setFocus();
                break;
            }
        }

        const auto valid = [](const Raum& r) {
            return std::all_of(std::begin(r.zellen), std::end(r.zellen),
                [](S c) { return c == leer || c == gruen || c == rot; });
        };
        QVERIFY(valid(A));
        QVERIFY(valid(B));
        QCOMPARE(ringNodes().size(), std::size_t(104));
        // After a step the screen is one generation behind, so it is brought up to the board
        // before the two are compared.
        w.Spielfeld->repaint();
        VERIFY_SHOWS(onScreen(w.Spielfeld), A);
        w.close();
        QVERIFY(!w.tmrAnimation->enabled());
    }

    void placementKeepsTheWindowOnScreen_data()
    {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QPoint>("expected");
        const QSize frame(1240, 650);
        // The position the design asks for is kept when the window, 1240 by 650, fits there.
        QTest::newRow("fits") << QRect(0, 0, 2560, 1440) << QPoint(689, 149);
        QTest::newRow("fits exactly") << QRect(0, 0, 689 + 1240, 149 + 650) << QPoint(689, 149);
        // The right edge would be at 1929 of 1928, so the window moves left by one: 1928 - 1240 =
        // 688.
        QTest::newRow("too narrow by one") << QRect(0, 0, 689 + 1239, 1440) << QPoint(688, 149);
        QTest::newRow("full hd") << QRect(0, 0, 1920, 1080) << QPoint(680, 149);
        // Here the height decides: 700 - 650 = 50.
        QTest::newRow("short") << QRect(0, 0, 2560, 700) << QPoint(689, 50);
        // The usable area begins at 700, right of the designed 689, so the window moves right to
        // its edge.
        QTest::newRow("panel on the left") << QRect(700, 0, 1900, 1440) << QPoint(700, 149);
        // Nothing fits, so the top left corner wins, and the window runs over on the right and at
        // the bottom.
        QTest::newRow("smaller than the window") << QRect(0, 30, 1024, 600) << QPoint(0, 30);
        QTest::newRow("second screen") << QRect(2560, 0, 1920, 1080) << QPoint(2560, 149);
    }
    void placementKeepsTheWindowOnScreen()
    {
        QFETCH(QRect, available);
        QFETCH(QPoint, expected);
        QCOMPARE(
            TfrmMain::placed(TfrmMain::designedPosition, QSize(1240, 650), available), expected);
    }
};

// The tests need an application object for their widgets, which this main creates. The include
// after it is needed because a class with Q_OBJECT is defined in a source file.
QTEST_MAIN(TestWindow)
#include "window_test.moc"
