#pragma once

// What a broken check of the harness does. By default it throws Broken, which kelm and the tests
// catch and report; a fuzzer installs a handler that aborts where the check broke, so that the
// crash's stack names it.
#include <stdexcept>
#include <string>

namespace harness {

struct Broken : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Called with what broke; must not return (throw or abort). Null puts the default back.
using BrokenHandler = void (*)(const std::string& what);
void OnBroken(BrokenHandler handler);

[[noreturn]] void Fail(const std::string& what);

inline void Expect(bool ok, const char* what) {
    if (!ok)
        Fail(what);
}
inline void Expect(bool ok, const std::string& what) {
    if (!ok)
        Fail(what);
}

}  // namespace harness
