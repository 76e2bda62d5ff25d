// User records and the user list that the ruler, client and server bases share.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "KELMLogic.h"

namespace {

using Bytes = std::array<unsigned char, sizeof(Gc_Game_User)>;

Bytes BytesOf(const Gc_Game_User& user) {
    Bytes bytes;
    std::memcpy(bytes.data(), &user, bytes.size());
    return bytes;
}

// A record whose every byte is set, so that a copy which drops or re-initialises a host field shows.
Gc_Game_User MakeUser(const char* name, std::int32_t id, unsigned char fill) {
    Gc_Game_User user;
    std::memset(static_cast<void*>(&user), fill, sizeof user);
    std::memset(user.szName, 0, sizeof user.szName);
    std::memcpy(user.szName, name, std::min(std::strlen(name), sizeof user.szName - 1));
    user.nUserId = id;
    user.nStakeBasis = 100 + fill;
    user.nSeedValue = 200 + fill;
    return user;
}

// The empty record: name all 0, the fields at 32 and 36 read -1, every other byte 0.
Bytes EmptyRecordBytes() {
    Bytes bytes{};
    for (int i = 32; i < 40; ++i)
        bytes[i] = 0xFF;
    return bytes;
}

void ExpectSameRecords(const std::vector<Gc_Game_User>& list, const std::vector<Gc_Game_User>& expected) {
    ASSERT_EQ(list.size(), expected.size());
    for (std::size_t i = 0; i < list.size(); ++i)
        EXPECT_EQ(BytesOf(list[i]), BytesOf(expected[i])) << "entry " << i;
}

}  // namespace

// A record that does not start out as the empty record is taken by the host for a seated user.
TEST(UserRecord, DefaultIsTheEmptyRecordByteForByte) {
    const Gc_Game_User user;
    EXPECT_EQ(BytesOf(user), EmptyRecordBytes());
    // Little-endian as the host writes it: -1 at 36, then 0x01020304 at 56 reads 04 03 02 01.
    Gc_Game_User stake;
    stake.nStakeBasis = 0x01020304;
    const Bytes bytes = BytesOf(stake);
    EXPECT_EQ(bytes[56], 0x04);
    EXPECT_EQ(bytes[59], 0x01);
}

// The three bases must share one list logic: the same records, count and replacement in each.
TEST(SetUserInfos, RulerClientAndServerStoreCopiesInOrderAndReplaceTheWholeList) {
    const std::vector<Gc_Game_User> first = {MakeUser("alice", 11, 0x5A), MakeUser("bob", 12, 0x33)};
    const std::vector<Gc_Game_User> second = {MakeUser("carol", 13, 0x77)};

    KELM::KELMRuler ruler;
    KELM::KELMClient client;
    std::unique_ptr<Gc_Game_Server> server(CreateGameServerObject());
    ASSERT_NE(server, nullptr);
    Gc_Game_Ruler& rulerBase = ruler;
    Gc_Game_Client& clientBase = client;

    // The second call replaces, never appends to, the first list.
    for (const std::vector<Gc_Game_User>* list : {&first, &second}) {
        const auto count = static_cast<unsigned int>(list->size());
        EXPECT_TRUE(rulerBase.SetUserInfos(count, list->data()));
        EXPECT_TRUE(clientBase.SetUserInfos(count, list->data()));
        EXPECT_TRUE(server->SetUserInfos(static_cast<int>(count), list->data()));
        EXPECT_EQ(ruler.m_nUserCount, static_cast<std::int32_t>(count));
        EXPECT_EQ(client.m_nUserCount, static_cast<std::int32_t>(count));
        EXPECT_EQ(server->m_nUserCount, static_cast<std::int32_t>(count));
        ExpectSameRecords(ruler.m_Users, *list);
        ExpectSameRecords(client.m_Users, *list);
        ExpectSameRecords(server->m_Users, *list);
    }
}

// A count of 0 must empty a list that held users, and read nothing from the (null) records.
TEST(SetUserInfos, ZeroCountEmptiesTheListWithoutReadingRecords) {
    const Gc_Game_User users[2] = {MakeUser("alice", 1, 1), MakeUser("bob", 2, 2)};
    KELM::KELMRuler ruler;
    KELM::KELMClient client;
    KELM::KELMServer server;
    ruler.SetUserInfos(2, users);
    client.SetUserInfos(2, users);
    server.SetUserInfos(2, users);

    EXPECT_TRUE(ruler.SetUserInfos(0, nullptr));
    EXPECT_TRUE(client.SetUserInfos(0, nullptr));
    EXPECT_TRUE(server.SetUserInfos(0, nullptr));
    EXPECT_EQ(ruler.m_nUserCount, 0);
    EXPECT_EQ(client.m_nUserCount, 0);
    EXPECT_EQ(server.m_nUserCount, 0);
    EXPECT_TRUE(ruler.m_Users.empty());
    EXPECT_TRUE(client.m_Users.empty());
    EXPECT_TRUE(server.m_Users.empty());
}

