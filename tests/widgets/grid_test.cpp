// Tests of the board's grid, DrawGrid: what its paints put on the screen, and how gestures select.
#include "button.h"
#include "drawgrid.h"
#include "gridimage.h"
#include "gridoverlay.h"
#include "umain.h"
#include "windowcase.h"
#include "world/unittolvar.h"

#include <QCoreApplication>
#include <QList>
#include <QPaintEvent>
#include <QPalette>
#include <QRegion>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>

#include <array>
#include <random>
#include <vector>

using namespace unittolvar;
using namespace gridimage;

// Cell col, row, counted from 0 as the grid does, and how many steps of the click cycle a gesture
// must move it.
struct Advance {
    int col, row, times;
};
using Advances = std::vector<Advance>;
// Lets a test table hold the list in a column and QFETCH take it out again. The macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(Advances)

namespace {

// The state an empty cell reaches after n steps: 0 gives leer, 1 gruen, 2 rot, and 3 is leer
// again. A negative n would index before the array.
S afterAdvances(int n)
{
    static constexpr S cycle[] = { leer, gruen, rot };
    return cycle[n % 3];
}

// Has the grid count in `asked` the cells it asks its handler for, which draws them as the
// window's does.
void countAsks(TfrmMain& w, int& asked)
{
    // The handler keeps references to the window and to the counter, so both must outlive its last
    // call. It still passes the cell on to the window's own drawing, so the picture stays right
    // while the cells are counted.
    w.Spielfeld->setOnDrawCell(
        [&w, &asked](Canvas& canvas, int c, int r, const QRect& rect, DrawCellState state) {
            ++asked;
            w.SpielfeldDrawCell(canvas, c, r, rect, state);
        });
}

// An overlay that keeps what the grid hands it last: the picture whole, as the screen would show
// it after the part that changed was copied.
class KeptOverlay : public GridOverlay {
public:
    explicit KeptOverlay(QImage::Format format)
        : format(format)
    {
    }
    QImage::Format pictureFormat() const override { return format; }
    void show(const QWidget&, const QRect&, const QImage& picture, QPoint, const QRect&) override
    {
        kept = picture.copy();
    }

    QImage::Format format;
    QImage kept;
};

} // namespace

class TestGrid : public WindowCase {
    Q_OBJECT

private slots:
    // A repaint writes only what changed since the last one; every screen must still be exact.
    void successiveRepaintsShowEachBoardExactly()
    {
        TfrmMain& w = quiet();
        // A fixed seed gives the same twelve boards in each run, so a failing round can be
        // repeated.
        std::mt19937 g(5);
        for (int round = 0; round < 12; ++round) {
            // A cell is filled with a chance of one in density, from 2 to 5, and is then green or
            // red with equal chance. Sparse and dense boards follow each other, so cells change in
            // both directions.
            const unsigned density = 2 + round % 4;
            for (S& c : A.zellen)
                c = static_cast<S>(g() % density == 0 ? (g() % 2 ? gruen : rot) : leer);
            // Each way of repainting comes up in three of the twelve rounds, and the next round
            // starts from the screen it left behind. A cell wrongly remembered as drawn therefore
            // shows up in a later round.
            switch (round % 4) {
            case 0:
                w.Spielfeld->repaint();
                break;
            case 1:
                w.Spielfeld->update(); // queued, the way the window system asks
                // update() only queues the paint; without this the picture would be taken before
                // it is delivered.
                QCoreApplication::processEvents();
                break;
            case 2:
                w.repaint(); // the whole window, then the grid
                w.Spielfeld->repaint();
                break;
            default:
                w.Spielfeld->repaint(); // twice, the second time with nothing changed
                w.Spielfeld->repaint();
                w.hide(); // and shown anew
                w.show();
                // The window has to be on the screen again before a picture of it means anything.
                QVERIFY(QTest::qWaitForWindowExposed(&w));
                QCoreApplication::processEvents();
                break;
            }
            QString why;
            QVERIFY2(shows(onScreen(w.Spielfeld), A, &why),
                qPrintable(QStringLiteral("round %1: %2").arg(round).arg(why)));
        }
    }

