#include "CRecordNumberFormat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace {

// Decimals up to which the scaled integer path is tried (10^d must be exact and small).
constexpr int kMaxFastDecimals = 15;
// 2^53: above it a double no longer holds every integer.
constexpr double kExactIntegerLimit = 9007199254740992.0;

const double kPowersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8,
                               1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
// 10^-4 .. 10^5, the decades of printf's %g fixed form with 6 digits.
const double kGeneralBounds[] = {1e-4, 1e-3, 1e-2, 1e-1, 1e0, 1e1, 1e2, 1e3, 1e4, 1e5};

char* writeSpecial(char* out, double value)
{
    if (std::isnan(value))
    {
        std::memcpy(out, "nan", 3);
        return out + 3;
    }
    if (std::isinf(value))
    {
        if (value < 0)
        {
            std::memcpy(out, "-inf", 4);
            return out + 4;
        }
        std::memcpy(out, "inf", 3);
        return out + 3;
    }
    return nullptr;
}

// Digits of an unsigned integer into the end of buf; returns the first digit.
char* formatDigits(char* end, std::uint64_t value)
{
    char* p = end;
    do
    {
        *--p = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    return p;
}

char* writeLibrary(char* out, double value, std::chars_format format, int precision)
{
    const auto result = std::to_chars(out, out + CRecordNumberFormat::kMaxLength, value, format, precision);
    return result.ec == std::errc() ? result.ptr : out;
}

// Rounds |value| * 10^decimals to the integer that printf's fixed form would print, when that
// can be decided without the exact decimal expansion: the scaled product carries at most half an
// ulp of error, so a fraction clearly away from one half rounds the same way as the exact value.
bool scaledInteger(double magnitude, int decimals, std::uint64_t& scaled)
{
    if (decimals > kMaxFastDecimals)
        return false;
    const double product = magnitude * kPowersOfTen[decimals];
    if (!(product < kExactIntegerLimit / 2))
        return false;
    const double whole = std::floor(product);
    const double fraction = product - whole;
    const double margin = product * 4.0e-16 + 1.0e-300;
    if (std::fabs(fraction - 0.5) <= margin)
        return false;
    scaled = static_cast<std::uint64_t>(whole) + (fraction > 0.5 ? 1 : 0);
    return true;
}

// Writes scaled / 10^decimals with exactly `decimals` decimals (trailing zeros and a bare point
// removed when trimZeros).
char* writeScaled(char* out, bool negative, std::uint64_t scaled, int decimals, bool trimZeros)
{
    char buffer[48];
    char* end = buffer + sizeof buffer;
    char* first = formatDigits(end, scaled);
    // Leading zeros so that there is at least one digit before the point.
    while (end - first < decimals + 1)
        *--first = '0';
    if (negative)
        *out++ = '-';
    const int integerDigits = static_cast<int>(end - first) - decimals;
    std::memcpy(out, first, static_cast<std::size_t>(integerDigits));
    out += integerDigits;
    int fractionDigits = decimals;
    if (trimZeros)
        while (fractionDigits > 0 && first[integerDigits + fractionDigits - 1] == '0')
            --fractionDigits;
    if (fractionDigits > 0)
    {
        *out++ = '.';
        std::memcpy(out, first + integerDigits, static_cast<std::size_t>(fractionDigits));
        out += fractionDigits;
    }
    return out;
}

} // namespace

char* CRecordNumberFormat::writeFixed(char* out, double value, int decimals)
{
    if (char* end = writeSpecial(out, value))
        return end;
    decimals = std::clamp(decimals, 0, kMaxDecimals);
    std::uint64_t scaled = 0;
    if (!scaledInteger(std::fabs(value), decimals, scaled))
        return writeLibrary(out, value, std::chars_format::fixed, decimals);
    return writeScaled(out, std::signbit(value), scaled, decimals, false);
}

char* CRecordNumberFormat::writeGeneral6(char* out, double value)
{
    if (char* end = writeSpecial(out, value))
        return end;
    const double magnitude = std::fabs(value);
    // printf's %g: fixed form with 5 - X decimals when the decimal exponent X of the value
    // rounded to 6 digits lies in [-4, 6), trailing zeros removed. The fast path covers that
    // range when rounding does not carry into a further digit.
    if (magnitude >= 1e-4 && magnitude < 1e6)
    {
        int exponent = 5;
        while (exponent > -4 && magnitude < kGeneralBounds[exponent + 4])
            --exponent;
        const int decimals = 5 - exponent;
        std::uint64_t scaled = 0;
        // A guess off by one decade, or a rounding that carries into a seventh digit, shows as a
        // scaled value outside six digits: the library decides those.
        if (scaledInteger(magnitude, decimals, scaled) && scaled >= 100000 && scaled < 1000000)
            return writeScaled(out, std::signbit(value), scaled, decimals, true);
    }
    return writeLibrary(out, value, std::chars_format::general, 6);
}

char* CRecordNumberFormat::writeInteger(char* out, std::int64_t value)
{
    char buffer[24];
    char* end = buffer + sizeof buffer;
    const std::uint64_t magnitude =
        value < 0 ? ~static_cast<std::uint64_t>(value) + 1 : static_cast<std::uint64_t>(value);
    char* first = formatDigits(end, magnitude);
    if (value < 0)
        *--first = '-';
    std::memcpy(out, first, static_cast<std::size_t>(end - first));
    return out + (end - first);
}

void CRecordNumberFormat::appendFixed(QByteArray& out, double value, int decimals)
{
    char buffer[kMaxLength];
    out.append(buffer, static_cast<int>(writeFixed(buffer, value, decimals) - buffer));
}

void CRecordNumberFormat::appendGeneral6(QByteArray& out, double value)
{
    char buffer[kMaxLength];
    out.append(buffer, static_cast<int>(writeGeneral6(buffer, value) - buffer));
}

void CRecordNumberFormat::appendInteger(QByteArray& out, std::int64_t value)
{
    char buffer[24];
    out.append(buffer, static_cast<int>(writeInteger(buffer, value) - buffer));
}

void CRecordNumberFormat::appendUnsigned(QByteArray& out, std::uint64_t value)
{
    char buffer[24];
    char* end = buffer + sizeof buffer;
    char* first = formatDigits(end, value);
    out.append(first, static_cast<int>(end - first));
}

QString CRecordNumberFormat::fixed(double value, int decimals)
{
    QByteArray text;
    appendFixed(text, value, decimals);
    return QString::fromLatin1(text);
}

QString CRecordNumberFormat::general6(double value)
{
    QByteArray text;
    appendGeneral6(text, value);
    return QString::fromLatin1(text);
}
