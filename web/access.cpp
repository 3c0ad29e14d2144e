#include "access.h"

#include "web.h"

#include <QAccessible>
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <algorithm>
#include <emscripten/bind.h>
#include <emscripten/val.h>
#include <string>
#include <utility>
#include <vector>

using emscripten::val;

namespace {

// How long the board holds still before every cell's name is brought up to the screen.
constexpr int settleMs = 150;
// How often at most the page's focus follows the current cell across the board: a drag moves
// the current cell at every move of the pointer, up to 60 times a second, and a screen reader
// asks the browser about every cell the focus comes to.
constexpr int followMs = 100;

std::string utf8(const QString& text) { return text.toStdString(); }

// The layer: the page's script, the window's focusable parts by their index in it, and the
// board's table.
struct Layer {
    val page = val::undefined();
    std::vector<QWidget*> parts;
    QAccessibleInterface* board = nullptr; // the table, whose object is one of the parts
    int boardPart = -1;
    QTimer settle;
    QTimer follow; // running: the focus moved on the board less than followMs ago
    bool followLater = false; // and the current cell has moved again since
    bool followQueued = false; // the focus follows once the queued paints have run
};

Layer* layer = nullptr;

QAccessibleInterface* interfaceOf(int part)
{
    if (layer == nullptr || part < 0 || part >= int(layer->parts.size()))
        return nullptr;
    return QAccessible::queryAccessibleInterface(layer->parts[std::size_t(part)]);
}

int partOf(QObject* object)
{
    const auto found = std::find(layer->parts.begin(), layer->parts.end(), object);
    return found == layer->parts.end() ? -1 : int(found - layer->parts.begin());
}

QString cellName(int index)
{
    const QAccessibleTableInterface* table = layer->board->tableInterface();
    const QAccessibleInterface* cell
        = table->cellAt(index / table->columnCount(), index % table->columnCount());
    return cell != nullptr ? cell->text(QAccessible::Name) : QString();
}

// Every cell's name, row by row, one to a line, for the page to bring its cells up to.
void nameAllCells()
{
    layer->settle.stop();
    const QAccessibleTableInterface* table = layer->board->tableInterface();
    QStringList names;
    for (int i = 0; i < table->rowCount() * table->columnCount(); ++i)
        names << cellName(i);
    layer->page.call<void>("nameCells", utf8(names.join('\n')));
}

void nameCell(int index) { layer->page.call<void>("nameCell", index, utf8(cellName(index))); }

// The board's current cell: its accessible focus child.
int currentCell()
{
    const QAccessibleInterface* current = layer->board->focusChild();
    if (current == nullptr)
        return -1;
    return layer->board->indexOfChild(current);
}

// The page's focus onto `part`, on the board onto its current cell, named first.
void focusPart(int part)
{
    int cell = -1;
    if (part == layer->boardPart && (cell = currentCell()) >= 0)
        nameCell(cell);
    layer->page.call<void>("focus", part, cell);
}

// The page's focus onto the board's current cell, and none across the board for followMs.
void followCurrentCell()
{
    focusPart(layer->boardPart);
    layer->follow.start();
}

// The page's focus onto the board's current cell after a move, at most once every followMs.
void followWhenPainted()
{
    layer->followQueued = false;
    if (layer->follow.isActive())
        layer->followLater = true;
    else
        followCurrentCell();
}

// Where the part comes in the window's Tab order, for a part that holds others the first of
// theirs.
int tabRank(QAccessibleInterface* node, const std::vector<QWidget*>& chain)
{
    const auto at = std::find(chain.begin(), chain.end(), node->object());
    int rank = at == chain.end() ? int(chain.size()) : int(at - chain.begin());
    for (int i = 0; i < node->childCount() && node->tableInterface() == nullptr; ++i) {
        if (QAccessibleInterface* child = node->child(i))
            rank = std::min(rank, tabRank(child, chain));
    }
    return rank;
}

// The part of the window's tree that the page shows, as the page's script takes it: each node
// with its role, name and description, a button with its key, the board with its size; the
// children of each in Tab order. A focusable part carries its index among `layer->parts`.
val describe(QAccessibleInterface* node, const std::vector<QWidget*>& chain)
{
    val out = val::object();
    out.set("name", utf8(node->text(QAccessible::Name)));
    out.set("description", utf8(node->text(QAccessible::Description)));
    const auto addPart = [&] {
        out.set("part", int(layer->parts.size()));
        layer->parts.push_back(static_cast<QWidget*>(node->object()));
    };
    if (QAccessibleTableInterface* table = node->tableInterface()) {
        // The board, whose cells the page lays out as a grid of its own.
        out.set("role", std::string("grid"));
        out.set("rows", table->rowCount());
        out.set("columns", table->columnCount());
        layer->board = node;
        layer->boardPart = int(layer->parts.size());
        addPart();
        return out;
    }
    if (node->role() == QAccessible::Button) {
        out.set("role", std::string("button"));
        const QStringList keys = node->actionInterface() != nullptr
            ? node->actionInterface()->keyBindingsForAction(
                QAccessibleActionInterface::pressAction())
            : QStringList();
        out.set("keys", utf8(keys.value(0)));
        addPart();
        return out;
    }
    out.set("role", std::string("group"));
    std::vector<QAccessibleInterface*> children;
    for (int i = 0; i < node->childCount(); ++i) {
        if (QAccessibleInterface* child = node->child(i))
            children.push_back(child);
    }
    std::stable_sort(children.begin(), children.end(),
        [&](auto* a, auto* b) { return tabRank(a, chain) < tabRank(b, chain); });
    val list = val::array();
    for (QAccessibleInterface* child : children)
        list.call<void>("push", describe(child, chain));
    out.set("children", list);
    return out;
}

// What the page's script calls: a screen reader pressed a part, or moved the page's focus onto
// it.
void pressed(int part)
{
    if (QAccessibleInterface* node = interfaceOf(part); node && node->actionInterface())
        node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
}

void focused(int part)
{
    QAccessibleInterface* node = interfaceOf(part);
    if (node == nullptr)
        return;
    if (!layer->parts[std::size_t(part)]->hasFocus() && node->actionInterface())
        node->actionInterface()->doAction(QAccessibleActionInterface::setFocusAction());
    else
        focusPart(part); // the focus stays where the program has it
}

} // namespace

