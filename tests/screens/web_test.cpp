// The page in a real browser as a person uses it (page.h): the window at its own size, the
// behaviours every screen shows, the window kept when the browser takes WebGL away, and the
// page's layer for screen readers.
#include "boards.h"
#include "browser.h"
#include "buttons.h"
#include "everyscreen.h"
#include "layout.h"
#include "page.h"
#include "processes.h"
#include "scaledgrid.h"
#include "world/unittolvar.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace unittolvar;
using namespace boards;

TEST_F(Page, ShowsTheWindowAtItsSizeWithTheBoardAnimatedToEmpty)
{
    EXPECT_EQ(browser->script("return document.title").toString(), QStringLiteral("tolvar"));
    EXPECT_EQ(window.shown.size().toSize(), QSize(1236, 621));
    EXPECT_EQ(browser->script("return document.getElementById('screen').width").toInt(),
        grid.device(1236));

    // The lone green start cell is gone after two ticks.
    const Raum board = waitForBoard(Raum {});
    EXPECT_TRUE(matches(board, Raum {}));
    const QImage image = browser->screenshot();
    EXPECT_EQ(grid.faults(image), QString());

    EXPECT_EQ(windowFaults(image, grid), QString());
}

// The page says nothing in its console while it loads, runs and comes to rest: no error, no
// unhandled rejection, no failed load, however late the browser reports them. (Every test of a
// page reads its console at its end too.)
TEST_F(Page, SaysNothingInItsConsole)
{
    EXPECT_TRUE(matches(waitForBoard(Raum {}), Raum {}));
    sleepMs(3000);
    const QStringList said = browser->console();
    EXPECT_TRUE(said.isEmpty()) << said.join('\n').toStdString();
    keys({ "alt+z", "alt+s" });
    sleepMs(1000);
    keys({ "alt+p" });
    sleepMs(1000);
}

namespace everyscreen {
INSTANTIATE_TYPED_TEST_SUITE_P(Page, EveryScreen, Page);
} // namespace everyscreen

// Started, the board moves on by a generation every 40 ms.
TEST_F(Page, StartStepsEvery40Ms)
{
    // A board whose first 200 generations all differ, so that the one the screen shows after a
    // while tells how many steps were taken.
    std::vector<Raum> generations;
    const auto distinct = [&] {
        std::set<std::string> seen;
        for (const Raum& g : generations)
            seen.emplace(reinterpret_cast<const char*>(g.zellen), sizeof g.zellen);
        return seen.size() == generations.size();
    };
    for (int fill = 0; fill < 5 && (generations.empty() || !distinct()); ++fill) {
        generations = { stoppedAndRandom() };
        while (generations.size() <= 200)
            generations.push_back(generation(generations.back(), 1));
    }
    ASSERT_TRUE(distinct()) << "five random boards repeated themselves within 200 generations";

    const auto started = std::chrono::steady_clock::now();
    keys({ "alt+s" });
    sleepMs(2000);
    keys({ "alt+p" });
    const double seconds
        = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const Raum held = stillBoard();
    const auto step = std::find_if(
        generations.begin(), generations.end(), [&](const Raum& g) { return same(g, held); });
    ASSERT_NE(step, generations.end()) << "the held board is none of the first 200 generations";
    // 2 s at 40 ms: 50 steps; fewer where the browser fell behind, never more.
    const auto steps = step - generations.begin();
    const double interval = seconds * 1000 / double(steps);
    EXPECT_GE(interval, 38) << steps << " steps in " << seconds << " s";
    EXPECT_LE(interval, 60) << steps << " steps in " << seconds << " s";
}

// The navigation keys reach the board: each moves the current cell and changes it twice (empty
// to red, green to empty).
TEST_F(Page, NavigationKeysMoveAndChangeTheCurrentCell)
{
    stoppedAndEmpty();
    clickCell(40, 10); // green, and the board takes the focus
    Raum expected {};
    expected[41][11] = gruen;
    ASSERT_TRUE(matches(waitForBoard(expected), expected));

    struct Case {
        const char* key;
        int column;
        int row;
    };
    for (const Case& k : { Case { "Right", 41, 10 }, Case { "Down", 41, 11 },
             Case { "Left", 40, 11 }, Case { "Up", 40, 10 }, Case { "Home", 0, 10 },
             Case { "End", 79, 10 }, Case { "Prior", 79, 0 }, Case { "Next", 79, 23 } }) {
        keys({ QString::fromLatin1(k.key) });
        S& cell = expected[k.column + 1][k.row + 1];
        cell = cell == leer ? rot : cell == gruen ? leer : gruen;
        EXPECT_TRUE(matches(waitForBoard(expected), expected)) << k.key;
    }
}

