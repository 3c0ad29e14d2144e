#include "umain.h"

#include "button.h"
#include "panel.h"
#include "timer.h"
#include "ui_umain.h"
#include "world/unittolvar.h"

#include <QCloseEvent>
#include <QScreen>

#include <algorithm>
#include <functional>

using namespace unittolvar;

TfrmMain::TfrmMain(QWidget* parent)
    : QWidget(parent,
        Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
            | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
    , layout(std::make_unique<Ui::TfrmMain>())
{
    layout->setupUi(this);
    btnZufall = layout->btnZufall;
    btnNext = layout->btnNext;
    btnStart = layout->btnStart;
    btnStopp = layout->btnStopp;
    btnLeer = layout->btnLeer;
    Spielfeld = layout->Spielfeld;
    pnlBottom = layout->pnlBottom;
    tmrAnimation = new Timer(this);
    tmrAnimation->setTimerType(Qt::PreciseTimer);
    tmrAnimation->setInterval(stepInterval);
    tmrAnimation->setEnabled(true);

    setFixedSize(size());
    move(designedPosition);
    keepOnScreen();

    connect(btnNext, &QPushButton::clicked, this, &TfrmMain::Auswerten);
    connect(btnStart, &QPushButton::clicked, this, &TfrmMain::btnStartClick);
    connect(btnStopp, &QPushButton::clicked, this, &TfrmMain::btnStoppClick);
    connect(btnLeer, &QPushButton::clicked, this, &TfrmMain::btnLeerClick);
    connect(btnZufall, &QPushButton::clicked, this, &TfrmMain::btnZufallClick);
    connect(tmrAnimation, &QTimer::timeout, this, &TfrmMain::Auswerten);
    Spielfeld->setOnDrawCell(std::bind_front(&TfrmMain::SpielfeldDrawCell, this));
    connect(Spielfeld, &DrawGrid::selectCell, this, &TfrmMain::SpielfeldSelectCell);
    Spielfeld->setCellNames([](QRgb colour) {
        return colour == clRed  ? QStringLiteral("rot")
            : colour == clGreen ? QStringLiteral("grün")
                                : QStringLiteral("leer");
    });

    FormCreate();
    winId();
    Spielfeld->createHandle();
}

TfrmMain::~TfrmMain()
{
    if (!ringsFreed)
        FormClose();
}

void TfrmMain::btnLeerClick()
{
    A = Raum {};
    B = Raum {};
    Spielfeld->repaint();
    tmrAnimation->wake();
}

// The repaint comes before the copy: while stepping, the screen (and what a screen reader reads
// from it) shows the generation before the one just computed, one step behind A. Any other
// repaint shows A.
//
// A step that changes nothing leaves the board at rest: the screen now shows A, and every further
// tick would compute and paint the same cells again. The timer rests until something writes the
// board (a cell selected, leer, Zufall), which wakes it.
void TfrmMain::Auswerten()
{
    Spiel(A, B);
    const bool still = B == A;
    Spielfeld->repaint();
    A = B;
    if (still)
        tmrAnimation->rest();
}

// B holds the last computed generation (or the empty board after leer). Copying it over A brings
// the screen up to it after steps, and throws away cells edited and a random fill since: the
// board returns to the last step.
void TfrmMain::btnStoppClick()
{
    tmrAnimation->setEnabled(false);
    A = B;
    Spielfeld->repaint();
}

void TfrmMain::btnStartClick() { tmrAnimation->setEnabled(true); }

void TfrmMain::btnZufallClick()
{
    Zufall(A);
    Spielfeld->repaint();
    tmrAnimation->wake();
}

void TfrmMain::FormClose()
{
    tmrAnimation->setEnabled(false); // first: no tick may step the board once the rings are gone
    Abbau();
    ringsFreed = true;
}

void TfrmMain::FormCreate()
{
    Aufbau();
    A = Raum {};
    B = Raum {};
}

void TfrmMain::SpielfeldDrawCell(
    Canvas& canvas, int aCol, int aRow, const QRect& aRect, DrawCellState)
{
    const S v = A[aCol + 1][aRow + 1];
    canvas.brush.colour = v == rot ? clRed : v == gruen ? clGreen : clWhite;
    canvas.fillRect(aRect);
}

void TfrmMain::SpielfeldSelectCell(int aCol, int aRow, bool&)
{
    S& zelle = A[aCol + 1][aRow + 1];
    zelle = zelle == leer ? gruen : zelle == gruen ? rot : leer;
    tmrAnimation->wake();
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    // A window can be asked to close again after it closed; the rings go only once.
    if (!ringsFreed)
        FormClose();
    event->accept();
}

QPoint TfrmMain::placed(QPoint wanted, QSize frame, const QRect& available)
{
    const auto axis = [](int want, int length, int start, int room) {
        if (length >= room)
            return start;
        return std::clamp(want, start, start + room - length);
    };
    return { axis(wanted.x(), frame.width(), available.left(), available.width()),
        axis(wanted.y(), frame.height(), available.top(), available.height()) };
}

void TfrmMain::keepOnScreen()
{
    const QScreen* s = screen();
    if (s == nullptr)
        return;
    const QRect frame = frameGeometry();
    const QPoint target = placed(designedPosition, frame.size(), s->availableGeometry());
    if (target != frame.topLeft())
        move(target);
}

bool TfrmMain::event(QEvent* event)
{
    // The window manager's frame is known only once the window is up: check the fit again with
    // it, once.
    // Every event of the window passes here: the cheap tests first.
    if (!placedWithFrame
        && (event->type() == QEvent::Move || event->type() == QEvent::UpdateRequest) && isVisible()
        && frameGeometry() != geometry()) {
        placedWithFrame = true;
        keepOnScreen();
    }
    return QWidget::event(event);
}
