// The world of tolvar: two boards and two rings.
//
// A board is 80 columns by 24 rows, stored column-major with no header: the 24 cells of a
// column lie together, so cell [x, y] (1-based) is byte (x - 1) * 24 + (y - 1) of a 1920-byte
// block. Boards are copied and compared as one block and cleared with one zero fill.
//
// The board is a torus. Instead of index arithmetic, the step walks two circular doubly
// linked lists: the X ring over the column numbers 1..80 and the Y ring over the row numbers
// 1..24. From a node, V is the previous and N the next coordinate, with the wrap-around built
// into the links (V of 1 is the last, N of the last is 1), so a neighbour is one pointer hop
// away and no edge is ever tested.
//
// What each German name here means and does: the glossary in docs/design.md.
#pragma once

#include <cstddef>
#include <cstdint>

namespace unittolvar {

using S = std::uint8_t; // one cell: 0 empty, 1 green, 10 red

constexpr int Spalten = 80; // columns, x = 1..80
constexpr int Zeilen = 24; // rows, y = 1..24

constexpr S leer = 0;
constexpr S gruen = 1;
constexpr S rot = 10;

struct Inhalt;
using Zahl = Inhalt*;

struct Inhalt {
    std::int32_t I; // the coordinate this node stands for
    Zahl V; // previous node in the ring
    Zahl N; // next node in the ring
};

// One column of a board, addressed by row 1..24; of const cells for a board read only.
template <class Zelle> class SpalteVon {
public:
    constexpr explicit SpalteVon(Zelle* zellen)
        : z(zellen)
    {
    }
    constexpr Zelle& operator[](int y) const { return z[y - 1]; }

private:
    Zelle* z;
};
using Spalte = SpalteVon<S>;
using KonstSpalte = SpalteVon<const S>;

// A board, read and written as R[x][y] with x = 1..80 and y = 1..24.
struct Raum {
    S zellen[Spalten * Zeilen];

    bool operator==(const Raum&) const = default; // all 1920 cells alike

    constexpr Spalte operator[](int x) { return Spalte(zellen + erstes(x)); }
    constexpr KonstSpalte operator[](int x) const { return KonstSpalte(zellen + erstes(x)); }

private:
    // Byte offset of column x's first cell.
    static constexpr std::ptrdiff_t erstes(int x) { return std::ptrdiff_t(x - 1) * Zeilen; }
};

extern Raum A; // current generation: drawn, edited, read by the step
extern Raum B; // next generation: written by the step, then copied over A
extern Zahl N; // the node most recently allocated while building a ring
extern Zahl X; // column cursor: X-ring node of the cell being computed
extern Zahl Y; // row cursor: Y-ring node of the cell being computed
extern Zahl XA; // anchor of the X ring, the node with I = 1
extern Zahl YA; // anchor of the Y ring, the node with I = 1

// Builds the X ring (80 nodes), then the Y ring (24 nodes); sets XA, YA, X, Y and N.
void Aufbau();
// Frees p and every node after it up to the one whose N is XA. Pass the anchor.
void AbbauX(Zahl p);
// Frees p and every node after it up to the one whose N is YA. Pass the anchor.
void AbbauY(Zahl p);
// Frees both rings from their anchors, the X ring first: X = XA, AbbauX(X), Y = YA, AbbauY(Y).
// No procedure that walks the rings may run after it until the next Aufbau.
void Abbau();

// The next state of cell R[X.I, Y.I], from its own state and its eight neighbours.
S Neu(const Raum& R, const Zahl& X, const Zahl& Y);
// Writes the next generation of VON into NACH, row by row; leaves X at XA and Y at YA.
void Spiel(const Raum& VON, Raum& NACH);
// Overwrites every cell of VON with 0, 1 or 10, a third each, reseeding from the clock.
void Zufall(Raum& VON);

} // namespace unittolvar
