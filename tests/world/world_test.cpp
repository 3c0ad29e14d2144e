/*
 * Tests the game's board, its two rings of linked nodes, the rule for one cell and the step from
 * one generation to the next. Boards are addressed as r[x][y] from 1, but the rule Neu takes its
 * place as two ring nodes and the step Spiel moves the global cursors X and Y, so tests that use
 * them run in the World fixture, which holds the rings. Boards with known outcomes stand beside
 * random ones checked against a separate calculation in plainstep. The heap test builds and frees
 * the rings itself, and the random fill is judged by its counts.
 */
#include "heapcount.h"
#include "plainstep.h"
#include "rings.h"
#include "world/unittolvar.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <thread>
#include <type_traits>
#include <vector>

using namespace unittolvar;
using plainstep::regel;

namespace {

// Rings for one test.
class World : public ::testing::Test {
    // gtest makes a new fixture for each test, so the rings and their cursors start afresh each
    // time, whatever the test before did to them.
    Rings rings;
};

// One draw from 0 to 99 decides each cell: with 33 and 33, draws 0 to 32 give green, 33 to 65 red
// and 66 to 99 empty. The two percentages must not sum to more than 100, or red gets less than its
// share.
Raum zufallsBrett(std::mt19937& g, int gruenProzent, int rotProzent)
{
    Raum r {};
    std::uniform_int_distribution<int> d(0, 99);
    for (S& c : r.zellen) {
        const int w = d(g);
        c = w < gruenProzent ? gruen : w < gruenProzent + rotProzent ? rot : leer;
    }
    return r;
}

// Walks the ring from its anchor until the number matches. A number the ring does not hold, such
// as 81 among the 80 columns, would keep the loop going round for ever.
Zahl knoten(Zahl anker, int i)
{
    Zahl p = anker;
    while (p->I != i)
        p = p->N;
    return p;
}

// Neu wants nodes, not numbers, so both coordinates are looked up first; the rings must already be
// built.
S neuBei(const Raum& r, int x, int y) { return Neu(r, knoten(XA, x), knoten(YA, y)); }

int anzahl(const Raum& r, S wert)
{
    return int(std::count(std::begin(r.zellen), std::end(r.zellen), wert));
}

} // namespace

TEST(Board, IsOneColumnMajorBlockOf1920Bytes)
{
    static_assert(sizeof(Raum) == 1920);
    static_assert(std::is_trivially_copyable_v<Raum>);
    static_assert(std::is_standard_layout_v<Raum>);

    Raum r {};
    const auto* basis = reinterpret_cast<const unsigned char*>(&r);
    // Coordinates start at 1 and y runs fastest, so r[2][1] lies one column of 24 bytes on, and
    // r[80][24] at 79 * 24 + 23 = 1919, the last byte.
    EXPECT_EQ(&r[1][2] - basis, 1);
    EXPECT_EQ(&r[2][1] - basis, 24);
    EXPECT_EQ(&r[80][24] - basis, 1919);
    for (int x = 1; x <= Spalten; ++x)
        for (int y = 1; y <= Zeilen; ++y)
            ASSERT_EQ(&r[x][y] - basis, (x - 1) * 24 + (y - 1)) << x << "," << y;
}

struct RingCase {
    const char* name;
    // The anchor's address, not its value: the cases are listed before a fixture has built the
    // rings, so the node can be read only in the test's body.
    Zahl* anker;
    int laenge;
};

// gtest would otherwise print the case's raw bytes, padding and all.
void PrintTo(const RingCase& fall, std::ostream* os) { *os << fall.name; }

std::string ringName(const ::testing::TestParamInfo<RingCase>& fall) { return fall.param.name; }

class Ring : public World, public ::testing::WithParamInterface<RingCase> { };

TEST_P(Ring, LinksNumberAndWrapBothWays)
{
    const Zahl anker = *GetParam().anker;
    const int laenge = GetParam().laenge;
    ASSERT_NE(anker, nullptr);
    EXPECT_EQ(anker->I, 1);
    EXPECT_EQ(anker->V->I, laenge);
    EXPECT_EQ(anker->N->I, 2);

    // Both links are checked at each node, and after laenge steps p must be back at the anchor, so
    // the ring closes at just that length.
    Zahl p = anker;
    for (int i = 1; i <= laenge; ++i) {
        ASSERT_EQ(p->I, i);
        ASSERT_EQ(p->N->V, p);
        ASSERT_EQ(p->V->N, p);
        ASSERT_EQ(p->N->I, i == laenge ? 1 : i + 1);
        ASSERT_EQ(p->V->I, i == 1 ? laenge : i - 1);
        p = p->N;
    }
    EXPECT_EQ(p, anker);

    // p stands at the anchor again, so stepping back before each check meets the highest number
    // first and the anchor last.
    for (int i = laenge; i >= 1; --i) {
        p = p->V;
        ASSERT_EQ(p->I, i);
    }
    EXPECT_EQ(p, anker);
}

