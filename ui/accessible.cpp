/*
 * Supplies Qt's accessibility layer with interfaces for the program's own widgets. Once install
 * has registered make, Qt calls it with a class name and an object, and make picks the interface
 * or declines. The board's interface creates one for a cell when it is first asked for, registers
 * it with Qt and keeps its id, so later requests by child index, row and column or screen position
 * give the same object. Cells hold no state of their own: they read it from the grid at each
 * question and send a press back to it as a click.
 */
#include "accessible.h"

#include "button.h"
#include "drawgrid.h"

#include <QAccessibleWidget>
#include <QKeySequence>
#include <QPointer>

#include <array>

namespace {

// A button: its caption without the mnemonic's ampersand, its description, a press action, and
// the accelerator as key binding in the form "Alt+N".
class AccessibleButton : public QAccessibleWidget {
public:
    explicit AccessibleButton(Button* button)
        : QAccessibleWidget(button, QAccessible::Button)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name:
            // A name set on the widget wins; otherwise the caption serves, so "&Neu" is read as
            // "Neu".
            if (!widget()->accessibleName().isEmpty())
                return widget()->accessibleName();
            return QString(button()->text()).remove('&');
        case QAccessible::Accelerator:
            return accelerator();
        default:
            return QAccessibleWidget::text(t);
        }
    }

    QStringList actionNames() const override
    {
        // Press stands first, ahead of the actions the base class offers, such as setting the
        // focus.
        return QStringList { pressAction() } + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override
    {
        // Goes through click(), so a press from a screen reader takes the same way as one by hand
        // and does nothing while the button is disabled.
        if (action == pressAction())
            button()->click();
        else
            QAccessibleWidget::doAction(action);
    }
    QStringList keyBindingsForAction(const QString& action) const override
    {
        if (action == pressAction() || action == setFocusAction())
            return { accelerator() };
        return QAccessibleWidget::keyBindingsForAction(action);
    }

private:
    Button* button() const { return static_cast<Button*>(widget()); }
    QString accelerator() const
    {
        // The caption "&Neu" gives "Alt+N". Portable text keeps the key names the same in every
        // language; a caption without a mnemonic gives an empty string.
        return QKeySequence::mnemonic(button()->text()).toString(QKeySequence::PortableText);
    }
};

