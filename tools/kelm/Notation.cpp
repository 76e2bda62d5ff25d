// Move text: ICCS coordinates, WXF and Chinese notation.
#include "Notation.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>

#include "Encoding.h"
#include "Fen.h"

using namespace KELM;

namespace kelm {

namespace {

// A move as the notations describe it, from the mover's side: the piece, where it stands (its
// file, or its place among like pieces on one file), the direction and the target file or distance.
struct Description {
    unsigned kind = ITEM_NONE;
    int file = 0;        // 1..9, or 0 when place names the piece
    int place = 0;       // 1 front, 2 middle, 3 rear (of like pieces on one file), 0 none
    char direction = 0;  // '+' forward, '-' backward, '.' along the row
    int number = 0;      // target file, or distance for a straight move
};

// For these kinds a forward or backward move gives its distance as the number; the other kinds
// give the target file.
bool MovesStraight(unsigned kind) {
    return kind == ITEM_PAWN || kind == ITEM_CANNON || kind == ITEM_CHARIOT || kind == ITEM_GENERAL;
}

// 1, 2, 3 for front, middle, rear when two or three like pieces share the mover's file; 0 otherwise.
int PlaceOnFile(const KELMStepPackage& move, const char board[10][9]) {
    std::vector<int> rows;
    for (int row = 0; row < BOARD_ROWS; ++row) {
        // The item code must be equal, so pieces of the same kind on the other side do not count.
        if (board[row][move.from.col] == move.item)
            rows.push_back(OwnRow(move.item, row));
    }
    // Four or five pawns on one file get no place, so they are named by file like a single piece.
    if (rows.size() < 2 || rows.size() > 3)
        return 0;
    // Own rows grow toward the enemy, so descending order puts the front piece at index 0.
    std::sort(rows.rbegin(), rows.rend());  // the most advanced first
    const int index = static_cast<int>(std::find(rows.begin(), rows.end(), OwnRow(move.item, move.from.row)) -
                                       rows.begin());
    // Of two pieces the second is the rear one, 3, never the middle one. Parsers and WriteMove use
    // the same numbering.
    if (rows.size() == 2)
        return index == 0 ? 1 : 3;
    return index + 1;
}

// Rows and columns are turned to the mover's side first. A cannon going from own column 1 to own
// column 4 on one row gets file 2, direction '.' and number 5, which WXF writes as C2.5.
Description Describe(const KELMStepPackage& move, const char board[10][9]) {
    Description d;
    d.kind = KindOf(move.item);
    const int fr = OwnRow(move.item, move.from.row), tr = OwnRow(move.item, move.to.row);
    const int fc = OwnCol(move.item, move.from.col), tc = OwnCol(move.item, move.to.col);
    // The file is filled in even when a place is found, so Matches can compare a text that names
    // either one.
    d.file = fc + 1;
    d.place = PlaceOnFile(move, board);
    d.direction = tr > fr ? '+' : tr < fr ? '-' : '.';
    // A chariot going from own row 0 to own row 3 gets distance 3. A horse going to own column 2
    // gets target file 3, and so does a chariot moving sideways to that column.
    d.number = MovesStraight(d.kind) && d.direction != '.' ? std::abs(tr - fr) : tc + 1;
    return d;
}

bool Matches(const Description& text, const Description& move) {
    if (text.kind != move.kind || text.direction != move.direction || text.number != move.number)
        return false;
    // A text that gives a file matches every like piece on it, so two horses on one file may both
    // fit. A text that gives a place fits only the piece standing at that place.
    return text.file != 0 ? text.file == move.file : text.place == move.place;
}

// Either case is accepted, so the letter tells nothing about the side. The cast keeps bytes above
// 127 from reaching toupper as negative values, which is undefined behaviour.
unsigned KindOfWxfLetter(char letter) {
    switch (std::toupper(static_cast<unsigned char>(letter))) {
    case 'P': return ITEM_PAWN;
    case 'C': return ITEM_CANNON;
    case 'H':
    case 'N': return ITEM_HORSE;
    case 'R': return ITEM_CHARIOT;
    case 'E':
    case 'B': return ITEM_ELEPHANT;
    case 'A': return ITEM_ADVISOR;
    case 'K': return ITEM_GENERAL;
    default: return ITEM_NONE;
    }
}

// The order must follow the values of the ITEM_ constants, since WriteMove uses the kind as an
// index here.
constexpr char WXF_LETTERS[] = "?PCHREAK";  // by kind

// Accepts "h2e2" and "h2-e2" in either case. Only the shape is checked, not whether a piece stands
// there.
bool IsIccs(std::string_view t) {
    const auto file = [](char c) {
        return std::tolower(static_cast<unsigned char>(c)) >= 'a' &&
               std::tolower(static_cast<unsigned char>(c)) <= 'i';
    };
    const auto rank = [](char c) { return c >= '0' && c <= '9'; };
    // Both files in one case: "E5e3" is SAN, an elephant from rank 5.
    const auto sameCase = [](char a, char b) {
        // isupper may return any nonzero value for true, so both results are reduced to bool
        // before they are compared.
        return (std::isupper(static_cast<unsigned char>(a)) != 0) ==
               (std::isupper(static_cast<unsigned char>(b)) != 0);
    };
    if (t.size() == 5 && t[2] == '-')
        return file(t[0]) && rank(t[1]) && file(t[3]) && rank(t[4]) && sameCase(t[0], t[3]);
    return t.size() == 4 && file(t[0]) && rank(t[1]) && file(t[2]) && rank(t[3]) && sameCase(t[0], t[2]);
}

bool IsWxfDirection(char c) {
    return c == '+' || c == '-' || c == '.' || c == '=';
}

// WXF: letter, file or +/-, direction, number ("C2.5", "R++1"); or +/- before the letter ("+R+1").
bool ParseWxf(std::string_view t, Description& d, std::string& detail) {
    // Only the first four characters are read, so "C2.5+" is taken as "C2.5".
    if (t.size() > 4)
        t = t.substr(0, 4);  // a check mark or a comment sign may follow
    if (t.size() != 4) {
        detail = "a WXF move has four characters";
        return false;
    }
    std::string_view piece = t.substr(0, 2);
    // With the sign in front, the letter is at index 1 and the direction still at index 2, so
    // "+R+1" and "R++1" share the checks below. Both give place 1, direction '+' and number 1.
    if (piece[0] == '+' || piece[0] == '-')
        piece = std::string_view(t.data() + 1, 1), d.place = t[0] == '+' ? 1 : 3;
    else if (piece[1] == '+' || piece[1] == '-')
        d.place = piece[1] == '+' ? 1 : 3;
    else if (piece[1] >= '1' && piece[1] <= '9')
        d.file = piece[1] - '0';
    else {
        detail = "the second character is neither a file 1..9 nor + or -";
        return false;
    }
    d.kind = KindOfWxfLetter(piece[0]);
    if (d.kind == ITEM_NONE) {
        detail = std::string("'") + piece[0] + "' is not a WXF piece letter (K A E H R C P)";
        return false;
    }
    if (!IsWxfDirection(t[2]) || t[3] < '1' || t[3] > '9') {
        detail = "a WXF move ends in + - or . and a number 1..9";
        return false;
    }
    // Both signs for a sideways move become '.', the only one Describe produces; otherwise Matches
    // would refuse "C2=5".
    d.direction = t[2] == '=' ? '.' : t[2];
    d.number = t[3] - '0';
    return true;
}

// The characters of both sides and both scripts lead to one kind. The side is not taken from the
// text: the moves it is compared with all belong to the player to move.
unsigned KindOfChinese(char32_t c) {
    switch (c) {
    case U'车':
    case U'車':
    case U'俥': return ITEM_CHARIOT;
    case U'马':
    case U'馬':
    case U'傌': return ITEM_HORSE;
    case U'炮':
    case U'砲':
    case U'包': return ITEM_CANNON;
    case U'相':
    case U'象': return ITEM_ELEPHANT;
    case U'仕':
    case U'士': return ITEM_ADVISOR;
    case U'帅':
    case U'帥':
    case U'将':
    case U'將': return ITEM_GENERAL;
    case U'兵':
    case U'卒': return ITEM_PAWN;
    default: return ITEM_NONE;
    }
}

// The numbers are those PlaceOnFile gives, so Matches can compare them directly. 0 means the
// character names no place.
int PlaceOfChinese(char32_t c) {
    switch (c) {
    case U'前': return 1;
    case U'中': return 2;
    case U'后':
    case U'後': return 3;
    default: return 0;
    }
}

char DirectionOfChinese(char32_t c) {
    switch (c) {
    case U'进':
    case U'進': return '+';
    case U'退': return '-';
    case U'平': return '.';
    default: return 0;
    }
}

// Takes Chinese numerals, full-width digits and ASCII digits alike; 0 means no numeral, which is
// free because files and distances start at 1.
int NumeralOfChinese(char32_t c) {
    static constexpr char32_t numerals[] = U"一二三四五六七八九";
    for (int i = 0; i < 9; ++i) {
        if (numerals[i] == c)
            return i + 1;
    }
    // The digits are consecutive code points, so the offset from the first plus one is the value:
    // '３' lies 2 after '１' and gives 3.
    if (c >= U'１' && c <= U'９')
        return static_cast<int>(c - U'１') + 1;
    if (c >= U'1' && c <= U'9')
        return static_cast<int>(c - U'1') + 1;
    return 0;
}

// Chinese: piece, file, direction, number ("炮二平五"); or front/middle/rear before or after the
// piece ("前马进三", "马后退四"). A side prefix ("红：") and trailing marks are dropped.
bool ParseChinese(std::string_view t, Description& d, std::string& detail) {
    // Lengths below count characters, not UTF-8 bytes.
    std::vector<char32_t> c = CodePoints(t);
    if (c.size() >= 2 && (c[0] == U'红' || c[0] == U'紅' || c[0] == U'黑') && (c[1] == U'：' || c[1] == U':'))
        c.erase(c.begin(), c.begin() + 2);
    // Stops at the first numeral from the end or at four characters. "炮二平五!" loses its mark, while
    // a longer text that ends in a numeral keeps its length and is refused below.
    while (c.size() > 4 && NumeralOfChinese(c.back()) == 0)
        c.pop_back();
    if (c.size() != 4) {
        detail = "a move in Chinese notation has four characters";
        return false;
    }
    // The three forms cannot be confused: no character is in more than one of the piece, numeral
    // and place tables. Each branch sets either file or place and leaves the other 0, which
    // Matches relies on.
    if (KindOfChinese(c[0]) != ITEM_NONE && NumeralOfChinese(c[1]) != 0) {
        d.kind = KindOfChinese(c[0]);
        d.file = NumeralOfChinese(c[1]);
    } else if (PlaceOfChinese(c[0]) != 0 && KindOfChinese(c[1]) != ITEM_NONE) {
        d.place = PlaceOfChinese(c[0]);
        d.kind = KindOfChinese(c[1]);
    } else if (KindOfChinese(c[0]) != ITEM_NONE && PlaceOfChinese(c[1]) != 0) {
        d.kind = KindOfChinese(c[0]);
        d.place = PlaceOfChinese(c[1]);
    } else {
        detail = "no piece name with a file or 前/中/后 in the first two characters";
        return false;
    }
    d.direction = DirectionOfChinese(c[2]);
    d.number = NumeralOfChinese(c[3]);
    if (d.direction == 0 || d.number == 0) {
        detail = "the last two characters are not 进/退/平 and a numeral";
        return false;
    }
    return true;
}

// Xiangqi SAN: piece letter (none for a pawn), the start file and/or rank where two could go,
// 'x' for a capture, the target square; ranks count from red's side, from 0 or from 1.
struct San {
    // ParseSan changes this only when it finds a piece letter, so "e5" stays a pawn move.
    unsigned kind = ITEM_PAWN;
    int fromCol = -1, fromRank = -1;  // -1: not given
    int toCol = 0, toRank = 0;
};

// Lower case only, because capitals such as A, B, C, E and H are piece letters in SAN.
bool IsSanFile(char c) {
    return c >= 'a' && c <= 'i';
}

// Takes the text apart from the end, since the target square is the one part that must be there.
// "Rh2xh9" gives target rank 9 and file h, then drops the x, then reads start rank 2 and start
// file h. s may be partly filled when the result is false.
bool ParseSan(std::string_view t, San& s) {
    while (!t.empty() && (t.back() == '+' || t.back() == '#'))
        t.remove_suffix(1);
    if (!t.empty() && std::string_view("KAEBHNRCP").find(t[0]) != std::string_view::npos) {
        s.kind = KindOfWxfLetter(t[0]);
        t.remove_prefix(1);
    }
    // From the end: the target rank (one digit, or 10) and file.
    const auto rankAtEnd = [](std::string_view& u, int& rank) {
        // 10 must be tried before a single digit: otherwise "e10" would give rank 0 and leave "e1"
        // behind.
        if (u.ends_with("10")) {
            rank = 10;
            u.remove_suffix(2);
        } else if (!u.empty() && u.back() >= '0' && u.back() <= '9') {
            rank = u.back() - '0';
            u.remove_suffix(1);
        } else {
            return false;
        }
        return true;
    };
    if (!rankAtEnd(t, s.toRank) || t.empty() || !IsSanFile(t.back()))
        return false;
    s.toCol = t.back() - 'a';
    t.remove_suffix(1);
    // The capture sign is only skipped; whether the target square holds a piece is not compared.
    if (!t.empty() && t.back() == 'x')
        t.remove_suffix(1);
    // What is left ends in either a start file or a start rank. If it is no file, it must be a
    // rank, and a file may still stand before it.
    if (!t.empty() && !IsSanFile(t.back()) && !rankAtEnd(t, s.fromRank))
        return false;
    if (!t.empty() && IsSanFile(t.back())) {
        s.fromCol = t.back() - 'a';
        t.remove_suffix(1);
    }
    // Anything left over means the text is not SAN, which lets DetectNotation go on to WXF.
    return t.empty();
}

// The ranks a SAN text names, 0..10, with -1 for none.
bool SanRanks(std::string_view text, int& from, int& to) {
    San s;
    if (!ParseSan(text, s))
        return false;
    from = s.fromRank;
    to = s.toRank;
    return true;
}

// firstRank is the number the text gives to row 0, so rank 10 is row 9 when counting from 1. Under
// the wrong count, rank 0 or 10 falls off the board and matches nothing.
bool SanMatches(const San& s, int firstRank, const KELMStepPackage& move) {
    if (KindOf(move.item) != s.kind || move.to.col != s.toCol || move.to.row != s.toRank - firstRank)
        return false;
    return (s.fromCol < 0 || move.from.col == s.fromCol) &&
           (s.fromRank < 0 || move.from.row == s.fromRank - firstRank);
}

// Four digits are enough here; a column of 9 still passes and is refused in ReadMoveText.
bool IsDhtmlxq(std::string_view t) {
    return t.size() == 4 && t.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

// Only these three can be chosen by name, in lower case; SAN and DhtmlXQ are recognised in records
// by DetectNotation. out is left alone when the name is unknown.
bool ParseNotationName(std::string_view name, Notation& out) {
    if (name == "iccs")
        out = Notation::Iccs;
    else if (name == "wxf")
        out = Notation::Wxf;
    else if (name == "chinese")
        out = Notation::Chinese;
    else
        return false;
    return true;
}

const char* NotationName(Notation notation) {
    switch (notation) {
    case Notation::Iccs: return "ICCS";
    case Notation::Wxf: return "WXF";
    case Notation::Chinese: return "Chinese";
    case Notation::San: return "SAN";
    case Notation::Dhtmlxq: return "DhtmlXQ";
    }
    return "?";
}

// The order of the tests decides texts that fit more than one. "h2e2" would also parse as a SAN
// pawn move, so ICCS comes first; "Re4" begins with a WXF letter, so SAN comes before WXF. out is
// set only when the result is true.
bool DetectNotation(std::string_view original, Notation& out) {
    const std::string folded = FoldWidth(original);
    const std::string_view text = folded;
    if (IsIccs(text)) {
        out = Notation::Iccs;
        return true;
    }
    if (IsDhtmlxq(text)) {
        out = Notation::Dhtmlxq;
        return true;
    }
    // NextCodePoint moves i forward, which is why the loop has no step of its own. One character
    // in this range is enough to call the text Chinese.
    for (std::size_t i = 0; i < text.size();) {
        if (NextCodePoint(text, i) >= 0x2E80) {
            out = Notation::Chinese;
            return true;
        }
    }
    San san;
    if (ParseSan(text, san)) {
        out = Notation::San;
        return true;
    }
    // Looks only at the leading letter or sign, so a malformed WXF move still gets here and
    // ParseWxf can say what is wrong with it.
    if (text.size() >= 2 && (KindOfWxfLetter(text[0]) != ITEM_NONE ||
                             ((text[0] == '+' || text[0] == '-') && KindOfWxfLetter(text[1]) != ITEM_NONE))) {
        out = Notation::Wxf;
        return true;
    }
    return false;
}

// Looks through the whole record for a rank that exists in only one way of counting: 0 when ranks
// start at 0, 10 when they start at 1. Knowing this beforehand saves ReadMoveText from settling it
// move by move.
MoveForms FormsOf(const MoveList& moves) {
    MoveForms forms;
    bool zero = false, ten = false;
    for (const MoveToken& token : moves) {
        Notation notation;
        int from = -1, to = -1;
        if (DetectNotation(token.text, notation) && notation == Notation::San &&
            SanRanks(FoldWidth(token.text), from, to)) {
            zero = zero || from == 0 || to == 0;
            ten = ten || from == 10 || to == 10;
        }
    }
    // With neither rank seen, or with both, the record does not settle the count and sanFirstRank
    // keeps its initial value.
    if (zero != ten)
        forms.sanFirstRank = zero ? 0 : 1;
    return forms;
}

// The step as the module takes it: type, piece, then row before column for each point.
// ModuleNotation and Played both build their steps from it.
std::array<unsigned char, StepSize(STEP_MOVE)> MoveStepBytes(const KELMStepPackage& move) {
    return {STEP_MOVE,
            static_cast<unsigned char>(move.item),
            static_cast<unsigned char>(move.from.row),
            static_cast<unsigned char>(move.from.col),
            static_cast<unsigned char>(move.to.row),
            static_cast<unsigned char>(move.to.col)};
}

std::string ModuleNotation(const KELMStepPackage& move) {
    const auto bytes = MoveStepBytes(move);
    KELMStep step;
    step.Create(bytes.data(), static_cast<unsigned>(bytes.size()));
    return Utf8FromGbk(step.ToString());
}

bool IsBlackUser(const KELMGame& game, int user) {
    return user == game.m_nBlackUser;
}

const char* VerdictName(int verdict) {
    switch (verdict) {
    case MOVE_ILLEGAL: return "MOVE_ILLEGAL";
    case MOVE_LEGAL: return "MOVE_LEGAL";
    case MOVE_PERPETUAL_CHECK: return "MOVE_PERPETUAL_CHECK";
    case MOVE_GENERALS_FACING: return "MOVE_GENERALS_FACING";
    default: return "refused";
    }
}

// Asks twice: once without a buffer for the count, then again to fill a vector of that size. A
// negative count is raised to 0, as it would turn into a huge size. With safeOnly, the moves that
// leave the mover's general attacked are left out.
std::vector<KELMStepPackage> LegalMoves(const KELMGame& game, int user, bool safeOnly) {
    const int count = game.GetLegalSteps(user, game.m_nCurMap, nullptr, 0, safeOnly);
    std::vector<KELMStepPackage> moves(static_cast<std::size_t>(std::max(count, 0)));
    game.GetLegalSteps(user, game.m_nCurMap, moves.data(), static_cast<int>(moves.size()), safeOnly);
    return moves;
}

// Legal moves come from the module's own list. For other verdicts each piece of the player is
// tried against every point of the board, and the moves that get exactly this verdict are kept.
std::vector<KELMStepPackage> MovesWithVerdict(const KELMGame& game, int user, int verdict) {
    if (verdict == MOVE_LEGAL)
        return LegalMoves(game, user, false);
    std::vector<KELMStepPackage> moves;
    const bool black = IsBlackUser(game, user);
    for (int row = 0; row < BOARD_ROWS; ++row) {
        for (int col = 0; col < BOARD_COLS; ++col) {
            const char code = game.m_nCurMap[row][col];
            if (code == 0 || IsBlack(code) != black)
                continue;
            // One number runs over all points row by row: with nine columns, target 40 is row 4,
            // column 4.
            for (int target = 0; target < BOARD_POINTS; ++target) {
                const KELMStepPackage move{code,
                                           {static_cast<signed char>(row), static_cast<signed char>(col)},
                                           {static_cast<signed char>(target / BOARD_COLS),
                                            static_cast<signed char>(target % BOARD_COLS)}};
                if (game.CheckNormalStep(user, move, game.m_nCurMap) == verdict)
                    moves.push_back(move);
            }
        }
    }
    return moves;
}

// forms is read and updated: what one move reveals about rank counting or row direction holds for
// the moves after it, so a record must be read in order with the same forms.
ReadMove ReadMoveText(std::string_view original, const KELMGame& game, int user, MoveForms& forms) {
    ReadMove result;
    Notation notation;
    if (!DetectNotation(original, notation)) {
        result.detail = "not a move in ICCS, WXF, Chinese, SAN or DhtmlXQ notation";
        return result;
    }
    const std::string folded = FoldWidth(original);
    const std::string_view text = folded;
    // ICCS and DhtmlXQ name the points: the module judges the move as it stands.
    const auto points = [&](int fromRow, int fromCol, int toRow, int toCol) {
        // The piece comes from the board, as these texts do not name it. The indexes must be in
        // range already: IsIccs ensures that for ICCS, the column check below for DhtmlXQ.
        result.move = {game.m_nCurMap[fromRow][fromCol],
                       {static_cast<signed char>(fromRow), static_cast<signed char>(fromCol)},
                       {static_cast<signed char>(toRow), static_cast<signed char>(toCol)}};
        result.status = ReadMove::Ok;
        return result;
    };
    if (notation == Notation::Iccs) {
        std::string iccs(text);
        // Without the dash, both ICCS shapes have their files and ranks at the same indexes;
        // "h2-e2" becomes "h2e2" and runs from row 2, column 7 to row 2, column 4.
        if (iccs.size() == 5)
            iccs.erase(2, 1);
        return points(iccs[1] - '0', std::tolower(static_cast<unsigned char>(iccs[0])) - 'a', iccs[3] - '0',
                      std::tolower(static_cast<unsigned char>(iccs[2])) - 'a');
    }
    if (notation == Notation::Dhtmlxq) {
        const int fromCol = text[0] - '0', fromY = text[1] - '0', toCol = text[2] - '0', toY = text[3] - '0';
        // Each part is one digit, so rows cannot leave 0..9, but a column of 9 would lie outside
        // the board.
        if (fromCol > 8 || toCol > 8) {
            result.detail = "a DhtmlXQ move is column 0..8 and row 0..9 of each point";
            return result;
        }
        // The first move tells which way the rows run: its start holds a piece of the mover.
        if (forms.dhtmlxqFromTop < 0) {
            const auto mover = [&](int row) {
                const char code = game.m_nCurMap[row][fromCol];
                return code != 0 && IsBlack(code) == IsBlackUser(game, user);
            };
            // Counting from the top wins when that row holds a piece of the mover, and also when
            // neither row does. For "7747" it gives row 9 - 7 = 2 at both ends, columns 7 and 4.
            forms.dhtmlxqFromTop = mover(9 - fromY) || !mover(fromY) ? 1 : 0;
        }
        return forms.dhtmlxqFromTop == 1 ? points(9 - fromY, fromCol, 9 - toY, toCol)
                                         : points(fromY, fromCol, toY, toCol);
    }

    // WXF, Chinese and SAN describe the move: it must be one the module accepts.
    using Fits = std::function<bool(const KELMStepPackage&)>;
    const auto select = [&](const std::vector<KELMStepPackage>& moves, const Fits& fits) {
        std::vector<KELMStepPackage> found;
        for (const KELMStepPackage& move : moves) {
            if (fits(move))
                found.push_back(move);
        }
        return found;
    };
    const std::vector<KELMStepPackage> legal = MovesWithVerdict(game, user, MOVE_LEGAL);
    Fits fits;
    std::vector<KELMStepPackage> accepted;
    if (notation == Notation::San) {
        San san;
        ParseSan(text, san);
        const auto counted = [san](int first) -> Fits {
            return [san, first](const KELMStepPackage& move) { return SanMatches(san, first, move); };
        };
        int first = forms.sanFirstRank;
        // Rank 10 or 0 in the text itself settles the count, and forms keeps it for the rest of
        // the record.
        if (first < 0 && (san.toRank == 10 || san.fromRank == 10))
            first = forms.sanFirstRank = 1;
        else if (first < 0 && (san.toRank == 0 || san.fromRank == 0))
            first = forms.sanFirstRank = 0;
        if (first < 0) {
            // Ranks from 0 or from 1: the reading that finds a move, when only one does, settles it.
            const std::vector<KELMStepPackage> zero = select(legal, counted(0)),
                                               one = select(legal, counted(1));
            // Both counts find a move and the moves differ, so choosing one would be a guess; the
            // text is reported as having several readings.
            if (!zero.empty() && !one.empty() &&
                !(zero.size() == 1 && one.size() == 1 &&
                  std::memcmp(&zero[0], &one[0], sizeof zero[0]) == 0)) {
                result.status = ReadMove::Several;
                result.detail = "reads as " + FormatIccs(zero[0]) +
                                " with ranks counted from 0 (WinBoard) and as " + FormatIccs(one[0]) +
                                " from 1 (pychess)";
                return result;
            }
            // When neither count finds a move, 0 is used for this text alone and forms stays
            // undecided, so a later move can still settle it.
            first = one.empty() ? 0 : 1;
            if (zero.empty() != one.empty())
                forms.sanFirstRank = first;
        }
        fits = counted(first);
    } else {
        Description d;
        if (!(notation == Notation::Wxf ? ParseWxf(text, d, result.detail)
                                        : ParseChinese(text, d, result.detail)))
            return result;
        // Each legal move is described on the current board and compared with the text, so files
        // and places are worked out in one way for reading and writing. d is copied into the
        // function because it goes out of scope before fits is used.
        fits = [d, &game](const KELMStepPackage& move) { return Matches(d, Describe(move, game.m_nCurMap)); };
    }
    accepted = select(legal, fits);
    if (accepted.size() > 1) {
        // Records are written under the usual rules, where no move may leave its own general
        // attacked, so their writers tell apart only the moves those rules allow; the module allows
        // more. Keep those that leave the general safe when that settles it.
        const std::vector<KELMStepPackage> safeOnes = LegalMoves(game, user, true);
        std::vector<KELMStepPackage> safe;
        for (const KELMStepPackage& move : accepted) {
            if (std::any_of(safeOnes.begin(), safeOnes.end(), [&](const KELMStepPackage& other) {
                    return std::memcmp(&other, &move, sizeof move) == 0;
                }))
                safe.push_back(move);
        }
        // If none or several of the matches are safe, all of them stay, so the caller sees the
        // full choice.
        if (safe.size() == 1)
            accepted = safe;
    }
    if (accepted.size() == 1) {
        result.status = ReadMove::Ok;
        result.move = accepted[0];
        return result;
    }
    if (accepted.size() > 1) {
        result.status = ReadMove::Several;
        result.candidates = accepted;
        result.detail = "matches " + std::to_string(accepted.size()) + " accepted moves:";
        for (const KELMStepPackage& move : accepted)
            result.detail += " " + FormatIccs(move);
        return result;
    }
    result.status = ReadMove::NoMatch;
    result.detail = "matches no move the module accepts in this position";
    // Nothing legal fits, so the same test is run on moves refused for perpetual check or facing
    // generals, to tell the caller why the move was turned down.
    std::vector<KELMStepPackage> refused = select(MovesWithVerdict(game, user, MOVE_PERPETUAL_CHECK), fits);
    const std::vector<KELMStepPackage> facing =
        select(MovesWithVerdict(game, user, MOVE_GENERALS_FACING), fits);
    // Must be worked out before the two lists are joined, while an empty refused still means that
    // no perpetual check fitted.
    const int verdict = refused.empty() ? MOVE_GENERALS_FACING : MOVE_PERPETUAL_CHECK;
    refused.insert(refused.end(), facing.begin(), facing.end());
    // The reason is given only when exactly one refused move fits; with more, the text does not
    // tell which was meant.
    if (refused.size() == 1) {
        result.move = refused[0];
        result.refusal = verdict;
    }
    return result;
}

namespace {

// Applies move for user to a copy of game; false when the module refuses it.
bool Played(const KELMGame& game, int user, const KELMStepPackage& move, KELMGame& next, bool& over) {
    const auto bytes = MoveStepBytes(move);
    KELMStep step;
    // 0 from _CheckStep means the step is accepted. next is not touched before that, and game
    // itself never changes, so several candidates can be tried from one position.
    if (!step.Create(bytes.data(), static_cast<unsigned>(bytes.size())) || game._CheckStep(user, step) != 0)
        return false;
    next = game;
    over = next._DoStep(user, step) == GSR_GAMEOVER;
    return true;
}

// How many of the moves from index on read and are accepted one after another from game, at most
// limit; where a text matches several moves, the reading that goes furthest. Every move read takes
// one from budget, which bounds the search a record of nothing but ambiguous texts could ask for.
std::size_t PliesThatRead(MoveList::Iterator at, MoveList::Iterator end, const KELMGame& game,
                          MoveForms forms, std::size_t limit, std::size_t& budget) {
    // forms is a copy, so what one line of play reveals about the notation does not leak into
    // another; budget is shared by all of them.
    if (limit == 0 || at == end || budget == 0)
        return 0;
    --budget;
    const int user = game.m_nTurn;
    const ReadMove read = ReadMoveText((*at).text, game, user, forms);
    MoveList::Iterator next = at;
    ++next;
    const std::vector<KELMStepPackage> candidates =
        read.status == ReadMove::Ok ? std::vector<KELMStepPackage>{read.move} : read.candidates;
    std::size_t best = 0;
    for (const KELMStepPackage& move : candidates) {
        KELMGame after;
        bool over = false;
        // A move that ends the game counts as one and the search stops there, because no further
        // move can be played.
        if (Played(game, user, move, after, over))
            best = std::max(best, 1 + (over ? 0 : PliesThatRead(next, end, after, forms, limit - 1, budget)));
    }
    return best;
}

}  // namespace

ReadMove ReadRecordMove(MoveList::Iterator at, MoveList::Iterator end, const KELMGame& game, int user,
                        MoveForms& forms) {
    ReadMove read = ReadMoveText((*at).text, game, user, forms);
    if (read.status != ReadMove::Several)
        return read;
    // Some writers leave out the front/rear sign where two pawns share a file: the moves after it
    // tell which was meant.
    constexpr std::size_t LOOKAHEAD = 12;
    // All candidates draw on this one budget; each call of PliesThatRead that reads a move takes
    // 1.
    std::size_t budget = 400;
    MoveList::Iterator next = at;
    ++next;
    std::vector<std::size_t> reach;
    for (const KELMStepPackage& move : read.candidates) {
        KELMGame after;
        bool over = false;
        // One entry per candidate, in the same order, so the position in reach also selects the
        // candidate. A refused move gets 0, as does one after which the next text cannot be read.
        reach.push_back(Played(game, user, move, after, over)
                            ? (over ? 0 : PliesThatRead(next, end, after, forms, LOOKAHEAD, budget))
                            : 0);
    }
    const std::size_t best = *std::max_element(reach.begin(), reach.end());
    // A tie settles nothing: reaches of 5 and 12 choose the second candidate, but 5 and 5 leave
    // the move ambiguous.
    if (std::count(reach.begin(), reach.end(), best) != 1)
        return read;
    const std::size_t chosen =
        static_cast<std::size_t>(std::max_element(reach.begin(), reach.end()) - reach.begin());
    read.status = ReadMove::Ok;
    read.move = read.candidates[chosen];
    read.detail = "matches " + std::to_string(read.candidates.size()) + " accepted moves; " +
                  FormatIccs(read.move) + " is the one the record's next moves follow";
    // Cleared last, as the move and the count in detail are taken from the list.
    read.candidates.clear();
    return read;
}

// board must be the position before the move, since the place on the file is found from the pieces
// standing there.
std::string WriteMove(const KELMStepPackage& move, const char board[10][9], Notation notation) {
    if (notation != Notation::Wxf && notation != Notation::Chinese)
        return FormatIccs(move);
    Description d = Describe(move, board);
    // Two advisors or elephants on one file never move the same way: published records write the
    // file, and so does the module's own text.
    if (d.kind == ITEM_ADVISOR || d.kind == ITEM_ELEPHANT)
        d.place = 0;
    if (notation == Notation::Wxf) {
        std::string text(1, WXF_LETTERS[d.kind & 7]);
        // Only front and rear have a sign here; the middle of three pieces is written by its file.
        // File and number are both 1..9, so one digit is enough.
        text += d.place == 1 ? '+' : d.place == 3 ? '-' : static_cast<char>('0' + d.file);
        text += d.direction;
        text += static_cast<char>('0' + d.number);
        return text;
    }
    // Of the module's six characters the last four are used: piece, file, direction and number.
    // Taking them from the module keeps its choice of characters for each side.
    std::vector<char32_t> c = CodePoints(ModuleNotation(move));
    if (c.size() != 6)
        return FormatIccs(move);  // not a move the module can name
    std::string text;
    // The place goes before the piece and replaces the file, as in "前马进三".
    if (d.place != 0)
        text = Utf8Of(d.place == 1 ? U'前' : d.place == 2 ? U'中' : U'后') + Utf8Of(c[2]);
    else
        text = Utf8Of(c[2]) + Utf8Of(c[3]);
    return text + Utf8Of(c[4]) + Utf8Of(c[5]);
}

// Gives the record's own wording when it is already in the wanted notation, and an empty string
// otherwise. Chinese text is returned as written, the others after width folding.
std::string SourceText(std::string_view text, Notation notation) {
    Notation written;
    if (!DetectNotation(text, written) || written != notation)
        return {};
    return notation == Notation::Chinese ? std::string(text) : FoldWidth(text);
}

}  // namespace kelm