    // A grid on an overlay hands it a picture in the overlay's own byte order that shows the
    // board, board after board.
    void anOverlayIsHandedTheBoardInItsOwnFormat_data()
    {
        QTest::addColumn<QImage::Format>("format");
        QTest::newRow("32-bit words, as the window's") << QImage::Format_RGB32;
        QTest::newRow("bytes red, green, blue, as a browser's canvas") << QImage::Format_RGBX8888;
    }
    void anOverlayIsHandedTheBoardInItsOwnFormat()
    {
        QFETCH(QImage::Format, format);
        KeptOverlay overlay(format);
        DrawGrid::setOverlay(&overlay);
        TfrmMain& w = quiet();
        DrawGrid::setOverlay(nullptr); // for the grids made after
        std::mt19937 g(7);
        for (int round = 0; round < 3; ++round) {
            for (S& c : A.zellen)
                c = static_cast<S>(g() % 3 == 0 ? (g() % 2 ? gruen : rot) : leer);
            w.Spielfeld->repaint();
            QCOMPARE(overlay.kept.format(), format);
            QString why;
            QVERIFY2(shows(overlay.kept.convertToFormat(QImage::Format_RGB32), A, &why),
                qPrintable(QStringLiteral("round %1: %2").arg(round).arg(why)));
        }
    }

    // A repaint asks the handler for every cell once, and paints only what changed: nothing
    // when nothing did, one cell when one did.
    void aRepaintAsksEachCellOnceAndPaintsWhatChanged()
    {
        TfrmMain& w = quiet();
        int asked = 0;
        countAsks(w, asked);
        QList<QRect> paints;
        // Records the area of each paint event the grid receives. It holds a reference to the
        // list, which is declared before it and so outlives it.
        struct PaintLog : QObject {
            QList<QRect>& rects;
            explicit PaintLog(QList<QRect>& rects)
                : rects(rects)
            {
            }
            bool eventFilter(QObject* watched, QEvent* event) override
            {
                if (event->type() == QEvent::Paint)
                    rects.append(static_cast<QPaintEvent*>(event)->rect());
                // The base class answers false, so the event goes on to the grid and is still
                // painted.
                return QObject::eventFilter(watched, event);
            }
        } log(paints);
        // The log is destroyed at the end of the test, and Qt drops a destroyed filter from the
        // grid by itself.
        w.Spielfeld->installEventFilter(&log);

        w.Spielfeld->repaint();
        // 80 columns by 24 rows are 1920 cells.
        QCOMPARE(asked, 1920);
        // The screen already shows the empty board, so asking for the cells must not lead to a
        // paint.
        QCOMPARE(paints.size(), 0);

        // This is cell 30, 8 of the grid.
        A[31][9] = rot;
        w.Spielfeld->repaint();
        QCOMPARE(asked, 2 * 1920);
        // Comparing the whole list demands exactly one paint, of exactly one cell. cellRect counts
        // from the corner of the contents, which lies 2 pixels in from the widget's edge on both
        // axes, hence the shift.
        QCOMPARE(paints, QList<QRect> { DrawGrid::cellRect(30, 8).translated(2, 2) });
        QCOMPARE(cellColour(onScreen(w.Spielfeld), 30, 8), TfrmMain::clRed);
    }

    // A paint that cuts through cells (the window system asks for any area it likes) while the
    // board holds a generation the screen does not show yet: once the paints it asks for have
    // come, no part of those cells shows the old colour, and the next repaint takes none of them
    // for shown.
    void aPaintThroughCellsLeavesNoPartOfThemStale()
    {
        TfrmMain& w = quiet();
        A[4][3] = gruen; // cell 3, 2
        A[6][3] = rot; // cell 5, 2
        // Cells are 10 pixels wide and 20 high. The first piece takes the left 4 columns of pixels
        // of cell 3, 2; the second takes a band 3 pixels high, 12 down, across cell 5, 2. So one
        // cell is cut upright and the other across.
        QRegion cut(QRect(at(3, 2, { 0, 0 }), QSize(4, 20)));
        cut += QRect(at(5, 2, { 0, 12 }), QSize(10, 3));
        w.Spielfeld->update(cut);
        QCoreApplication::processEvents();
        w.Spielfeld->repaint();
        QString why;
        // Paints the grid asks for may still be queued, so the check is repeated with events
        // handled in between until it holds or the time runs out.
        QTRY_VERIFY2(shows(onScreen(w.Spielfeld), A, &why), qPrintable(why));
    }

