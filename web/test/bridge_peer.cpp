// The native side of the differential test: reads bridge calls, one a line ("name arg..."; numbers in
// decimal, byte strings in hex, "-" for an empty one), makes each against the native library
// through the same bridge that kelm.wasm is built from, and answers one line per call: the number,
// "-" for nothing, or the bytes or text in hex ("null" for a refusal).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "Bridge.h"

namespace {

using Function = void (*)();
// One row of the call table. The function is kept under one neutral pointer type, because a table
// cannot hold pointers of different signatures; args is what later tells which signature to cast
// it back to.
struct Entry {
    const char* name;
    const char* returns;
    const char* args;
    Function function;
};

// Built from the same macro list that declares the signatures, so X(free, "i", "h") becomes
// {"free", "i", "h", &kelm_free}: callers write the name without its kelm_ prefix.
const Entry kEntries[] = {
#define KELM_ENTRY(name, returns, args) {#name, returns, args, reinterpret_cast<Function>(&kelm_##name)},
    KELM_BRIDGE_FUNCTIONS(KELM_ENTRY)
#undef KELM_ENTRY
};

// One parsed word. The letter in Entry::args decides which member is filled; the other keeps its
// default.
struct Arg {
    int number = 0;
    std::vector<unsigned char> bytes;
};

// Takes two lowercase digits a byte, so "1f" gives 1 << 4 | 15 = 31. Odd lengths, capitals and
// other characters are refused; out may then hold the bytes read before the bad pair.
bool ParseHex(std::string_view text, std::vector<unsigned char>& out) {
    out.clear();
    if (text == "-")
        return true;
    if (text.size() % 2 != 0)
        return false;
    const auto nibble = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    };
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int hi = nibble(text[i]), lo = nibble(text[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        out.push_back(static_cast<unsigned char>(hi << 4 | lo));
    }
    return true;
}

// A function pointer may be stored as another type but must be cast back to its exact own type
// before the call, so F has to match the declaration in Bridge.h.
template <class F> F As(const Entry& e) {
    return reinterpret_cast<F>(e.function);
}

// Calls the function with its arguments, by the shape of its parameters.
int Call(const Entry& e, const std::vector<Arg>& a) {
    // Handles are plain ints to the compiler, so 'h' is folded into 'i' and one branch serves
    // both: seat's "hbii" becomes "ibii".
    std::string shape(e.args);
    for (char& c : shape)
        c = c == 'h' ? 'i' : c;
    const auto p = [&](std::size_t k) { return a[k].bytes.data(); };
    const auto n = [&](std::size_t k) { return static_cast<int>(a[k].bytes.size()); };
    const auto i = [&](std::size_t k) { return a[k].number; };
    // Tested before the general "i" case, which would call a void function through a pointer that
    // returns int.
    if (std::strcmp(e.returns, "v") == 0 && shape == "i") {
        As<void (*)(int)>(e)(i(0));
        return 0;
    }
    if (shape.empty())
        return As<int (*)()>(e)();
    if (shape == "i")
        return As<int (*)(int)>(e)(i(0));
    if (shape == "ii")
        return As<int (*)(int, int)>(e)(i(0), i(1));
    if (shape == "iii")
        return As<int (*)(int, int, int)>(e)(i(0), i(1), i(2));
    if (shape == "iib")
        return As<int (*)(int, int, KelmBytes, int)>(e)(i(0), i(1), p(2), n(2));
    if (shape == "ib")
        return As<int (*)(int, KelmBytes, int)>(e)(i(0), p(1), n(1));
    if (shape == "ibii")
        return As<int (*)(int, KelmBytes, int, int, int)>(e)(i(0), p(1), n(1), i(2), i(3));
    if (shape == "b")
        return As<int (*)(KelmBytes, int)>(e)(p(0), n(0));
    if (shape == "bb")
        return As<int (*)(KelmBytes, int, KelmBytes, int)>(e)(p(0), n(0), p(1), n(1));
    if (shape == "bi")
        return As<int (*)(KelmBytes, int, int)>(e)(p(0), n(0), i(1));
    if (shape == "bbi")
        return As<int (*)(KelmBytes, int, KelmBytes, int, int)>(e)(p(0), n(0), p(1), n(1), i(2));
    // A function added to KELM_BRIDGE_FUNCTIONS with a new parameter shape ends up here until it
    // gets a branch above.
    std::fprintf(stderr, "bridge_peer: no caller for the arguments '%s' of %s\n", e.args, e.name);
    std::exit(2);
}

std::string Hex(const unsigned char* data, int size) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (int k = 0; k < size; ++k) {
        out += digits[data[k] >> 4];
        out += digits[data[k] & 15];
    }
    return out.empty() ? "-" : out;
}

}  // namespace

int main() {
    std::ios::sync_with_stdio(false);
    std::string line;
    // Answers pile up here and go out on an empty line or at the end of input, so a caller that
    // waits for a reply must send an empty line first.
    std::string answers;
    while (std::getline(std::cin, line)) {
        if (line.empty()) {
            // An empty line asks for the answers so far.
            std::fwrite(answers.data(), 1, answers.size(), stdout);
            std::fflush(stdout);
            answers.clear();
            continue;
        }
        std::vector<std::string_view> words;
        // The views point into line and hold until the next getline. With no further space, find
        // gives npos and min turns it into the line's end. Two spaces in a row make an empty word,
        // which counts as an argument.
        for (std::size_t at = 0; at < line.size();) {
            const std::size_t end = std::min(line.find(' ', at), line.size());
            words.emplace_back(line.data() + at, end - at);
            at = end + 1;
        }
        const Entry* entry = nullptr;
        for (const Entry& e : kEntries)
            if (words[0] == e.name)
                entry = &e;
        // One word is expected for each letter, also for 'b', which becomes two C parameters only
        // in Call.
        if (entry == nullptr || words.size() != std::strlen(entry->args) + 1) {
            std::fprintf(stderr, "bridge_peer: cannot call '%s'\n", line.c_str());
            return 2;
        }
        std::vector<Arg> args(words.size() - 1);
        for (std::size_t k = 0; k < args.size(); ++k) {
            const std::string word(words[k + 1]);
            if (entry->args[k] == 'b') {
                if (!ParseHex(word, args[k].bytes)) {
                    std::fprintf(stderr, "bridge_peer: not hex: '%s'\n", word.c_str());
                    return 2;
                }
            } else {
                args[k].number = std::atoi(word.c_str());
            }
        }
        const int result = Call(*entry, args);
        // Bytes and text are fetched from kelm_out right after the call, before another answer
        // replaces them. Kinds 'i' and 'h' print the plain number, so a refusal there shows as -1,
        // not "null".
        const char kind = entry->returns[0];
        if (kind == 'v')
            answers += "-\n";
        else if (kind == 'o' || kind == 't')
            answers += (result < 0 ? std::string("null") : Hex(kelm_out(), result)) + "\n";
        else
            answers += std::to_string(result) + "\n";
    }
    std::fwrite(answers.data(), 1, answers.size(), stdout);
    return 0;
}
