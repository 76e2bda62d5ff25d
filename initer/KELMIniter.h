#pragma once

#include <iosfwd>

#include "../framework/Gc_Game_Initer.h"
#include "../framework/KELMExport.h"

namespace KELM {

// Chooses the layout a game starts on: the standard opening, a random record of "map.kelm" in
// the current directory, or the layout chosen last. The choice lives in process-wide values
// that the server reads right after asking.
class KELM_API KELMIniter : public Gc_Game_Initer {
public:
    static char m_bBlackFirst;  // side to move first: 0 red, 1 black, -1 nothing chosen yet
    static int m_nRedBet;
    static int m_nBlackBet;
    static unsigned char m_bNormal;  // 1 standard opening, 0 from the file
    static char m_nMap[10][9];

    KELMIniter();
    KELMIniter(const KELMIniter& other);
    KELMIniter& operator=(const KELMIniter& other);
    ~KELMIniter() override;

    bool CreateNew(const Gc_Game_Ruler& ruler, int) override;
    bool Load(std::istream& in) override;
    bool Save(std::ostream& out) const override;

    // mode 0 standard, 1 random record of the file, 2 and above the layout chosen last.
    bool CreateNew(unsigned char mode);
    bool SetRandSeed(const char* text, int value);
};

}  // namespace KELM