    // A handler that draws only part of a cell leaves no trace once it fills the cell again.
    void partialDrawingIsNotTakenForAWholeCell()
    {
        DrawGrid grid;
        bool spot = true;
        // Each cell is filled green, and cell 3, 2 then gets a red corner of 3 by 3 pixels while
        // spot is set. The handler reads spot by reference, so changing the variable changes the
        // next repaint.
        grid.setOnDrawCell([&](Canvas& canvas, int c, int r, const QRect& rect, DrawCellState) {
            canvas.brush.colour = TfrmMain::clGreen;
            canvas.fillRect(rect);
            if (spot && c == 3 && r == 2) {
                canvas.brush.colour = TfrmMain::clRed;
                canvas.fillRect(QRect(rect.topLeft(), QSize(3, 3)));
            }
        });
        // 805 by 484 pixels of contents with a frame 2 wide on each side, the size the grid has in
        // the window.
        grid.resize(809, 488);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        grid.repaint();
        // Pixel 1, 1 of the cell lies within the red corner. This proves the spot reached the
        // screen; without it the check after the second repaint would say nothing.
        QCOMPARE(pixel(onScreen(&grid), at(3, 2, { 1, 1 }).x(), at(3, 2, { 1, 1 }).y()),
            TfrmMain::clRed);
        spot = false;
        grid.repaint();
        bool uniform = false;
        // The colour alone could come from a pixel outside the corner, so the cell must also be of
        // one colour throughout. The flag starts as false and has to be set by the call.
        QCOMPARE(cellColour(onScreen(&grid), 3, 2, &uniform), TfrmMain::clGreen);
        QVERIFY(uniform);
    }

    void currentCellLooksLikeAnyOther()
    {
        TfrmMain& w = quiet();
        A[4][3] = gruen;
        A[5][3] = gruen;
        QTest::mouseClick(w.Spielfeld, Qt::LeftButton, {}, at(3, 2));
        QCOMPARE(w.Spielfeld->currentCell(), QPoint(3, 2));
        // The click made cell 3, 2 current and also moved it on from green to red.
        QCOMPARE(A[4][3], rot);
        // Put back to green, so that the two cells differ in nothing but which of them is current.
        A[4][3] = gruen;
        w.Spielfeld->repaint();
        const QImage grid = onScreen(w.Spielfeld);
        // 10 by 20 pixels is a whole cell, so a frame or highlight on the current cell would make
        // the two pictures differ.
        const QImage current = grid.copy(QRect(at(3, 2, { 0, 0 }), QSize(10, 20)));
        const QImage other = grid.copy(QRect(at(4, 2, { 0, 0 }), QSize(10, 20)));
        QCOMPARE(current, other);
    }

    // While the window is minimised the grid draws nothing, and what assistive technology reads
    // stays what the screen showed; shown again, every cell is drawn from the board, which the
    // window system alone would not ask for.
    void aGridNobodySeesDrawsNothingTillItShowsAgain()
    {
        TfrmMain& w = quiet();
        int asked = 0;
        countAsks(w, asked);
        w.showMinimized();
        QCoreApplication::processEvents();
        // These are cells 10, 5 and 40, 20.
        A[11][6] = gruen;
        A[41][21] = rot;
        w.Spielfeld->repaint(); // as a tick or a command asks
        QCoreApplication::processEvents();
        // Counting began before the window was minimised, so this covers the minimising, the
        // repaint and the events after it.
        QCOMPARE(asked, 0);
        // The board already holds green here. The name follows what was last drawn, not the board.
        QCOMPARE(w.Spielfeld->cellName(10, 5), QStringLiteral("leer"));

        const Raum board = A;
        w.showNormal();
        // Showing the window may ask for the cells more than once, so the count is a lower limit:
        // one full round of 80 × 24.
        QTRY_VERIFY(asked >= 1920);
        QString why;
        QTRY_VERIFY2(shows(onScreen(w.Spielfeld), board, &why), qPrintable(why));
        QCOMPARE(w.Spielfeld->cellName(10, 5), QStringLiteral("grün"));
    }