// The browser takes the page's WebGL context away (on a GPU reset, a driver update, or when too
// many pages hold one; here through WEBGL_lose_context), and gives it back or not: the window
// goes on showing whole, with the board, its current cell, the focus and the timer as they were,
// and answers a click on a cell, the arrows, Alt+N and a click on Zufall.
enum class During { stillness, animation, drag };
struct Loss {
    const char* name;
    During during;
    bool restored;
};
void PrintTo(const Loss& loss, std::ostream* os) { *os << loss.name; }

class PageLosingWebGL : public Page, public ::testing::WithParamInterface<Loss> {
protected:
    bool contextLost()
    {
        return browser->script("return window.tolvarGL.isContextLost()").toBool();
    }
    // The window whole on the screen, with `board` on it; what is wrong, or nothing.
    QString shownWhole(const Raum& board)
    {
        QString faults;
        within(10, [&] {
            const QImage image = browser->screenshot();
            faults = windowFaults(image, grid);
            if (!same(grid.board(image), board))
                faults += QStringLiteral("; not the board it had");
            return faults.isEmpty();
        });
        return faults;
    }
};

TEST_P(PageLosingWebGL, KeepsItsWindow)
{
    const Loss& loss = GetParam();
    // Qt's context, and the browser's way to take it away and give it back.
    ASSERT_TRUE(browser
                    ->script("const canvas = document.getElementById('screen');"
                             "window.tolvarGL = canvas.getContext('webgl')"
                             " || canvas.getContext('webgl2');"
                             "window.tolvarLoss = window.tolvarGL"
                             " && window.tolvarGL.getExtension('WEBGL_lose_context');"
                             "return Boolean(window.tolvarLoss);")
                    .toBool())
        << "the page's canvas has no WebGL context that can be lost";

    stoppedAndEmpty();
    clickCell(40, 10); // green; the board takes the focus, and this is its current cell
    Raum board {};
    board[41][11] = gruen;
    ASSERT_TRUE(matches(waitForBoard(board), board));
    QPoint current(40, 10);

    const auto lose = [&] { browser->script("window.tolvarLoss.loseContext()"); };
    switch (loss.during) {
    case During::stillness:
        lose();
        break;
    case During::animation:
        keys({ "alt+z", "alt+s" });
        waitFor(randomLooking);
        lose();
        break;
    case During::drag: // from cell 20 over 22 to 25 of row 10, losing the context over 22
        browser->pressAndMove(cellCentre(20, 10), cellCentre(22, 10));
        lose();
        browser->moveAndRelease(cellCentre(25, 10));
        board[21][11] = gruen; // the press
        board[23][11] = gruen; // the move onto it
        board[26][11] = rot; // the move onto it, and the release away from the pressed cell
        current = QPoint(25, 10);
        break;
    }
    ASSERT_TRUE(within(10, [&] { return contextLost(); })) << "the context was not lost";
    if (loss.restored) {
        browser->script("window.tolvarLoss.restoreContext()");
        EXPECT_TRUE(within(10, [&] { return !contextLost(); }))
            << "the browser did not give the context back";
    }

    if (loss.during == During::animation) {
        // Still animating; held, the board it holds.
        const Raum seen = shownBoard();
        const Raum moved = waitFor([&](const Raum& b) { return !same(b, seen); });
        EXPECT_FALSE(same(moved, seen)) << "the board stopped animating";
        keys({ "alt+p" });
        board = stillBoard();
    }
    const QString faults = shownWhole(board);
    EXPECT_TRUE(faults.isEmpty()) << faults.toStdString();

    // The focus and the current cell as they were: Right changes the cell right of it twice.
    keys({ "Right" });
    S& right = board[current.x() + 2][current.y() + 1];
    right = right == leer ? rot : right == gruen ? leer : gruen;
    EXPECT_TRUE(matches(waitForBoard(board), board)) << "after Right";
    clickCell(10, 5);
    S& clicked = board[11][6];
    clicked = clicked == leer ? gruen : clicked == gruen ? rot : leer;
    EXPECT_TRUE(matches(waitForBoard(board), board)) << "after a click on a cell";
    // The screen lags a generation behind: the second step shows the first.
    keys({ "alt+n", "alt+n" });
    const Raum stepped = generation(board, 1);
    EXPECT_TRUE(matches(waitForBoard(stepped), stepped)) << "after Alt+N twice";
    const QRect zufall = layout::random.translated(layout::panel.topLeft());
    browser->click(window.at(zufall.center()));
    EXPECT_TRUE(randomLooking(waitFor(randomLooking))) << "after a click on Zufall";
    const QString after = windowFaults(browser->screenshot(), grid);
    EXPECT_TRUE(after.isEmpty()) << "after the input: " << after.toStdString();
    // While the context is away the window is drawn onto a canvas of its own over Qt's; with the
    // context back, through WebGL again, and that canvas is gone.
    const int canvases
        = browser->script("return document.querySelectorAll('canvas').length").toInt();
    EXPECT_EQ(canvases, loss.restored ? 2 : 3)
        << "Qt's canvas, the grid's, and one drawn without WebGL";
}

