// The window as assistive technology sees it, through Qt's accessibility interfaces: roles,
// names, descriptions, actions, the board as a table whose cells say what the screen shows, and
// the events that tell a screen reader what moved and changed. Runs on X11 with the AT-SPI bus
// switched on (session_run --accessibility), which is what makes Qt's accessibility active.
#include "button.h"
#include "buttons.h"
#include "drawgrid.h"
#include "gridimage.h"
#include "panel.h"
#include "platform.h"
#include "timer.h"
#include "umain.h"
#include "world/unittolvar.h"

#include <QAccessible>
#include <QScreen>
#include <QTest>

#include <cstring>
#include <memory>
#include <vector>

using namespace unittolvar;
using namespace gridimage;

namespace {

// A colour that is neither of the two constants counts as empty, so the answer is one of three
// words.
QString nameOf(QRgb colour)
{
    return colour == TfrmMain::clRed  ? QStringLiteral("rot")
        : colour == TfrmMain::clGreen ? QStringLiteral("grün")
                                      : QStringLiteral("leer");
}

// What the accessibility update handler was told, as plain values.
struct Told {
    QAccessible::Event type = QAccessible::InvalidEvent;
    QAccessible::Role role = QAccessible::NoRole;
    // Both stay -1 when the event's interface is not a table cell, as for the board itself, so no
    // real index can be mistaken for that case.
    int row = -1;
    int column = -1;
    QString name;
};
// Shared by the handler, a plain function with no object to write to, and the tests, which clear
// it just before the action whose events they count.
std::vector<Told> told;

// Copies everything out during the call: a cell's name is asked for at the moment of the event, so
// a later change of the cell cannot alter what was recorded. An event without an interface is
// still recorded, with no role, name or position.
void listen(QAccessibleEvent* event)
{
    QAccessibleInterface* iface = event->accessibleInterface();
    Told t;
    t.type = event->type();
    t.role = iface != nullptr ? iface->role() : QAccessible::NoRole;
    if (iface != nullptr) {
        t.name = iface->text(QAccessible::Name);
        if (QAccessibleTableCellInterface* cell = iface->tableCellInterface()) {
            t.row = cell->rowIndex();
            t.column = cell->columnIndex();
        }
    }
    told.push_back(t);
}

// The session runs without assistive technology (session_run --assistive=off, which says so in
// TOLVAR_ASSISTIVE).
bool withoutAssistiveTechnology() { return qEnvironmentVariable("TOLVAR_ASSISTIVE") == "off"; }

} // namespace

// Every test that runs its body starts from quiet(), which builds a new window and leaves the
// record empty. From there the tests act through clicks, keys or direct calls of Auswerten() and
// compare the accessible interfaces with the screen or with `told`.
class TestAccessible : public QObject {
    Q_OBJECT

    std::unique_ptr<TfrmMain> window;

    // A shown window whose timer is off and whose boards are empty, with a listener attached.
    TfrmMain& quiet()
    {
        // Destroyed before the next is made, since the assignment below would build the new window
        // while the old one still lived.
        window.reset();
        window = std::make_unique<TfrmMain>();
        // Off before the window is shown, because the wait for activation runs the event loop,
        // where a tick could come in.
        window->tmrAnimation->setEnabled(false);
        window->show();
        window->activateWindow();
        // QVERIFY cannot be used here: it fails with a bare return, which a function returning a
        // reference does not allow.
        if (!QTest::qWaitForWindowActive(window.get()))
            qFatal("the window was never active");
        A = Raum {};
        B = Raum {};
        // repaint() paints before it returns, where update() would only queue it, so the emptied
        // boards are on the screen before the record is cleared.
        window->Spielfeld->repaint();
        // Comes last, so that the events of showing, activating and painting the window are not
        // counted as the test's own.
        told.clear();
        return *window;
    }
    // Qt keeps the interface it returns and owns it, so callers must not delete it.
    static QAccessibleInterface* of(QObject* o) { return QAccessible::queryAccessibleInterface(o); }

    // Every cell's name against the colour the grid shows on the screen.
    static bool namesMatchTheScreen(TfrmMain& w, QString* why)
    {
        // One screenshot serves for all cells, so nothing may repaint the grid during the loops.
        // The table takes row then column, the image helper column then row. The first mismatch
        // ends the search and fills `why`, which is left alone on success.
        QAccessibleTableInterface* table = of(w.Spielfeld)->tableInterface();
        const QImage grid = onScreen(w.Spielfeld);
        for (int r = 0; r < 24; ++r) {
            for (int c = 0; c < 80; ++c) {
                const QString shown = nameOf(cellColour(grid, c, r));
                const QString name = table->cellAt(r, c)->text(QAccessible::Name);
                if (name != shown) {
                    *why = QStringLiteral("cell %1,%2 is named %3, the screen shows %4")
                               .arg(c)
                               .arg(r)
                               .arg(name, shown);
                    return false;
                }
            }
        }
        return true;
    }

private slots:
    // The listener is attached before the first window exists. Accessibility may become active
    // only some time after the start, hence the wait; in a session without assistive technology it
    // would run out, so it is left out there.
    void initTestCase()
    {
        platform::install();
        QAccessible::installUpdateHandler(listen);
        if (!withoutAssistiveTechnology())
            QTRY_VERIFY2_WITH_TIMEOUT(QAccessible::isActive(), "no assistive technology bus", 5000);
    }
    // QTest runs this after each test and each data row, also when a failed check returned early,
    // so no window is left to the next one.
    void cleanup() { window.reset(); }

