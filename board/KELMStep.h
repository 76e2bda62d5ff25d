#pragma once

#include <string>

#include "../framework/Gc_Game_Step.h"
#include "../framework/KELMExport.h"
#include "StepFormats.h"

namespace KELM {

// One step's bytes, kind byte first, in a buffer the step owns alone; StepSize gives each kind's
// length. Used by one thread at a time. Bytes from outside are measured before they are read:
// nothing here reads or writes past a buffer for any argument. A step that keeps its buffer for a
// later step of no greater length allocates nothing; an allocation that fails throws bad_alloc and
// leaves the step empty.
class KELM_API KELMStep : public Gc_Game_Step {
public:
    unsigned char* m_pBuffer;   // null when the step is empty
    unsigned char* m_pPackage;  // m_pBuffer + 1 when the step is longer than 1 byte, else null

    // An empty step.
    KELMStep();
    // A zero-filled step of a kind, as SetStepType(kind, n) makes it.
    KELMStep(unsigned char kind, int n);
    // A copy with a buffer of its own; an empty or corrupt source gives an empty step. The source
    // is not changed.
    KELMStep(KELMStep& other);
    // A copy of a whole source; an empty or corrupt source, or the step itself, leaves it as it was.
    KELMStep& operator=(const KELMStep& other);
    /* 0 */ ~KELMStep() override;

    // Copies the one step at the start of data (len bytes there, bytes after it ignored); false,
    // the step unchanged, for null data or bytes that hold no whole step.
    /* 1 */ bool Create(const unsigned char* data, unsigned int len) override;
    // Frees the buffer; an empty step stays empty.
    /* 2 */ void Reset() override;
    // With out null and len 0, the step's length (-1 when empty); else copies it into out (len bytes
    // of room) and answers its length, or -1, writing nothing, when it is empty or does not fit.
    /* 3 */ int Package(unsigned char* out, unsigned int len) const override;
    // No step of this game needs the host's special handling: false.
    /* 4 */ bool IsSpecialStep() const override;
    // Steps have no text form that is read back: false for every text.
    /* 5 */ bool ParseStep(const std::string& text) override;
    // A move in Chinese notation, GBK, as the mover says it ("红：炮二平五"); empty for every other
    // step and for a move its piece cannot make. Allocates the string.
    /* 6 */ std::string ToString() const override;

    // Length of the step at data (len bytes available), or of this step's own bytes when data is
    // null and len 0; -1 when the bytes do not hold a whole step or the step is empty.
    int GetStepLength(const unsigned char* data, unsigned int len) const;
    // Makes a zero-filled step of a kind with room for n moves when it is a start step (n below 0 is
    // 0, above MAX_START_MOVES is MAX_START_MOVES); its length follows the count the caller writes.
    void SetStepType(unsigned char kind, int n);
    // Whether the step is acceptable before any game state is consulted: a settings or start step,
    // or a move its piece could make on an empty board.
    bool IsAvailable() const;
    // Whether the piece could make this move on an empty board: geometry alone.
    static bool IsNormalAvailable(const KELMStepPackage& move);

private:
    KELM_HIDDEN void Allocate(unsigned int length);
    KELM_HIDDEN int OwnLength() const;
};

}  // namespace KELM
