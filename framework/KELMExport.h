#pragma once

// The one export switch of the library: everything else is built with hidden visibility.
#if defined(KELM_BUILDING_LIBRARY)
#define KELM_API __attribute__((visibility("default")))
// For the private members of an exported class, which the class's export would take along.
#define KELM_HIDDEN __attribute__((visibility("hidden")))
#else
#define KELM_API
#define KELM_HIDDEN
#endif
