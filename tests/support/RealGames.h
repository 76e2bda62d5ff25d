#pragma once

// The real games of tests/data/real-games.txt, read without the test framework, so that the tests
// and the test programs of the hosts share one reader.

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fixtures {

struct RealGame {
    std::string startFen;  // empty: the standard opening
    std::string finalFen;
    std::vector<std::string> moves;    // ICCS, oldest first
    std::vector<int> announcedChecks;  // plies (1-based) named in the block's header line
};

inline std::map<char, RealGame> LoadRealGames(const std::string& path) {
    std::ifstream in(path);
    std::map<char, RealGame> games;
    RealGame* current = nullptr;
    const std::regex header(R"(^\[([A-Z])\])");
    const std::regex checks(R"(Checks at plies ([0-9, ]+))");
    const std::regex start("start `([^`]*)`");
    const std::regex finalFen("final FEN `([^`]*)`");
    std::string line;
    std::smatch m;
    while (std::getline(in, line)) {
        if (std::regex_search(line, m, header)) {
            current = &games[m[1].str()[0]];
            if (std::regex_search(line, m, checks)) {
                std::istringstream list(m[1].str());
                for (std::string n; std::getline(list, n, ',');)
                    current->announcedChecks.push_back(std::stoi(n));
            }
            continue;
        }
        if (current == nullptr)
            continue;
        if (line.rfind('#', 0) == 0) {
            if (std::regex_search(line, m, start))
                current->startFen = m[1].str();
            if (std::regex_search(line, m, finalFen))
                current->finalFen = m[1].str();
            continue;
        }
        std::istringstream words(line);
        for (std::string w; words >> w;)
            current->moves.push_back(w);
    }
    return games;
}

}  // namespace fixtures