    // After a change of palette, style or size the picture is made anew: every cell is drawn
    // again from the board, none left in the silver a new picture starts in.
    void everyCellIsDrawnAgainAfterAChange_data()
    {
        QTest::addColumn<Gesture>("change");
        QTest::newRow("palette") << Gesture([](TfrmMain& w) {
            QPalette p = w.Spielfeld->palette();
            // A tint just off white, so that the palette really changes and the colour differs
            // from the white of an empty cell.
            p.setColor(QPalette::Base, QColor(250, 250, 240));
            w.Spielfeld->setPalette(p);
        });
        QTest::newRow("style") << Gesture([](TfrmMain& w) {
            QStyle* style = QStyleFactory::create(QStringLiteral("Windows"));
            style->setParent(qApp); // a widget does not own its style; the application outlives it
            w.Spielfeld->setStyle(style);
        });
        // Larger than the usual 809 by 488, so the picture needs room it did not have.
        QTest::newRow("size") << Gesture([](TfrmMain& w) { w.Spielfeld->resize(830, 500); });
    }
    void everyCellIsDrawnAgainAfterAChange()
    {
        QFETCH(Gesture, change);
        TfrmMain& w = quiet();
        std::mt19937 g(7);
        for (S& c : A.zellen)
            c = std::array { leer, gruen, rot }[g() % 3];
        // Puts the board on the screen before the change. From here on no cell differs from what
        // was last drawn, so a grid that went by that alone would leave the new picture unfilled.
        w.Spielfeld->repaint();
        change(w);
        QCoreApplication::processEvents();
        w.Spielfeld->repaint(); // what the next tick asks, the board unchanged
        QString why;
        QTRY_VERIFY2(shows(onScreen(w.Spielfeld), A, &why), qPrintable(why));
    }

    // A release of any button over the grid brings the screen up to the board, which may have
    // changed without a repaint.
    void aReleaseOfAnyButtonShowsTheBoard_data()
    {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::newRow("left") << Qt::LeftButton;
        QTest::newRow("middle") << Qt::MiddleButton;
        QTest::newRow("right") << Qt::RightButton;
    }
    void aReleaseOfAnyButtonShowsTheBoard()
    {
        QFETCH(Qt::MouseButton, button);
        TfrmMain& w = quiet();
        w.Spielfeld->setFocus();
        // Cells 20, 5 and 60, 15, both away from the pointer at 50, 10, so a repaint of just the
        // cell under the pointer would not be enough.
        A[21][6] = gruen;
        A[61][16] = rot;
        QTest::mousePress(w.Spielfeld, button, {}, at(50, 10));
        // Delivers whatever the press queued, so that the release does its own work.
        QCoreApplication::processEvents();
        QTest::mouseRelease(w.Spielfeld, button, {}, at(50, 10));
        QString why;
        // The comparison is with the board as it now stands, so it also holds for the left button,
        // whose press moves cell 50, 10 on.
        QTRY_VERIFY2(shows(onScreen(w.Spielfeld), A, &why), qPrintable(why));
    }

    // Selecting the cell that is current already changes it but paints nothing: the change
    // shows at the next paint, here the release's.
    void selectingTheCurrentCellAgainShowsAtTheNextPaint_data()
    {
        QTest::addColumn<Gesture>("select");
        QTest::addColumn<S>("state");
        // A press moves the empty cell on by one step, to green.
        QTest::newRow("a press on it") << Gesture([](TfrmMain& w) {
            QTest::mousePress(w.Spielfeld, Qt::LeftButton, {}, at(0, 5));
        }) << gruen;
        // The left arrow cannot leave column 0, but the cell is still selected and moves on by two
        // steps, to red.
        QTest::newRow("a key at the edge")
            << Gesture([](TfrmMain& w) { QTest::keyClick(w.Spielfeld, Qt::Key_Left); }) << rot;
    }
    void selectingTheCurrentCellAgainShowsAtTheNextPaint()
    {
        QFETCH(Gesture, select);
        QFETCH(S, state);
        TfrmMain& w = quiet();
        QTest::mouseClick(w.Spielfeld, Qt::LeftButton, {}, at(0, 5)); // current, and focused
        // The cell is emptied before the events run. In the other order the click's own paint
        // would show it green, and the test could not start from a white cell.
        A[1][6] = leer;
        QCoreApplication::processEvents(); // the paints the click queued
        QCOMPARE(w.Spielfeld->currentCell(), QPoint(0, 5));
        QVERIFY(w.Spielfeld->hasFocus());
        QCOMPARE(cellColour(onScreen(w.Spielfeld), 0, 5), TfrmMain::clWhite);

        select(w);
        QCOMPARE(A[1][6], state);
        QCoreApplication::processEvents();
        // The board has changed and the queued events have run, yet the screen still shows the
        // empty cell.
        QCOMPARE(cellColour(onScreen(w.Spielfeld), 0, 5), TfrmMain::clWhite);
        // In the row with the key no button was pressed before; a release alone is enough to bring
        // the screen up to the board.
        QTest::mouseRelease(w.Spielfeld, Qt::LeftButton, {}, at(0, 5));
        QTRY_COMPARE(cellColour(onScreen(w.Spielfeld), 0, 5), colourOf(state));
    }

