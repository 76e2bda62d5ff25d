// The module's entry. On this platform the host's class library needs no registration, so
// loading and unloading the library need nothing beyond the factories.
#include "KELMFactories.h"

#include <new>

#include "../client/KELMRuler.h"
#include "../server/KELMServer.h"

extern "C" {

Gc_Game_Ruler* CreateRulerObject() {
    return new (std::nothrow) KELM::KELMRuler();
}

Gc_Game_Server* CreateGameServerObject() {
    return new (std::nothrow) KELM::KELMServer();
}
}