    void theWindowIsAWindowAndThePanelAPanel()
    {
        TfrmMain& w = quiet();
        QCOMPARE(of(&w)->role(), QAccessible::Window);
        QCOMPARE(of(&w)->text(QAccessible::Name), QStringLiteral("tolvar"));
        QCOMPARE(of(w.pnlBottom)->role(), QAccessible::Pane);
        QCOMPARE(of(w.Spielfeld)->role(), QAccessible::Table);
        QCOMPARE(of(w.Spielfeld)->text(QAccessible::Name), QStringLiteral("Spielfeld"));
        QVERIFY(!of(w.Spielfeld)->text(QAccessible::Description).isEmpty());
    }

    // One row for each entry of buttons(). The object's name serves both as the row's title and as
    // the key by which the test finds the button.
    void buttonsHaveNamesDescriptionsActionsAndKeys_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("description");
        for (const ButtonFacts& b : buttons())
            QTest::newRow(qPrintable(b.object)) << b.object << b.name << b.keys << b.description;
    }
    void buttonsHaveNamesDescriptionsActionsAndKeys()
    {
        QFETCH(QString, button);
        QFETCH(QString, name);
        QFETCH(QString, keys);
        QFETCH(QString, description);
        TfrmMain& w = quiet();
        auto* b = w.findChild<Button*>(button);
        QAccessibleInterface* iface = of(b);
        QCOMPARE(iface->role(), QAccessible::Button);
        QCOMPARE(iface->text(QAccessible::Name), name);
        QCOMPARE(iface->text(QAccessible::Description), description);
        QAccessibleActionInterface* actions = iface->actionInterface();
        QVERIFY(actions != nullptr);
        QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
        // Whatever actions the button offers, each must report the same single binding.
        for (const QString& action : actions->actionNames())
            QCOMPARE(actions->keyBindingsForAction(action), QStringList { keys });

        int clicks = 0;
        connect(b, &QPushButton::clicked, this, [&] { ++clicks; });
        // No events are run between this call and the count, so the press must have clicked by the
        // time doAction() returns.
        actions->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(clicks, 1);
    }

    void theBoardIsATableOfCellsNamedAsTheScreenShowsThem()
    {
        TfrmMain& w = quiet();
        QAccessibleInterface* board = of(w.Spielfeld);
        QAccessibleTableInterface* table = board->tableInterface();
        QVERIFY(table != nullptr);
        QCOMPARE(table->rowCount(), 24);
        QCOMPARE(table->columnCount(), 80);
        // 24 rows of 80 cells and nothing else: a header exposed as a child would break this
        // count.
        QCOMPARE(board->childCount(), 1920);
        QAccessibleInterface* cell = table->cellAt(5, 17);
        QCOMPARE(cell->role(), QAccessible::Cell);
        QCOMPARE(cell->tableCellInterface()->rowIndex(), 5);
        QCOMPARE(cell->tableCellInterface()->columnIndex(), 17);
        QCOMPARE(cell->parent(), board);
        // Children are numbered row by row, so row 5, column 17 is child 417.
        QCOMPARE(board->indexOfChild(cell), 5 * 80 + 17);
        QCOMPARE(table->cellAt(5, 17), cell); // made once, then kept

        QString why;
        w.btnZufall->click();
        QVERIFY2(namesMatchTheScreen(w, &why), qPrintable("after Zufall: " + why));
        const Raum random = A;
        w.btnNext->click(); // the screen lags a generation behind the board
        // If the step left the board as it was, the next checks could not tell names taken from
        // the screen from names taken from the board.
        QVERIFY(std::memcmp(&A, &random, sizeof A) != 0);
        QVERIFY2(namesMatchTheScreen(w, &why), qPrintable("after a step: " + why));
        // The table's first cell is [1][1] in the board, whose indices are one higher in both
        // directions. The copy from before the step is used because that is what the screen still
        // shows.
        QCOMPARE(table->cellAt(0, 0)->text(QAccessible::Name), nameOf(colourOf(random[1][1])));
        w.btnNext->click();
        w.btnStopp->click();
        QVERIFY2(namesMatchTheScreen(w, &why), qPrintable("after Stopp: " + why));
    }

    void theCurrentCellIsFocusedAndItsMovesAndChangesAreTold()
    {
        TfrmMain& w = quiet();
        w.Spielfeld->setFocus();
        QAccessibleInterface* board = of(w.Spielfeld);
        QCOMPARE(board->focusChild()->tableCellInterface()->columnIndex(), 0);

        told.clear();
        // The key is delivered within this call, so the focus event must be in the record before
        // any queued work runs. It moves the current cell from column 0 to column 1.
        QTest::keyClick(w.Spielfeld, Qt::Key_Right);
        QVERIFY(!told.empty());
        QCOMPARE(told.front().type, QAccessible::Focus);
        QCOMPARE(told.front().row, 0);
        QCOMPARE(told.front().column, 1);
        QVERIFY(board->focusChild()->state().focused);

        // Its new state shows after the queued repaint, and is told then.
        told.clear();
        QCoreApplication::processEvents();
        // Exactly one event: the focus, already told with the key, must not be told again by the
        // repaint.
        QCOMPARE(int(told.size()), 1);
        QCOMPARE(told.front().type, QAccessible::NameChanged);
        QCOMPARE(told.front().column, 1);
        QCOMPARE(told.front().name, QStringLiteral("rot")); // advanced twice from empty

        told.clear();
        QTest::mouseClick(w.Spielfeld, Qt::LeftButton, {}, at(6, 3));
        QCoreApplication::processEvents();
        // Other events may lie between the two, so only the first and the last are pinned down:
        // focus at once, the new name after the repaint.
        QVERIFY(told.size() >= 2);
        QCOMPARE(told.front().type, QAccessible::Focus);
        QCOMPARE(told.back().type, QAccessible::NameChanged);
        QCOMPARE(told.back().name, QStringLiteral("grün"));
    }

    // While animating: one event per tick for the board at most, and none when nothing on it
    // changes.
    void animatingDoesNotFlood()
    {
        TfrmMain& w = quiet();
        w.btnZufall->click();
        told.clear();
        // Ticks are given by direct calls, so their number is exact. The upper bound allows one
        // event a tick; the lower one keeps a board that tells nothing from passing, yet leaves
        // room for ticks without a change.
        for (int tick = 0; tick < 20; ++tick)
            w.Auswerten();
        QVERIFY(told.size() <= 20);
        QVERIFY(told.size() >= 10);
        for (const Told& t : told)
            QCOMPARE(t.type, QAccessible::TableModelChanged);

        w.btnLeer->click();
        // The screen lags a generation behind the board, so two ticks take up what is left to show
        // after leer before the quiet ones are counted.
        w.Auswerten();
        w.Auswerten();
        told.clear();
        for (int tick = 0; tick < 20; ++tick)
            w.Auswerten();
        QCOMPARE(int(told.size()), 0);
    }

    // Without assistive technology nothing is told at all: not the ticks, not the gestures.
    void nothingIsToldWhileNoneListens()
    {
        if (!withoutAssistiveTechnology())
            QSKIP("runs in a session without assistive technology (session_run --assistive=off)");
        // Checked before anything else, so that the empty record at the end belongs to a session
        // where accessibility really is inactive.
        QVERIFY(!QAccessible::isActive());
        TfrmMain& w = quiet();
        w.Spielfeld->setFocus();
        w.btnZufall->click();
        for (int tick = 0; tick < 5; ++tick)
            w.Auswerten();
        QTest::keyClick(w.Spielfeld, Qt::Key_Down);
        QTest::mouseClick(w.Spielfeld, Qt::LeftButton, {}, at(6, 3));
        // Name changes are told with the queued repaint, so it must run before the count of zero
        // means anything.
        QCoreApplication::processEvents();
        QCOMPARE(int(told.size()), 0);
    }

    void theCurrentCellLooksLikeAnyOther()
    {
        TfrmMain& w = quiet();
        w.Spielfeld->setFocus();
        QTest::keyClick(w.Spielfeld, Qt::Key_Right);
        QTest::keyClick(w.Spielfeld, Qt::Key_Right);
        // The key presses also advanced the cells they reached. Emptying the board gives columns 2
        // and 3 the same state, so a difference between the pictures could only come from marking
        // the current cell, column 2.
        A = Raum {};
        w.Spielfeld->repaint();
        const QImage grid = onScreen(w.Spielfeld);
        QCOMPARE(grid.copy(QRect(at(2, 0, { 0, 0 }), QSize(10, 20))),
            grid.copy(QRect(at(3, 0, { 0, 0 }), QSize(10, 20))));
    }
};

QTEST_MAIN(TestAccessible)
#include "accessible_test.moc"
