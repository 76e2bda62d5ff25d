#pragma once

#include "../framework/Gc_Game_Ruler.h"
#include "../framework/Gc_Game_Server.h"
#include "../framework/KELMExport.h"

// The module's factories, under their plain C names. The caller owns what they return and
// destroys it through the virtual destructor; null when the allocation yields nothing. Any thread
// may call them.
extern "C" {
// A new KELMRuler with its defaults.
KELM_API Gc_Game_Ruler* CreateRulerObject();
// A new KELMServer: no users, no game begun, the default terms.
KELM_API Gc_Game_Server* CreateGameServerObject();
}
