#pragma once

#include <string>

#include "../framework/Gc_Game_Step.h"
#include "../framework/KELMExport.h"
#include "StepFormats.h"

namespace KELM {

// One step's bytes, kind byte first, in a buffer the step owns alone.
class KELM_API KELMStep : public Gc_Game_Step {
public:
    unsigned char* m_pBuffer;   // null when the step is empty
    unsigned char* m_pPackage;  // m_pBuffer + 1 when the step is longer than 1 byte, else null

    KELMStep();
    KELMStep(unsigned char kind, int n);
    KELMStep(KELMStep& other);
    KELMStep& operator=(const KELMStep& other);
    ~KELMStep() override;

    bool Create(const unsigned char* data, unsigned int len) override;
    void Reset() override;
    int Package(unsigned char* out, unsigned int len) const override;
    bool IsSpecialStep() const override;
    bool ParseStep(const std::string& text) override;
    std::string ToString() const override;

    // Length of the step at data (len bytes available), or of this step's own bytes when
    // data is null and len 0; -1 when the bytes do not hold a whole step.
    int GetStepLength(const unsigned char* data, unsigned int len) const;
    // Makes a zero-filled step of a kind; n is the room for moves of a start step.
    void SetStepType(unsigned char kind, int n);
    // Whether the step is acceptable as such, before any game state is consulted.
    bool IsAvailable() const;
    // Whether the piece could make this move on an empty board.
    static bool IsNormalAvailable(const KELMStepPackage& move);

private:
    KELM_HIDDEN void Allocate(unsigned int length);
    KELM_HIDDEN int OwnLength() const;
};

}  // namespace KELM
