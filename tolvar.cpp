/*
 * Gives the application its name, version, desktop file and icon before the main window is made,
 * then shows the window and runs Qt's event loop, whose result becomes the exit code.
 */
#include "platform.h"
#include "umain.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char* argv[])
{
    // The program takes no arguments: only its name reaches the toolkit.
    int toolkitArgc = argc > 0 ? 1 : 0;
    QApplication application(toolkitArgc, argv);
    QApplication::setApplicationName(QStringLiteral("tolvar"));
    QApplication::setApplicationVersion(QStringLiteral(TOLVAR_VERSION));
    QApplication::setDesktopFileName(QStringLiteral(TOLVAR_APP_ID));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/" TOLVAR_APP_ID "-48.png")));
    platform::install();
    TfrmMain frmMain;
    frmMain.show();
    return QApplication::exec();
}
