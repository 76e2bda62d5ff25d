#pragma once

#include <cstdint>
#include <vector>

#include "Gc_Game_User.h"
#include "KELMExport.h"

// Host base of the rule settings: the table's user list and the package slots. The slots keep the
// host's order; each runs on the caller's thread and touches this object alone.
class KELM_API Gc_Game_Ruler {
public:
    std::int32_t m_nUserCount;          // as last given to SetUserInfos
    std::vector<Gc_Game_User> m_Users;  // copies of the host's records, in its order

    // No users; copies hold lists of their own.
    Gc_Game_Ruler();
    Gc_Game_Ruler(const Gc_Game_Ruler& other);
    Gc_Game_Ruler& operator=(const Gc_Game_Ruler& other);

    // Releases the user list.
    /* 0 */ virtual ~Gc_Game_Ruler();
    // Replaces the list with copies of the count records at users (read during the call only) and
    // stores count; always true. Allocates the list.
    /* 1 */ virtual bool SetUserInfos(unsigned int count, const Gc_Game_User* const users);
    // Reads the settings from a package of length bytes at data; false, nothing changed, when it is
    // short. ignored is the host's and read by nothing.
    /* 2 */ virtual bool Create(const unsigned char* data, unsigned int length, int ignored) = 0;
    // Puts the settings back to their defaults; the user list stays.
    /* 3 */ virtual void Reset() = 0;
    // With buffer null and size 0, the package's length; else writes the package into buffer (size
    // bytes of room) and answers 0, or -1, writing nothing, when it does not fit.
    /* 4 */ virtual int Package(unsigned char* buffer, unsigned int size) const = 0;
};
