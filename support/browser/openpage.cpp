// Opens a page in a browser in a window on the display, on the accessibility bus, for a test
// that reads it there: the engine TOLVAR_BROWSER's, driven as the page tests drive it (browser.h),
// with a profile of its own that is gone afterwards. Once the page has loaded it writes "open" and
// the browser's processes on a line, and it keeps the browser open until its standard input ends.
//   open_page FOLDER
#include "browser.h"

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: open_page FOLDER\n");
        return 2;
    }
    Browser::Options options;
    options.shown = Browser::Shown::onDisplay;
    Browser browser(QString::fromLocal8Bit(argv[1]), options);
    if (!browser.ok() || !browser.open()) {
        std::fprintf(stderr, "open_page: %s\n", qPrintable(browser.failure()));
        return 1;
    }
    QStringList pids;
    for (const pid_t pid : browser.processes())
        pids << QString::number(pid);
    std::printf("open %s\n", qPrintable(pids.join(' ')));
    std::fflush(stdout);
    char buffer[256];
    while (read(STDIN_FILENO, buffer, sizeof buffer) > 0) { }
    return 0;
}
