/*
 * Table-driven checks that pin down how instrument replies and commands are turned into values and
 * back: tokens, numbers, binary blocks, channel lists, scan entries, raw binary numbers and unit
 * names. Small helpers build byte strings and pass them on as pointers, so replies holding zero
 * bytes can be tested like plain text. Most tables pair an input with the expected result and a
 * success flag, and several start the output from a marker value to show what a failed call does
 * to it. Where both directions exist, the written form is also read back. One test changes the
 * process-wide locale and puts it back at its end.
 */
#include "CTokenizer.h"
#include "RQ7310Parsing.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

using namespace VQL::Instrument;

namespace {

// Copies the views into strings so that a result can be compared with a table of std::string. The
// text behind the views must still be alive when this is called.
std::vector<std::string> Texts(const std::vector<std::string_view>& views) {
    return {views.begin(), views.end()};
}

// Appends byte by byte, so zero bytes stay part of the string, where building it from a C literal
// would stop at the first one. Values above 127 are given as 0..255 and stored as the same bit
// pattern.
std::string Bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) {
        s += static_cast<char>(v);
    }
    return s;
}

// The pointer is borrowed from the string. Passing a temporary, as in U8(Bytes(...)), works only
// because the temporary lives to the end of the full expression that contains the call.
const std::uint8_t* U8(const std::string& s) {
    return reinterpret_cast<const std::uint8_t*>(s.data());
}

tChannelList ChannelsOf(const std::string& text) {
    return TextToChannelList(text.data(), text.data() + text.size());
}

}  // namespace

// ---- Tokenizer -------------------------------------------------------------------------------

TEST(CTokenizer, NextTokenSkipsLeadingBlanksKeepsTrailingOnesAndEndsFalse) {
    // The blanks before MAHZ and the two before 1.5 are dropped, but the blank and newline after
    // 1.5 belong to the token. A caller that needs a clean ending must trim it or use a parser
    // that accepts trailing blanks.
    const std::string reply = " \t\r\nMAHZ;  1.5 \n;x";
    CTokenizer tokenizer(reply);
    std::string_view token;
    ASSERT_TRUE(tokenizer.NextToken(';', token));
    EXPECT_EQ(token, "MAHZ");
    ASSERT_TRUE(tokenizer.NextToken(';', token));
    EXPECT_EQ(token, "1.5 \n");
    ASSERT_TRUE(tokenizer.NextToken(';', token));
    EXPECT_EQ(token, "x");
    EXPECT_EQ(tokenizer.Position(), tokenizer.End());
    // Reaching the end is reported by the return value, and the token is emptied too, so the
    // previous "x" cannot be mistaken for a new one.
    EXPECT_FALSE(tokenizer.NextToken(';', token));
    EXPECT_TRUE(token.empty());

    // With nothing but blanks there is no token at all: the call fails and both pointers are set
    // to the end of the text, not left null.
    const std::string blanks = " \n ";
    CTokenizer onlyBlanks(blanks);
    const char* b = nullptr;
    const char* e = nullptr;
    EXPECT_FALSE(onlyBlanks.NextToken(';', b, e));
    EXPECT_EQ(b, blanks.data() + blanks.size());
    EXPECT_EQ(e, b);
}

TEST(CTokenizer, EmptyTokenBetweenDelimitersAndMoveToClamps) {
    const std::string text = "a;;b";
    CTokenizer tokenizer(text);
    std::string_view token;
    ASSERT_TRUE(tokenizer.NextToken(';', token));
    EXPECT_EQ(token, "a");
    // After "a" the position is just behind the first semicolon, so the second is met at once. The
    // result is a successful empty token, which differs from the false returned at the end of the
    // text.
    ASSERT_TRUE(tokenizer.NextToken(';', token));
    EXPECT_EQ(token, "");
    tokenizer.MoveTo(text.data() + 100);
    EXPECT_EQ(tokenizer.Position(), tokenizer.End());
    tokenizer.MoveTo(text.data() - 1);
    EXPECT_EQ(tokenizer.Position(), tokenizer.Begin());
}

