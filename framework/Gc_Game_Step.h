#pragma once

#include <string>

#include "KELMExport.h"

// Host base of a step: one byte record that users send each other, kind byte first. The slots keep
// the host's order; each runs on the caller's thread and touches this object alone.
class KELM_API Gc_Game_Step {
public:
    // Frees the step's bytes.
    /* 0 */ virtual ~Gc_Game_Step();
    // Copies the one step at the start of data, len bytes there; false, the step unchanged, when
    // they hold no whole step.
    /* 1 */ virtual bool Create(const unsigned char* data, unsigned int len) = 0;
    // Makes the step empty.
    /* 2 */ virtual void Reset() = 0;
    // With out null and len 0, the step's length; else copies the step into out (len bytes of room)
    // and answers its length, or -1, writing nothing, when it is empty or does not fit.
    /* 3 */ virtual int Package(unsigned char* out, unsigned int len) const = 0;
    // Whether the host must treat the step apart from the game's steps.
    /* 4 */ virtual bool IsSpecialStep() const = 0;
    // Makes the step from its text form; false when text is none.
    /* 5 */ virtual bool ParseStep(const std::string& text) = 0;
    // The step as text for the host to show, GBK bytes.
    /* 6 */ virtual std::string ToString() const = 0;
};
