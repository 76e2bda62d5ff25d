#pragma once

#include <cstdint>
#include <vector>

#include "Gc_Game_User.h"
#include "KELMExport.h"

// Host base of the rule settings: the table's user list and the package slots.
class KELM_API Gc_Game_Ruler {
public:
    std::int32_t m_nUserCount;          // as last given to SetUserInfos
    std::vector<Gc_Game_User> m_Users;  // copies of the host's records, in its order

    Gc_Game_Ruler();
    Gc_Game_Ruler(const Gc_Game_Ruler& other);
    Gc_Game_Ruler& operator=(const Gc_Game_Ruler& other);

    /* 0 */ virtual ~Gc_Game_Ruler();
    /* 1 */ virtual bool SetUserInfos(unsigned int count, const Gc_Game_User* const users);
    /* 2 */ virtual bool Create(const unsigned char* data, unsigned int length, int) = 0;
    /* 3 */ virtual void Reset() = 0;
    /* 4 */ virtual int Package(unsigned char* buffer, unsigned int size) const = 0;
};