INSTANTIATE_TEST_SUITE_P(
    Both, Ring, ::testing::Values(RingCase { "X", &XA, 80 }, RingCase { "Y", &YA, 24 }), ringName);

TEST_F(World, BuildingLeavesCursorsAtTheLastNodes)
{
    // Aufbau builds X first, so N ends as the last Y node.
    EXPECT_EQ(X, XA->V);
    EXPECT_EQ(Y, YA->V);
    EXPECT_EQ(N, YA->V);
}

// Runs without the World fixture because building and freeing are themselves under test: 80 column
// nodes and 24 row nodes make 104 allocations.
TEST(Heap, RingsAreBuiltFrom104NodesAndEachIsFreedOnce)
{
    HeapRecorder heap;
    Aufbau();
    // Paused so that the vectors filled below do not add their own allocations to the record.
    heap.pause();
    EXPECT_EQ(heap.allocations(), 104);

    std::vector<void*> knotenX;
    // The test for an empty vector lets the first pass begin at the anchor, where p != XA is
    // already false; the walk ends on coming back to it.
    for (Zahl p = XA; knotenX.empty() || p != XA; p = p->N)
        knotenX.push_back(p);
    std::vector<void*> knotenY;
    for (Zahl p = YA; knotenY.empty() || p != YA; p = p->N)
        knotenY.push_back(p);
    EXPECT_EQ(knotenX.size(), 80u);
    EXPECT_EQ(knotenY.size(), 24u);
    for (void* k : knotenX)
        EXPECT_TRUE(heap.blocks().count(k));
    for (void* k : knotenY)
        EXPECT_TRUE(heap.blocks().count(k));

    heap.resume();
    Abbau();
    heap.pause();

    EXPECT_EQ(heap.foreignReleases(), 0);
    // The mapped number counts releases of a block: 0 would mean a node left behind, 2 a node
    // freed twice.
    for (const auto& [adresse, freigaben] : heap.blocks())
        EXPECT_EQ(freigaben, 1) << adresse;
}

TEST_F(World, AStepAllocatesNothing)
{
    std::mt19937 g(7);
    const Raum von = zufallsBrett(g, 33, 33);
    Raum nach {};
    // Made after the boards, so that only the ten steps are recorded.
    HeapRecorder heap;
    for (int i = 0; i < 10; ++i)
        Spiel(von, nach);
    heap.pause();
    EXPECT_EQ(heap.allocations(), 0);
}

// Every own state against every split of the eight neighbours into green, red and empty.
TEST_F(World, RuleMatchesTheTableForEveryNeighbourhood)
{
    const std::array<std::array<int, 2>, 8> nachbarn { { { -1, -1 }, { 0, -1 }, { 1, -1 },
        { -1, 0 }, { 1, 0 }, { -1, 1 }, { 0, 1 }, { 1, 1 } } };
    std::mt19937 g(42);
    for (S eigen : { leer, gruen, rot }) {
        for (int gruene = 0; gruene <= 8; ++gruene) {
            for (int rote = 0; gruene + rote <= 8; ++rote) {
                // Shuffled anew for each split, so the counts do not stay tied to fixed places.
                // The first places turn green, the next red and the rest stay empty; 45 splits for
                // each of three own states give 135 boards.
                auto plaetze = nachbarn;
                std::shuffle(plaetze.begin(), plaetze.end(), g);
                Raum r {};
                const int x = 40;
                const int y = 12;
                r[x][y] = eigen;
                for (int i = 0; i < gruene + rote; ++i)
                    r[x + plaetze[i][0]][y + plaetze[i][1]] = i < gruene ? gruen : rot;
                EXPECT_EQ(neuBei(r, x, y), regel(eigen, gruene, rote))
                    << "own " << int(eigen) << ", green " << gruene << ", red " << rote;
            }
        }
    }
}

