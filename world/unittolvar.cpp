#include "unittolvar.h"

#include <array>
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

    // The rule tabulated for the three kinds of own state (empty, green, anything else) and
    // every neighbour sum a board of cells 0..10 can produce, so a step takes no branches.
    constexpr int hoechsteSumme = 8 * rot;
    constexpr auto folgen = [] {
        std::array<std::array<S, hoechsteSumme + 1>, 3> t {};
        for (int Z = 0; Z <= hoechsteSumme; ++Z) {
            t[0][Z] = regel(leer, Z);
            t[1][Z] = regel(gruen, Z);
            t[2][Z] = regel(rot, Z);
        }
        return t;
    }();

    inline S folge(S eigen, int Z) { return folgen[eigen > gruen ? 2 : eigen][Z]; }

    inline S neu(const Raum& R, const Inhalt& x, const Inhalt& y)
    {
        const KonstSpalte links = R[x.V->I];
        const KonstSpalte mitte = R[x.I];
        const KonstSpalte rechts = R[x.N->I];
        const int oben = y.V->I;
        const int zeile = y.I;
        const int unten = y.N->I;
        const int Z = links[oben] + mitte[oben] + rechts[oben] + links[zeile] + rechts[zeile]
            + links[unten] + mitte[unten] + rechts[unten];
        return folge(mitte[zeile], Z);
    }

} // namespace

S Neu(const Raum& R, const Zahl& X, const Zahl& Y) { return neu(R, *X, *Y); }

// The same rule as Neu, walked so that each cell costs three new reads: along a row, the
// three-cell column sums of the left, middle and right columns slide one column to the right,
// and the neighbour sum is their total less the cell itself.
//
// Columns and rows are found only through the ring links. The X ring is walked once per
// generation into a list of its columns with the wrapped neighbour on either end, so the 24
// rows do not each wait on 80 pointer hops in a row.
void Spiel(const Raum& VON, Raum& NACH)
{
    const Zahl xa = XA;
    const Zahl ya = YA;

    // The X ring in order as columns of VON (left of 1 first, right of 80 last) and of NACH.
    std::array<KonstSpalte, Spalten + 2> von;
    std::array<Spalte, Spalten> nach;
    von[0] = VON[xa->V->I];
    std::size_t n = 0;
    Zahl x = xa;
    do {
        von[n + 1] = VON[x->I];
        nach[n] = NACH[x->I];
        ++n;
        x = x->N;
    } while (x != xa && n < Spalten);
    von[Spalten + 1] = VON[xa->I];

    Zahl y = ya;
    do {
        const int oben = y->V->I;
        const int zeile = y->I;
        const int unten = y->N->I;
        const auto summe = [&](KonstSpalte s) { return s[oben] + s[zeile] + s[unten]; };

        int summeLinks = summe(von[0]);
        int summeMitte = summe(von[1]);
        for (std::size_t i = 1; i <= Spalten; ++i) {
            const int summeRechts = summe(von[i + 1]);
            const S eigen = von[i][zeile];
            nach[i - 1][zeile] = folge(eigen, summeLinks + summeMitte + summeRechts - eigen);
            summeLinks = summeMitte;
            summeMitte = summeRechts;
        }
        y = y->N;
    } while (y != ya);
    X = xa;
    Y = ya;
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
