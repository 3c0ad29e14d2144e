#include "umain.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    // The program takes no arguments: only its name reaches the toolkit.
    int toolkitArgc = argc > 0 ? 1 : 0;
    QApplication application(toolkitArgc, argv);
    TfrmMain frmMain;
    frmMain.show();
    return QApplication::exec();
}
