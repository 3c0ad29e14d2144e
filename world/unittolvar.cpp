#include "unittolvar.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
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

    // The rule by the own state 0..10 and the sum of all nine cells, the own one included, so
    // that a step needs neither the subtraction nor the choice of group.
    constexpr int hoechsteNeun = hoechsteSumme + rot;
    constexpr auto folgenNeun = [] {
        std::array<std::array<S, hoechsteNeun + 1>, rot + 1> t {};
        for (int eigen = 0; eigen <= rot; ++eigen)
            for (int T = eigen; T <= hoechsteNeun; ++T)
                t[std::size_t(eigen)][std::size_t(T)]
                    = regel(S(eigen), std::min(T - eigen, hoechsteSumme));
        return t;
    }();

    inline S folgeNeun(S eigen, std::size_t T) { return folgenNeun[eigen][T]; }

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

// The same rule as Neu, in two passes. The first adds, for every column, each of its cells to
// its left and right neighbours: three columns added bytewise, eight cells at a time. The
// second walks the rows, and a cell's sum of nine is then three reads: the sums across of the
// row above, its own row and the row below.
//
// Columns and rows are found only through the ring links. The X ring is walked once per
// generation into a list of its columns with the wrapped neighbour on either end, so the 24
// rows do not each wait on 80 pointer hops in a row; the Y ring gives each row's neighbours.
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

    // In X-ring order: each column's own cells, its sums across, and its next generation. A sum
    // of three cells is at most 30, so bytes added eight at a time never carry into each other.
    using Spaltenwerte = std::array<std::array<S, Zeilen>, Spalten>;
    Spaltenwerte eigen;
    Spaltenwerte quer;
    Spaltenwerte neu;
    constexpr std::size_t acht = sizeof(std::uint64_t);
    static_assert(Zeilen % acht == 0);
    for (std::size_t i = 0; i < Spalten; ++i) {
        for (std::size_t k = 0; k < Zeilen; k += acht) {
            const auto wort = [&](std::size_t spalte) {
                std::uint64_t w;
                std::memcpy(&w, von[spalte].zellen() + k, acht);
                return w;
            };
            const std::uint64_t mitte = wort(i + 1);
            const std::uint64_t summe = wort(i) + mitte + wort(i + 2);
            std::memcpy(&eigen[i][k], &mitte, acht);
            std::memcpy(&quer[i][k], &summe, acht);
        }
    }

    Zahl y = ya;
    do {
        const std::size_t oben = std::size_t(y->V->I - 1);
        const std::size_t zeile = std::size_t(y->I - 1);
        const std::size_t unten = std::size_t(y->N->I - 1);
        for (std::size_t i = 0; i < Spalten; ++i) {
            const std::array<S, Zeilen>& q = quer[i];
            neu[i][zeile] = folgeNeun(eigen[i][zeile], std::size_t(q[oben]) + q[zeile] + q[unten]);
        }
        y = y->N;
    } while (y != ya);

    for (std::size_t i = 0; i < Spalten; ++i)
        std::memcpy(&nach[i][1], neu[i].data(), Zeilen);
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
