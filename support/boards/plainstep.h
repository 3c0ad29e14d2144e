// A second, deliberately plain statement of the game: the rule as its table reads, and a
// stepper that finds neighbours by index arithmetic. The tests compare the ring walk with it
// and the benchmarks run it beside the ring walk.
#pragma once

#include "world/unittolvar.h"

namespace plainstep {

using namespace unittolvar;

// Own state by condition, first match wins.
inline S regel(S eigen, int gruene, int rote)
{
    if (eigen == leer)
        return gruene >= 2 ? gruen : leer;
    if (eigen == gruen) {
        if (rote >= 2)
            return rot;
        if (gruene == 2 || gruene == 3)
            return gruen;
        return leer;
    }
    if (gruene == 0)
        return leer;
    if (rote == 2 || rote == 3)
        return rot;
    return leer;
}

inline void schritt(const Raum& von, Raum& nach)
{
    for (int x = 1; x <= Spalten; ++x) {
        for (int y = 1; y <= Zeilen; ++y) {
            int gruene = 0;
            int rote = 0;
            for (int dx = -1; dx <= 1; ++dx) {
                for (int dy = -1; dy <= 1; ++dy) {
                    if (dx == 0 && dy == 0)
                        continue;
                    const int nx = (x - 1 + dx + Spalten) % Spalten + 1;
                    const int ny = (y - 1 + dy + Zeilen) % Zeilen + 1;
                    gruene += von[nx][ny] == gruen;
                    rote += von[nx][ny] == rot;
                }
            }
            nach[x][y] = regel(von[x][y], gruene, rote);
        }
    }
}

} // namespace plainstep
