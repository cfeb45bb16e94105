#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// The number forms of the record files, written in the "C" locale whatever the user's locale:
// fixed-point with a given number of decimals (printf's %.*f), "general" with 6 significant digits
// (printf's %g), and decimal integers. A NaN is written "nan" (whatever its sign bit), an
// infinity "inf" or "-inf". The fixed form is on the hot path of every record write, so it scales
// to an integer when that is exact and falls back to the correctly rounded library conversion
// otherwise; the result is always the one printf gives. Any thread (no state).
class CRecordNumberFormat
{
public:
    // Room one number needs in the write* forms below (decimals are limited to kMaxDecimals).
    static constexpr int kMaxLength = 400;
    static constexpr int kMaxDecimals = 40;

    // The forms written to `out`, which has at least kMaxLength bytes of room; return the end.
    static char* writeFixed(char* out, double value, int decimals);
    static char* writeGeneral6(char* out, double value);
    static char* writeInteger(char* out, std::int64_t value);

    static void appendFixed(QByteArray& out, double value, int decimals);
    static void appendGeneral6(QByteArray& out, double value);
    static void appendInteger(QByteArray& out, std::int64_t value);
    static void appendUnsigned(QByteArray& out, std::uint64_t value);

    static QString fixed(double value, int decimals);
    static QString general6(double value);

    CRecordNumberFormat() = delete;
};
