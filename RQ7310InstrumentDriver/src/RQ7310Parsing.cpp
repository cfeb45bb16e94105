/*
 * Turns reply bytes and texts into driver values and back, with no state kept between calls.
 * Numbers in text go through one template, FromChars, which trims, parses and insists that the
 * whole text was used; the fixed-width binary readers build on LoadLE32, so host byte order
 * doesn't matter. A route-scan reply is cut into parenthesised groups by ParseChannelScan, and
 * each group is split at commas, checked and converted by ParseChannelScanEntry. Two constant
 * tables supply module names and unit mnemonics. Block headers are only located, not copied: the
 * caller gets an offset and a length into its own buffer.
 */
#include "RQ7310Parsing.h"

#include <charconv>
#include <cstring>
#include <iomanip>
#include <locale>
#include <sstream>
#include <system_error>

namespace VQL {
namespace Instrument {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// from_chars takes no plus sign; one leading "+" is accepted when a digit or a point (or the
// letters of nan/inf) follows, never a second sign.
std::string_view StripPlus(std::string_view text) {
    // Removing the plus from "+-5" would leave a valid "-5", so a plus before another sign stays
    // and from_chars rejects the text.
    if (text.size() > 1 && text.front() == '+' && text[1] != '-' && text[1] != '+') {
        text.remove_prefix(1);
    }
    return text;
}

// Common core of the text-to-number functions. The error code separates malformed text
// (invalid_argument) from a well-formed number the type can't hold (result_out_of_range), a
// difference TextToFloat depends on. The value is written only on success.
template <typename T>
bool FromChars(std::string_view text, T& value, std::errc& error) {
    // Blanks go first so that " +5 " exposes its plus sign. "+ 5" still fails, because from_chars
    // doesn't skip the blank left in front.
    text = StripPlus(Trim(text));
    if (text.empty()) {
        error = std::errc::invalid_argument;
        return false;
    }
    T parsed{};
    const char* const last = text.data() + text.size();
    std::from_chars_result r{};
    if constexpr (std::is_floating_point_v<T>) {
        r = std::from_chars(text.data(), last, parsed, std::chars_format::general);
    } else {
        r = std::from_chars(text.data(), last, parsed, 10);
    }
    error = r.ec;
    // from_chars stops quietly at the first character it can't use: "12abc" parses as 12 with the
    // pointer at "a". Requiring the pointer to reach the end turns such a partial match into
    // invalid_argument.
    if (r.ec != std::errc() || r.ptr != last) {
        if (r.ec == std::errc() && r.ptr != last) {
            error = std::errc::invalid_argument;
        }
        return false;
    }
    value = parsed;
    return true;
}

// Decimal digits only, the value taken modulo 256 (what storing it in 8 bits keeps).
std::uint8_t LeadingDigitsToByte(const char* begin, const char* end) {
    unsigned value = 0;
    for (const char* p = begin; p != end && IsDigit(*p); ++p) {
        // Masking at every step gives the same result as one reduction at the end and keeps any
        // digit count from overflowing: "300" runs 3, 30, 300 & 0xFF = 44. A range without a
        // leading digit gives 0.
        value = (value * 10U + static_cast<unsigned>(*p - '0')) & 0xFFU;
    }
    return static_cast<std::uint8_t>(value);
}

// Each byte is widened to 32 bits unsigned before its shift; as a promoted int, a byte of 0x80 or
// more shifted by 24 would run into the sign bit.
std::uint32_t LoadLE32(const std::uint8_t* b) {
    return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
           (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

struct sModuleName {
    const char* Text;
    eModuleType Type;
};

constexpr sModuleName kModuleNames[] = {
    {"SingleContinuous", kSingleContinuous},     {"SinglePulsed", kSinglePulsed},
    {"Multiplexer", kMultiplexer},               {"SwitchedContinuous", kSwitchedContinuous},
    {"SwitchedPulsed", kSwitchedPulsed},         {"CameraPulsed", kCameraPulsed},
};

// Position is the eUnits value: TextToUnits casts the index to the enumeration and UnitsToText
// indexes with it, so the order here and the enumerators must change together.
constexpr const char* kUnitNames[] = {"T", "MT", "GAUS", "KGAU", "PPM", "MAHZP", "MAHZ"};

// Tries the name as given, then with underscores, then with ".UTF-8" added: "en-US", "en_US",
// "en_US.UTF-8". std::locale throws for a name the platform doesn't know, so each failed attempt
// just moves on to the next.
std::locale LocaleByName(const std::string& name) {
    std::string candidates[3] = {name, name, {}};
    for (char& c : candidates[1]) {
        if (c == '-') {
            c = '_';
        }
    }
    candidates[2] = candidates[1] + ".UTF-8";
    for (const std::string& candidate : candidates) {
        // An empty name would make std::locale take the user's environment locale, and the output
        // would then vary between machines.
        if (candidate.empty()) {
            continue;
        }
        try {
            return std::locale(candidate.c_str());
        } catch (const std::exception&) {
        }
    }
    return std::locale::classic();
}

}  // namespace

// ---- Texts ---------------------------------------------------------------------------------

std::vector<std::string> SplitString(std::string_view text, char delimiter) {
    std::vector<std::string> parts;
    if (text.empty()) {
        return parts;
    }
    std::size_t start = 0;
    for (;;) {
        const std::size_t pos = text.find(delimiter, start);
        if (pos == std::string_view::npos) {
            parts.emplace_back(text.substr(start));
            break;
        }
        parts.emplace_back(text.substr(start, pos - start));
        // After a trailing delimiter start equals the text's size; find then reports npos and
        // substr gives an empty text, so "a," yields "a" and "".
        start = pos + 1;
    }
    return parts;
}

// ---- Numbers in text -----------------------------------------------------------------------

bool TextToDouble(std::string_view text, double& value) {
    std::errc error{};
    return FromChars(text, value, error);
}

bool TextToFloat(std::string_view text, float& value) {
    std::errc error{};
    if (FromChars(text, value, error)) {
        return true;
    }
    // Only a range error earns the second attempt through double. "1e39" doesn't fit a float but
    // parses as a double, and the cast makes it infinity; "1e-50" becomes zero. With trailing
    // junk, as in "1e39x", the double parse fails too.
    if (error != std::errc::result_out_of_range) {
        return false;
    }
    double wide = 0.0;
    if (!FromChars(text, wide, error)) {
        return false;
    }
    value = static_cast<float>(wide);
    return true;
}

bool TextToInt64(std::string_view text, std::int64_t& value) {
    std::errc error{};
    return FromChars(text, value, error);
}

bool TextToUInt64(std::string_view text, std::uint64_t& value) {
    std::errc error{};
    return FromChars(text, value, error);
}

std::string DoubleToText(double value, int precision, const std::string& localeName) {
    std::ostringstream stream;
    stream.imbue(LocaleByName(localeName));
    stream << std::scientific << std::setprecision(precision) << value;
    return stream.str();
}

// ---- Arbitrary blocks ----------------------------------------------------------------------

bool ReadArbitraryBlockHeader(const char* begin, const char* end, std::size_t& dataOffset,
                              std::size_t& dataLength) {
    dataOffset = 0;
    dataLength = 0;
    if (begin == nullptr || end < begin || end - begin < 2 || begin[0] != '#' ||
        !IsDigit(begin[1])) {
        return false;
    }
    const std::size_t available = static_cast<std::size_t>(end - begin);
    if (begin[1] == '0') {
        // An indefinite block carries no length, so everything up to the end counts as data,
        // including any terminator the caller left in the range.
        dataOffset = 2;
        dataLength = available - 2;
        return true;
    }
    const std::size_t digits = static_cast<std::size_t>(begin[1] - '0');
    // Checked before the length digits are read, and it also keeps the subtraction further down
    // from wrapping below zero.
    if (available < 2 + digits) {
        return false;
    }
    std::uint64_t length = 0;  // at most nine digits: no overflow
    for (std::size_t i = 0; i < digits; ++i) {
        const char c = begin[2 + i];
        if (!IsDigit(c)) {
            return false;
        }
        length = length * 10U + static_cast<std::uint64_t>(c - '0');
    }
    // Bytes after the data are allowed, missing ones are not. For "#15Hello" there are 8 bytes, 1
    // length digit and a length of 5; 8 - 2 - 1 = 5 is just enough, and the data starts at offset
    // 3.
    if (length > available - 2 - digits) {
        return false;
    }
    dataOffset = 2 + digits;
    dataLength = static_cast<std::size_t>(length);
    return true;
}

// "Hello" becomes "#15Hello" in the definite form and "#0Hello" in the indefinite one; empty data
// gives "#10" or "#0".
std::string WriteArbitraryBlock(std::string_view data, bool indefinite) {
    std::string block;
    if (indefinite) {
        block.reserve(2 + data.size());
        block += "#0";
    } else {
        const std::string length = std::to_string(data.size());
        block.reserve(2 + length.size() + data.size());
        block += '#';
        block += std::to_string(length.size());
        block += length;
    }
    block.append(data.data(), data.size());
    return block;
}

// ---- Channels ------------------------------------------------------------------------------

std::string ChannelListToText(const tChannelList& channels) {
    std::string text = "(@";
    for (std::size_t c = 0; c < channels.size(); ++c) {
        if (c > 0) {
            text += ',';
        }
        for (std::size_t e = 0; e < channels[c].size(); ++e) {
            if (e > 0) {
                text += '!';
            }
            text += std::to_string(static_cast<unsigned>(channels[c][e]));
        }
    }
    text += ')';
    return text;
}

tChannelList TextToChannelList(const char* begin, const char* end) {
    tChannelList channels;
    if (begin == nullptr || end < begin || end - begin < 3 || begin[0] != '(' ||
        begin[1] != '@') {
        return channels;
    }
    // "(@", only digits, "!", "," and ":", then ")" and anything.
    const char* close = begin + 2;
    while (close != end && (IsDigit(*close) || *close == '!' || *close == ',' || *close == ':')) {
        ++close;
    }
    if (close == end || *close != ')') {
        return channels;
    }
    if (close == begin + 2) {
        return channels;  // "(@)"
    }
    tChannel current;
    const char* element = begin + 2;
    // The loop includes the closing parenthesis, which ends the last element and the last channel.
    // In "(@1!2,1!3)" the "!" stores 1, the "," stores 2 and completes {1,2}, and ")" completes
    // {1,3}. A colon ends nothing, so LeadingDigitsToByte receives "1:3" whole and returns 1.
    for (const char* p = begin + 2; p <= close; ++p) {
        if (*p != '!' && *p != ',' && *p != ')') {
            continue;
        }
        current.push_back(LeadingDigitsToByte(element, p));
        element = p + 1;
        if (*p != '!') {
            channels.push_back(std::move(current));
            current.clear();
        }
    }
    return channels;
}

// Bytes 1 2 0 1 3 give {1,2} and {1,3}: the last channel needs no closing zero. A zero with no
// elements before it adds an empty channel, so positions in the list are kept.
tChannelList BinaryToChannelList(const std::uint8_t* data, std::size_t length) {
    tChannelList channels;
    tChannel current;
    bool open = false;
    for (std::size_t i = 0; i < length; ++i) {
        if (data[i] == 0) {
            channels.push_back(std::move(current));
            current.clear();
            open = false;
        } else {
            current.push_back(data[i]);
            open = true;
        }
    }
    if (open) {
        channels.push_back(std::move(current));
    }
    return channels;
}

// Groups are appended to what the list already holds, and those added before a bad group stay
// there when the result is false. Text outside parentheses is ignored, groups shorter than two
// characters are skipped, and a text with no complete group left ends the scan with success.
bool ParseChannelScan(std::string_view text, std::vector<sChannelInformation>& channels) {
    std::size_t position = 0;
    for (;;) {
        const std::size_t open = text.find('(', position);
        if (open == std::string_view::npos) {
            return true;
        }
        const std::size_t close = text.find(')', open + 1);
        if (close == std::string_view::npos) {
            return true;
        }
        if (close - open - 1 >= 2) {
            sChannelInformation channel;
            if (!ParseChannelScanEntry(text.substr(open + 1, close - open - 1), channel)) {
                return false;
            }
            channels.push_back(std::move(channel));
        }
        position = close;
    }
}

bool ParseChannelScanEntry(std::string_view group, sChannelInformation& channel) {
    const std::vector<std::string> fields = SplitString(group, ',');
    if (fields.size() != 6) {
        return false;
    }
    // Everything is collected in a local record and moved out at the end, so a rejected group
    // leaves the caller's channel unchanged.
    sChannelInformation parsed;
    for (const std::string& part : SplitString(fields[0], '!')) {
        std::uint64_t element = 0;
        if (!TextToUInt64(part, element)) {
            return false;
        }
        parsed.Address.push_back(static_cast<std::uint8_t>(element));
    }
    bool known = false;
    for (const sModuleName& module : kModuleNames) {
        // The module name, like the flag further down, is compared exactly, whereas the numeric
        // fields accept surrounding blanks and a plus sign through TextToUInt64.
        if (fields[1] == module.Text) {
            parsed.ModuleType = module.Type;
            known = true;
            break;
        }
    }
    if (!known) {
        return false;
    }
    std::uint64_t v1 = 0;
    std::uint64_t v2 = 0;
    std::uint64_t v3 = 0;
    // The first two values must fit 32 bits or the group is rejected; the third has no such limit
    // and keeps its low 8 bits.
    if (!TextToUInt64(fields[2], v1) || !TextToUInt64(fields[3], v2) ||
        !TextToUInt64(fields[4], v3) || v1 > 0xFFFFFFFFULL || v2 > 0xFFFFFFFFULL) {
        return false;
    }
    parsed.Value1 = static_cast<std::uint32_t>(v1);
    parsed.Value2 = static_cast<std::uint32_t>(v2);
    parsed.Value3 = static_cast<std::uint8_t>(v3);
    if (fields[5] == "1") {
        parsed.Flag = true;
    } else if (fields[5] == "0") {
        parsed.Flag = false;
    } else {
        return false;
    }
    channel = std::move(parsed);
    return true;
}

// ---- Binary numbers ------------------------------------------------------------------------

float BinaryToFloat(const std::uint8_t* bytes) {
    const std::uint32_t bits = LoadLE32(bytes);
    float value = 0.0F;
    // Copying the bit pattern avoids reading an integer through a float pointer, which the
    // language leaves undefined.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The word order is the reverse of BinaryToUInt64's. 1.0 is 0x3FF0000000000000 and arrives as 00
// 00 F0 3F 00 00 00 00: the first word loads as 0x3FF00000 and becomes the upper half.
double BinaryToDouble(const std::uint8_t* bytes) {
    const std::uint64_t bits =
        (static_cast<std::uint64_t>(LoadLE32(bytes)) << 32) | LoadLE32(bytes + 4);
    double value = 0.0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::int32_t BinaryToInt32(const std::uint8_t* bytes) {
    return static_cast<std::int32_t>(LoadLE32(bytes));
}

std::uint64_t BinaryToUInt64(const std::uint8_t* bytes) {
    return static_cast<std::uint64_t>(LoadLE32(bytes)) |
           (static_cast<std::uint64_t>(LoadLE32(bytes + 4)) << 32);
}

void FloatToBinary(float value, std::string& out) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    // Shifting sends the low byte first on any host, so BinaryToFloat reads the value back; 1.0F
    // is appended as 00 00 80 3F.
    for (int i = 0; i < 4; ++i) {
        out += static_cast<char>((bits >> (8 * i)) & 0xFFU);
    }
}

// ---- Units ---------------------------------------------------------------------------------

bool TextToUnits(std::string_view text, eUnits& units) {
    for (std::size_t i = 0; i < sizeof kUnitNames / sizeof kUnitNames[0]; ++i) {
        if (text == kUnitNames[i]) {
            units = static_cast<eUnits>(i);
            return true;
        }
    }
    return false;
}

std::string UnitsToText(eUnits units) {
    const auto index = static_cast<std::int32_t>(units);
    // The signed index lets a negative value cast to the enumeration be caught as well, before the
    // table is read.
    if (index < 0 || index >= static_cast<std::int32_t>(sizeof kUnitNames / sizeof kUnitNames[0])) {
        return {};
    }
    return kUnitNames[index];
}

}  // namespace Instrument
}  // namespace VQL
