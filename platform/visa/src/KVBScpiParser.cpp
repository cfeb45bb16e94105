/*
 * Splits a text of SCPI messages into units, one for each call of Next. A call skips empty units,
 * reads the header into upper-case nodes, collects the typed parameters and then consumes the
 * separator, so that m_pos stands where the next call begins. The helpers share that single
 * position and report problems by filling the error and returning false. After a failure Next
 * moves on to the next message, so units behind the faulty one in the same message are dropped.
 * Only syntax is checked here; whether a header exists or a value fits is not decided.
 */
#include "KVBScpiParser.h"

#include <cctype>

namespace KVBSim
{

namespace
{
// Newline is left out on purpose: it ends a message, and skipping it as a blank would join two
// messages.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

bool IsAlpha(char c)
{
    // The cast is needed because isalpha is undefined for negative values, which a plain char
    // above 0x7F can have.
    return std::isalpha(static_cast<unsigned char>(c)) != 0;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

char Upper(char c)
{
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

KVBScpiError MakeError(int code)
{
    return KVBScpiError{code, KVBScpiErrorText(code)};
}
} // namespace

const char* KVBScpiErrorText(int code)
{
    switch (code)
    {
    case 0: return "No error";
    case -100: return "Command error";
    case -101: return "Invalid character";
    case -102: return "Syntax error";
    case -103: return "Invalid separator";
    case -104: return "Data type error";
    case -108: return "Parameter not allowed";
    case -109: return "Missing parameter";
    case -112: return "Program mnemonic too long";
    case -113: return "Undefined header";
    case -120: return "Numeric data error";
    case -121: return "Invalid character in number";
    case -123: return "Exponent too large";
    case -124: return "Too many digits";
    case -128: return "Numeric data not allowed";
    case -138: return "Suffix not allowed";
    case -141: return "Invalid character data";
    case -144: return "Character data too long";
    case -148: return "Character data not allowed";
    case -151: return "Invalid string data";
    case -158: return "String data not allowed";
    case -161: return "Invalid block data";
    case -168: return "Block data not allowed";
    case -171: return "Invalid expression";
    case -178: return "Expression data not allowed";
    case -200: return "Execution error";
    case -213: return "Init ignored";
    case -221: return "Settings conflict";
    case -222: return "Data out of range";
    case -224: return "Illegal parameter value";
    case -230: return "Data corrupt or stale";
    case -241: return "Hardware missing";
    case -350: return "Queue overflow";
    case -363: return "Input buffer overrun";
    case -410: return "Query INTERRUPTED";
    case -420: return "Query UNTERMINATED";
    // Codes without their own text fall back to their class: -150 gives "Command error", -250
    // gives "Execution error".
    default: return code < 0 && code > -200 ? "Command error" : "Execution error";
    }
}

KVBScpiParser::KVBScpiParser(const std::string& input) : m_input(input)
{
}

void KVBScpiParser::l_SkipBlanks()
{
    while (m_pos < m_input.size() && IsBlank(m_input[m_pos]))
        ++m_pos;
}

void KVBScpiParser::l_SkipToMessageEnd()
{
    // Quotes and blocks are not honoured here: after a syntax error the rest of the message is
    // dropped up to the next newline, as the unit's input parser does.
    while (m_pos < m_input.size() && m_input[m_pos] != '\n')
        ++m_pos;
    // Steps over the newline itself, so the next call starts inside the following message.
    if (m_pos < m_input.size())
        ++m_pos;
}

// A false result has two meanings: the input is used up, with error left as reset below, or a
// syntax error was found and error filled. Callers must look at error to tell them apart, and
// after an error may call again for the next message.
bool KVBScpiParser::Next(KVBScpiUnit& unit, KVBScpiError& error)
{
    // Resetting both outputs lets a caller reuse the same objects without nodes or parameters of
    // the previous unit piling up.
    unit = KVBScpiUnit();
    error = KVBScpiError();
    for (;;)
    {
        l_SkipBlanks();
        if (m_pos >= m_input.size())
            return false;
        if (m_input[m_pos] != '\n' && m_input[m_pos] != ';')
            break;
        ++m_pos;  // empty message or empty unit: configuration scripts hold empty lines
    }
    // Taken after the blanks and empty units, so that unit.Text begins at the header.
    const std::size_t start = m_pos;
    if (!l_ParseHeader(unit, error))
    {
        l_SkipToMessageEnd();
        return false;
    }
    // Header separator or end of the unit.
    const std::size_t afterHeader = m_pos;
    l_SkipBlanks();
    // Remembered because a blank is required between header and parameters, yet optional before a
    // separator.
    const bool hadBlank = m_pos > afterHeader;
    // Stores the source text without its separator or trailing blanks: "FREQ 1 ;" gives "FREQ 1".
    // It must run before l_EndUnit, which moves m_pos past the separator.
    auto finishUnit = [&](std::size_t end) {
        unit.Text = m_input.substr(start, end - start);
        while (!unit.Text.empty() && IsBlank(unit.Text.back()))
            unit.Text.pop_back();
    };
    if (m_pos >= m_input.size() || m_input[m_pos] == '\n' || m_input[m_pos] == ';')
    {
        finishUnit(m_pos);
        // The end of the input closes a message just as a newline does. l_EndUnit must not be
        // called here, because it reads the character at m_pos.
        if (m_pos >= m_input.size())
            unit.EndsMessage = true;
        else
            l_EndUnit(unit);
        return true;
    }
    // Something follows the header directly, as in "FREQ,1"; without a blank it cannot be a
    // parameter.
    if (!hadBlank)
    {
        error = MakeError(-102);
        l_SkipToMessageEnd();
        return false;
    }
    // One parameter per turn. A comma always demands another one, so in "A 1," the next turn finds
    // nothing to parse and fails with -102.
    for (;;)
    {
        KVBScpiParam param;
        if (!l_ParseParam(param, error))
        {
            l_SkipToMessageEnd();
            return false;
        }
        unit.Params.push_back(std::move(param));
        l_SkipBlanks();
        if (m_pos >= m_input.size())
        {
            finishUnit(m_pos);
            unit.EndsMessage = true;
            return true;
        }
        const char c = m_input[m_pos];
        if (c == ',')
        {
            ++m_pos;
            l_SkipBlanks();
            continue;
        }
        if (c == ';' || c == '\n')
        {
            finishUnit(m_pos);
            l_EndUnit(unit);
            return true;
        }
        // A parameter was complete but neither a comma nor an end follows: "A 1 2" stops at the 2.
        error = MakeError(-103);
        l_SkipToMessageEnd();
        return false;
    }
}

void KVBScpiParser::l_EndUnit(KVBScpiUnit& unit)
{
    // At the unit's separator or terminator. Empty units behind it (";;") are skipped, so
    // that the message's end is seen here.
    unit.EndsMessage = m_input[m_pos] == '\n';
    ++m_pos;
    if (unit.EndsMessage)
        return;
    // With "A;;\nB" the loop passes the second semicolon, meets the newline, marks A as the last
    // unit of its message and stops at B. With "A; B" it stops at B and leaves EndsMessage false.
    for (;;)
    {
        l_SkipBlanks();
        if (m_pos >= m_input.size())
        {
            unit.EndsMessage = true;
            return;
        }
        if (m_input[m_pos] == '\n')
        {
            unit.EndsMessage = true;
            ++m_pos;
            return;
        }
        if (m_input[m_pos] != ';')
            return;
        ++m_pos;
    }
}

bool KVBScpiParser::l_ParseHeader(KVBScpiUnit& unit, KVBScpiError& error)
{
    // Appends an upper-case mnemonic and moves past it. It returns false without moving when no
    // letter is found, so the caller can still inspect the offending character.
    auto readMnemonic = [&](std::string& mnemonic) {
        if (m_pos >= m_input.size() || !IsAlpha(m_input[m_pos]))
            return false;
        while (m_pos < m_input.size() &&
               (IsAlpha(m_input[m_pos]) || IsDigit(m_input[m_pos]) || m_input[m_pos] == '_'))
            mnemonic += Upper(m_input[m_pos++]);
        return true;
    };
    // Reading without a bounds check relies on Next, which calls this only with m_pos on a
    // character.
    if (m_input[m_pos] == '*')
    {
        ++m_pos;
        std::string mnemonic;
        if (!readMnemonic(mnemonic))
        {
            error = MakeError(-102);
            return false;
        }
        unit.Common = true;
        unit.Nodes.push_back("*" + mnemonic);
    }
    else
    {
        if (m_input[m_pos] == ':')
        {
            unit.Absolute = true;
            ++m_pos;
        }
        // Reads the nodes between colons: ":sens:freq?" sets Absolute and yields SENS and FREQ.
        for (;;)
        {
            std::string mnemonic;
            if (!readMnemonic(mnemonic))
            {
                // An unexpected visible character, as in "A:1", gives -101. A mnemonic that is
                // simply absent, as in "A:" or "A::B", gives -102.
                error = MakeError(m_pos < m_input.size() && !IsBlank(m_input[m_pos]) &&
                                          m_input[m_pos] != ';' && m_input[m_pos] != '\n' &&
                                          m_input[m_pos] != ':'
                                      ? -101
                                      : -102);
                return false;
            }
            if (mnemonic.size() > 12)
            {
                error = MakeError(-112);
                return false;
            }
            unit.Nodes.push_back(mnemonic);
            if (m_pos < m_input.size() && m_input[m_pos] == ':')
            {
                ++m_pos;
                continue;
            }
            break;
        }
    }
    // The question mark counts only directly behind the header. In "A ?" it is reached as a
    // parameter instead and rejected with -101.
    if (m_pos < m_input.size() && m_input[m_pos] == '?')
    {
        unit.Query = true;
        ++m_pos;
    }
    return true;
}

// The first character alone selects the parameter's type. On success m_pos is just behind the
// parameter, and Next checks what follows.
bool KVBScpiParser::l_ParseParam(KVBScpiParam& param, KVBScpiError& error)
{
    if (m_pos >= m_input.size() || m_input[m_pos] == ',' || m_input[m_pos] == ';' || m_input[m_pos] == '\n')
    {
        error = MakeError(-102);
        return false;
    }
    const char c = m_input[m_pos];
    if (c == '"' || c == '\'')
    {
        param.Type = KVBScpiParam::kString;
        ++m_pos;
        // Inside quotes, commas, semicolons and newlines are ordinary data. The end of the input
        // before the closing quote gives -151.
        for (;;)
        {
            if (m_pos >= m_input.size())
            {
                error = MakeError(-151);
                return false;
            }
            if (m_input[m_pos] == c)
            {
                // A doubled quote stands for one quote character: 'it''s' becomes it's. The other
                // kind of quote needs no doubling.
                if (m_pos + 1 < m_input.size() && m_input[m_pos + 1] == c)
                {
                    param.Text += c;
                    m_pos += 2;
                    continue;
                }
                ++m_pos;
                return true;
            }
            param.Text += m_input[m_pos++];
        }
    }
    if (c == '#')
    {
        param.Type = KVBScpiParam::kBlock;
        if (m_pos + 1 >= m_input.size() || !IsDigit(m_input[m_pos + 1]))
        {
            error = MakeError(-161);
            return false;
        }
        // The digit behind '#' tells how many length digits follow: in "#15HELLO" it is 1, the
        // length is 5 and the data starts three characters after '#'.
        const int digits = m_input[m_pos + 1] - '0';
        if (digits == 0)
        {
            // Indefinite form: the data runs to the end of the message (newline with END).
            std::size_t end = m_input.size();
            // The final newline is left unread, so "#0AB\n" yields "AB" and Next still sees the
            // terminator. The comparison with m_pos + 2 keeps end from falling before the start of
            // the data.
            if (end > m_pos + 2 && m_input[end - 1] == '\n')
                --end;
            param.Text = m_input.substr(m_pos + 2, end - (m_pos + 2));
            m_pos = end;
            return true;
        }
        // Makes sure the length digits lie within the input before the loop reads them.
        if (m_pos + 2 + digits > m_input.size())
        {
            error = MakeError(-161);
            return false;
        }
        // At most nine digits are added up, so the largest length is 999999999 and cannot overflow
        // a 32-bit size.
        std::size_t length = 0;
        for (int i = 0; i < digits; ++i)
        {
            const char d = m_input[m_pos + 2 + i];
            if (!IsDigit(d))
            {
                error = MakeError(-161);
                return false;
            }
            length = length * 10 + static_cast<std::size_t>(d - '0');
        }
        const std::size_t dataStart = m_pos + 2 + digits;
        // Comparing with the remaining size avoids an addition that could wrap; the check above
        // guarantees that dataStart is not beyond the input.
        if (length > m_input.size() - dataStart)
        {
            error = MakeError(-161);
            return false;
        }
        param.Text = m_input.substr(dataStart, length);
        m_pos = dataStart + length;
        return true;
    }
    if (c == '(')
    {
        param.Type = KVBScpiParam::kExpression;
        // Counts nesting so that an inner parenthesis does not end the expression: "(@1,(2))" goes
        // to depth 2, back to 1 and ends at 0. The text keeps its outer parentheses.
        int depth = 0;
        const std::size_t start = m_pos;
        while (m_pos < m_input.size())
        {
            const char e = m_input[m_pos++];
            if (e == '(')
                ++depth;
            else if (e == ')' && --depth == 0)
            {
                param.Text = m_input.substr(start, m_pos - start);
                return true;
            }
            else if (e == '\n' || e == ';')
                break;
        }
        error = MakeError(-171);
        return false;
    }
    if (IsDigit(c) || c == '+' || c == '-' || c == '.')
    {
        param.Type = KVBScpiParam::kNumeric;
        const std::size_t start = m_pos;
        if (c == '+' || c == '-')
            ++m_pos;
        // Counts digits on both sides of the point, so "1." and ".5" are accepted while "." and
        // "+" fail with -121.
        std::size_t mantissaDigits = 0;
        while (m_pos < m_input.size() && IsDigit(m_input[m_pos]))
        {
            ++m_pos;
            ++mantissaDigits;
        }
        if (m_pos < m_input.size() && m_input[m_pos] == '.')
        {
            ++m_pos;
            while (m_pos < m_input.size() && IsDigit(m_input[m_pos]))
            {
                ++m_pos;
                ++mantissaDigits;
            }
        }
        if (mantissaDigits == 0)
        {
            error = MakeError(-121);
            return false;
        }
        if (m_pos < m_input.size() && (m_input[m_pos] == 'e' || m_input[m_pos] == 'E'))
        {
            ++m_pos;
            if (m_pos < m_input.size() && (m_input[m_pos] == '+' || m_input[m_pos] == '-'))
                ++m_pos;
            std::size_t exponentDigits = 0;
            while (m_pos < m_input.size() && IsDigit(m_input[m_pos]))
            {
                ++m_pos;
                ++exponentDigits;
            }
            // An exponent letter needs at least one digit: "1e" and "1e+" are rejected.
            if (exponentDigits == 0)
            {
                error = MakeError(-121);
                return false;
            }
        }
        // The text is stored as written, sign and exponent included; no conversion or range check
        // happens here.
        param.Text = m_input.substr(start, m_pos - start);
        // A letter directly behind the number is taken as a unit suffix, so "5V" gives -138. Other
        // stray characters, as in "1.2.3", reach the check below and give -121.
        if (m_pos < m_input.size() && (IsAlpha(m_input[m_pos]) || m_input[m_pos] == '_'))
        {
            error = MakeError(-138);
            return false;
        }
        if (m_pos < m_input.size() && !IsBlank(m_input[m_pos]) && m_input[m_pos] != ',' &&
            m_input[m_pos] != ';' && m_input[m_pos] != '\n')
        {
            error = MakeError(-121);
            return false;
        }
        return true;
    }
    if (IsAlpha(c))
    {
        param.Type = KVBScpiParam::kCharacter;
        // Unlike header mnemonics, character data keeps its case, so a comparison with a keyword
        // has to allow for that.
        while (m_pos < m_input.size() &&
               (IsAlpha(m_input[m_pos]) || IsDigit(m_input[m_pos]) || m_input[m_pos] == '_'))
            param.Text += m_input[m_pos++];
        if (param.Text.size() > 12)
        {
            error = MakeError(-144);
            return false;
        }
        // The word must end at a blank or separator: "ON+" is refused here rather than split into
        // two pieces.
        if (m_pos < m_input.size() && !IsBlank(m_input[m_pos]) && m_input[m_pos] != ',' &&
            m_input[m_pos] != ';' && m_input[m_pos] != '\n')
        {
            error = MakeError(-141);
            return false;
        }
        return true;
    }
    // Reached when the first character starts none of the known forms, for example '@' or '?'.
    error = MakeError(-101);
    return false;
}

} // namespace KVBSim
