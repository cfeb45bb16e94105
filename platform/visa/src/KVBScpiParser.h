#ifndef KVBTOOL_KVBSCPIPARSER_H
#define KVBTOOL_KVBSCPIPARSER_H

#include <string>
#include <vector>

namespace KVBSim
{

// One parameter of a program message unit.
struct KVBScpiParam
{
    enum Kind
    {
        kNumeric,     // decimal number; Text holds it as written
        kCharacter,   // mnemonic (ON, MAX, nan, EXP ...); Text holds it as written
        kString,      // quoted string; Text holds the contents without quotes
        kBlock,       // arbitrary block; Text holds the data bytes
        kExpression,  // parenthesised expression such as a channel list; Text holds it with parentheses
    };
    Kind Type = kNumeric;
    std::string Text;
};

// One program message unit: header and parameters.
struct KVBScpiUnit
{
    bool Common = false;               // "*IDN?" and the like
    bool Absolute = false;             // header began with ':'
    bool Query = false;                // header ended with '?'
    std::vector<std::string> Nodes;    // header mnemonics in capitals ("*IDN" for common ones)
    std::vector<KVBScpiParam> Params;
    std::string Text;                  // the unit as received, without its separator
    bool EndsMessage = false;          // followed by the message terminator (or the input's end)
};

// A syntax error found while parsing (SCPI error number and text).
struct KVBScpiError
{
    int Code = 0;
    std::string Text;
};

// Cuts received program messages into units: units are separated by ';' and messages by a
// newline, both only outside strings, blocks and parenthesised expressions. Empty units and
// empty messages are skipped.
class KVBScpiParser
{
public:
    explicit KVBScpiParser(const std::string& input);

    // Next unit: true with the unit; false at the end of the input, or with `error` set when
    // the next unit is malformed (the parser then skips to the end of that message).
    bool Next(KVBScpiUnit& unit, KVBScpiError& error);
    bool AtEnd() const { return m_pos >= m_input.size(); }
    std::size_t Position() const { return m_pos; }
    // Drops the rest of the current message (after a command error).
    void SkipMessage() { l_SkipToMessageEnd(); }

private:
    bool l_ParseHeader(KVBScpiUnit& unit, KVBScpiError& error);
    bool l_ParseParam(KVBScpiParam& param, KVBScpiError& error);
    void l_SkipBlanks();
    void l_EndUnit(KVBScpiUnit& unit);
    void l_SkipToMessageEnd();

    const std::string& m_input;
    std::size_t m_pos = 0;
};

// Standard SCPI error texts.
const char* KVBScpiErrorText(int code);

} // namespace KVBSim

#endif