INSTANTIATE_TEST_SUITE_P(Losses, PageLosingWebGL,
    ::testing::Values(Loss { "GivenBack", During::stillness, true },
        Loss { "NeverGivenBack", During::stillness, false },
        Loss { "GivenBackWhileAnimating", During::animation, true },
        Loss { "NeverGivenBackWhileAnimating", During::animation, false },
        Loss { "GivenBackDuringADrag", During::drag, true }),
    [](const ::testing::TestParamInfo<Loss>& loss) { return std::string(loss.param.name); });

namespace {

// In a browser at 150 and 200% (see ScaledScreen).
template <int scalePercent> class ScaledPage : public Page {
public:
    static constexpr int percent = scalePercent;

protected:
    static void SetUpTestSuite()
    {
        Browser::Options options;
        options.scale = percent / 100.0;
        browser = newBrowser(options);
    }
};

using Scales = ::testing::Types<ScaledPage<150>, ScaledPage<200>>;

} // namespace

namespace everyscreen {
INSTANTIATE_TYPED_TEST_SUITE_P(Scales, ScaledScreen, Scales, ScaleNames);
} // namespace everyscreen

// Where the browser has no WebGL, the page says so in the window's place.
TEST(PageWithoutWebGL, SaysSo)
{
    Browser::Options options;
    options.webgl = false;
    Browser browser(pageFolder(), options);
    ASSERT_TRUE(browser.ok() && browser.open()) << browser.failure().toStdString();
    QString said;
    within(20, [&] {
        said = browser
                   .script("return document.getElementById('status').hidden ? ''"
                           " : document.getElementById('message').textContent")
                   .toString();
        return said.contains(QStringLiteral("WebGL"));
    });
    EXPECT_TRUE(said.startsWith(QStringLiteral("tolvar cannot run in this browser")))
        << said.toStdString();
    EXPECT_EQ(browser.console(), QStringList());
}

// Where the program cannot be loaded, the page says so and why.
TEST(PageWithoutItsProgram, SaysSo)
{
    QTemporaryDir folder;
    for (const char* file : { "index.html", "access.js", "loader.js", "tolvar.js" })
        QFile::copy(pageFolder() + '/' + file, folder.path() + '/' + file);
    Browser browser(folder.path(), Browser::Options {});
    ASSERT_TRUE(browser.ok() && browser.open()) << browser.failure().toStdString();
    QString said;
    within(20, [&] {
        said = browser.script("return document.getElementById('message').textContent").toString();
        return said.contains(QStringLiteral("could not be loaded"));
    });
    EXPECT_TRUE(said.contains(QStringLiteral("tolvar.wasm: 404"))) << said.toStdString();
}

namespace {

// The page as the browser hands it to assistive technology: its accessibility tree, read
// through the DevTools protocol, the nodes the browser leaves out passed through.
class AccessibilityTree {
public:
    explicit AccessibilityTree(Browser& browser)
    {
        const QJsonArray all
            = browser
                  .devtools(QStringLiteral("Accessibility.getFullAXTree"))[QLatin1String("nodes")]
                  .toArray();
        for (const auto& n : all) {
            const QJsonObject node = n.toObject();
            nodes.insert(node[QLatin1String("nodeId")].toString(), node);
            if (!node.contains(QLatin1String("parentId")))
                root = node;
        }
    }

