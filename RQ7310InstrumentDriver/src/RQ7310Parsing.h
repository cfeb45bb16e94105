// Stateless conversions between the main unit's SCPI texts and IEEE 488.2 binary blocks and the
// driver's values: arbitrary blocks, channel lists, the route-scan groups, binary numbers in the
// unit's byte order, unit mnemonics and numbers in text. Every number conversion here is
// independent of the process locale (the Qt side sets it from the environment), and every
// function that reads instrument text reports a malformed text by its result, never by throwing.
#pragma once

#include "RQ7310Types.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace VQL {
namespace Instrument {

// ---- Texts ---------------------------------------------------------------------------------

// n delimiters give n + 1 texts, empty ones kept, nothing trimmed; an empty text gives none.
std::vector<std::string> SplitString(std::string_view text, char delimiter);

// ---- Numbers in text -----------------------------------------------------------------------
// Decimal numbers with optional blanks around them and an optional sign ("nan" and "inf"
// included for the floating-point forms). Anything else in the text, or a value outside the
// type, is a failure; the output is untouched then.

bool TextToDouble(std::string_view text, double& value);
// A value beyond float's range becomes infinity or zero, as the C library's conversion gives.
bool TextToFloat(std::string_view text, float& value);
bool TextToInt64(std::string_view text, std::int64_t& value);
bool TextToUInt64(std::string_view text, std::uint64_t& value);  // no minus sign

// Scientific notation with `precision` digits behind the point, formatted with the named
// locale ("en-US" style or POSIX names). A name that the platform does not know falls back to
// the classic locale, so the driver's "en-US" always gives a point: 0.5 -> 5.000000000000000e-01.
std::string DoubleToText(double value, int precision, const std::string& localeName);

// ---- Arbitrary blocks ----------------------------------------------------------------------

// An IEEE 488.2 block at `begin`: "#0" + data to the end (indefinite), or "#", one digit d, d
// digits of length L and L data bytes that must all lie before `end`. On failure both outputs
// are 0.
bool ReadArbitraryBlockHeader(const char* begin, const char* end, std::size_t& dataOffset,
                              std::size_t& dataLength);
// "#0" + data, or "#" + digit count + length + data. Binary bytes pass unchanged.
std::string WriteArbitraryBlock(std::string_view data, bool indefinite);

// ---- Channels ------------------------------------------------------------------------------

std::string ChannelListToText(const tChannelList& channels);
// "(@1!2,1!3)" possibly followed by anything; a malformed text gives an empty list.
tChannelList TextToChannelList(const char* begin, const char* end);
// Non-zero bytes are address elements; a zero byte ends a channel.
tChannelList BinaryToChannelList(const std::uint8_t* data, std::size_t length);

// The ":ROUT:ESCAN?" reply: parenthesised groups of six comma-separated fields.
bool ParseChannelScan(std::string_view text, std::vector<sChannelInformation>& channels);
bool ParseChannelScanEntry(std::string_view group, sChannelInformation& channel);

// ---- Binary numbers ------------------------------------------------------------------------
// Each reads exactly its width from `bytes`; the caller checks that the bytes are there.

float BinaryToFloat(const std::uint8_t* bytes);          // little-endian
double BinaryToDouble(const std::uint8_t* bytes);        // two LE words, the high word first
std::int32_t BinaryToInt32(const std::uint8_t* bytes);   // little-endian
std::uint64_t BinaryToUInt64(const std::uint8_t* bytes); // little-endian, no word swap
// The 4-byte little-endian image of a float, appended to `out`.
void FloatToBinary(float value, std::string& out);

// ---- Units ---------------------------------------------------------------------------------

// Exact, case-sensitive match of the whole text with a mnemonic.
bool TextToUnits(std::string_view text, eUnits& units);
// Empty for a value outside the enumeration.
std::string UnitsToText(eUnits units);

}  // namespace Instrument
}  // namespace VQL