// The named cases, each with Z spelled out.
TEST_F(World, RuleExamples)
{
    struct Fall {
        S eigen;
        int gruene;
        int rote;
        S erwartet;
    };
    const Fall faelle[] = {
        { gruen, 3, 2, rot }, // Z = 23
        { gruen, 4, 1, leer },
        { gruen, 3, 1, gruen },
        { gruen, 0, 2, rot },
        { rot, 1, 3, rot },
        { rot, 8, 0, leer },
        { rot, 1, 4, leer },
        { rot, 0, 3, leer },
        { leer, 0, 8, leer },
        { leer, 2, 6, gruen },
    };
    for (const Fall& f : faelle) {
        Raum r {};
        r[10][10] = f.eigen;
        // Counts neighbours only, passing over the cell itself. In the first case places 0 to 2
        // turn green, 3 and 4 red and 5 to 7 stay empty; with green as 1 and red as 10, Z is 3 +
        // 20 = 23.
        int i = 0;
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                if (dx != 0 || dy != 0) {
                    r[10 + dx][10 + dy] = i < f.gruene ? gruen : i < f.gruene + f.rote ? rot : leer;
                    ++i;
                }
        EXPECT_EQ(neuBei(r, 10, 10), f.erwartet)
            << int(f.eigen) << " with " << f.gruene << " green, " << f.rote << " red";
    }
}

TEST_F(World, UniformBoardsDie)
{
    struct Fall {
        const char* name;
        S wert;
    };
    for (const Fall f : { Fall { "empty", leer }, Fall { "green", gruen }, Fall { "red", rot } }) {
        Raum von;
        std::memset(&von, f.wert, sizeof von);
        Raum nach;
        // 5 is none of the three states, so a cell the step fails to write lowers the count of
        // empty cells below 1920.
        std::memset(&nach, 5, sizeof nach);
        Spiel(von, nach);
        EXPECT_EQ(anzahl(nach, leer), 1920) << f.name;
    }
}

TEST_F(World, SingleCellsDieEverywhereIncludingCorners)
{
    for (S wert : { gruen, rot }) {
        // The four corners, whose neighbours lie partly across the edges, and one cell well
        // inside.
        for (auto [x, y] : { std::pair { 1, 1 }, { 80, 24 }, { 1, 24 }, { 80, 1 }, { 37, 9 } }) {
            Raum von {};
            von[x][y] = wert;
            Raum nach;
            Spiel(von, nach);
            EXPECT_EQ(anzahl(nach, leer), 1920) << int(wert) << " at " << x << "," << y;
        }
    }
}

TEST_F(World, TwoGreenNeighboursSeedFourCells)
{
    Raum von {};
    von[10][5] = gruen;
    von[11][5] = gruen;
    Raum nach;
    Spiel(von, nach);
    // Only the cells above and below the pair touch both green cells; (9, 4) touches one, and each
    // of the pair sees just the other and dies. Comparing whole boards also proves that nothing
    // else was born.
    Raum erwartet {};
    erwartet[10][4] = gruen;
    erwartet[11][4] = gruen;
    erwartet[10][6] = gruen;
    erwartet[11][6] = gruen;
    EXPECT_EQ(std::memcmp(&nach, &erwartet, sizeof nach), 0);
}

// A corner counts exactly its eight wrapped neighbours: with one fixed green neighbour, a
// second green cell anywhere on the board makes the empty corner green iff it is a neighbour.
TEST_F(World, CornersSeeExactlyTheirWrappedNeighbours)
{
    struct Fall {
        int x, y;
        std::array<std::pair<int, int>, 8> nachbarn;
    };
    const Fall faelle[] = {
        { 1, 1,
            { { { 80, 24 }, { 1, 24 }, { 2, 24 }, { 80, 1 }, { 2, 1 }, { 80, 2 }, { 1, 2 },
                { 2, 2 } } } },
        { 80, 24,
            { { { 79, 23 }, { 80, 23 }, { 1, 23 }, { 79, 24 }, { 1, 24 }, { 79, 1 }, { 80, 1 },
                { 1, 1 } } } },
    };
    for (const Fall& f : faelle) {
        // The first neighbour in each list is the fixed green one, so the corner is one green
        // neighbour short of being born.
        const auto [fx, fy] = f.nachbarn[0];
        for (int x = 1; x <= Spalten; ++x) {
            for (int y = 1; y <= Zeilen; ++y) {
                // The corner must stay empty itself, and a second green on the fixed cell would
                // add nothing; that leaves 1918 places for each corner.
                if ((x == f.x && y == f.y) || (x == fx && y == fy))
                    continue;
                Raum r {};
                r[fx][fy] = gruen;
                r[x][y] = gruen;
                const bool nachbar
                    = std::find(f.nachbarn.begin(), f.nachbarn.end(), std::pair { x, y })
                    != f.nachbarn.end();
                ASSERT_EQ(neuBei(r, f.x, f.y), nachbar ? gruen : leer)
                    << "corner " << f.x << "," << f.y << " with green at " << x << "," << y;
            }
        }
    }
}

