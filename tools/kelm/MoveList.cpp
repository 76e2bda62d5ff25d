// A game's move tokens, packed.
#include "Record.h"

namespace kelm {

void MoveList::push_back(const MoveToken& token) {
    // m_Lines gets an entry only where the line changes: the index of the run's first token, and
    // the line.
    if (m_Lines.empty() || m_Lines.back().second != token.line)
        m_Lines.emplace_back(static_cast<std::uint32_t>(m_Ends.size()), token.line);
    m_Text += token.text;
    m_Ends.push_back(static_cast<std::uint32_t>(m_Text.size()));
}

// line is an index into m_Lines, not a line number.
MoveToken MoveList::Token(std::size_t i, std::size_t line) const {
    const std::size_t begin = i == 0 ? 0 : m_Ends[i - 1];
    return {m_Text.substr(begin, m_Ends[i] - begin), m_Lines[line].second};
}

}  // namespace kelm
