// The grid read off a screenshot at any scale: the board its cells show, and whether it is crisp
// there: inside the cells only the board's three colours and its silver lines, every line as
// wide as a scaled pixel, the lines a steady pitch apart.
#pragma once

#include "world/unittolvar.h"

#include <QImage>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

namespace scaledgrid {

constexpr QRgb white = 0xffffffff;
constexpr QRgb green = 0xff008000;
constexpr QRgb red = 0xffff0000;
constexpr QRgb silver = 0xffc0c0c0;
constexpr int frameWidth = 2; // the grid's sunken border

// A point of the grid widget inside cell (c, r), `within` pixels from the cell's top-left
// corner (by default in the middle of its body), at the widget's own scale.
constexpr QPoint inCell(int c, int r, QPoint within = { 4, 9 })
{
    return { frameWidth + c * 10 + within.x(), frameWidth + r * 20 + within.y() };
}

// The grid widget in an image that shows it at `scale`, its top-left at `origin`.
struct Grid {
    QPoint origin;
    double scale = 1;

    int device(int logical) const { return int(std::lround(logical * scale)); }
    // A point of the grid widget, in the image.
    QPoint at(int x, int y) const { return origin + QPoint(device(x), device(y)); }
    QPoint at(QPoint p) const { return at(p.x(), p.y()); }
    QRect cells() const
    {
        return { at(frameWidth, frameWidth),
            at(frameWidth + 800, frameWidth + 480) - QPoint(1, 1) };
    }

    // The board the cells show; 0xff for a cell in a colour that is none of the three, or all
    // of them where the image does not hold the cells (a screenshot that failed).
    unittolvar::Raum board(const QImage& image) const
    {
        unittolvar::Raum board {};
        if (!image.rect().contains(cells())) {
            std::memset(&board, 0xff, sizeof board);
            return board;
        }
        for (int c = 0; c < 80; ++c) {
            for (int r = 0; r < 24; ++r) {
                const QRgb v = image.pixel(at(inCell(c, r)));
                board[c + 1][r + 1] = v == white ? unittolvar::leer
                    : v == green                 ? unittolvar::gruen
                    : v == red                   ? unittolvar::rot
                                                 : 0xff;
            }
        }
        return board;
    }

    // What is not crisp about the cells in the image; empty when they are.
    QString faults(const QImage& image) const
    {
        const QRect area = cells();
        if (!image.rect().contains(area))
            return QStringLiteral("the cells are not all in the image");
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                const QRgb p = image.pixel(x, y) | 0xff000000;
                if (p != white && p != green && p != red && p != silver)
                    return QStringLiteral("pixel %1,%2 is %3").arg(x).arg(y).arg(p, 8, 16);
            }
        }
        // Silver runs along a line through the first row of cells, and down the first column.
        const int lineWidth = std::max(1, int(std::lround(scale)));
        struct Axis {
            const char* name;
            QPoint from;
            QPoint step;
            int length;
            double pitch;
            std::size_t lines;
        };
        const Axis axes[] = {
            { "column", QPoint(area.left(), at(0, frameWidth + 9).y()), QPoint(1, 0), area.width(),
                10 * scale, 80 },
            { "row", QPoint(at(frameWidth + 4, 0).x(), area.top()), QPoint(0, 1), area.height(),
                20 * scale, 24 },
        };
        for (const Axis& a : axes) {
            std::vector<std::pair<int, int>> runs; // start, width
            for (int i = 0; i < a.length; ++i) {
                if ((image.pixel(a.from + a.step * i) | 0xff000000) != silver)
                    continue;
                if (runs.empty() || runs.back().first + runs.back().second != i)
                    runs.emplace_back(i, 0);
                ++runs.back().second;
            }
            if (runs.size() != a.lines)
                return QStringLiteral("%1 lines: %2").arg(a.name).arg(runs.size());
            for (std::size_t i = 0; i < runs.size(); ++i) {
                if (runs[i].second != lineWidth)
                    return QStringLiteral("%1 line %2 is %3 pixels wide")
                        .arg(a.name)
                        .arg(i)
                        .arg(runs[i].second);
                const int gap = i == 0 ? 0 : runs[i].first - runs[i - 1].first;
                if (i > 0 && gap != int(std::floor(a.pitch)) && gap != int(std::ceil(a.pitch)))
                    return QStringLiteral("%1 line %2 is %3 after the last")
                        .arg(a.name)
                        .arg(i)
                        .arg(gap);
            }
        }
        return {};
    }
};

// The grid in a screenshot that shows it at `scale`, found by the bottom line of its first row of
// cells: the first silver run as long as the board is wide.
inline std::optional<Grid> find(const QImage& shot, double scale)
{
    const Grid unplaced { QPoint(0, 0), scale };
    const int width = unplaced.device(frameWidth + 800) - unplaced.device(frameWidth);
    const int lineWidth = std::max(1, int(std::lround(scale)));
    for (int y = 0; y < shot.height(); ++y) {
        int run = 0;
        for (int x = 0; x < shot.width(); ++x) {
            run = (shot.pixel(x, y) | 0xff000000) == silver ? run + 1 : 0;
            if (run == width) {
                const QPoint cells(x + 1 - width, y);
                return Grid { cells
                        - QPoint(unplaced.device(frameWidth),
                            unplaced.device(frameWidth + 20) - lineWidth),
                    scale };
            }
        }
    }
    return std::nullopt;
}

} // namespace scaledgrid
