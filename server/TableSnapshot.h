#pragma once

#include "../framework/KELMExport.h"
#include "KELMServer.h"

namespace KELM {

// What LoadTable made of a snapshot: loaded, or the one fault that stopped it. A refused snapshot
// leaves the server exactly as it was.
enum TableLoadResult : int {
    TABLE_LOADED = 0,
    TABLE_NO_DATA = 1,            // a null pointer
    TABLE_SHORT = 2,              // fewer bytes than the 16-byte header
    TABLE_BAD_MAGIC = 3,          // not "KELT"
    TABLE_UNKNOWN_VERSION = 4,    // a format version this library does not know (a newer one)
    TABLE_WRONG_LENGTH = 5,       // the length given is not the snapshot's own
    TABLE_BAD_CHECKSUM = 6,       // the CRC-32C of the body differs: damaged bytes
    TABLE_MALFORMED = 7,          // the sections do not fill the body exactly
    TABLE_BAD_NEW_TABLE = 8,      // no game ever begun, yet something besides the users is set
    TABLE_BAD_TURN = 9,           // the turn is not -1, 0 or 1
    TABLE_BAD_PHASE = 10,         // the started flag is not 0 or 1
    TABLE_BAD_MODE = 11,          // a mode no step or ruler gives in this phase, or a last mode above 3
    TABLE_BAD_BLACK_USER = 12,    // the black user is not 0 or 1
    TABLE_BAD_LAYOUT_KIND = 13,   // the standard-opening flag is not 0 or 1
    TABLE_BAD_START_BOARD = 14,   // a standard game not from the opening, or a board before play
    TABLE_BAD_MOVE_LIMIT = 15,    // not the limit of the game's layout (or none, before play)
    TABLE_BAD_REQUEST = 16,       // a request and requester that no step leaves
    TABLE_BAD_ALLOWANCE = 17,     // an allowance above 3, or one used before play
    TABLE_BAD_TIMES = 18,         // thinking times that neither the negotiation nor the clock gives
    TABLE_BAD_WINNER = 19,        // a winner that is no user, or one before play
    TABLE_BAD_HISTORY = 20,       // a recorded move the rules refuse, or moves before play
    TABLE_BAD_BOARD = 21,         // the board is not the start board with the history replayed
    TABLE_BAD_CHECK_STATUS = 22,  // a check status other than the history gives
    TABLE_BAD_TERMS = 23,         // bets, stake multiplier or agreed times out of their range
    TABLE_BAD_LAST_STEP = 24,     // the step to relay is no step this table could have accepted last
    TABLE_BAD_ENDING = 25,        // a winner or resignation no ending gives, or moves after the end
    TABLE_BAD_TURN_ORDER = 26,    // a user on move other than the history, request and ending give
};

// Bytes that SaveTable needs for this server now (0 when its state exceeds 4 GiB).
KELM_API unsigned int TableSnapshotSize(const KELMServer& server);
// Writes the snapshot into buffer; returns its length, or 0 (nothing written) when size is too small.
KELM_API unsigned int SaveTable(const KELMServer& server, unsigned char* buffer, unsigned int size);
// Loads a snapshot; anything but TABLE_LOADED leaves server exactly as it was, in every field.
KELM_API TableLoadResult LoadTable(KELMServer& server, const unsigned char* data, unsigned int length);

}  // namespace KELM
