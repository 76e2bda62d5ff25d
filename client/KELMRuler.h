#pragma once

// Hosts include the rule settings by this path; the class lives with the game record that keeps a copy.
#include "../game/KELMRuler.h"
