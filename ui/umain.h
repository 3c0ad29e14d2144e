// The main window: the board grid, the button panel and the step timer, wired to the engine.
// What each German name here means and does: the glossary in docs/design.md.
#pragma once

#include "drawgrid.h"

#include <QWidget>

#include <memory>

class Button;
class Panel;
class Timer;
namespace Ui {
class TfrmMain;
}

class TfrmMain : public QWidget {
    Q_OBJECT

public:
    static constexpr QRgb clWhite = 0xffffffff;
    static constexpr QRgb clGreen = 0xff008000;
    static constexpr QRgb clRed = 0xffff0000;
    static constexpr int stepInterval = 40; // ms
    static constexpr QPoint designedPosition { 689, 149 };

    // Builds the window from its layout, runs FormCreate, then creates the native window,
    // whereupon the grid selects its current cell once.
    explicit TfrmMain(QWidget* parent = nullptr);
    ~TfrmMain() override;

    Button* btnZufall;
    Button* btnNext;
    Button* btnStart;
    Button* btnStopp;
    Button* btnLeer;
    DrawGrid* Spielfeld;
    Panel* pnlBottom;
    Timer* tmrAnimation;

    void btnLeerClick();
    void Auswerten();
    void btnStoppClick();
    void btnStartClick();
    void btnZufallClick();
    void FormClose();
    void FormCreate();
    void SpielfeldDrawCell(
        Canvas& canvas, int aCol, int aRow, const QRect& aRect, DrawCellState aState);
    void SpielfeldSelectCell(int aCol, int aRow, bool& CanSelect);

    // Where a window of this frame size goes: at `wanted` if the available area holds it there,
    // else moved the least distance that keeps it wholly inside.
    static QPoint placed(QPoint wanted, QSize frame, const QRect& available);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void keepOnScreen();

    std::unique_ptr<Ui::TfrmMain> layout;
    bool ringsFreed = false; // FormClose ran: the rings are gone
    bool placedWithFrame = false; // placement was checked once the frame was known
};