TEST_F(World, StepLeavesSourceAsItWasAndCursorsAtTheAnchors)
{
    std::mt19937 g(3);
    const Raum von = zufallsBrett(g, 30, 30);
    const Raum kopie = von;
    Raum nach {};
    // Both cursors are moved off the anchors first, so finding them there afterwards is the step's
    // doing.
    X = XA->N->N;
    Y = YA->V;
    Spiel(von, nach);
    EXPECT_EQ(X, XA);
    EXPECT_EQ(Y, YA);
    EXPECT_EQ(std::memcmp(&von, &kopie, sizeof von), 0);
}

TEST_F(World, StepAgreesWithIndexArithmeticOverManyGenerations)
{
    std::mt19937 g(2024);
    const std::array<std::pair<int, int>, 5> mischungen { { { 33, 33 }, { 50, 10 }, { 20, 5 },
        { 60, 30 }, { 10, 60 } } };
    for (int brett = 0; brett < 100; ++brett) {
        // The five mixtures of green and red percentages take turns, 20 boards each; { 60, 30 }
        // leaves about a tenth of the cells empty.
        const auto [gp, rp] = mischungen[brett % mischungen.size()];
        Raum a = zufallsBrett(g, gp, rp);
        for (int generation = 0; generation < 40; ++generation) {
            Raum b;
            Spiel(a, b);
            Raum erwartet;
            plainstep::schritt(a, erwartet);
            ASSERT_EQ(std::memcmp(&b, &erwartet, sizeof b), 0)
                << "board " << brett << ", generation " << generation;
            // The next generation starts from the board just checked, so a failure names the first
            // generation that differs.
            a = b;
        }
    }
}

TEST_F(World, RandomFillDrawsOnlyTheThreeStatesInThirds)
{
    const Zahl x = X;
    const Zahl y = Y;

    long je[3] = { 0, 0, 0 };
    // 60 fills give 115200 cells, enough that an even draw strays from a third by far less than
    // the 0.01 allowed below.
    const int fuellungen = 60;
    for (int i = 0; i < fuellungen; ++i) {
        // The board between two guards, so that a fill that writes beside it is seen.
        struct {
            unsigned char vor[64];
            Raum r;
            unsigned char nach[64];
        } umgeben;
        static_assert(sizeof umgeben == 64 + sizeof(Raum) + 64);
        // 5 is no cell state, so it marks untouched guard bytes and also shows up any cell of the
        // board that the fill leaves out.
        std::memset(&umgeben, 5, sizeof umgeben);
        Raum& r = umgeben.r;
        Zufall(r);
        const auto unberuehrt = [](const unsigned char(&wache)[64]) {
            return std::count(std::begin(wache), std::end(wache), 5);
        };
        ASSERT_EQ(unberuehrt(umgeben.vor), 64) << "the fill wrote before the board";
        ASSERT_EQ(unberuehrt(umgeben.nach), 64) << "the fill wrote after the board";
        const int l = anzahl(r, leer);
        const int gr = anzahl(r, gruen);
        const int ro = anzahl(r, rot);
        ASSERT_EQ(l + gr + ro, 1920) << "a cell outside 0, 1 and 10";
        je[0] += l;
        je[1] += gr;
        je[2] += ro;
        // Lets the clock move on, so that a fill seeded from the time does not repeat the last
        // board.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (long n : je) {
        const double anteil = double(n) / (1920.0 * fuellungen);
        EXPECT_GT(anteil, 1.0 / 3 - 0.01);
        EXPECT_LT(anteil, 1.0 / 3 + 0.01);
    }
    EXPECT_EQ(X, x);
    EXPECT_EQ(Y, y);
}

TEST(RandomFill, LeavesTheOtherBoardAloneAndReseedsFromTheClock)
{
    // Gives the other board known contents that are not all zero, so that a stray fill or a
    // clearing would show.
    std::memset(&B, 1, sizeof B);
    const Raum bKopie = B;
    Zufall(A);
    const Raum erste = A;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    Zufall(A);
    EXPECT_NE(std::memcmp(&erste, &A, sizeof A), 0) << "fills 5 ms apart gave the same board";
    EXPECT_EQ(std::memcmp(&B, &bKopie, sizeof B), 0);
}
