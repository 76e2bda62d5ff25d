// Where each piece may go on an empty board.
#include <gtest/gtest.h>

#include "KELMLogic.h"

using KELM::KELMStep;
using KELM::KELMStepPackage;

namespace {

struct GeometryCase {
    const char* name;
    unsigned char code;
    int fromRow, fromCol, toRow, toCol;  // board coordinates; stored as the signed bytes of the wire
    bool expected;
};

KELMStepPackage Move(unsigned char code, int fromRow, int fromCol, int toRow, int toCol) {
    return KELMStepPackage{static_cast<char>(code),
                           {static_cast<signed char>(fromRow), static_cast<signed char>(fromCol)},
                           {static_cast<signed char>(toRow), static_cast<signed char>(toCol)}};
}

// Board coordinates throughout; red moves up the rows, black down.
const GeometryCase kCases[] = {
    // Pawn: forward only before the river, and only from row 3 or 4 on an even file.
    {"red pawn forward from row 3, even column", 0x01, 3, 0, 4, 0, true},
    {"red pawn forward from row 3, odd column", 0x01, 3, 1, 4, 1, false},
    {"red pawn forward from row 2", 0x01, 2, 0, 3, 0, false},
    {"red pawn sideways before the river", 0x01, 4, 0, 4, 1, false},
    {"red pawn sideways after the river", 0x01, 5, 3, 5, 4, true},
    {"red pawn forward after the river, odd column", 0x01, 5, 3, 6, 3, true},
    {"red pawn sideways on the last row", 0x01, 9, 4, 9, 3, true},
    {"red pawn backwards", 0x01, 5, 0, 4, 0, false},
    {"red pawn two points forward", 0x01, 5, 4, 7, 4, false},
    {"red pawn two points sideways", 0x01, 6, 4, 6, 6, false},
    {"red pawn diagonal", 0x01, 5, 4, 6, 5, false},
    {"black pawn forward from its row 3", 0x81, 6, 0, 5, 0, true},
    {"black pawn backwards", 0x81, 6, 0, 7, 0, false},
    {"black pawn odd column before the river", 0x81, 6, 1, 5, 1, false},
    {"black pawn sideways after the river", 0x81, 4, 4, 4, 5, true},
    {"black pawn sideways on its own half", 0x81, 5, 4, 5, 3, false},
    {"black pawn forward across red's half", 0x81, 1, 7, 0, 7, true},
    // Cannon and chariot: any straight line.
    {"chariot along a file", 0x04, 0, 0, 9, 0, true},
    {"chariot along a row", 0x04, 0, 0, 0, 8, true},
    {"chariot diagonal", 0x04, 0, 0, 1, 1, false},
    {"chariot standing still", 0x04, 0, 0, 0, 0, false},
    {"black chariot backwards along a file", 0x84, 0, 8, 9, 8, true},
    {"cannon along a row", 0x02, 2, 7, 2, 4, true},
    {"cannon standing still", 0x02, 2, 7, 2, 7, false},
    {"black cannon knight-shaped", 0x82, 7, 1, 5, 2, false},
    // Horse: two along one axis, one along the other.
    {"horse two up one right", 0x03, 0, 1, 2, 2, true},
    {"horse one up two right", 0x03, 0, 1, 1, 3, true},
    {"horse two up two right", 0x03, 0, 1, 2, 3, false},
    {"horse three along a row", 0x03, 4, 1, 4, 4, false},
    {"horse three along a file", 0x03, 1, 4, 4, 4, false},
    {"black horse two down one left", 0x83, 9, 7, 7, 6, true},
    // Elephant: the seven elephant points of its own half.
    {"red elephant to the centre", 0x05, 0, 2, 2, 4, true},
    {"red elephant to the edge", 0x05, 0, 2, 2, 0, true},
    {"red elephant back from the centre", 0x05, 2, 4, 0, 6, true},
    {"red elephant across the river", 0x05, 4, 2, 6, 4, false},
    {"red elephant from a corner", 0x05, 0, 0, 2, 2, false},
    {"red elephant from a non-point of even column", 0x05, 2, 2, 4, 4, false},
    {"red elephant one diagonal point", 0x05, 0, 2, 1, 3, false},
    {"black elephant to the centre", 0x85, 9, 2, 7, 4, true},
    {"black elephant from red's half", 0x85, 5, 2, 3, 0, false},
    {"black elephant from its river bank", 0x85, 5, 6, 7, 4, true},
    // Advisor: the five points of the palace diagonals.
    {"red advisor to the centre", 0x06, 0, 3, 1, 4, true},
    {"red advisor from the centre out", 0x06, 1, 4, 2, 5, true},
    {"red advisor from the centre back", 0x06, 1, 4, 0, 3, true},
    {"red advisor from the general's point", 0x06, 0, 4, 1, 5, false},
    {"red advisor straight", 0x06, 1, 4, 2, 4, false},
    {"red advisor out of the palace", 0x06, 2, 3, 3, 2, false},
    {"red advisor two diagonal points", 0x06, 0, 3, 2, 5, false},
    {"black advisor to the centre", 0x86, 9, 5, 8, 4, true},
    {"black advisor in red's palace", 0x86, 2, 3, 1, 4, false},
    // General: one step in the palace, or the long move along a file into the other palace.
    {"red general forward", 0x07, 0, 4, 1, 4, true},
    {"red general sideways", 0x07, 0, 4, 0, 5, true},
    {"red general out of the palace side", 0x07, 0, 5, 0, 6, false},
    {"red general out of the palace front", 0x07, 2, 4, 3, 4, false},
    {"red general diagonal", 0x07, 0, 4, 1, 5, false},
    {"red general long move from the back", 0x07, 0, 4, 9, 4, true},
    {"red general long move from the front", 0x07, 2, 4, 7, 4, true},
    {"red general long move short of the palace", 0x07, 0, 4, 6, 4, false},
    {"red general long move from row 3", 0x07, 3, 4, 9, 4, false},
    {"red general long move changing file", 0x07, 0, 4, 9, 5, false},
    {"red general long move off the palace files", 0x07, 0, 0, 9, 0, true},
    {"black general long move", 0x87, 9, 4, 0, 4, true},
    {"black general forward", 0x87, 9, 4, 8, 4, true},
    {"black general out of its palace", 0x87, 7, 3, 6, 3, false},
    {"black general short move in red's palace", 0x87, 1, 4, 0, 4, false},
    // Codes that name no piece.
    {"piece code 0", 0x00, 0, 0, 9, 0, false},
    {"kind 8", 0x08, 0, 0, 9, 0, false},
    {"black bit alone", 0x80, 0, 0, 9, 0, false},
    {"black kind 8", 0x88, 0, 0, 9, 0, false},
    {"kind 127", 0xFF, 0, 0, 9, 0, false},
    // Points off the board, which would otherwise be straight or palace moves.
    {"from row 0xFF", 0x04, -1, 0, 5, 0, false},
    {"from column 0xFF", 0x04, 5, -1, 5, 4, false},
    {"to row 0xFF", 0x04, 5, 0, -1, 0, false},
    {"to column 0xFF", 0x04, 5, 4, 5, -1, false},
    {"to row 10", 0x04, 0, 0, 10, 0, false},
    {"to column 9", 0x04, 0, 0, 0, 9, false},
    {"from row 10", 0x84, 10, 0, 0, 0, false},
    {"from column 9", 0x04, 0, 9, 9, 9, false},
    {"red pawn stepping off the last row", 0x01, 9, 4, 10, 4, false},
    // Own row 9 - (-128) = 137 would pass the long-move test without the range test.
    {"black general to row 0x80", 0x87, 9, 4, -128, 4, false},
    {"black general to row 0xF6", 0x87, 9, 4, -10, 4, false},
};

}  // namespace

