/*
 * Splits a VISA resource string at its double colons, checks the parts by the rules of the
 * interface named in the first one, and builds a uniform expanded name. Parse takes the interface
 * prefix and board number from the first token, removes a resource class from the end or assumes
 * the default, and hands what remains to the branch for USB, TCPIP, ASRL or GPIB. Serial device
 * paths are dealt with earlier, as they do not follow the prefix and number form. Key puts the
 * expanded name in capitals, so it is meaningful only after a successful Parse.
 */
#include "KVBVisaResourceName.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <vector>

namespace KVBSim
{

namespace
{
// The cast to unsigned char is needed because toupper is undefined for negative values other than
// EOF.
std::string Upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Keeps empty parts: "A::" gives "A" and an empty token, which lets Parse reject stray separators.
// There is always at least one token, so tokens[0] exists.
std::vector<std::string> SplitDoubleColon(const std::string& name)
{
    std::vector<std::string> tokens;
    std::size_t start = 0;
    for (;;)
    {
        const std::size_t pos = name.find("::", start);
        if (pos == std::string::npos)
        {
            tokens.push_back(name.substr(start));
            return tokens;
        }
        tokens.push_back(name.substr(start, pos - start));
        start = pos + 2;
    }
}

// Accepts decimal digits only, over the whole text: "12a" fails because parsing stops before its
// end, and signs, spaces and overflow fail too.
bool ParseUnsigned(const std::string& text, unsigned long& value)
{
    if (text.empty())
        return false;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

bool IsIdentifier(const std::string& text)
{
    if (text.empty())
        return false;
    for (char c : text)
    {
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.'))
            return false;
    }
    return true;
}
} // namespace

std::string KVBVisaResourceName::Key() const
{
    return Upper(m_expanded);
}

// Some fields are written before the last checks are made, so after false the object may hold a
// mixture of old and new values and should not be read.
bool KVBVisaResourceName::Parse(const std::string& name)
{
    if (name.empty())
        return false;
    std::vector<std::string> tokens = SplitDoubleColon(name);
    for (const std::string& token : tokens)
    {
        if (token.empty())
            return false;
    }
    // Interface prefix and board number.
    const std::string first = Upper(tokens[0]);
    // A Linux serial device by its path ("ASRL/dev/ttyUSB0::INSTR"): the path keeps its letter case.
    if (first.rfind("ASRL/", 0) == 0)
    {
        // A first token of five characters is "ASRL/" with no path behind it.
        if (tokens.size() > 2 || (tokens.size() == 2 && Upper(tokens[1]) != "INSTR") || tokens[0].size() == 5)
            return false;
        m_interfaceType = VI_INTF_ASRL;
        m_interfaceNumber = 0;
        m_class = "INSTR";
        // The path comes from the original token, not the capitalised copy: "asrl/dev/ttyS1" gives
        // "ASRL/dev/ttyS1::INSTR".
        m_expanded = "ASRL" + tokens[0].substr(4) + "::INSTR";
        return true;
    }
    std::size_t letters = 0;
    while (letters < first.size() && std::isalpha(static_cast<unsigned char>(first[letters])))
        ++letters;
    const std::string prefix = first.substr(0, letters);
    const std::string boardText = first.substr(letters);
    // Stays 0 when the name has no board number, so "USB::" and "USB0::" mean the same board.
    unsigned long board = 0;
    if (!boardText.empty() && (!ParseUnsigned(boardText, board) || board > 0xFFFF))
        return false;

    std::vector<std::string> rest(tokens.begin() + 1, tokens.end());
    std::string rsrcClass;
    // Removes the last token only if it is one of the given classes. Otherwise the token stays in
    // rest as part of the address: in "TCPIP0::host::inst1" the last token is the device name and
    // the class becomes INSTR.
    auto takeClass = [&](std::initializer_list<const char*> classes, const char* defaultClass) {
        if (!rest.empty())
        {
            const std::string last = Upper(rest.back());
            for (const char* known : classes)
            {
                if (last == known)
                {
                    rsrcClass = last;
                    rest.pop_back();
                    return;
                }
            }
        }
        rsrcClass = defaultClass;
    };

    m_interfaceNumber = static_cast<ViUInt16>(board);
    const std::string boardPart = prefix + std::to_string(board);
    if (prefix == "USB")
    {
        takeClass({"INSTR", "RAW"}, "INSTR");
        // manufacturer id, model code, serial number, optional interface number
        if (rest.size() < 3 || rest.size() > 4)
            return false;
        for (std::size_t i = 0; i < 2; ++i)
        {
            std::string id = rest[i];
            int base = 10;
            // A bare "0x" is too short to count as hex and then fails as a decimal number at the
            // 'x'.
            if (id.size() > 2 && id[0] == '0' && (id[1] == 'x' || id[1] == 'X'))
            {
                id = id.substr(2);
                base = 16;
            }
            unsigned long value = 0;
            const auto result = std::from_chars(id.data(), id.data() + id.size(), value, base);
            if (id.empty() || result.ec != std::errc() || result.ptr != id.data() + id.size() ||
                value > 0xFFFF)
                return false;
            // Decimal and hex forms name the same device: the expanded name carries the hex form.
            char hex[8];
            // The range check above limits the result to six characters and the terminator: 1234
            // becomes "0x04D2".
            std::snprintf(hex, sizeof hex, "0x%04lX", value);
            rest[i] = hex;
        }
        if (!IsIdentifier(rest[2]))
            return false;
        m_interfaceType = VI_INTF_USB;
        m_expanded = boardPart;
        for (const std::string& token : rest)
            m_expanded += "::" + token;
        m_expanded += "::" + rsrcClass;
    }
    else if (prefix == "TCPIP")
    {
        takeClass({"INSTR", "SOCKET"}, "INSTR");
        m_interfaceType = VI_INTF_TCPIP;
        if (rsrcClass == "SOCKET")
        {
            unsigned long port = 0;
            if (rest.size() != 2 || !ParseUnsigned(rest[1], port) || port > 0xFFFF)
                return false;
            m_expanded = boardPart + "::" + rest[0] + "::" + rest[1] + "::SOCKET";
        }
        else
        {
            if (rest.empty() || rest.size() > 2)
                return false;
            // "TCPIP::host" expands to "TCPIP0::host::inst0::INSTR".
            const std::string device = rest.size() == 2 ? rest[1] : std::string("inst0");
            m_expanded = boardPart + "::" + rest[0] + "::" + device + "::INSTR";
        }
    }
    else if (prefix == "ASRL")
    {
        takeClass({"INSTR"}, "INSTR");
        // A serial port has no default board: "ASRL::INSTR" is rejected, "ASRL1" is accepted.
        if (!rest.empty() || boardText.empty())
            return false;
        m_interfaceType = VI_INTF_ASRL;
        m_expanded = boardPart + "::INSTR";
    }
    else if (prefix == "GPIB")
    {
        takeClass({"INSTR", "INTFC"}, "INSTR");
        m_interfaceType = VI_INTF_GPIB;
        unsigned long address = 0;
        if (rsrcClass == "INTFC")
        {
            if (!rest.empty())
                return false;
            m_expanded = boardPart + "::INTFC";
        }
        else
        {
            if (rest.empty() || rest.size() > 2)
                return false;
            // One or two addresses, each from 0 to 30: "gpib::5" expands to "GPIB0::5::INSTR".
            for (const std::string& token : rest)
            {
                if (!ParseUnsigned(token, address) || address > 30)
                    return false;
            }
            m_expanded = boardPart;
            for (const std::string& token : rest)
                m_expanded += "::" + token;
            m_expanded += "::INSTR";
        }
    }
    else
    {
        return false;
    }
    m_class = rsrcClass;
    return true;
}

} // namespace KVBSim
