/*
 * Cuts a character range into views of the original bytes without copying them, either token by
 * token from a moving cursor or the whole range at once. SplitAll neither reads nor moves the
 * cursor, so both ways can be mixed on one object.
 */
#include "CTokenizer.h"

namespace VQL {
namespace Instrument {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

const char* SkipBlanks(const char* p, const char* end) {
    while (p != end && IsBlank(*p)) {
        ++p;
    }
    return p;
}

}  // namespace

CTokenizer::CTokenizer(const char* begin, const char* end)
    : m_Begin(begin), m_End(end), m_Position(begin) {}

CTokenizer::CTokenizer(std::string_view text)
    : CTokenizer(text.data(), text.data() + text.size()) {}

bool CTokenizer::NextToken(char delimiter, const char*& tokenBegin, const char*& tokenEnd) {
    // With a blank as delimiter this also swallows leading and repeated delimiters, so no empty
    // tokens come out.
    m_Position = SkipBlanks(m_Position, m_End);
    if (m_Position == m_End) {
        tokenBegin = m_End;
        tokenEnd = m_End;
        return false;
    }
    tokenBegin = m_Position;
    const char* p = m_Position;
    while (p != m_End && *p != delimiter) {
        ++p;
    }
    tokenEnd = p;
    // For "a," the cursor lands on m_End and the next call returns false, whereas SplitAll gives
    // "a" and an empty token.
    m_Position = (p == m_End) ? m_End : p + 1;
    return true;
}

bool CTokenizer::NextToken(char delimiter, std::string_view& token) {
    const char* b = nullptr;
    const char* e = nullptr;
    const bool found = NextToken(delimiter, b, e);
    token = std::string_view(b, static_cast<std::size_t>(e - b));
    return found;
}

std::vector<std::string_view> CTokenizer::SplitAll(char delimiter) const {
    std::vector<std::string_view> tokens;
    if (m_Begin == m_End) {
        return tokens;
    }
    const char* start = m_Begin;
    for (const char* p = m_Begin;; ++p) {
        if (p == m_End || *p == delimiter) {
            // Stopping at p keeps the skip inside the token, so a token of blanks becomes empty.
            const char* b = SkipBlanks(start, p);
            tokens.emplace_back(b, static_cast<std::size_t>(p - b));
            if (p == m_End) {
                break;
            }
            start = p + 1;
        }
    }
    return tokens;
}

void CTokenizer::MoveTo(const char* position) {
    if (position < m_Begin) {
        position = m_Begin;
    }
    if (position > m_End) {
        position = m_End;
    }
    m_Position = position;
}

}  // namespace Instrument
}  // namespace VQL
