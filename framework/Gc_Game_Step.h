#pragma once

#include <string>

#include "KELMExport.h"

// Host base of a step: one byte record that users send each other.
class KELM_API Gc_Game_Step {
public:
    /* 0 */ virtual ~Gc_Game_Step();
    /* 1 */ virtual bool Create(const unsigned char* data, unsigned int len) = 0;
    /* 2 */ virtual void Reset() = 0;
    /* 3 */ virtual int Package(unsigned char* out, unsigned int len) const = 0;
    /* 4 */ virtual bool IsSpecialStep() const = 0;
    /* 5 */ virtual bool ParseStep(const std::string& text) = 0;
    /* 6 */ virtual std::string ToString() const = 0;
};
