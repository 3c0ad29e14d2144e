#include "unittolvar.h"

#include <chrono>
#include <random>

namespace unittolvar {

Raum A;
Raum B;
Zahl N;
Zahl X;
Zahl Y;
Zahl XA;
Zahl YA;

namespace {

    // Builds one ring of `laenge` nodes numbered 1..laenge; anker ends at node 1 and cursor at
    // the last node.
    void baueRing(int laenge, Zahl& anker, Zahl& cursor)
    {
        int z = 1;
        N = new Inhalt { 1, nullptr, nullptr };
        anker = N;
        cursor = N;
        do {
            ++z;
            N = new Inhalt { z, cursor, nullptr };
            cursor->N = N;
            cursor = N;
        } while (z != laenge);
        cursor->N = anker;
        anker->V = cursor;
    }

    // Frees p and the nodes after it, up to the one that leads back to anker.
    void baueAb(Zahl p, Zahl anker)
    {
        for (;;) {
            const Zahl weiter = p->N;
            delete p;
            if (weiter == anker)
                return;
            p = weiter;
        }
    }

} // namespace

void Aufbau()
{
    baueRing(Spalten, XA, X);
    baueRing(Zeilen, YA, Y);
}

void AbbauX(Zahl p) { baueAb(p, XA); }

void AbbauY(Zahl p) { baueAb(p, YA); }

void Abbau()
{
    X = XA;
    AbbauX(X);
    Y = YA;
    AbbauY(Y);
}

namespace {

    // The rule: the next state from the own state and the neighbour sum Z, whose units digit
    // counts the green neighbours and whose tens digit the red ones.
    constexpr S regel(S eigen, int Z)
    {
        const int Z2 = Z / 10; // red neighbours
        const int Z1 = Z % 10; // green neighbours
        switch (eigen) {
        case leer:
            return Z1 >= 2 ? gruen : leer;
        case gruen:
            if (Z2 >= 2)
                return rot;
            return Z1 == 2 || Z1 == 3 ? gruen : leer;
        default:
            if (Z1 == 0)
                return leer;
            return Z2 == 2 || Z2 == 3 ? rot : leer;
        }
    }

} // namespace

S Neu(const Raum& R, const Zahl& X, const Zahl& Y)
{
    const KonstSpalte links = R[X->V->I];
    const KonstSpalte mitte = R[X->I];
    const KonstSpalte rechts = R[X->N->I];
    const int oben = Y->V->I;
    const int zeile = Y->I;
    const int unten = Y->N->I;
    const int Z = links[oben] + mitte[oben] + rechts[oben] + links[zeile] + rechts[zeile]
        + links[unten] + mitte[unten] + rechts[unten];
    return regel(mitte[zeile], Z);
}

// Row by row, rows 1 to 24 and in each row columns 1 to 80, the cursors walking the rings.
void Spiel(const Raum& VON, Raum& NACH)
{
    Y = YA;
    X = XA;
    do {
        NACH[X->I][Y->I] = Neu(VON, X, Y);
        X = X->N;
        if (X == XA)
            Y = Y->N;
    } while (X != XA || Y != YA);
}

void Zufall(Raum& VON)
{
    const auto takt = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
                          .count();
    std::mt19937 zufall(static_cast<std::mt19937::result_type>(takt));
    std::uniform_int_distribution<int> wurf(0, 2);
    for (int y = 1; y <= Zeilen; ++y) {
        for (int x = 1; x <= Spalten; ++x) {
            int z = wurf(zufall);
            if (z == 2)
                z = rot;
            VON[x][y] = static_cast<S>(z);
        }
    }
}

} // namespace unittolvar
