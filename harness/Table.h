#pragma once

// One table as a host runs it: a server from the module's factory, two seated users, two clients
// that follow every step the server relays, a spectator who may join from a status package, and
// the checks that hold after every step. kelm selfplay and play, the fuzzers, the benchmarks and
// the tests all play through it. A broken check goes to Fail (Check.h).
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "Check.h"
#include "Compare.h"
#include "Endings.h"
#include "KELMLogic.h"
#include "Moves.h"
#include "Steps.h"

namespace harness {

struct TableOptions {
    // Two clients begin with every game and follow every step the server relays. Without them the
    // table is a seated server alone.
    bool clients = true;
    // Each client loads the server's status package when a game begins, and so follows the
    // settings steps too. Without, a client learns the game from the start package the server
    // relays when the settings are agreed, and the settings steps before it stay with the server.
    bool clientsLoadStatus = true;
    // After every step: each client and the spectator equal the server (but for their own fields),
    // so does a late joiner restored from a status package, the board is the history replayed, a
    // refused step leaves the step to relay alone, the relayed step is the step sent, a game that
    // ended takes nothing until EndGame, and no requester accepts its own request. Without them a
    // move step allocates nothing (the benchmarks).
    bool checks = true;
    // Before every call the server moves into a newly made one through its snapshot (SaveTable,
    // LoadTable), and a shadow server that never moves takes the same calls: both must answer and
    // save alike.
    bool migrate = false;
    // Held while a game begins and while a step may start it: the host contract has games begun
    // and started one at a time, which tables on several threads need.
    std::mutex* startLock = nullptr;
};

// A seated server alone, no clients and no checks: for tests that drive and read the server.
inline TableOptions ServerAlone() {
    TableOptions options;
    options.clients = false;
    options.checks = false;
    return options;
}

// What happened at a table. The table counts its own steps; takeBacks and perpetual are the
// driver's to count.
struct Tally {
    std::uint64_t steps = 0, moves = 0, refused = 0, checks = 0, perpetual = 0, takeBacks = 0, joiners = 0,
                  games = 0, migrations = 0;
    std::uint64_t endings[kEndings] = {};

    void Add(const Tally& other);
};

struct Scores {
    Gc_Game_Score records[2];
};

class Table {
public:
    // The two records at users are copied; the default seats "east" and "west".
    explicit Table(const Gc_Game_User* users, TableOptions options = {});
    explicit Table(TableOptions options = {});
    ~Table();
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    // The server keeps its address when it migrates.
    KELM::KELMServer& Server() { return *m_pServer; }
    const KELM::KELMServer& Server() const { return *m_pServer; }
    KELM::KELMGame& Game() { return m_pServer->m_Game; }
    const KELM::KELMGame& Game() const { return m_pServer->m_Game; }
    KELM::KELMRuler& Ruler() { return *m_pRuler; }
    KELM::KELMClient& Client(int seat) { return m_Clients[seat]; }
    const Gc_Game_User (&Users() const)[2] { return m_Users; }
    Tally& Counts() { return m_Tally; }
    int Turn() const { return Game().m_nTurn; }
    int Red() const { return Game().m_nBlackUser == 0 ? 1 : 0; }
    int Black() const { return Game().m_nBlackUser; }
    // Whether a step answered GSR_GAMEOVER for the game in play and EndGame has not come since.
    bool Over() const { return m_bOver; }

    // A new game with the ruler as it is, or in rulerMode: the server begins it and each client
    // begins and loads the server's status package, as a host seats users.
    void Begin();
    void Begin(int rulerMode);
    // The negotiation: the user on move proposes setting, the other repeats it, which starts the
    // game. The repeat's result.
    Gc_Game_StepResult Agree(const Bytes& setting);

    // A step sent by user: when the server takes it, every client and the spectator apply the
    // relayed step (a start package as from the user each has on turn). The server's result.
    Gc_Game_StepResult Send(int user, const unsigned char* step, unsigned length);
    Gc_Game_StepResult Send(int user, const Bytes& step) {
        return Send(user, step.data(), static_cast<unsigned>(step.size()));
    }
    // The step the server relayed for the last step it took.
    Bytes Relayed() const {
        return Bytes(m_Relay.begin(), m_Relay.begin() + static_cast<std::ptrdiff_t>(m_RelayLength));
    }

    // The settlement of the ended game (an escape by leaver for kEscape), held against the rules'
    // records; the ending is counted. The records the server wrote.
    Scores Settle(Ending how, int leaver = -1);
    // EndGame for the server and every client; the spectator leaves.
    void EndGame();

    // The client of a seat replaced by a new one restored from the status package mid-game.
    void Rejoin(int seat);
    // A spectator joins from the status package and follows every relayed step from then on; the
    // package it loaded.
    Bytes Watch();
    bool Watched() const { return m_pSpectator != nullptr; }
    KELM::KELMClient* Spectator() { return m_pSpectator.get(); }

    // The checks that hold after every step (a no-op without checks).
    void Check();

private:
    void Begin(KELM::KELMClient& client);
    // A client loads the server's status package: a late joiner's seat.
    void Follow(KELM::KELMClient& client);
    void Migrate();
    void Mirror();
    Gc_Game_StepResult StepServers(int user, const unsigned char* step, unsigned length);

    TableOptions m_Options;
    Gc_Game_User m_Users[2];
    std::unique_ptr<Gc_Game_Server> m_pOwned;
    KELM::KELMServer* m_pServer;
    std::unique_ptr<Gc_Game_Ruler> m_pOwnedRuler;
    KELM::KELMRuler* m_pRuler;
    std::unique_ptr<KELM::KELMServer> m_pShadow;  // with migrate
    KELM::KELMClient m_Clients[2];
    std::unique_ptr<KELM::KELMClient> m_pSpectator;
    // With checks, what the table held before the step sent: the step to relay and, once the game
    // is over, the game.
    struct Before {
        Bytes relay;
        KELM::KELMGame game;
    };
    std::unique_ptr<Before> m_pBefore;
    Bytes m_Relay;  // its first m_RelayLength bytes
    std::size_t m_RelayLength = 0;
    Tally m_Tally;
    bool m_bOver = false;
    bool m_bClientsInGame = false;  // the clients hold the game (from the status package or the start)
};

// The status package the server writes for user (flag false charges the user on move).
Bytes Status(Gc_Game_Server& server, int user, bool flag = true);
// The step the server would relay now; empty when it has none.
Bytes LastStep(Gc_Game_Server& server);
// A whole server as its snapshot.
Bytes Snapshot(const KELM::KELMServer& server);

}  // namespace harness