// The server's count is signed: a negative count read as unsigned would copy billions of records.
TEST(SetUserInfos, ServerNegativeCountStoresTheCountAndAnEmptyList) {
    const Gc_Game_User users[2] = {MakeUser("alice", 1, 1), MakeUser("bob", 2, 2)};
    std::unique_ptr<Gc_Game_Server> server(CreateGameServerObject());
    ASSERT_NE(server, nullptr);
    server->SetUserInfos(2, users);

    EXPECT_TRUE(server->SetUserInfos(-3, users));
    EXPECT_EQ(server->m_nUserCount, -3);
    EXPECT_TRUE(server->m_Users.empty());
}

// Entries that describe no user must become the empty record, whatever else the host left in them.
template <typename Owner> void CheckUpdateBlanksFreeEntries(Owner& owner) {
    std::vector<Gc_Game_User> given = {MakeUser("alice", 7, 0x11), MakeUser("", 8, 0x22),
                                       MakeUser("dave", -1, 0x33)};
    // A name whose first byte is 0 is empty even with text behind it.
    std::strcpy(given[1].szName + 1, "ghost");
    owner.SetUserInfos(2, given.data());

    EXPECT_TRUE(owner.UpdateUserInfos(3, given.data()));
    ASSERT_EQ(owner.m_Users.size(), 3u);
    EXPECT_EQ(BytesOf(owner.m_Users[0]), BytesOf(given[0]));
    EXPECT_EQ(BytesOf(owner.m_Users[1]), EmptyRecordBytes());
    EXPECT_EQ(BytesOf(owner.m_Users[2]), EmptyRecordBytes());
    EXPECT_EQ(owner.m_Users[2].nHost32, -1);
    EXPECT_EQ(owner.m_Users[2].nStakeBasis, 0);
    EXPECT_EQ(owner.m_Users[2].nSeedValue, 0);
    // The count belongs to SetUserInfos alone.
    EXPECT_EQ(owner.m_nUserCount, 2);

    // Replacing, not merging: one entry after a list of three, the count still untouched.
    EXPECT_TRUE(owner.UpdateUserInfos(1, given.data() + 2));
    ASSERT_EQ(owner.m_Users.size(), 1u);
    EXPECT_EQ(BytesOf(owner.m_Users[0]), EmptyRecordBytes());
    EXPECT_EQ(owner.m_nUserCount, 2);

    EXPECT_TRUE(owner.UpdateUserInfos(0, nullptr));
    EXPECT_TRUE(owner.m_Users.empty());
    EXPECT_EQ(owner.m_nUserCount, 2);
}

TEST(UpdateUserInfos, ClientBlanksFreeEntriesAndKeepsTheCount) {
    KELM::KELMClient client;
    Gc_Game_Client& base = client;
    CheckUpdateBlanksFreeEntries(base);
}

TEST(UpdateUserInfos, ServerBlanksFreeEntriesAndKeepsTheCount) {
    std::unique_ptr<Gc_Game_Server> server(CreateGameServerObject());
    ASSERT_NE(server, nullptr);
    CheckUpdateBlanksFreeEntries(*server);
}

// A copy sharing storage with its source would change, or dangle, when the source's list is replaced.
TEST(UserList, CopiesOwnTheirListIndependently) {
    const std::vector<Gc_Game_User> two = {MakeUser("alice", 1, 0x41), MakeUser("bob", 2, 0x42)};
    const Gc_Game_User other = MakeUser("zed", 9, 0x43);

    auto source = std::make_unique<KELM::KELMRuler>();
    source->SetUserInfos(2, two.data());
    KELM::KELMRuler copied(*source);
    KELM::KELMRuler assigned;
    assigned.SetUserInfos(1, &other);
    assigned = *source;

    source->SetUserInfos(1, &other);
    source.reset();
    EXPECT_EQ(copied.m_nUserCount, 2);
    EXPECT_EQ(assigned.m_nUserCount, 2);
    ExpectSameRecords(copied.m_Users, two);
    ExpectSameRecords(assigned.m_Users, two);

    // Self-assignment that clears before copying would lose the list.
    KELM::KELMRuler& alias = copied;
    EXPECT_EQ(&(copied = alias), &copied);
    ExpectSameRecords(copied.m_Users, two);

    KELM::KELMClient client;
    client.SetUserInfos(2, two.data());
    KELM::KELMClient clientCopy(client);
    client.SetUserInfos(1, &other);
    EXPECT_EQ(clientCopy.m_nUserCount, 2);
    ExpectSameRecords(clientCopy.m_Users, two);
}
