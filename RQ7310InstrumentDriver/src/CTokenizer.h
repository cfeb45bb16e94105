// A cursor over a byte range of an SCPI reply that cuts it into tokens. Replies live in the
// driver's reply buffer, which is not zero-terminated, so the tokenizer works on begin and end.
#pragma once

#include <string_view>
#include <vector>

namespace VQL {
namespace Instrument {

class CTokenizer {
public:
    // The range [begin, end) must outlive the tokenizer; the cursor starts at begin.
    CTokenizer(const char* begin, const char* end);
    explicit CTokenizer(std::string_view text);

    // Skips blanks (space, tab, newline, carriage return) at the cursor; false with an empty
    // token at the end when nothing is left. Else the token runs to the next delimiter (or the
    // end) and keeps its trailing blanks; the cursor moves behind the delimiter.
    bool NextToken(char delimiter, const char*& tokenBegin, const char*& tokenEnd);
    bool NextToken(char delimiter, std::string_view& token);

    // The whole range cut at every delimiter: n delimiters give n + 1 tokens, empty ones
    // included, each without its leading blanks. An empty range gives no token.
    std::vector<std::string_view> SplitAll(char delimiter) const;

    const char* Begin() const { return m_Begin; }
    const char* End() const { return m_End; }
    const char* Position() const { return m_Position; }
    // Moves the cursor, clamped to the range.
    void MoveTo(const char* position);

private:
    const char* m_Begin;
    const char* m_End;
    const char* m_Position;
};

}  // namespace Instrument
}  // namespace VQL