    static QString role(const QJsonObject& node) { return value(node, "role"); }
    static QString name(const QJsonObject& node) { return value(node, "name"); }
    static QString description(const QJsonObject& node) { return value(node, "description"); }
    static QJsonValue property(const QJsonObject& node, const char* name)
    {
        for (const auto& p : node[QLatin1String("properties")].toArray()) {
            if (p[QLatin1String("name")].toString() == QLatin1String(name))
                return p[QLatin1String("value")][QLatin1String("value")];
        }
        return {};
    }

    // The nodes under `node` that the browser shows, in the tree's order.
    QList<QJsonObject> children(const QJsonObject& node) const
    {
        QList<QJsonObject> shown;
        for (const auto& id : node[QLatin1String("childIds")].toArray()) {
            const QJsonObject child = nodes.value(id.toString());
            if (child[QLatin1String("ignored")].toBool())
                shown += children(child);
            else if (!child.isEmpty())
                shown += child;
        }
        return shown;
    }
    // Every node of `role`, in the tree's order (not looking inside them).
    QList<QJsonObject> all(const QString& wanted) const { return all(root, wanted); }
    // The node that has the focus, if any: the innermost of those that say so (the page says so
    // too, of itself).
    QJsonObject focused() const { return focused(root); }

private:
    static QString value(const QJsonObject& node, const char* key)
    {
        return node[QLatin1String(key)][QLatin1String("value")].toString();
    }
    QJsonObject focused(const QJsonObject& node) const
    {
        for (const QJsonObject& child : children(node)) {
            if (QJsonObject inner = focused(child); !inner.isEmpty())
                return inner;
        }
        return property(node, "focused").toBool() ? node : QJsonObject();
    }
    QList<QJsonObject> all(const QJsonObject& node, const QString& wanted) const
    {
        if (role(node) == wanted)
            return { node };
        QList<QJsonObject> found;
        for (const QJsonObject& child : children(node))
            found += all(child, wanted);
        return found;
    }

