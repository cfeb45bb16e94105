/*
 * Turns numbers into reply text and reply bytes, and back. The text side relies on std::to_chars
 * and std::from_chars, and the binary side copies a value's bits into an unsigned integer and
 * emits them by shifting. Byte order therefore comes from the shifts and not from the machine the
 * code runs on. The Append methods add to the end of the caller's string, so a reply can be built
 * item by item and then wrapped by Block.
 */
#include "KVBScpiFormat.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace KVBSim
{

std::string KVBScpiFormat::Double(double value)
{
    // Handled first because to_chars may write a NaN with a sign or a payload, such as "-nan".
    if (std::isnan(value))
        return "nan";
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    // to_chars writes no terminating zero, so the end of the text has to come from result.ptr.
    return std::string(buffer, result.ptr);
}

std::string KVBScpiFormat::Float(float value)
{
    if (std::isnan(value))
        return "nan";
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string KVBScpiFormat::Integer(long long value)
{
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

bool KVBScpiFormat::ParseDouble(const std::string& text, double& value, bool* outOfRange)
{
    if (outOfRange)
        *outOfRange = false;
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    // from_chars does not accept a leading plus sign, so it is stepped over here; "+5" is read as
    // "5".
    if (begin != end && *begin == '+')
        ++begin;
    if (begin == end)
        return false;
    const auto result = std::from_chars(begin, end, value);
    if (outOfRange && result.ec == std::errc::result_out_of_range && result.ptr == end)
        *outOfRange = true;
    // Checking ptr against end rejects trailing characters: "1.5V" converts 1.5 but stops at 'V'
    // and returns false, although value has been written.
    return result.ec == std::errc() && result.ptr == end;
}

std::string KVBScpiFormat::Block(const std::string& data)
{
    // Five data bytes "HELLO" give "#15HELLO"; twelve bytes start with "#212", two length digits
    // and then the length 12.
    const std::string length = std::to_string(data.size());
    return "#" + std::to_string(length.size()) + length + data;
}

void KVBScpiFormat::AppendDouble(std::string& out, double value)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    const std::uint32_t high = static_cast<std::uint32_t>(bits >> 32);
    const std::uint32_t low = static_cast<std::uint32_t>(bits);
    // The order of the words matters to the reader: 1.0 has the bits 0x3FF0000000000000 and goes
    // out as 00 00 F0 3F 00 00 00 00.
    for (std::uint32_t word : {high, low})
    {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<char>((word >> (8 * i)) & 0xFF));
    }
}

void KVBScpiFormat::AppendFloat(std::string& out, float value)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
}

void KVBScpiFormat::AppendUInt64(std::string& out, std::uint64_t value)
{
    // Plain little-endian over all eight bytes, without the word swap of AppendDouble.
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void KVBScpiFormat::AppendInt32(std::string& out, std::int32_t value)
{
    const std::uint32_t bits = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
}

float KVBScpiFormat::ReadFloat(const unsigned char* data)
{
    // Reverses AppendFloat; the caller must supply at least four readable bytes. Widening before
    // the shift keeps a top byte of 0x80 or more out of the sign bit of an int.
    const std::uint32_t bits = static_cast<std::uint32_t>(data[0]) | (static_cast<std::uint32_t>(data[1]) << 8) |
                               (static_cast<std::uint32_t>(data[2]) << 16) |
                               (static_cast<std::uint32_t>(data[3]) << 24);
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

} // namespace KVBSim
