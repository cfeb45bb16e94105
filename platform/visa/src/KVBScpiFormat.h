#ifndef KVBTOOL_KVBSCPIFORMAT_H
#define KVBTOOL_KVBSCPIFORMAT_H

#include <cstdint>
#include <string>
#include <vector>

namespace KVBSim
{

// Number texts and binary encodings of the main unit's replies. Texts never depend on the
// process locale; NaN is written "nan".
class KVBScpiFormat
{
public:
    static std::string Double(double value);  // shortest text that reads back to the same double
    static std::string Float(float value);
    static std::string Integer(long long value);

    // Checked, locale-independent conversion of a whole text ("nan", "inf" accepted).
    // `outOfRange`, when given, tells a number too large for a double from a malformed text.
    static bool ParseDouble(const std::string& text, double& value, bool* outOfRange = nullptr);

    // IEEE 488.2 definite-length arbitrary block: '#', digit count, length, data.
    static std::string Block(const std::string& data);

    // Binary forms of the reply items: doubles as two little-endian 32-bit words, high word
    // first; floats and integers little-endian.
    static void AppendDouble(std::string& out, double value);
    static void AppendFloat(std::string& out, float value);
    static void AppendUInt64(std::string& out, std::uint64_t value);
    static void AppendInt32(std::string& out, std::int32_t value);
    static float ReadFloat(const unsigned char* data);
};

} // namespace KVBSim

#endif