    QHash<QString, QJsonObject> nodes;
    QJsonObject root;
};

QString nameOf(S state)
{
    return state == leer ? QStringLiteral("leer")
        : state == gruen ? QStringLiteral("grün")
                         : QStringLiteral("rot");
}

// Who has the focus, as a screen reader hears it: a button's name, a cell's name and place (its
// row among the grid's rows and its place in the row).
QString spokenFocus(const AccessibilityTree& tree)
{
    const QJsonObject node = tree.focused();
    if (AccessibilityTree::role(node) != QLatin1String("gridcell"))
        return AccessibilityTree::name(node);
    for (const QJsonObject& grid : tree.all(QStringLiteral("grid"))) {
        const QList<QJsonObject> rows = tree.children(grid);
        for (qsizetype r = 0; r < rows.size(); ++r) {
            if (const qsizetype c = tree.children(rows[r]).indexOf(node); c >= 0)
                return QStringLiteral("%1, Zeile %2, Spalte %3")
                    .arg(AccessibilityTree::name(node))
                    .arg(r + 1)
                    .arg(c + 1);
        }
    }
    return AccessibilityTree::name(node) + QStringLiteral(", nowhere in the grid");
}

// (Read through Chromium's DevTools; accessible_web reads every engine's over AT-SPI.)
class PageForScreenReaders : public Page {
protected:
    AccessibilityTree tree() const { return AccessibilityTree(*browser); }
    // The board's cells as the tree names them, row by row.
    QList<QJsonObject> cells() const
    {
        const AccessibilityTree t = tree();
        QList<QJsonObject> all;
        for (const QJsonObject& grid : t.all(QStringLiteral("grid"))) {
            for (const QJsonObject& row : t.children(grid))
                all += t.children(row);
        }
        return all;
    }
    // Waits until every cell is named as the screen shows it.
    ::testing::AssertionResult everyCellNamedAsShown() const
    {
        QStringList wrong;
        within(10, [&] {
            const Raum shown = shownBoard();
            const QList<QJsonObject> named = cells();
            wrong.clear();
            if (named.size() != 1920) {
                wrong << QStringLiteral("%1 cells").arg(named.size());
                return false;
            }
            for (int i = 0; i < 1920; ++i) {
                const QString name = AccessibilityTree::name(named[i]);
                if (name != nameOf(shown[i % 80 + 1][i / 80 + 1]))
                    wrong << QStringLiteral("Zeile %1, Spalte %2: %3")
                                 .arg(i / 80 + 1)
                                 .arg(i % 80 + 1)
                                 .arg(name);
            }
            return wrong.isEmpty();
        });
        if (wrong.isEmpty())
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
            << wrong.size() << " cells named other than the screen shows them, first "
            << wrong.mid(0, 3).join(QStringLiteral("; ")).toStdString();
    }
    // Waits until the focus is on `wanted`.
    ::testing::AssertionResult focusOn(const QString& wanted) const
    {
        QString now;
        if (within(10, [&] { return (now = spokenFocus(tree())) == wanted; }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the focus is on \"" << now.toStdString()
                                             << "\", not \"" << wanted.toStdString() << '"';
    }
};

} // namespace

// The buttons with their names, descriptions and keys, and the board as a grid of 24 rows of
// 80 cells, each named by its state.
TEST_F(PageForScreenReaders, SeeTheButtonsAndTheBoard)
{
    ONLY_IN_CHROMIUM("its accessibility tree through its DevTools");
    const AccessibilityTree t = tree();
    const QList<QJsonObject> found = t.all(QStringLiteral("button"));
    ASSERT_EQ(found.size(), buttons().size());
    for (qsizetype i = 0; i < found.size(); ++i) {
        const QJsonObject& button = found[i];
        const ButtonFacts& b = buttons()[i];
        EXPECT_EQ(AccessibilityTree::name(button), b.name);
        EXPECT_EQ(AccessibilityTree::description(button), b.description) << b.object.toStdString();
        EXPECT_EQ(AccessibilityTree::property(button, "keyshortcuts").toString(), b.keys)
            << b.object.toStdString();
    }

    const QList<QJsonObject> grids = t.all(QStringLiteral("grid"));
    ASSERT_EQ(grids.size(), 1);
    EXPECT_EQ(AccessibilityTree::name(grids[0]), QStringLiteral("Spielfeld"));
    EXPECT_FALSE(AccessibilityTree::description(grids[0]).isEmpty());
    const QList<QJsonObject> rows = t.children(grids[0]);
    ASSERT_EQ(rows.size(), 24);
    for (int r = 0; r < 24; ++r) {
        const QList<QJsonObject> row = t.children(rows[r]);
        ASSERT_EQ(row.size(), 80) << "row " << r + 1;
        // A cell's place is its row's and its own; a screen reader says it (a description
        // saying it too would be said twice).
        for (int c : { 0, 1, 79 }) {
            EXPECT_EQ(AccessibilityTree::role(row[c]), QStringLiteral("gridcell"));
            EXPECT_TRUE(AccessibilityTree::description(row[c]).isEmpty())
                << AccessibilityTree::description(row[c]).toStdString();
        }
    }
}

// Every cell is named as the screen shows it: after a random fill, after steps (which show the
// generation before them) and after Stopp.
TEST_F(PageForScreenReaders, NameEveryCellAsTheScreenShowsIt)
{
    ONLY_IN_CHROMIUM("its accessibility tree through its DevTools");
    stoppedAndRandom();
    EXPECT_TRUE(everyCellNamedAsShown()) << "after Zufall";
    keys({ "alt+n", "alt+n", "alt+n" });
    stillBoard();
    EXPECT_TRUE(everyCellNamedAsShown()) << "after three steps";
    keys({ "alt+p" });
    stillBoard();
    EXPECT_TRUE(everyCellNamedAsShown()) << "after Stopp";
}

// Tab runs through the buttons and onto the board's current cell, as on the desktop, and
// Shift+Tab back; on the board the focus follows the current cell, which says its new state.
TEST_F(PageForScreenReaders, FollowTheFocusAndTheCurrentCell)
{
    ONLY_IN_CHROMIUM("its accessibility tree through its DevTools");
    stoppedAndEmpty();
    clickCell(40, 10); // green, and the board takes the focus
    EXPECT_TRUE(focusOn(QStringLiteral("grün, Zeile 11, Spalte 41")));
    keys({ "Right" }); // empty to red
    EXPECT_TRUE(focusOn(QStringLiteral("rot, Zeile 11, Spalte 42")));

    QStringList order;
    for (const ButtonFacts& b : buttons())
        order << b.name;
    order << QStringLiteral("rot, Zeile 11, Spalte 42");
    for (const QString& next : order) {
        keys({ "Tab" });
        EXPECT_TRUE(focusOn(next)) << "Tab";
    }
    for (auto previous = order.crbegin() + 1; previous != order.crend(); ++previous) {
        keys({ "shift+Tab" });
        EXPECT_TRUE(focusOn(*previous)) << "Shift+Tab";
    }
}

// What a screen reader does drives the program as a person would: a button's press is its
// click; focus put onto a cell gives the board the focus, on its current cell.
TEST_F(PageForScreenReaders, DriveTheProgramAsAPersonWould)
{
    ONLY_IN_CHROMIUM("its accessibility tree through its DevTools");
    stoppedAndEmpty();
    const auto button = [](const char* name) {
        return QStringLiteral("for (const b of document.querySelectorAll('#screen button'))"
                              "  if (b.textContent === '%1') b.%2();")
            .arg(QString::fromUtf8(name));
    };
    browser->script(button("Zufall").arg(QStringLiteral("click")));
    EXPECT_TRUE(randomLooking(waitFor(randomLooking))) << "Zufall pressed did not fill the board";
    const Raum random = stillBoard();

    // The focus put onto a button, then onto a cell: the board's current cell takes it.
    browser->script(button("Stopp").arg(QStringLiteral("focus")));
    EXPECT_TRUE(focusOn(QStringLiteral("Stopp")));
    browser->script("document.querySelectorAll('#screen [role=gridcell]')[500].focus()");
    EXPECT_TRUE(focusOn(nameOf(random[1][1]) + QStringLiteral(", Zeile 1, Spalte 1")));
    keys({ "Down" }); // the board has the focus: the key moves its current cell
    Raum expected = random;
    S& cell = expected[1][2];
    cell = cell == leer ? rot : cell == gruen ? leer : gruen;
    EXPECT_TRUE(matches(waitForBoard(expected), expected));
    EXPECT_TRUE(focusOn(nameOf(cell) + QStringLiteral(", Zeile 2, Spalte 1")));
}

// At rest, what writes the board wakes the program, as on the desktop. A tap on a cell: the lone
// green cell it makes is named at once, and named empty again once the two ticks after it have
// taken it off the screen and the board has held still; a program that slept on would show it
// for good. Zufall pressed through the page's layer: the board animates.
TEST_F(PageForScreenReaders, AtRestATapAndAPressThroughTheLayerWakeIt)
{
    ASSERT_TRUE(matches(waitForBoard(Raum {}), Raum {}));
    sleepMs(300); // at rest
    // Every name the cell takes from the tap on, as the page gives it: read now and then, the
    // green one, named for a few ticks, can come and go between two reads on a busy machine.
    browser->script(
        "const cell = document.querySelectorAll('#screen [role=gridcell]')[arguments[0]];"
        "window.tappedCellNames = [];"
        "new MutationObserver(() => tappedCellNames.push(cell.getAttribute('aria-label')))"
        "  .observe(cell, { attributeFilter: ['aria-label'] });",
        { 7 * 80 + 30 });
    const auto names
        = [&] { return browser->script("return tappedCellNames.join(', ')").toString(); };
    browser->tap(cellCentre(30, 7));
    EXPECT_TRUE(within(10, [&] { return names().startsWith(QStringLiteral("grün")); }))
        << "the tap made no green cell: " << names().toStdString();
    EXPECT_TRUE(within(10, [&] { return names().endsWith(QStringLiteral(", leer")); }))
        << "the green cell stayed: " << names().toStdString();
    // The screen may show it a frame later than the page names it.
    EXPECT_TRUE(matches(waitForBoard(Raum {}), Raum {}));

    browser->script("for (const b of document.querySelectorAll('#screen button'))"
                    "  if (b.textContent === 'Zufall') b.click();");
    const Raum random = waitFor(randomLooking);
    ASSERT_TRUE(randomLooking(random)) << "Zufall pressed did not fill the board";
    const Raum moved = waitFor([&](const Raum& b) { return !same(b, random); });
    EXPECT_FALSE(same(moved, random)) << "the board did not move after Zufall at rest";
}
