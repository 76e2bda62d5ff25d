#pragma once

// The one export switch of the library: everything else is built with hidden visibility.
#if defined(KELM_BUILDING_LIBRARY)
#define KELM_API __attribute__((visibility("default")))
#else
#define KELM_API
#endif
