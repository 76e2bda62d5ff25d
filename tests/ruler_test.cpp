// The rule settings object and its 8-byte package.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "KELMLogic.h"

using KELM::KELMRuler;

namespace {

using Bytes = std::vector<unsigned char>;

// m_nReserved = -2 and m_nMode = 0x01020304, little-endian.
const Bytes kPackage = {0xFE, 0xFF, 0xFF, 0xFF, 0x04, 0x03, 0x02, 0x01};

Gc_Game_User NamedUser(char initial, std::int32_t id) {
    Gc_Game_User user;
    user.szName[0] = initial;
    user.nUserId = id;
    return user;
}

}  // namespace

// The host creates the object through the plain C factory and sends its package as it comes.
TEST(Ruler, FactoryObjectPackagesAsTheDefaults) {
    std::unique_ptr<Gc_Game_Ruler> ruler(CreateRulerObject());
    ASSERT_NE(ruler, nullptr);
    auto* own = dynamic_cast<KELMRuler*>(ruler.get());
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->m_nReserved, 0);
    EXPECT_EQ(own->m_nMode, 1);
    EXPECT_EQ(own->m_nUserCount, 0);
    EXPECT_TRUE(own->m_Users.empty());

    EXPECT_EQ(ruler->Package(nullptr, 0), 8);
    Bytes out(8, 0xCC);
    EXPECT_EQ(ruler->Package(out.data(), 8), 0);
    EXPECT_EQ(out, (Bytes{0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00}));
}

// Create reads two little-endian values, ignores what follows, and keeps the old values when
// the buffer cannot hold them.
TEST(Ruler, CreateReadsTheFirstEightBytesOrRefusesAndKeepsTheValues) {
    KELMRuler ruler;
    Gc_Game_Ruler& base = ruler;
    Bytes twelve = kPackage;
    twelve.insert(twelve.end(), {0x11, 0x22, 0x33, 0x44});
    ASSERT_TRUE(base.Create(twelve.data(), 12, 0));
    EXPECT_EQ(ruler.m_nReserved, -2);
    EXPECT_EQ(ruler.m_nMode, 0x01020304);

    const Bytes seven = {0x05, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00};
    EXPECT_FALSE(base.Create(seven.data(), 7, 0));
    EXPECT_FALSE(base.Create(nullptr, 8, 0));
    EXPECT_FALSE(base.Create(kPackage.data(), 0, 0));
    EXPECT_EQ(ruler.m_nReserved, -2);
    EXPECT_EQ(ruler.m_nMode, 0x01020304);

    // No range test: a mode outside 0..3 is stored as it came.
    const Bytes mode257 = {0x00, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00};
    ASSERT_TRUE(base.Create(mode257.data(), 8, 0));
    EXPECT_EQ(ruler.m_nMode, 257);
}

struct PackageCase {
    const char* name;
    bool nullBuffer;
    unsigned len;
    int expected;
};

// Package measures with (null, 0), writes exactly 8 bytes into a usable buffer and answers 0,
// and writes nothing into anything else.
TEST(Ruler, PackageFollowsTheBufferRules) {
    KELMRuler ruler;
    ASSERT_TRUE(ruler.Create(kPackage.data(), 8, 0));
    const PackageCase cases[] = {
        {"measure", true, 0, 8},          {"buffer with length 0", false, 0, -1},
        {"one byte short", false, 7, -1}, {"exact", false, 8, 0},
        {"long buffer", false, 100, 0},   {"null buffer with a length", true, 8, -1},
    };
    for (const PackageCase& c : cases) {
        Bytes out(100, 0xCC);
        EXPECT_EQ(ruler.Package(c.nullBuffer ? nullptr : out.data(), c.len), c.expected) << c.name;
        Bytes expected(100, 0xCC);
        if (!c.nullBuffer && c.expected == 0)
            std::copy(kPackage.begin(), kPackage.end(), expected.begin());
        EXPECT_EQ(out, expected) << c.name;
    }
}

// What one ruler packages, another reads back; Reset restores the defaults but not the users.
TEST(Ruler, PackageRoundTripsAndResetKeepsTheUserList) {
    KELMRuler sender;
    sender.m_nReserved = 0x7FFFFFFF;
    sender.m_nMode = -3;
    Bytes wire(8);
    ASSERT_EQ(sender.Package(wire.data(), 8), 0);
    KELMRuler receiver;
    ASSERT_TRUE(receiver.Create(wire.data(), 8, 0));
    EXPECT_EQ(receiver.m_nReserved, 0x7FFFFFFF);
    EXPECT_EQ(receiver.m_nMode, -3);

    const Gc_Game_User users[2] = {NamedUser('a', 1), NamedUser('b', 2)};
    receiver.SetUserInfos(2, users);
    Gc_Game_Ruler& base = receiver;
    base.Reset();
    EXPECT_EQ(receiver.m_nReserved, 0);
    EXPECT_EQ(receiver.m_nMode, 1);
    EXPECT_EQ(receiver.m_nUserCount, 2);
    ASSERT_EQ(receiver.m_Users.size(), 2u);
    EXPECT_EQ(receiver.m_Users[1].nUserId, 2);
}

// Copies carry both rule values as well as the user list of the base.
TEST(Ruler, CopyAndAssignmentCarryTheValuesAndTheUsers) {
    KELMRuler source;
    ASSERT_TRUE(source.Create(kPackage.data(), 8, 0));
    const Gc_Game_User user = NamedUser('c', 3);
    source.SetUserInfos(1, &user);

    const KELMRuler copy(source);
    KELMRuler assigned;
    EXPECT_EQ(&(assigned = source), &assigned);
    for (const KELMRuler* r : {&copy, static_cast<const KELMRuler*>(&assigned)}) {
        EXPECT_EQ(r->m_nReserved, -2);
        EXPECT_EQ(r->m_nMode, 0x01020304);
        EXPECT_EQ(r->m_nUserCount, 1);
        ASSERT_EQ(r->m_Users.size(), 1u);
        EXPECT_EQ(r->m_Users[0].nUserId, 3);
        Bytes out(8);
        EXPECT_EQ(r->Package(out.data(), 8), 0);
        EXPECT_EQ(out, kPackage);
    }
}
