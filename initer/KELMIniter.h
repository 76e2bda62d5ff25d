#pragma once

#include <iosfwd>

#include "../framework/Gc_Game_Initer.h"
#include "../framework/KELMExport.h"

namespace KELM {

// Chooses the layout a game starts on: the standard opening, a random record of the layout file
// LAYOUT_FILE_NAME in the current directory, or the layout chosen last. The choice lives in
// process-wide values that the server reads right after asking. Choosing takes a process-wide lock,
// and the file is opened without waiting: a FIFO or a device there counts as no file. A host that
// reads the values itself while another thread chooses may see parts of two layouts.
class KELM_API KELMIniter : public Gc_Game_Initer {
public:
    static char m_bBlackFirst;       // side to move first: 0 red, 1 black, -1 nothing chosen yet
    static int m_nRedBet;            // red's bet, 0..65535; STANDARD_BET before any choice
    static int m_nBlackBet;          // black's bet, likewise
    static unsigned char m_bNormal;  // 1 standard opening, 0 from the file
    static char m_nMap[10][9];       // the chosen board; all empty before any choice

    // m_cReserved 0; the process-wide values are not the object's and copies leave them alone.
    KELMIniter();
    KELMIniter(const KELMIniter& other);
    KELMIniter& operator=(const KELMIniter& other);
    /* 0 */ ~KELMIniter() override;

    // The host's generic slots: the layout comes from CreateNew(mode) alone, so each answers false
    // and touches nothing.
    /* 1 */ bool CreateNew(const Gc_Game_Ruler& ruler, int ignored) override;
    /* 2 */ bool Load(std::istream& in) override;
    /* 3 */ bool Save(std::ostream& out) const override;

    // Chooses the layout into the process-wide values for a start mode: MODE_STANDARD the opening;
    // MODE_LAYOUT_FILE a record drawn with rand() from the file, the opening when the file offers
    // none (missing, not a regular file, wrong magic, no records, the drawn record cut short or its
    // first mover neither side); any mode above, the layout chosen last by any table, the opening
    // before the first. Always true. Reads the file afresh on every call.
    bool CreateNew(unsigned char mode);
    // Takes a user's name and number (text may be null); always true, and no choice depends on them.
    bool SetRandSeed(const char* text, int value);
};

}  // namespace KELM