// Each rule of the table, valid and invalid side by side. A move step must agree with the
// geometry, since IsAvailable judges moves by it.
TEST(Geometry, EachCaseOfTheRules) {
    for (const GeometryCase& c : kCases) {
        const KELMStepPackage move = Move(c.code, c.fromRow, c.fromCol, c.toRow, c.toCol);
        EXPECT_EQ(KELMStep::IsNormalAvailable(move), c.expected) << c.name;

        const unsigned char bytes[6] = {0x02,
                                        c.code,
                                        static_cast<unsigned char>(c.fromRow),
                                        static_cast<unsigned char>(c.fromCol),
                                        static_cast<unsigned char>(c.toRow),
                                        static_cast<unsigned char>(c.toCol)};
        KELMStep step;
        ASSERT_TRUE(step.Create(bytes, 6)) << c.name;
        EXPECT_EQ(step.IsAvailable(), c.expected) << c.name;
    }
}

struct CensusCase {
    unsigned char kind;
    int moves;  // every (from, to) pair on the board that the rules admit, for one side
};

// Counts derived from the rules alone, over every pair of points: a wrong palace, river or
// parity bound anywhere changes a count even where the table above has no row.
//   pawn 126: 2 rows x 5 even files forward before the river, 4 x 9 forward and 5 x 16 sideways after.
//   cannon, chariot 1530: 90 points x (9 along the file + 8 along the row).
//   horse 508: 4 x 9 x 7 of the (1, 2) shape and 4 x 8 x 8 of the (2, 1) shape.
//   elephant 16: 4 from the centre point, 2 from each of the other six.
//   advisor 8: 4 from the centre point, 1 from each corner.
//   general 105: 24 one-point steps inside the palace, 3 x 3 rows x 9 files of long moves.
TEST(Geometry, MoveCensusOfEachKindMatchesTheRulesForBothSides) {
    const CensusCase census[] = {{1, 126}, {2, 1530}, {3, 508}, {4, 1530}, {5, 16}, {6, 8}, {7, 105}};
    for (const CensusCase& c : census) {
        for (unsigned char colour : {0x00, 0x80}) {
            const auto code = static_cast<unsigned char>(c.kind | colour);
            int moves = 0;
            for (int from = 0; from < 90; ++from)
                for (int to = 0; to < 90; ++to)
                    moves += KELMStep::IsNormalAvailable(Move(code, from / 9, from % 9, to / 9, to % 9));
            EXPECT_EQ(moves, c.moves) << "piece code 0x" << std::hex << int{code};
        }
    }
}