    // Each row gives a gesture, the steps it must move each cell it touches, and the cell that is
    // current afterwards. Cells not listed must stay empty. A click moves a cell one step, while
    // an arrow key or a turn of the wheel moves the cell it arrives at two steps.
    void gesturesAdvanceCells_data()
    {
        QTest::addColumn<Gesture>("gesture");
        QTest::addColumn<Advances>("advances");
        QTest::addColumn<QPoint>("current");

        const auto grid = [](TfrmMain& w) { return w.Spielfeld; };
        // The gestures run in the test function, after this one has returned, so the lambdas copy
        // what they use. A reference to c, r or a helper would be dangling by then.
        const auto click = [=](int c, int r) {
            return [=](TfrmMain& w) { QTest::mouseClick(grid(w), Qt::LeftButton, {}, at(c, r)); };
        };
        const auto key = [=](Qt::Key k, Qt::KeyboardModifiers m = {}) {
            return [=](TfrmMain& w) { QTest::keyClick(grid(w), k, m); };
        };
        // Runs a, then b, from copies of both. Nesting it makes longer sequences, as in the row
        // with three clicks.
        const auto both = [](const Gesture& a, const Gesture& b) {
            return [=](TfrmMain& w) {
                a(w);
                b(w);
            };
        };

        // The lambda is turned into a Gesture by name because a test table accepts only the exact
        // type of its column.
        QTest::newRow("click") << Gesture(click(5, 3)) << Advances { { 5, 3, 1 } } << QPoint(5, 3);
        QTest::newRow("click on the current cell")
            << Gesture(click(0, 0)) << Advances { { 0, 0, 1 } } << QPoint(0, 0);
        // Three steps are a full cycle, so the cell ends up empty again.
        QTest::newRow("three clicks") << Gesture(both(click(7, 7), both(click(7, 7), click(7, 7))))
                                      << Advances { { 7, 7, 3 } } << QPoint(7, 7);
        QTest::newRow("double click")
            << Gesture([=](TfrmMain& w) { doubleClick(grid(w), at(4, 4)); })
            << Advances { { 4, 4, 2 } } << QPoint(4, 4);
        // A press that is the second of a double click starts no drag: cell 5, 4 stays empty and
        // 4, 4 stays current.
        QTest::newRow("double click, then drag") << Gesture([=](TfrmMain& w) {
            doubleClickPress(grid(w), at(4, 4));
            QTest::mouseMove(grid(w), at(5, 4));
            QTest::mouseRelease(grid(w), Qt::LeftButton, {}, at(5, 4));
        }) << Advances { { 4, 4, 2 } } << QPoint(4, 4);
        QTest::newRow("drag to another cell") << Gesture([=](TfrmMain& w) {
            QTest::mousePress(grid(w), Qt::LeftButton, {}, at(2, 2));
            QTest::mouseMove(grid(w), at(2, 2, { 6, 12 })); // within the pressed cell
            QTest::mouseMove(grid(w), at(3, 2));
            QTest::mouseRelease(grid(w), Qt::LeftButton, {}, at(3, 2));
        }) << Advances { { 2, 2, 2 }, { 3, 2, 2 } }
                                              << QPoint(3, 2);
        // Cell 3, 2 ends one step on, not two as in the row before, where the release came on it.
        // Cell 2, 2 has its second step from being entered again.
        QTest::newRow("drag back to the pressed cell") << Gesture([=](TfrmMain& w) {
            QTest::mousePress(grid(w), Qt::LeftButton, {}, at(2, 2));
            QTest::mouseMove(grid(w), at(3, 2));
            QTest::mouseMove(grid(w), at(2, 2, { 1, 1 }));
            QTest::mouseRelease(grid(w), Qt::LeftButton, {}, at(2, 2, { 1, 1 }));
        }) << Advances { { 2, 2, 2 }, { 3, 2, 1 } } << QPoint(2, 2);
        // With Shift held through the drag, both cells end just one step on.
        QTest::newRow("drag with shift") << Gesture([=](TfrmMain& w) {
            QTest::mousePress(grid(w), Qt::LeftButton, Qt::ShiftModifier, at(2, 2));
            QTest::mouseMove(grid(w), at(3, 2));
            QTest::mouseRelease(grid(w), Qt::LeftButton, Qt::ShiftModifier, at(3, 2));
        }) << Advances { { 2, 2, 1 }, { 3, 2, 1 } }
                                         << QPoint(3, 2);
        // The pointer ends 60 pixels right of the grid, in the height of row 5. It counts as being
        // over the last column, 79, and a drag keeps following it there.
        QTest::newRow("drag out of the window") << Gesture([=](TfrmMain& w) {
            QTest::mousePress(grid(w), Qt::LeftButton, {}, at(78, 5));
            QTest::mouseMove(grid(w), QPoint(grid(w)->width() + 60, at(78, 5).y()));
            QTest::mouseRelease(
                grid(w), Qt::LeftButton, {}, QPoint(grid(w)->width() + 60, at(78, 5).y()));
        }) << Advances { { 78, 5, 1 }, { 79, 5, 2 } }
                                                << QPoint(79, 5);
        // Once the focus has gone to a button, the move and the release must leave cell 3, 2
        // alone, although the left button was never released before.
        QTest::newRow("drag ended by losing the focus") << Gesture([=](TfrmMain& w) {
            QTest::mousePress(grid(w), Qt::LeftButton, {}, at(2, 2));
            w.btnNext->setFocus();
            QTest::mouseMove(grid(w), at(3, 2));
            QTest::mouseRelease(grid(w), Qt::LeftButton, {}, at(3, 2));
        }) << Advances { { 2, 2, 1 } } << QPoint(2, 2);
        QTest::newRow("drag ended by releasing another button") << Gesture([=](TfrmMain& w) {
            QTest::mousePress(grid(w), Qt::LeftButton, {}, at(2, 2));
            const QPoint pos = at(2, 2);
            // Built by hand because the event has to name the right button as released and the
            // left one as still down.
            QMouseEvent right(QEvent::MouseButtonRelease, pos, grid(w)->mapToGlobal(pos),
                Qt::RightButton, Qt::LeftButton, Qt::NoModifier); // the left one still held
            QApplication::sendEvent(grid(w), &right);
            QTest::mouseMove(grid(w), at(3, 2));
            QTest::mouseRelease(grid(w), Qt::LeftButton, {}, at(3, 2));
        }) << Advances { { 2, 2, 1 } } << QPoint(2, 2);
        // The cells end at x = 2 + 80 × 10 = 802 and the contents at 807, so 804 falls in the
        // strip between. A press there counts for column 79.
        QTest::newRow("press right of the cells") << Gesture([=](TfrmMain& w) {
            QTest::mouseClick(grid(w), Qt::LeftButton, {}, QPoint(804, at(0, 5).y()));
        }) << Advances { { 79, 5, 1 } } << QPoint(79, 5);
        // In the same way the rows end at y = 2 + 24 × 20 = 482, and 484 counts for row 23.
        QTest::newRow("press below the cells") << Gesture([=](TfrmMain& w) {
            QTest::mouseClick(grid(w), Qt::LeftButton, {}, QPoint(at(6, 0).x(), 484));
        }) << Advances { { 6, 23, 1 } } << QPoint(6, 23);
        QTest::newRow("right and middle clicks") << Gesture([=](TfrmMain& w) {
            QTest::mouseClick(grid(w), Qt::RightButton, {}, at(5, 5));
            QTest::mouseClick(grid(w), Qt::MiddleButton, {}, at(6, 5));
        }) << Advances {} << QPoint(0, 0);
        QTest::newRow("arrow right")
            << Gesture(key(Qt::Key_Right)) << Advances { { 1, 0, 2 } } << QPoint(1, 0);
        // There is no column to the left, yet cell 0, 0 is selected again and moves on two steps.
        QTest::newRow("arrow left at the edge")
            << Gesture(key(Qt::Key_Left)) << Advances { { 0, 0, 2 } } << QPoint(0, 0);
        // Alt makes no difference to an arrow key.
        QTest::newRow("alt+arrow down") << Gesture(key(Qt::Key_Down, Qt::AltModifier))
                                        << Advances { { 0, 1, 2 } } << QPoint(0, 1);
        // Both keys stay in the row: End goes to column 79 and Home to column 0, and each cell
        // arrived at moves on two steps.
        QTest::newRow("end, then home") << Gesture(both(key(Qt::Key_End), key(Qt::Key_Home)))
                                        << Advances { { 79, 0, 2 }, { 0, 0, 2 } } << QPoint(0, 0);
        // With Ctrl the keys move within the column: from 9, 4 to the last row, 23, and in the
        // next row of the table to row 0. The click accounts for the single step of cell 9, 4.
        QTest::newRow("ctrl+end") << Gesture(
            both(click(9, 4), key(Qt::Key_End, Qt::ControlModifier)))
                                  << Advances { { 9, 4, 1 }, { 9, 23, 2 } } << QPoint(9, 23);
        QTest::newRow("ctrl+home")
            << Gesture(both(click(9, 4), key(Qt::Key_Home, Qt::ControlModifier)))
            << Advances { { 9, 4, 1 }, { 9, 0, 2 } } << QPoint(9, 0);
        // A page is enough to get from one end of the 24 rows to the other.
        QTest::newRow("page down, page up")
            << Gesture(both(key(Qt::Key_PageDown), key(Qt::Key_PageUp)))
            << Advances { { 0, 23, 2 }, { 0, 0, 2 } } << QPoint(0, 0);
        QTest::newRow("wheel down") << Gesture([=](TfrmMain& w) { wheel(grid(w), -120); })
                                    << Advances { { 0, 1, 2 } } << QPoint(0, 1);
        // Ctrl turns the wheel's movement sideways: one column to the right, not one row down.
        QTest::newRow("ctrl+wheel down")
            << Gesture([=](TfrmMain& w) { wheel(grid(w), -120, Qt::ControlModifier); })
            << Advances { { 1, 0, 2 } } << QPoint(1, 0);
        QTest::newRow("wheel up at the top") << Gesture([=](TfrmMain& w) { wheel(grid(w), 120); })
                                             << Advances { { 0, 0, 2 } } << QPoint(0, 0);
        // None of these keys changes a cell or moves the current one.
        QTest::newRow("enter, space, letters, tab") << Gesture([=](TfrmMain& w) {
            QTest::keyClick(grid(w), Qt::Key_Return);
            QTest::keyClick(grid(w), Qt::Key_Space);
            QTest::keyClicks(grid(w), "xq");
            QTest::keyClick(grid(w), Qt::Key_Tab);
        }) << Advances {} << QPoint(0, 0);
    }
    void gesturesAdvanceCells()
    {
        QFETCH(Gesture, gesture);
        QFETCH(Advances, advances);
        QFETCH(QPoint, current);
        TfrmMain& w = quiet();
        // The grid needs the focus to begin with, or the row that ends a drag by taking it away
        // would test nothing.
        w.Spielfeld->setFocus();
        gesture(w);
        // Value-initialised, so each cell starts as leer, like the board from quiet().
        Raum expected {};
        for (const Advance& a : advances)
            expected[a.col + 1][a.row + 1] = afterAdvances(a.times);
        // Going cell by cell lets a failure name the cell and both states, which comparing the
        // boards as a whole would not.
        for (int c = 0; c < 80; ++c)
            for (int r = 0; r < 24; ++r)
                QVERIFY2(A[c + 1][r + 1] == expected[c + 1][r + 1],
                    qPrintable(QStringLiteral("cell %1,%2 is %3, not %4")
                                   .arg(c)
                                   .arg(r)
                                   .arg(A[c + 1][r + 1])
                                   .arg(expected[c + 1][r + 1])));
        QCOMPARE(w.Spielfeld->currentCell(), current);
    }
};

QTEST_MAIN(TestGrid)
#include "grid_test.moc"
