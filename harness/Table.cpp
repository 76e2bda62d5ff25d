/*
 * Drives one table through whole games and cross-checks the parties at it. Send passes a user's
 * step to the server, fetches the step to relay and feeds that to the clients and the spectator,
 * whose results must equal the server's. With migrate, the server is rebuilt from its snapshot
 * before each step, while a shadow server that never moves gets the same calls and must stay
 * identical. Begin has to come before steps are sent, and Settle before EndGame clears the game.
 * With checks on, Check compares the followers and a fresh joiner with the server.
 */
#include "Table.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

using namespace KELM;

namespace harness {

namespace {

// Held when there is a lock to hold.
class MaybeLock {
public:
    // A null lock makes this a no-op, so callers need no branch of their own. The mutex must
    // outlive the object.
    explicit MaybeLock(std::mutex* lock) : m_pLock(lock) {
        if (m_pLock != nullptr)
            m_pLock->lock();
    }
    ~MaybeLock() {
        if (m_pLock != nullptr)
            m_pLock->unlock();
    }
    MaybeLock(const MaybeLock&) = delete;
    MaybeLock& operator=(const MaybeLock&) = delete;

private:
    std::mutex* m_pLock;
};

// The length the step sent has by its kind; what the server relays is that much of it.
std::size_t OwnLength(const unsigned char* step, unsigned length) {
    // Reads the first byte, so the step must hold at least one. The minimum keeps the result
    // within what was sent, and kinds not listed count at full length.
    const unsigned char kind = step[0];
    if (kind == STEP_SETTING || kind == STEP_MOVE || kind == STEP_REQUEST)
        return std::min<std::size_t>(StepSize(kind), length);
    return length;
}

// The smaller stake basis, 4000, is below the 5000 bound of STAKE_ROWS, so these users play at
// rate 2.
const Gc_Game_User* DefaultUsers() {
    static const Gc_Game_User users[2] = {MakeUser("east", 1, 4000), MakeUser("west", 2, 250000)};
    return users;
}

}  // namespace

// A counter added to Tally has to be added here too, or totals summed over several tables lose it.
void Tally::Add(const Tally& o) {
    steps += o.steps;
    moves += o.moves;
    refused += o.refused;
    checks += o.checks;
    perpetual += o.perpetual;
    takeBacks += o.takeBacks;
    joiners += o.joiners;
    games += o.games;
    migrations += o.migrations;
    for (int i = 0; i < kEndings; ++i)
        endings[i] += o.endings[i];
}

Table::Table(const Gc_Game_User* users, TableOptions options)
    : m_Options(options), m_pOwned(CreateGameServerObject()),
      m_pServer(static_cast<KELMServer*>(m_pOwned.get())), m_pOwnedRuler(CreateRulerObject()),
      m_pRuler(static_cast<KELMRuler*>(m_pOwnedRuler.get())) {
    // The casts pass a null through, so this one check covers both factories.
    Expect(m_pServer != nullptr && m_pRuler != nullptr, "the module's factories gave no object");
    std::copy(users, users + 2, m_Users);
    m_pServer->SetUserInfos(2, m_Users);
    if (m_Options.checks)
        m_pBefore = std::make_unique<Before>();
    // The shadow gets the same users as the server, since Mirror compares the two snapshots byte
    // for byte.
    if (m_Options.migrate) {
        m_pShadow = std::make_unique<KELMServer>();
        m_pShadow->SetUserInfos(2, m_Users);
    }
    for (KELMClient& c : m_Clients)
        c.SetUserInfos(2, m_Users);
}

Table::Table(TableOptions options) : Table(DefaultUsers(), options) {}

Table::~Table() = default;

// The mode stays in the table's ruler, so a later Begin without an argument uses it again.
void Table::Begin(int rulerMode) {
    Ruler().m_nMode = rulerMode;
    Begin();
}

void Table::Begin() {
    {
        // The inner block frees the lock before the comparisons and the clients' own starts, which
        // do not need it.
        const MaybeLock lock(m_Options.startLock);
        Migrate();
        Expect(Server().BeginGame(Ruler(), 0), "BeginGame refused");
        Expect(!m_pShadow || m_pShadow->BeginGame(Ruler(), 0), "the shadow server's BeginGame refused");
    }
    m_bOver = false;  // BeginGame ends the game before as EndGame does
    // Dropped before Check runs, which would otherwise compare a spectator of the earlier game
    // with the new one.
    m_pSpectator.reset();
    Mirror();
    if (m_Options.clients)
        for (KELMClient& c : m_Clients)
            Begin(c);
    // Clients that load the status follow from the first settings step; the others wait until Send
    // relays a start package.
    m_bClientsInGame = m_Options.clients && m_Options.clientsLoadStatus;
    Check();
}

// Sends the same settings twice. Turn() is read again for the second send, so the reply comes from
// whoever is on move after the proposal. Only the first result is checked here; the second goes to
// the caller.
Gc_Game_StepResult Table::Agree(const Bytes& setting) {
    Expect(Send(Turn(), setting) == GSR_CONTINUE && !Game().m_bStarted, "a settings proposal was refused");
    return Send(Turn(), setting);
}

// A start can depend on the layout chosen last in the process. The lock spans both servers' steps,
// so no other table sharing it can start a game between them and make the shadow differ.
inline Gc_Game_StepResult Table::StepServers(int user, const unsigned char* step, unsigned length) {
    const MaybeLock lock(Game().m_bStarted ? nullptr : m_Options.startLock);  // this step may start the game
    const Gc_Game_StepResult result = Server().Step(user, step, length);
    Expect(!m_pShadow || m_pShadow->Step(user, step, length) == result,
           "a moved table answers a step otherwise");
    return result;
}

// The state to compare with is taken first, then the server moves and steps, and only an accepted
// step goes on to the followers. A refused step returns early, so clients and spectator never see
// it.
Gc_Game_StepResult Table::Send(int user, const unsigned char* step, unsigned length) {
    ++m_Tally.steps;
    const bool checks = m_Options.checks;
    // A null or empty step is still sent on to the server; kind 0 merely keeps this function from
    // reading it.
    const unsigned char kind = step != nullptr && length > 0 ? step[0] : 0;
    const bool ended = checks && m_bOver;
    int requester = -1, clockTime = 0;
    if (checks) {
        m_pBefore->relay = LastStep(Server());
        // Taken before the step, which may itself settle the open request.
        requester = Game().m_nRequester;
        clockTime = Server().m_nClockTime;
        // The whole game is copied only when a step after the end is to be tested, which spares
        // ordinary steps the cost.
        if (ended)
            m_pBefore->game = Game();
    }
    if (m_pShadow)
        Migrate();
    const Gc_Game_StepResult result = StepServers(user, step, length);
    if (m_pShadow)
        Mirror();
    if (ended) {
        Expect(result == GSR_INVALID, "a step was accepted after a game-over result");
        const char* d = Difference(m_pBefore->game, Game());
        Expect(d == nullptr && Server().m_nClockTime == clockTime,
               std::string("a step after a game-over result changed ") + (d ? d : "the clock"));
    }
    if (result == GSR_INVALID) {
        ++m_Tally.refused;
        if (checks) {
            Expect(LastStep(Server()) == m_pBefore->relay, "a refused step replaced the step to relay");
            Check();
        }
        return result;
    }
    // With a request open, an accepted request step whose user byte is not 0xFF is an acceptance.
    // The length test comes before step[2] is read.
    if (checks)
        Expect(
            !(kind == STEP_REQUEST && requester != -1 && length >= 3 && step[2] != 0xFF && user == requester),
            "an acceptance came from the requester");
    // A game-over result before play began, as when settings are declined, does not set this, so
    // later steps are not expected to be refused.
    m_bOver = result == GSR_GAMEOVER && Game().m_bStarted == 1;

    // The buffer keeps its size, so that fetching a move's step allocates nothing.
    if (m_Relay.size() < 16)
        m_Relay.resize(16);
    int relayLength = Server().GetLastStep(0, m_Relay.data(), static_cast<int>(m_Relay.size()), 0, 0);
    // A negative length is taken to mean that the buffer is too small: a call with null asks for
    // the length, and the fetch is repeated. The larger buffer is kept for later steps.
    if (relayLength < 0) {
        relayLength = Server().GetLastStep(0, nullptr, 0, 0, 0);
        Expect(relayLength > 0, "no step to relay");
        m_Relay.resize(static_cast<std::size_t>(relayLength));
        Expect(Server().GetLastStep(0, m_Relay.data(), relayLength, 0, 0) == relayLength,
               "the step to relay");
    }
    Expect(relayLength > 0, "no step to relay");
    m_RelayLength = static_cast<std::size_t>(relayLength);
    const unsigned char* relay = m_Relay.data();
    const bool start = relay[0] == STEP_START;
    // A start package brings the clients in even if they sat out the settings; from then on they
    // follow each accepted step.
    const bool clients = m_Options.clients && (m_bClientsInGame || start);
    m_bClientsInGame = clients;
    if (checks) {
        // Bytes past the step's own length are not part of it.
        Expect(start || (m_RelayLength == OwnLength(step, length) &&
                         std::equal(relay, relay + m_RelayLength, step)),
               "the relayed step is not the step sent");
        KELMStep relayed;
        Expect(relayed.Create(relay, static_cast<unsigned>(m_RelayLength)), "the relayed step is no step");
        for (KELMClient& c : m_Clients) {
            // A start package comes from the server and not from a user, so each client takes it
            // as the user its own game has on move.
            const int as = start ? c.m_Game.m_nTurn : user;
            // The host's route through a KELMStep judges the relayed step as the bytes do.
            Expect(!clients || (c.CheckStep(as, relayed) == 0 && c.IsUserOnStep(as)),
                   "a client refuses the relayed step");
        }
    }
    // Runs after the checks above, because Step changes the client's state and the same step could
    // then be judged differently.
    const auto follow = [&](KELMClient& c, const char* what) {
        const int as = start ? c.m_Game.m_nTurn : user;
        Expect(c.Step(as, relay, static_cast<unsigned>(m_RelayLength)) == result, what);
    };
    if (clients)
        for (KELMClient& c : m_Clients)
            follow(c, "a client's result differs from the server's");
    if (m_pSpectator)
        follow(*m_pSpectator, "the spectator's result differs from the server's");
    if (!start && kind == STEP_MOVE) {
        ++m_Tally.moves;
        // Indexed by the mover, and only for a game that goes on, so a move that ends the game is
        // not tallied as a check.
        if (result == GSR_CONTINUE && Game().m_nJiangStatus[user] == JIANG_CHECK)
            ++m_Tally.checks;
    }
    if (checks)
        Check();
    return result;
}

void Table::Check() {
    if (!m_Options.checks)
        return;
    const KELMGame& g = Game();
    // Clients not yet in the game have no state worth comparing, so they are left out.
    if (m_bClientsInGame)
        for (const KELMClient& c : m_Clients)
            if (const char* d = Difference(g, c.m_Game, kFollower))
                Fail(std::string("a client differs from the server in ") + d);
    if (m_pSpectator)
        if (const char* d = Difference(g, m_pSpectator->m_Game, kSpectator))
            Fail(std::string("the spectator differs from the server in ") + d);
    Expect(BoardIsReplayedHistory(g), "the board is not the start board with the history replayed");
    // A late joiner from the status package equals the server, check status included.
    Bytes status = Status(Server(), g.m_nTurn < 0 ? 0 : g.m_nTurn);
    KELMClient joiner;
    Expect(joiner.RestoreGame(status.data(), static_cast<unsigned>(status.size()), 0),
           "a status package of the server is refused");
    if (const char* d = Difference(g, joiner.m_Game, kJoiner))
        Fail(std::string("a late joiner differs from the server in ") + d);
    // kJoiner leaves the winner out of the comparison above, so it is tested on its own here.
    Expect(joiner.m_Game.m_nWinner == -1, "a late joiner has a winner");
}

// Settles on the server and compares the records as raw bytes with the expected ones, which are
// cleared first; fields the rules do not set must therefore come back zero too. The game is
// tallied under the ending the caller names.
Scores Table::Settle(Ending how, int leaver) {
    Scores got;
    Gc_Game_Score want[2];
    // Both kinds of settlement are tried on both servers, whatever the ending, with user 0
    // standing in when no leaver is given. The records written here are scratch: the call for the
    // actual ending overwrites them below.
    if (m_pShadow) {
        Gc_Game_Score shadow[2];
        const int anyone = leaver == 1 ? 1 : 0;
        Expect(m_pShadow->SettleEscape(shadow, 2, anyone) == 0 &&
                   Server().SettleEscape(got.records, 2, anyone) == 0 &&
                   std::memcmp(got.records, shadow, sizeof shadow) == 0,
               "a moved table settles an escape otherwise");
        Expect(m_pShadow->SettleGame(shadow, 2) && Server().SettleGame(got.records, 2) &&
                   std::memcmp(got.records, shadow, sizeof shadow) == 0,
               "a moved table settles otherwise");
    }
    if (how == kEscape) {
        Expect(leaver == 0 || leaver == 1, "an escape names no user");
        Expect(Server().SettleEscape(got.records, 2, leaver) == 0, "SettleEscape refused");
        ExpectedEscape(Server(), leaver, want);
    } else {
        Expect(Server().SettleGame(got.records, 2), "SettleGame refused");
        ExpectedSettlement(Server(), want);
    }
    Expect(std::memcmp(got.records, want, sizeof want) == 0,
           "the settlement differs from the settlement rules");
    ++m_Tally.games;
    ++m_Tally.endings[how];
    return got;
}

void Table::EndGame() {
    Server().EndGame();
    if (m_pShadow)
        m_pShadow->EndGame();
    m_bOver = false;
    m_bClientsInGame = false;
    // Compares the servers once both have ended, so state left behind by only one of them shows
    // up.
    Mirror();
    if (m_Options.clients)
        for (KELMClient& c : m_Clients)
            c.EndGame();
    m_pSpectator.reset();
}

// Replaces one seat's client with a new one in mid-game, as after a lost connection. It gets
// users, a begun game and the server's status in that order, and later relayed steps must fit it
// as they fit the client before. seat must be a valid index of m_Clients.
void Table::Rejoin(int seat) {
    ++m_Tally.joiners;
    KELMClient fresh;
    fresh.SetUserInfos(2, m_Users);
    m_Clients[seat] = fresh;
    Expect(m_Clients[seat].BeginGame(Ruler()), "a client's BeginGame refused");
    Follow(m_Clients[seat]);
    Check();
}

// The spectator is restored from the status package alone, with no BeginGame before it. It then
// follows each accepted step until Begin or EndGame drops it, and a second call replaces it.
Bytes Table::Watch() {
    Bytes status = Status(Server(), 0);
    m_pSpectator = std::make_unique<KELMClient>();
    m_pSpectator->SetUserInfos(2, m_Users);
    Expect(m_pSpectator->RestoreGame(status.data(), static_cast<unsigned>(status.size()), 0),
           "the spectator cannot restore the server's status package");
    Check();
    return status;
}

void Table::Begin(KELMClient& c) {
    Expect(c.BeginGame(Ruler()), "a client's BeginGame refused");
    // Without this option the client keeps its freshly begun state until a start package arrives.
    if (m_Options.clientsLoadStatus)
        Follow(c);
}

void Table::Follow(KELMClient& c) {
    Bytes status = Status(Server(), 0);
    Expect(c.RestoreGame(status.data(), static_cast<unsigned>(status.size()), 0),
           "a client refuses the server's status package");
    // Only the server charges the clock; a follower takes the times it was given. The host's other
    // client slots answer and change nothing, which the checks after the step see.
    Expect(c.SetGameStatus(status.data(), static_cast<unsigned>(status.size())) && c.Retract(1),
           "a client's SetGameStatus or Retract refused");
}

// With migrate, the table moves into a freshly made server at the same address: whatever the
// driver holds of it stays valid, and nothing of the old object survives but its snapshot.
void Table::Migrate() {
    if (!m_Options.migrate)
        return;
    // The snapshot must be complete before the destructor runs, as nothing else carries the table
    // across.
    const Bytes snapshot = Snapshot(Server());
    KELMServer* server = m_pServer;
    // The storage still belongs to m_pOwned, which later destroys whichever object lives there.
    // This needs the factory's object to be exactly a KELMServer, not a larger derived type.
    server->~KELMServer();
    new (server) KELMServer();
    Expect(LoadTable(*server, snapshot.data(), static_cast<unsigned>(snapshot.size())) == TABLE_LOADED,
           "a table's own snapshot was refused");
    // Saving again shows that loading lost nothing the snapshot holds; state outside the snapshot
    // is caught by comparing with the shadow.
    Expect(Snapshot(*server) == snapshot, "a loaded snapshot saves back differently");
    ++m_Tally.migrations;
}

void Table::Mirror() {
    if (!m_pShadow)
        return;
    Expect(Snapshot(Server()) == Snapshot(*m_pShadow), "a moved table differs from its shadow");
    // Users -1 and 2 have no seat; the servers must agree on them as well.
    for (int user = -1; user <= 2; ++user)
        Expect(Server().IsUserOnStep(user) == m_pShadow->IsUserOnStep(user), "a moved table's turn differs");
}

// Asks for the length with a null buffer, then writes. The second call must report the same
// length, so the server may not change in between.
Bytes Status(Gc_Game_Server& server, int user, bool flag) {
    const int need = server.GetGameStatus(user, nullptr, 0, flag, 0, 0);
    Expect(need >= static_cast<int>(START_PACKAGE_SIZE), "status length");
    Bytes out(static_cast<std::size_t>(need));
    Expect(server.GetGameStatus(user, out.data(), static_cast<unsigned>(out.size()), flag, 0, 0) == need,
           "status written");
    return out;
}

// Returns an empty vector when there is no step, so Send can compare before and after a refused
// step even at a table that has relayed nothing.
Bytes LastStep(Gc_Game_Server& server) {
    const int length = server.GetLastStep(0, nullptr, 0, 0, 0);
    if (length <= 0)
        return {};
    Bytes out(static_cast<std::size_t>(length));
    Expect(server.GetLastStep(0, out.data(), length, 0, 0) == length, "last step written");
    return out;
}

// SaveTable must fill exactly the size announced; a shorter result would leave zero bytes at the
// end that later comparisons would take for content.
Bytes Snapshot(const KELMServer& server) {
    Bytes out(TableSnapshotSize(server));
    Expect(SaveTable(server, out.data(), static_cast<unsigned>(out.size())) == out.size(), "SaveTable");
    return out;
}

}  // namespace harness