TEST(CTokenizer, SplitAllCutsAtEveryDelimiter) {
    struct Case {
        std::string text;
        std::vector<std::string> tokens;
    };
    // N delimiters give N + 1 tokens, so "a;;b;" with three gives four, the last one empty. Empty
    // text is the exception and gives none. Leading blanks are skipped for each token, hence "
    // \n;x" starts with an empty one.
    const Case cases[] = {
        {"", {}},
        {"AUTO", {"AUTO"}},
        {"AUTO; 1.5;2.5\n", {"AUTO", "1.5", "2.5\n"}},
        {";", {"", ""}},
        {"a;;b;", {"a", "", "b", ""}},
        {" \n;x", {"", "x"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Texts(CTokenizer(c.text).SplitAll(';')), c.tokens) << c.text;
    }
}

// Unlike the tokenizer, this split leaves blanks alone: " a ," gives " a " and an empty part.
// Empty input gives no parts, not one empty part.
TEST(RQ7310Parsing, SplitStringKeepsEmptyPartsAndTrimsNothing) {
    EXPECT_EQ(SplitString("a,,b", ','), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_TRUE(SplitString("", ',').empty());
    EXPECT_EQ(SplitString(" a ,", ','), (std::vector<std::string>{" a ", ""}));
    EXPECT_EQ(SplitString("abc", ','), (std::vector<std::string>{"abc"}));
}

// ---- Numbers in text ---------------------------------------------------------------------------

TEST(RQ7310Parsing, TextToDoubleIsCheckedAndExact) {
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    // Blanks around the number and one leading sign are accepted, but everything else must be used
    // up: "1.5x" and "1 2" fail instead of yielding the leading number. A comma is not a decimal
    // point, hexadecimal is refused, and 1e400 fails because it exceeds the range of double.
    const Case cases[] = {
        {"42.577", true, 42.577},
        {" 4.2577123456789e+01\n", true, 42.577123456789},
        {"+5", true, 5.0},
        {"-0.25", true, -0.25},
        {"1E3", true, 1000.0},
        {".5", true, 0.5},
        {"9.91E37", true, 9.91e37},
        {"", false, 0},
        {"  ", false, 0},
        {"abc", false, 0},
        {"1.5x", false, 0},
        {"1,5", false, 0},
        {"+-1", false, 0},
        {"++1", false, 0},
        {"1 2", false, 0},
        {"0x10", false, 0},
        {"1e400", false, 0},
    };
    for (const Case& c : cases) {
        // The marker shows that a failed conversion leaves the caller's variable untouched.
        // Successful values are compared exactly, so the parser must return the same double as the
        // compiler does for the literal.
        double value = -123.0;
        EXPECT_EQ(TextToDouble(c.text, value), c.ok) << c.text;
        EXPECT_EQ(value, c.ok ? c.value : -123.0) << c.text;
    }
    double nan = 0;
    // The words for not-a-number and infinity count as valid numbers, so callers must check for
    // them separately. NaN never equals itself, hence isnan in place of a comparison.
    ASSERT_TRUE(TextToDouble("nan", nan));
    EXPECT_TRUE(std::isnan(nan));
    ASSERT_TRUE(TextToDouble("-inf", nan));
    EXPECT_TRUE(std::isinf(nan));
}

TEST(RQ7310Parsing, TextToFloatAndIntegers) {
    float f = 0;
    ASSERT_TRUE(TextToFloat("0.125", f));
    EXPECT_EQ(f, 0.125F);
    ASSERT_TRUE(TextToFloat("1e40", f));  // beyond float: infinity, as strtof gives
    EXPECT_TRUE(std::isinf(f));
    EXPECT_FALSE(TextToFloat("1.0.0", f));

    std::int64_t i = 7;
    ASSERT_TRUE(TextToInt64("-113", i));
    EXPECT_EQ(i, -113);
    ASSERT_TRUE(TextToInt64("+1024\n", i));
    EXPECT_EQ(i, 1024);
    // Neither a fraction nor a value beyond the signed 64-bit maximum of 9223372036854775807 is
    // accepted, and the 1024 read before survives both failures.
    EXPECT_FALSE(TextToInt64("1.5", i));
    EXPECT_FALSE(TextToInt64("99999999999999999999", i));
    EXPECT_EQ(i, 1024);

    std::uint64_t u = 0;
    // This is 2^64 - 1, the largest value that fits. A minus sign has to be refused outright,
    // because strtoull-style parsing would wrap "-1" round to this same number.
    ASSERT_TRUE(TextToUInt64("18446744073709551615", u));
    EXPECT_EQ(u, std::numeric_limits<std::uint64_t>::max());
    EXPECT_FALSE(TextToUInt64("-1", u));
    EXPECT_FALSE(TextToUInt64("", u));
}

TEST(RQ7310Parsing, DoubleToTextScientificWithPoint) {
    EXPECT_EQ(DoubleToText(0.5, 15, "en-US"), "5.000000000000000e-01");
    EXPECT_EQ(DoubleToText(40.0, 15, "en-US"), "4.000000000000000e+01");
    EXPECT_EQ(DoubleToText(45.5, 15, "en-US"), "4.550000000000000e+01");
    // 1234.5 is exact in binary, so three decimals of 1.2345 is a true tie and goes to the even
    // digit, 1.234 and not 1.235. An unknown locale name must neither fail nor alter the format.
    EXPECT_EQ(DoubleToText(-1234.5, 3, "no-such-locale"), "-1.234e+03");
}

// A comma-decimal process locale, as the Qt application sets from the environment, must change
// nothing in either direction.
TEST(RQ7310Parsing, ConversionsIgnoreACommaDecimalLocale) {
    std::locale comma;
    try {
        comma = std::locale("de_DE.UTF-8");
    } catch (const std::exception&) {
        GTEST_SKIP() << "locale de_DE.UTF-8 is not installed";
    }
    ASSERT_EQ(std::use_facet<std::numpunct<char>>(comma).decimal_point(), ',');
    // Streams take their format from the C++ global locale, while functions such as strtod follow
    // the C locale. Both have to be German here, or a conversion relying on one of them could pass
    // unnoticed.
    const std::locale previousGlobal = std::locale::global(comma);
    const std::string previousC = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
    {
        std::ostringstream plain;  // the locale really is in effect
        plain << 1.5;
        EXPECT_EQ(plain.str(), "1,5");
    }

    double d = 0;
    EXPECT_TRUE(TextToDouble("42.577", d));
    EXPECT_EQ(d, 42.577);
    // Even with a comma as the locale's decimal sign, the comma form stays invalid, since a comma
    // separates fields in the replies.
    EXPECT_FALSE(TextToDouble("42,577", d));
    float f = 0;
    EXPECT_TRUE(TextToFloat("0.25", f));
    EXPECT_EQ(f, 0.25F);
    EXPECT_EQ(DoubleToText(45.5, 15, "en-US"), "4.550000000000000e+01");
    std::vector<sChannelInformation> scan;
    EXPECT_TRUE(ParseChannelScan("(1!1,CameraPulsed,1000,2000,3,1)", scan));
    EXPECT_EQ(scan.size(), 1U);

    std::setlocale(LC_ALL, previousC.c_str());
    std::locale::global(previousGlobal);
}

// ---- Arbitrary blocks ----------------------------------------------------------------------------

TEST(RQ7310Parsing, ReadArbitraryBlockHeaderTable) {
    struct Case {
        // Held as std::string with its own size because one reply contains a zero byte.
        std::string reply;
        bool ok;
        std::size_t offset;
        std::size_t length;
    };
    // The digit after # says how many length digits follow. In "#3010" plus ten bytes, three
    // digits read 010, so the data starts at offset 5 and is 10 long; with nine bytes it is
    // refused as incomplete. "#0" has no length and takes everything up to the end. Bytes after
    // the declared length, such as a final newline, are left out.
    const Case cases[] = {
        {"#0" + std::string(8, 'x'), true, 2, 8},
        {"#0", true, 2, 0},
        {"#3010" + std::string(9, 'x'), false, 0, 0},
        {"#3010" + std::string(10, 'x'), true, 5, 10},
        {"#210" + std::string(10, 'x') + "\n", true, 4, 10},
        {"#15;;#", false, 0, 0},
        {std::string("#15;;#\n\0", 8), true, 3, 5},
        {"#10", true, 3, 0},
        {"", false, 0, 0},
        {"#", false, 0, 0},
        {"#A12", false, 0, 0},
        {"#3", false, 0, 0},
        {"#31", false, 0, 0},
        {"#2x1ab", false, 0, 0},
        {"#2-1ab", false, 0, 0},
        {"#9999999999", false, 0, 0},
        {"#9000000004abcd", true, 11, 4},
        {"1.5", false, 0, 0},
        {" #14abcd", false, 0, 0},
    };
    for (const Case& c : cases) {
        // The marker 99 shows that a failure sets both outputs to zero, unlike the number parsers,
        // which leave theirs alone.
        std::size_t offset = 99;
        std::size_t length = 99;
        EXPECT_EQ(ReadArbitraryBlockHeader(c.reply.data(), c.reply.data() + c.reply.size(), offset,
                                           length),
                  c.ok)
            << c.reply;
        EXPECT_EQ(offset, c.offset) << c.reply;
        EXPECT_EQ(length, c.length) << c.reply;
    }
}

TEST(RQ7310Parsing, WriteArbitraryBlockKeepsBinaryBytesAndReadsBack) {
    // Twelve bytes, including ones that would end a string, a line or a token in text. The length
    // 12 has two digits, which gives the header #212.
    const std::string data = Bytes({0, '\n', ';', '#', 0xFF, 0, 'a', 'b', 'c', 'd', 'e', 'f'});
    const std::string block = WriteArbitraryBlock(data, false);
    EXPECT_EQ(block, "#212" + data);
    std::size_t offset = 0;
    std::size_t length = 0;
    ASSERT_TRUE(ReadArbitraryBlockHeader(block.data(), block.data() + block.size(), offset, length));
    EXPECT_EQ(block.substr(offset, length), data);

    // The flag selects the form without a length, which can only be read back when the end of the
    // message is known. Without it even empty data gets a length: one digit, zero, hence #10.
    EXPECT_EQ(WriteArbitraryBlock(data, true), "#0" + data);
    EXPECT_EQ(WriteArbitraryBlock("", false), "#10");
    EXPECT_EQ(WriteArbitraryBlock(std::string(1000, 'z'), false).substr(0, 6), "#41000");
}

// ---- Channels ----------------------------------------------------------------------------------

TEST(RQ7310Parsing, TextToChannelListTable) {
    struct Case {
        std::string text;
        tChannelList channels;
    };
    // A missing "(@" or ")" or an unexpected character empties the whole result, while text after
    // the closing bracket is ignored. Missing numbers read as 0, so "(@1,)" gives channels 1 and
    // 0. Each number keeps only its low byte: 300 - 256 = 44. A range such as 3:5 yields just its
    // first channel.
    const Case cases[] = {
        {"(@1!2,1!3)\n", {{1, 2}, {1, 3}}},
        {"(@)", {}},
        {"(@)\n", {}},
        {"@1", {}},
        {"(1!2)", {}},
        {"(@1!2", {}},
        {"(@1;2)", {}},
        {"(@ 1)", {}},
        {"(@3:5)", {{3}}},
        {"(@1!!2)", {{1, 0, 2}}},
        {"(@1,)", {{1}, {0}}},
        {"(@300)", {{44}}},
        {"(@1!1,1!2)xyz", {{1, 1}, {1, 2}}},
        {"", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChannelsOf(c.text), c.channels) << c.text;
    }
}

TEST(RQ7310Parsing, ChannelListToText) {
    EXPECT_EQ(ChannelListToText({{1, 2}}), "(@1!2)");
    EXPECT_EQ(ChannelListToText({{1, 2}, {3}}), "(@1!2,3)");
    EXPECT_EQ(ChannelListToText({}), "(@)");
    EXPECT_EQ(ChannelListToText({{255, 0}}), "(@255!0)");
    EXPECT_EQ(ChannelsOf(ChannelListToText({{1, 2}, {7, 8, 9}})), (tChannelList{{1, 2}, {7, 8, 9}}));
}

TEST(RQ7310Parsing, BinaryToChannelList) {
    // A zero byte separates channels, and the end of the data closes the last one. A final zero
    // therefore adds no empty channel, as the next case shows.
    const std::string bytes = Bytes({1, 2, 0, 1, 3});
    EXPECT_EQ(BinaryToChannelList(U8(bytes), bytes.size()), (tChannelList{{1, 2}, {1, 3}}));
    const std::string ended = Bytes({1, 2, 0});
    EXPECT_EQ(BinaryToChannelList(U8(ended), ended.size()), (tChannelList{{1, 2}}));
    EXPECT_TRUE(BinaryToChannelList(nullptr, 0).empty());
}

TEST(RQ7310Parsing, ParseChannelScanEntryTable) {
    struct Case {
        std::string group;
        bool ok;
    };
    // An entry needs exactly six fields, a module name in matching case and a last field of 0 or
    // 1. The address is stricter than in a channel list: "1!!1" fails here, while the list parser
    // reads the gap as 0. 4294967296 is 2^32, one more than the 32-bit fields can hold.
    const Case cases[] = {
        {"1!1,CameraPulsed,1000,2000,3,1", true},
        {"1!1,CameraPulsed,1000,2000,3", false},
        {"1!1,CameraPulsed,1000,2000,3,1,1", false},
        {"1!1,Camera,1000,2000,3,1", false},
        {"1!1,camerapulsed,1000,2000,3,1", false},
        {"1!1,CameraPulsed,1000,2000,3,2", false},
        {"1!x,CameraPulsed,1000,2000,3,1", false},
        {"1!!1,CameraPulsed,1000,2000,3,1", false},
        {"1!1,CameraPulsed,-1,2000,3,1", false},
        {"1!1,CameraPulsed,1.5,2000,3,1", false},
        {"1!1,CameraPulsed,4294967296,2000,3,1", false},
        {"1!1,CameraPulsed,1000,abc,3,1", false},
        {"1!1,CameraPulsed,1000,2000,,1", false},
    };
    for (const Case& c : cases) {
        sChannelInformation info;
        EXPECT_EQ(ParseChannelScanEntry(c.group, info), c.ok) << c.group;
    }
    sChannelInformation info;
    // 4294967295 is the largest accepted Value1. Value3 is not range-checked in the same way: 300
    // is accepted and stored as its low byte, 44.
    ASSERT_TRUE(ParseChannelScanEntry("2!7,Multiplexer,4294967295,0,300,0", info));
    EXPECT_EQ(info.Address, (tChannel{2, 7}));
    EXPECT_EQ(info.ModuleType, kMultiplexer);
    EXPECT_EQ(info.Value1, 4294967295U);
    EXPECT_EQ(info.Value2, 0U);
    EXPECT_EQ(info.Value3, 44);
    EXPECT_FALSE(info.Flag);
}

TEST(RQ7310Parsing, ParseChannelScanGroupsAndFailures) {
    std::vector<sChannelInformation> list;
    // The empty group and "(x)" are passed over without an entry and without failing the scan, so
    // a true result does not mean that every group gave an entry.
    ASSERT_TRUE(ParseChannelScan(
        "(1,SingleContinuous,1,2,3,0),(),(x),(1!2,CameraPulsed,10,20,30,1)\n", list));
    ASSERT_EQ(list.size(), 2U);
    EXPECT_EQ(list[0].Address, (tChannel{1}));
    EXPECT_EQ(list[0].ModuleType, kSingleContinuous);
    EXPECT_EQ(list[1].Address, (tChannel{1, 2}));
    EXPECT_EQ(list[1].ModuleType, kCameraPulsed);
    EXPECT_EQ(list[1].Value3, 30);
    EXPECT_TRUE(list[1].Flag);

    std::vector<sChannelInformation> empty;
    EXPECT_TRUE(ParseChannelScan("", empty));
    // A last group without its closing bracket is dropped silently, and the scan still succeeds.
    EXPECT_TRUE(ParseChannelScan("(1,SingleContinuous,1,2,3,0", empty));
    EXPECT_TRUE(empty.empty());

    std::vector<sChannelInformation> bad;
    // One unknown module name fails the whole scan even though the first group is valid, so the
    // return value must be checked before the list is used.
    EXPECT_FALSE(ParseChannelScan("(1,SingleContinuous,1,2,3,0),(1,Bogus,1,2,3,0)", bad));
}

// ---- Binary numbers ----------------------------------------------------------------------------

TEST(RQ7310Parsing, BinaryNumbersByteOrder) {
    // 1.0 is 0x3FF0000000000000. Its high word 0x3FF00000 comes first, lowest byte first, as 00 00
    // F0 3F, followed by the zero low word.
    EXPECT_EQ(BinaryToDouble(U8(Bytes({0x00, 0x00, 0xF0, 0x3F, 0x00, 0x00, 0x00, 0x00}))), 1.0);
    // 42.577123456789 is 0x404549DE ... : high word first, each word little-endian.
    const double value = 42.577123456789;
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, 8);
    std::string wire;
    // Shifting by 32 and then by 0 emits the high word before the low one. Shifts make the
    // expected bytes independent of the host's byte order, and this value has a non-zero low word,
    // which 1.0 lacks.
    for (int word : {1, 0}) {
        const auto w = static_cast<std::uint32_t>(bits >> (32 * word));
        for (int i = 0; i < 4; ++i) {
            wire += static_cast<char>((w >> (8 * i)) & 0xFF);
        }
    }
    EXPECT_EQ(BinaryToDouble(U8(wire)), value);

    EXPECT_EQ(BinaryToFloat(U8(Bytes({0x00, 0x00, 0x80, 0x3F}))), 1.0F);
    EXPECT_EQ(BinaryToInt32(U8(Bytes({0xFE, 0xFF, 0xFF, 0xFF}))), -2);
    // 64-bit integers are plain little-endian over all eight bytes; the swapped words apply to
    // doubles only.
    EXPECT_EQ(BinaryToUInt64(U8(Bytes({1, 2, 3, 4, 5, 6, 7, 8}))), 0x0807060504030201ULL);

    std::string out;
    FloatToBinary(-2.5F, out);
    EXPECT_EQ(out.size(), 4U);
    EXPECT_EQ(BinaryToFloat(U8(out)), -2.5F);
    // -2.5F is 0xC0200000, written lowest byte first. Checking the bytes as well as the read-back
    // catches an error made alike in both directions.
    EXPECT_EQ(out, Bytes({0x00, 0x00, 0x20, 0xC0}));
}

// ---- Units -------------------------------------------------------------------------------------

TEST(RQ7310Parsing, UnitMnemonics) {
    const std::pair<const char*, eUnits> known[] = {{"T", kT},       {"MT", kMT},
                                                    {"GAUS", kGAUS}, {"KGAU", kKGAU},
                                                    {"PPM", kPPM},   {"MAHZP", kMAHZP},
                                                    {"MAHZ", kMAHZ}};
    for (const auto& [text, units] : known) {
        eUnits parsed = kT;
        EXPECT_TRUE(TextToUnits(text, parsed)) << text;
        EXPECT_EQ(parsed, units);
        EXPECT_EQ(UnitsToText(units), text);
    }
    // The match is exact: no case folding and no trimming, so a reply's newline must be removed
    // first. A failed lookup leaves the output at its earlier value.
    for (const char* text : {"mahz", "MAHZ\n", " MAHZ", "MHZ", ""}) {
        eUnits parsed = kPPM;
        EXPECT_FALSE(TextToUnits(text, parsed)) << text;
        EXPECT_EQ(parsed, kPPM);
    }
    // Numbers that name no unit give empty text, below zero as well as above the range.
    EXPECT_EQ(UnitsToText(static_cast<eUnits>(7)), "");
    EXPECT_EQ(UnitsToText(static_cast<eUnits>(-1)), "");
}
