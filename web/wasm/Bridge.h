#pragma once

// The module's interface for JavaScript: plain functions over ints and byte strings, which
// kelm.mjs wraps in classes. The same functions build natively, so that a test can replay a
// recorded sequence of calls against the native library and compare every answer.
//
// Objects live in a table and are named by small handles (1, 2, ...; 0 is none), the lowest free
// one first, so that the same calls give the same handles in every build. A handle of the wrong
// kind, or one already freed, is refused (-1), never followed.
//
// A byte string argument is a pointer and a length. Functions that answer with bytes or text
// leave them in one out buffer (kelm_out) and return their length, -1 for a refusal; the buffer
// holds them until the next such call.

// Each function: its name, what it returns and its arguments, one letter each.
//   returns: v nothing, i a number, h a new handle (0 when refused), o bytes, t UTF-8 text
//   arguments: i a number, h a handle, b a byte string (two parameters: pointer, length)
#define KELM_BRIDGE_FUNCTIONS(X)                                                                             \
    X(signatures, "t", "")                                                                                   \
    X(version, "t", "")                                                                                      \
    X(set_clock, "v", "i")                                                                                   \
    X(live_objects, "i", "")                                                                                 \
    X(heap_used, "i", "")                                                                                    \
    X(server_new, "h", "")                                                                                   \
    X(client_new, "h", "")                                                                                   \
    X(free, "i", "h")                                                                                        \
    X(seat, "i", "hbii")                                                                                     \
    X(begin, "i", "hi")                                                                                      \
    X(step, "i", "hib")                                                                                      \
    X(end, "i", "h")                                                                                         \
    X(view, "o", "h")                                                                                        \
    X(verdict, "i", "hib")                                                                                   \
    X(targets, "o", "hii")                                                                                   \
    X(on_step, "i", "hi")                                                                                    \
    X(last_step, "o", "h")                                                                                   \
    X(status, "o", "hii")                                                                                    \
    X(terms, "o", "h")                                                                                       \
    X(settle, "o", "h")                                                                                      \
    X(settle_escape, "o", "hi")                                                                              \
    X(restore, "i", "hb")                                                                                    \
    X(notation, "t", "b")                                                                                    \
    X(move_text, "t", "bbi")                                                                                 \
    X(fen, "t", "bi")                                                                                        \
    X(parse_fen, "o", "b")                                                                                   \
    X(board_svg, "t", "bb")                                                                                  \
    X(read_record, "t", "b")                                                                                 \
    X(layout, "i", "b")

extern "C" {

using KelmBytes = const unsigned char*;

// The out buffer: where the bytes or text of the last such call are.
const unsigned char* kelm_out();

// "name returns arguments" for every function above, one a line.
int kelm_signatures();
// The library's version, "1.0.0".
int kelm_version();
// The wall clock of every server, in seconds: stands still at the value given; a negative value
// gives back the standard library's.
void kelm_set_clock(int seconds);
// Objects not yet freed, and the bytes the heap has handed out and not had back.
int kelm_live_objects();
int kelm_heap_used();

// A server table (KELMServer) or a client (KELMClient); freeing a handle frees its object.
int kelm_server_new();
int kelm_client_new();
int kelm_free(int handle);

// Server or client: the two users, names as "name0\nname1", with their stake bases.
int kelm_seat(int handle, KelmBytes names, int namesLength, int basis0, int basis1);
// Server or client: BeginGame with a ruler in the start mode; 1 when it begins.
int kelm_begin(int handle, int mode);
// Server or client: a step from a user; the step result (GSR_*), -1 for a bad handle.
int kelm_step(int handle, int user, KelmBytes bytes, int length);
// Server or client: EndGame.
int kelm_end(int handle);
// Server or client: the game's record (see GameView in Bridge.cpp for the layout).
int kelm_view(int handle);
// Server or client: the module's judgement of a step from a user before it is sent: 0 when it
// may be applied, for a move the verdict of CheckNormalStep (MOVE_*), -2 for bytes that are not
// a whole step.
int kelm_verdict(int handle, int user, KelmBytes bytes, int length);
// Server or client: the points (row * 9 + column, one a byte) that the user's piece on a point
// may move to now: its moves in KELMGame::GetLegalSteps.
int kelm_targets(int handle, int user, int point);
// Server or client: IsUserOnStep.
int kelm_on_step(int handle, int user);

// Server: the step to relay (GetLastStep).
int kelm_last_step(int handle);
// Server: the status package for a late joiner (GetGameStatus; flag as the host passes it).
int kelm_status(int handle, int user, int flag);
// Server: the clock, bets, stake and agreed terms, 32-bit little-endian each (see Bridge.cpp).
int kelm_terms(int handle);
// Server: SettleGame or SettleEscape; the two users' 816-byte Gc_Game_Score records, -1 when
// refused.
int kelm_settle(int handle);
int kelm_settle_escape(int handle, int user);

// Client: RestoreGame from a status package; 1 when restored.
int kelm_restore(int handle, KelmBytes bytes, int length);

// The module's Chinese notation of a 5-byte move record (KELMStep::ToString), side prefix
// included, in UTF-8.
int kelm_notation(KelmBytes move, int length);
// A move as kelm writes it from a 90-byte board: notation 0 Chinese (前/后 for like pieces on
// one file), 1 ICCS, 2 WXF.
int kelm_move_text(KelmBytes move, int moveLength, KelmBytes board, int boardLength, int notation);
// The FEN of a 90-byte board and the side to move; and a FEN read back into 90 bytes and a
// side byte (1 black), -1 when it is not one.
int kelm_fen(KelmBytes board, int length, int blackToMove);
int kelm_parse_fen(KelmBytes text, int length);
// kelm board --svg's diagram of a board, the last move (5 bytes) marked when given.
int kelm_board_svg(KelmBytes board, int boardLength, KelmBytes move, int moveLength);
// A game record as kelm reads it (any notation, UTF-8 or GBK, bare or PGN), every move matched
// and judged by the module: JSON, {"games": [...]} or {"error": "..."}.
int kelm_read_record(KelmBytes text, int length);
// Writes the layout file map.kelm, which a server reads in start mode 1, into the current
// directory (the module's own file system on the web); no bytes remove it. 0, or -1 when the
// file cannot be written.
int kelm_layout(KelmBytes bytes, int length);
}