// One cell of the board, at its row and column; pressed, a left click on it.
class AccessibleCell : public QAccessibleInterface,
                       public QAccessibleTableCellInterface,
                       public QAccessibleActionInterface {
public:
    AccessibleCell(DrawGrid* grid, int row, int column)
        : grid(grid)
        , row(row)
        , column(column)
    {
    }

    // A client may still hold a cell after the grid is gone. The guarded pointer is null by then,
    // and this is how the client learns of it.
    bool isValid() const override { return !grid.isNull(); }
    // A cell is no QObject, only a place within the grid, so Qt knows it by its registered id
    // alone.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return grid ? grid->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override
    {
        // Asks Qt for the grid's interface instead of storing a pointer to it, so the cell does
        // not depend on that object's lifetime.
        return QAccessible::queryAccessibleInterface(grid.data());
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }

    QString text(QAccessible::Text t) const override
    {
        if (!grid)
            return {};
        switch (t) {
        case QAccessible::Name:
            // The grid takes the column first, as x, while this class and Qt's table interfaces
            // put the row first.
            return grid->cellName(column, row);
        case QAccessible::Description:
            // Counted from 1 for the listener: row 0, column 79 is read as "Zeile 1, Spalte 80".
            return QStringLiteral("Zeile %1, Spalte %2").arg(row + 1).arg(column + 1);
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override { }

    QRect rect() const override
    {
        if (!grid)
            return {};
        // cellRect counts from the corner of the grid's contents, so the cell is first moved by
        // that corner into widget coordinates and only then mapped to the screen.
        const QRect cell
            = DrawGrid::cellRect(column, row).translated(grid->contentsRect().topLeft());
        return { grid->mapToGlobal(cell.topLeft()), cell.size() };
    }
    QAccessible::Role role() const override { return QAccessible::Cell; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!grid)
            return s;
        s.focusable = true;
        // Only one cell can have the focus, the grid's current one, and only while the grid itself
        // has the keyboard focus.
        s.focused = grid->hasFocus() && grid->currentCell() == QPoint(column, row);
        s.invisible = !grid->isVisible();
        return s;
    }
    // The result travels as void*, so each cast must first reach the exact base class; a plain
    // this would point at the wrong part of an object with several bases.
    void* interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TableCellInterface)
            return static_cast<QAccessibleTableCellInterface*>(this);
        if (t == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

    QStringList actionNames() const override { return { pressAction() }; }
    void doAction(const QString& action) override
    {
        if (grid && action == pressAction())
            grid->click(QPoint(column, row));
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    bool isSelected() const override { return false; }
    QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return column; }
    int rowIndex() const override { return row; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

private:
    // Set to null by Qt when the grid is destroyed; methods that read the grid check it first.
    QPointer<DrawGrid> grid;
    int row;
    int column;
};

// The board: the canvas the program draws its cells on, and through its table interface the
// cells by row and column; its children are the cells, row by row. A canvas, not a table: a table
// is a list of records, whose whole row screen readers read at each move to another row (Orca at
// its defaults), where each of this board's cells stands alone.
class AccessibleBoard : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit AccessibleBoard(DrawGrid* grid)
        : QAccessibleWidget(grid, QAccessible::Canvas)
    {
    }
    // Qt keeps registered interfaces until told to delete them, so the board removes its cells
    // here. An id of 0 marks a cell that was never asked for.
    ~AccessibleBoard() override
    {
        for (QAccessible::Id id : cellIds)
            if (id != 0)
                QAccessible::deleteAccessibleInterface(id);
    }
    // A copy would hold the same ids and delete the same cells a second time.
    AccessibleBoard(const AccessibleBoard&) = delete;
    AccessibleBoard& operator=(const AccessibleBoard&) = delete;

    // Returns null outside the board. Otherwise the place in the array is row * 80 + column, so
    // row 1, column 2 uses entry 82; the interface is made at the first request and found by its
    // id from then on.
    QAccessibleInterface* cell(int row, int column) const
    {
        if (row < 0 || row >= DrawGrid::rows || column < 0 || column >= DrawGrid::columns)
            return nullptr;
        QAccessible::Id& id = cellIds[std::size_t(row) * DrawGrid::columns + std::size_t(column)];
        if (id == 0)
            id = QAccessible::registerAccessibleInterface(new AccessibleCell(grid(), row, column));
        return QAccessible::accessibleInterface(id);
    }
    QAccessibleInterface* currentCell() const
    {
        // The current cell is a point, with the column in x and the row in y, so the two change
        // places here.
        return cell(grid()->currentCell().y(), grid()->currentCell().x());
    }

    int childCount() const override { return DrawGrid::rows * DrawGrid::columns; }
    QAccessibleInterface* child(int index) const override
    {
        // Children run row by row: index 85 is row 1, column 5. Index 1920 gives row 24, which
        // cell() refuses with null.
        return index < 0 ? nullptr : cell(index / DrawGrid::columns, index % DrawGrid::columns);
    }
    // The inverse of child(), so accessibleIndex must number the cells in the same order. An
    // interface that is not a table cell gives -1; the const_cast is needed because Qt's accessor
    // is not const.
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        const auto* c = const_cast<QAccessibleInterface*>(child)->tableCellInterface();
        return c == nullptr ? -1
                            : DrawGrid::accessibleIndex(QPoint(c->columnIndex(), c->rowIndex()));
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        // The position comes in screen coordinates. One outside the contents, on the grid's frame
        // for instance, belongs to no cell.
        const QPoint at = grid()->mapFromGlobal(QPoint(x, y));
        if (!grid()->contentsRect().contains(at))
            return nullptr;
        const QPoint c = grid()->cellAt(at);
        return cell(c.y(), c.x());
    }
    QAccessibleInterface* focusChild() const override { return currentCell(); }
    void* interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override { return cell(row, column); }
    // The board has a current cell but no selection, so the selection queries answer with nothing
    // and the requests to select are refused.
    int selectedCellCount() const override { return 0; }
    QList<QAccessibleInterface*> selectedCells() const override { return {}; }
    QString columnDescription(int column) const override
    {
        return QStringLiteral("Spalte %1").arg(column + 1);
    }
    QString rowDescription(int row) const override
    {
        return QStringLiteral("Zeile %1").arg(row + 1);
    }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return 0; }
    int columnCount() const override { return DrawGrid::columns; }
    int rowCount() const override { return DrawGrid::rows; }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override { return {}; }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int) const override { return false; }
    bool selectRow(int) override { return false; }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    // Nothing to do: the table keeps its fixed size, and each cell interface stays tied to its row
    // and column.
    void modelChange(QAccessibleTableModelChangeEvent*) override { }

private:
    DrawGrid* grid() const { return static_cast<DrawGrid*>(widget()); }

    // Starts as all zeros, meaning no cell made yet; mutable because the const lookups fill it on
    // demand.
    mutable std::array<QAccessible::Id, std::size_t(DrawGrid::columns) * DrawGrid::rows> cellIds {};
};

// Qt tries the object's own class name first and then those of its base classes. Null passes the
// question on, so other widgets keep Qt's own interfaces. The casts rely on the name matching the
// class, so a renamed class must be renamed here too.
QAccessibleInterface* make(const QString& key, QObject* object)
{
    if (object == nullptr || !object->isWidgetType())
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    if (key == QLatin1String("DrawGrid"))
        return new AccessibleBoard(static_cast<DrawGrid*>(widget));
    if (key == QLatin1String("Button"))
        return new AccessibleButton(static_cast<Button*>(widget));
    if (key == QLatin1String("TfrmMain"))
        return new QAccessibleWidget(widget, QAccessible::Window);
    if (key == QLatin1String("Panel"))
        return new QAccessibleWidget(widget, QAccessible::Pane);
    if (key == QLatin1String("GridTip"))
        return new QAccessibleWidget(widget, QAccessible::ToolTip);
    return nullptr;
}

} // namespace

namespace accessible {

void install()
{
    // A static local is initialised once, on the first call, so the factory is registered a single
    // time.
    static const bool installed = [] {
        QAccessible::installFactory(make);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace accessible