EMSCRIPTEN_BINDINGS(tolvar_page_access)
{
    emscripten::function("tolvarPagePressed", &pressed);
    emscripten::function("tolvarPageFocused", &focused);
}

namespace {

// What the window tells assistive technology, for the page.
void update(QAccessibleEvent* event)
{
    if (event->type() == QAccessible::ObjectShow) {
        // A tip the window shows (the board's summary), said as the page's news.
        const QAccessibleInterface* shown = event->accessibleInterface();
        if (shown != nullptr && shown->role() == QAccessible::ToolTip)
            layer->page.call<void>("say", utf8(shown->text(QAccessible::Name)));
        return;
    }
    if (event->object() != layer->board->object())
        return;
    switch (event->type()) {
    case QAccessible::Focus:
        // The current cell moved on the focused board. The page's focus follows once the paints
        // this move queued have run: they name the cell as the screen shows it after the whole
        // gesture (a key changes the cell it moves to after moving there), so the cell the focus
        // comes to says the state the screen shows.
        if (event->child() >= 0 && !std::exchange(layer->followQueued, true))
            QMetaObject::invokeMethod(qApp, &followWhenPainted, Qt::QueuedConnection);
        break;
    case QAccessible::NameChanged:
        // The cell a gesture changed, at once; what else it changed, with the rest.
        if (event->child() >= 0)
            nameCell(event->child());
        layer->settle.start();
        break;
    case QAccessible::TableModelChanged:
        layer->settle.start(); // again: the board has not held still yet
        break;
    default:
        break;
    }
}

// Puts `window` into the page.
void install(QWidget* window)
{
    const val page = val::global("tolvarAccess");
    const val screen = web::screenElement();
    if (layer != nullptr || page.isUndefined() || screen.isUndefined())
        return;
    layer = new Layer;
    layer->page = page;
    std::vector<QWidget*> chain;
    for (QWidget* w = window->nextInFocusChain(); w != window; w = w->nextInFocusChain())
        chain.push_back(w);
    const val tree = describe(QAccessible::queryAccessibleInterface(window), chain);
    if (layer->board == nullptr) {
        delete layer;
        layer = nullptr;
        return;
    }
    val program = val::object();
    program.set("pressed", val::module_property("tolvarPagePressed"));
    program.set("focused", val::module_property("tolvarPageFocused"));
    page.call<void>("build", screen, tree, program);
    nameAllCells();

    layer->settle.setSingleShot(true);
    layer->settle.setInterval(settleMs);
    QObject::connect(&layer->settle, &QTimer::timeout, &nameAllCells);
    layer->follow.setSingleShot(true);
    layer->follow.setInterval(followMs);
    QObject::connect(&layer->follow, &QTimer::timeout, [] {
        if (std::exchange(layer->followLater, false)
            && layer->parts[std::size_t(layer->boardPart)]->hasFocus())
            followCurrentCell();
    });
    QObject::connect(qApp, &QApplication::focusChanged, [](QWidget*, QWidget* now) {
        if (const int part = partOf(now); part >= 0)
            focusPart(part);
    });
    if (const int part = partOf(QApplication::focusWidget()); part >= 0)
        focusPart(part);

    // The layer hears what the window tells assistive technology as a platform's bridge would:
    // Qt tells only while its accessibility is on, which the layer switches on.
    QAccessible::installUpdateHandler(&update);
    QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(true);
}

// Waits for the first window to show, and lays it into the page.
class FirstWindow : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()
            && static_cast<QWidget*>(watched)->isWindow()) {
            qApp->removeEventFilter(this);
            install(static_cast<QWidget*>(watched));
        }
        return false;
    }
};

} // namespace

namespace web::access {

void installOnFirstWindow()
{
    static FirstWindow waiting;
    qApp->installEventFilter(&waiting);
}

} // namespace web::access
