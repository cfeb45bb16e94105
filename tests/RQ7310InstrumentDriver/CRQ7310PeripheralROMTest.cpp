/*
 * Checks the image codec in both directions against one image written out by hand, kGolden, and
 * the values in Records that must produce it. Build turns the records into bytes, while ReadAll
 * goes back through Parse, then FindSection for each offset, then the section readers. Most of the
 * later tests change one field of Records or damage a copy of kGolden at a computed offset. The
 * two must therefore stay in step: a section that changes its length moves the directory offsets,
 * the patch positions and the size sums used further down.
 */
#include "CRQ7310PeripheralROM.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using VQL::Instrument::CRQ7310PeripheralROM;
using VQL::Instrument::sPwPhysicalInformation;
using VQL::Instrument::sROMIdentity;
using VQL::Instrument::sROMNormalization;
using VQL::Instrument::sROMProbeEntry;
using VQL::Instrument::sROMProbeTable;
using VQL::Instrument::sROMTextSection;
using Bytes = std::vector<std::uint8_t>;
using Set = CRQ7310PeripheralROM::sPwPhysicalInformationSet;

namespace {

// Characters that are not hex digits are dropped first and the rest is taken in pairs, so "0006
// 00 0031" gives 00 06 00 00 31. A single digit left over at the end is ignored, so each field has
// to be written with all its digits.
Bytes Hex(const std::string& text) {
    Bytes out;
    std::string digits;
    for (char c : text) {
        if (std::isxdigit(static_cast<unsigned char>(c))) digits += c;
    }
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
        out.push_back(static_cast<std::uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    }
    return out;
}

Bytes Ascii(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Comparing bit patterns instead of values tells -0.0 from 0.0 and lets a NaN match, which is
// never equal to itself.
std::uint64_t Bits(double d) {
    std::uint64_t b;
    std::memcpy(&b, &d, sizeof b);
    return b;
}
std::uint32_t Bits(float f) {
    std::uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}
// Makes values that are awkward to write as literals, such as a NaN with a given payload.
double DoubleOf(std::uint64_t b) {
    double d;
    std::memcpy(&d, &b, sizeof d);
    return d;
}
float FloatOf(std::uint32_t b) {
    float f;
    std::memcpy(&f, &b, sizeof f);
    return f;
}

// 2026-03-14T12:34:56Z
std::chrono::system_clock::time_point FixedNow() {
    return std::chrono::system_clock::time_point(std::chrono::seconds(1773491696));
}

// The records of the golden image below.
struct Records {
    sROMIdentity identity;
    sROMTextSection texts;
    sROMProbeTable table;
    Bytes search;
    Bytes measurement;
    sROMNormalization normalization;
    Set physical;

    // A change to any value here needs the same change in kGolden. The model 8230 is 0x2026 there,
    // and the serial number takes three bytes, 01 23 45.
    Records() {
        identity.Field0 = 0x1234;
        identity.Field1 = 0x56;
        identity.Model = 8230;
        identity.SerialNumber = 0x012345;
        identity.Field4 = 0xDEADBEEF;
        texts.Text = "T1";
        texts.Description = "Array A";
        table.Value = 0xBEEF;
        // The second member of each entry is its PhysicalIndex. It must stay below the number of
        // physical records, two here, or Build refuses the image.
        table.Entries = {sROMProbeEntry{{0x01, 0x02}, 0}, sROMProbeEntry{{0x03, 0x04}, 1}};
        search = {0xAA, 0x00, 0xBB};
        measurement = {0x00};
        normalization.Value = {63.5e6, 64e6, 64.5e6, 42577478.0};
        normalization.Date = "2025-01-31";
        // The last value is a NaN, so this table has to be compared through Bits; == would report
        // a difference even for a perfect copy.
        normalization.Table = {1.0f, -1.5f, FloatOf(0x7FC00001)};
        sPwPhysicalInformation r0;
        r0.Values = {1e6, 2.0, -0.0, DoubleOf(0x7FF0000000000001ull), 0, 0, 0, 0, 0};
        r0.Byte = 0x5A;
        // The lists have lengths 1, 0, 0, 0 and 2. The values are stored as two bytes in two's
        // complement: -1 is FFFF, and the ends of the range are 7FFF and 8000.
        r0.Lists = {std::vector<std::int16_t>{-1}, {}, {}, {}, {32767, -32768}};
        physical.Records = {r0, sPwPhysicalInformation()};
    }

    // Passing FixedNow as the clock gives the same header date, and so the same check byte, on
    // every run.
    bool BuildInto(Bytes& image) const {
        return CRQ7310PeripheralROM::Build(image, identity, texts, table, search, measurement,
                                           normalization, physical, FixedNow);
    }
};

// Numbers are stored with the high byte first. The header takes 29 bytes and the directory 2 + 6 *
// 3 = 20, so the sections start at 49. Their lengths are 13, 11, 4, 2, 58 and 177, which adds up
// to 314 = 0x013A, the length in the header. The 177 bytes are a record count of one byte and
// records of 91 and 85 bytes, the difference being the three list values of the first.
const Bytes kGolden = Concat({
    // header: version 1, 8192, length 314, date, identity, check byte
    Hex("0001 2000 013A"), Ascii("2026-03-14"), Hex("1234 56 2026 012345 DEADBEEF 29"),
    // directory: 6 entries from offset 49
    Hex("0006  00 0031  01 003E  02 0049  03 004D  04 004F  05 0089"),
    // 0: texts
    Hex("0002"), Ascii("T1"), Hex("0007"), Ascii("Array A"),
    // 1: probe table
    Hex("0002 BEEF 02  01 02 00  03 04 01"),
    // 2 and 3: byte lists
    Hex("03 AA 00 BB"), Hex("01 00"),
    // 4: normalization
    Hex("0002 418E477700000000 418E848000000000 418EC18900000000 41844D7230000000 0A"),
    Ascii("2025-01-31"), Hex("03 3F800000 BFC00000 7FC00001"),
    // 5: two physical records
    Hex("02"),
    Hex("0001 412E848000000000 4000000000000000 8000000000000000 7FF0000000000001"
        "0000000000000000 0000000000000000 0000000000000000 0000000000000000 0000000000000000"
        "5A  0001 FFFF  0000  0000  0000  0002 7FFF 8000"),
    Hex("0001 0000000000000000 0000000000000000 0000000000000000 0000000000000000"
        "0000000000000000 0000000000000000 0000000000000000 0000000000000000 0000000000000000"
        "00  0000 0000 0000 0000 0000"),
});

// Values is compared by bits because the first record holds -0.0 and a NaN.
void ExpectSameRecord(const sPwPhysicalInformation& a, const sPwPhysicalInformation& b) {
    for (std::size_t i = 0; i < a.Values.size(); ++i) EXPECT_EQ(Bits(a.Values[i]), Bits(b.Values[i])) << i;
    EXPECT_EQ(a.Byte, b.Byte);
    EXPECT_EQ(a.Lists, b.Lists);
}

// Everything a caller reads from an image, as the probe-array scan does.
struct ReadBack {
    // Becomes true only when all six sections have been read. Until then the other members may be
    // partly filled.
    bool ok = false;
    sROMIdentity identity;
    sROMTextSection texts;
    sROMProbeTable table;
    Bytes search, measurement;
    sROMNormalization normalization;
    Set physical;
};

// FindSection and GetIdentity answer from what Parse decoded, so Parse has to run first. The &&
// chain stops at the first reader that fails.
ReadBack ReadAll(const Bytes& image) {
    ReadBack r;
    CRQ7310PeripheralROM rom(image);
    std::uint16_t off[6];
    if (!rom.Parse() || !rom.GetIdentity(r.identity)) return r;
    for (std::uint8_t id = 0; id < 6; ++id) {
        if (!rom.FindSection(id, off[id])) return r;
    }
    r.ok = rom.ReadTextSection(off[0], r.texts) && rom.ReadProbeTableSection(off[1], r.table) &&
           rom.ReadByteListSection(off[2], r.search) && rom.ReadByteListSection(off[3], r.measurement) &&
           rom.ReadNormalizationSection(off[4], r.normalization) &&
           rom.ReadPhysicalInformationSet(off[5], r.physical);
    return r;
}

}  // namespace

// Comparing the whole image also covers the derived header fields: the length 0x013A and the check
// byte 0x29, which is the XOR of the 28 bytes before it.
TEST(CRQ7310PeripheralROM, BuildWritesTheGoldenImage) {
    Bytes image;
    ASSERT_TRUE(Records().BuildInto(image));
    EXPECT_EQ(image, kGolden);
}

// Build writes version 2 into both sections whatever the records say, and the readers refuse the
// versions set here or their neighbours.
TEST(CRQ7310PeripheralROM, BuildIgnoresTheVersionsInTheRecords) {
    Records rec;
    rec.table.Version = 7;
    rec.normalization.Version = 0;
    Bytes image;
    ASSERT_TRUE(rec.BuildInto(image));
    EXPECT_EQ(image, kGolden);
}

TEST(CRQ7310PeripheralROM, GoldenImageReadsBackToTheSameRecords) {
    const Records rec;
    CRQ7310PeripheralROM rom(kGolden);
    ASSERT_TRUE(rom.Parse());
    EXPECT_EQ(rom.HeaderVersion(), 1);
    EXPECT_EQ(rom.HeaderV1().Version, 1);
    EXPECT_EQ(rom.HeaderV1().Field2, 8192);
    EXPECT_EQ(rom.HeaderV1().Length, kGolden.size());
    EXPECT_EQ(rom.HeaderV1().Date, "2026-03-14");
    EXPECT_EQ(rom.HeaderV1().Checksum, 0x29);

    // These are the directory's offsets in decimal, each one the previous start plus that
    // section's length: 49 + 13 = 62, 62 + 11 = 73, 73 + 4 = 77, 77 + 2 = 79, 79 + 58 = 137.
    const std::uint16_t expectedOffsets[6] = {49, 62, 73, 77, 79, 137};
    for (std::uint8_t id = 0; id < 6; ++id) {
        std::uint16_t offset = 1;
        EXPECT_TRUE(rom.FindSection(id, offset));
        EXPECT_EQ(offset, expectedOffsets[id]);
    }
    // An unknown id must not only return false but also set the offset to 0, which shows because
    // it starts at 1.
    std::uint16_t offset = 1;
    EXPECT_FALSE(rom.FindSection(6, offset));
    EXPECT_EQ(offset, 0);

    const ReadBack r = ReadAll(kGolden);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.identity.Field0, rec.identity.Field0);
    EXPECT_EQ(r.identity.Field1, rec.identity.Field1);
    EXPECT_EQ(r.identity.Model, rec.identity.Model);
    EXPECT_EQ(r.identity.SerialNumber, rec.identity.SerialNumber);
    EXPECT_EQ(r.identity.Field4, rec.identity.Field4);
    EXPECT_EQ(r.texts.Text, rec.texts.Text);
    EXPECT_EQ(r.texts.Description, rec.texts.Description);
    EXPECT_EQ(r.table.Version, 2);
    EXPECT_EQ(r.table.Value, rec.table.Value);
    ASSERT_EQ(r.table.Entries.size(), rec.table.Entries.size());
    for (std::size_t i = 0; i < r.table.Entries.size(); ++i) {
        EXPECT_EQ(r.table.Entries[i].Raw, rec.table.Entries[i].Raw);
        EXPECT_EQ(r.table.Entries[i].PhysicalIndex, rec.table.Entries[i].PhysicalIndex);
    }
    EXPECT_EQ(r.search, rec.search);
    EXPECT_EQ(r.measurement, rec.measurement);
    EXPECT_EQ(r.normalization.Version, 2);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(Bits(r.normalization.Value[i]), Bits(rec.normalization.Value[i]));
    }
    EXPECT_EQ(r.normalization.Date, rec.normalization.Date);
    ASSERT_EQ(r.normalization.Table.size(), rec.normalization.Table.size());
    for (std::size_t i = 0; i < r.normalization.Table.size(); ++i) {
        EXPECT_EQ(Bits(r.normalization.Table[i]), Bits(rec.normalization.Table[i]));
    }
    ASSERT_EQ(r.physical.Records.size(), 2u);
    ExpectSameRecord(r.physical.Records[0], rec.physical.Records[0]);
    ExpectSameRecord(r.physical.Records[1], rec.physical.Records[1]);
}

// Any bit that a reader loses or alters would show up as a changed byte here. FixedNow is needed
// because Build dates the header anew instead of keeping the date that was read.
TEST(CRQ7310PeripheralROM, ImageOfWhatWasReadIsTheSameImage) {
    const ReadBack r = ReadAll(kGolden);
    ASSERT_TRUE(r.ok);
    Bytes again;
    ASSERT_TRUE(CRQ7310PeripheralROM::Build(again, r.identity, r.texts, r.table, r.search,
                                            r.measurement, r.normalization, r.physical, FixedNow));
    EXPECT_EQ(again, kGolden);
}

TEST(CRQ7310PeripheralROM, NormalizationTableOf32ValuesKeepsEveryBit) {
    Records rec;
    rec.normalization.Table.clear();
    // Both zeros, the smallest subnormal, the largest subnormal with the sign set, both
    // infinities, a quiet and a signalling NaN, 1.0 and 1e6. Several of these would not survive a
    // detour through arithmetic or an ordinary comparison.
    const std::uint32_t patterns[] = {0x00000000, 0x80000000, 0x00000001, 0x807FFFFF, 0x7F800000,
                                      0xFF800000, 0x7FC00000, 0x7FA00001, 0x3F800000, 0x49742400};
    for (std::size_t i = 0; i < 32; ++i) {
        // The ten patterns come first; the other 22 entries are plain negative numbers, starting
        // at about -1234.56 for i = 10.
        rec.normalization.Table.push_back(i < 10 ? FloatOf(patterns[i]) : -123.456f * static_cast<float>(i));
    }
    Bytes image;
    ASSERT_TRUE(rec.BuildInto(image));
    const ReadBack r = ReadAll(image);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.normalization.Table.size(), 32u);
    for (std::size_t i = 0; i < 32; ++i) {
        EXPECT_EQ(Bits(r.normalization.Table[i]), Bits(rec.normalization.Table[i])) << i;
    }
}

TEST(CRQ7310PeripheralROM, BuildDatesTheImageWithTheSystemClockByDefault) {
    const Records rec;
    const std::string before = CRQ7310PeripheralROM::FormatDate(std::chrono::system_clock::now());
    Bytes image;
    ASSERT_TRUE(CRQ7310PeripheralROM::Build(image, rec.identity, rec.texts, rec.table, rec.search,
                                            rec.measurement, rec.normalization, rec.physical));
    const std::string after = CRQ7310PeripheralROM::FormatDate(std::chrono::system_clock::now());
    // The date takes bytes 6 to 15, behind three fields of two bytes each. A run that crosses
    // midnight UTC may carry either day, so both bounds are accepted.
    const std::string written(image.begin() + 6, image.begin() + 16);
    EXPECT_TRUE(written == before || written == after) << written;
}

TEST(CRQ7310PeripheralROM, FormatDateIsTheUtcDay) {
    using std::chrono::seconds;
    using TP = std::chrono::system_clock::time_point;
    EXPECT_EQ(CRQ7310PeripheralROM::FormatDate(TP(seconds(0))), "1970-01-01");
    // One second before the epoch belongs to the day before, so the day count has to round down.
    // Rounding toward zero would give 1970-01-01.
    EXPECT_EQ(CRQ7310PeripheralROM::FormatDate(TP(seconds(-1))), "1969-12-31");
    // The last second of a day and the first of the next: 1773532800 is 20527 * 86400.
    EXPECT_EQ(CRQ7310PeripheralROM::FormatDate(TP(seconds(1773532799))), "2026-03-14");
    EXPECT_EQ(CRQ7310PeripheralROM::FormatDate(TP(seconds(1773532800))), "2026-03-15");
}

TEST(CRQ7310PeripheralROM, ProbeArrayTypeFollowsTheModelCode) {
    using VQL::CInstrumentCatalog;
    EXPECT_EQ(CRQ7310PeripheralROM::ProbeArrayType(8230), CInstrumentCatalog::kKVB8230);
    EXPECT_EQ(CRQ7310PeripheralROM::ProbeArrayType(8330), CInstrumentCatalog::kKVB8330);
    // A code next to a known one, 8231, must not be taken for it, and neither may the ends of the
    // 16-bit range.
    for (std::uint16_t other : {0, 5138, 8231, 0xFFFF}) {
        EXPECT_EQ(CRQ7310PeripheralROM::ProbeArrayType(other), CInstrumentCatalog::kNoProbeArray);
    }
}

// ---- What Build refuses -------------------------------------------------------------------

struct Refusal {
    const char* name;
    // Edits valid records in place, so each case differs from an image that builds in just one
    // respect. Being a plain function pointer, it takes only lambdas without captures.
    void (*change)(Records&);
    bool accepted;
};

class BuildLimits : public ::testing::TestWithParam<Refusal> {};

TEST_P(BuildLimits, RefusesWhatTheFormatCannotHold) {
    Records rec;
    GetParam().change(rec);
    // Starts with a byte in it, so that an empty image after a refusal shows that Build cleared
    // it.
    Bytes image = {0x11};
    const bool built = rec.BuildInto(image);
    EXPECT_EQ(built, GetParam().accepted);
    if (!built) {
        EXPECT_TRUE(image.empty());
    } else {
        // What Build accepts at a limit must also be readable, so that writer and reader agree on
        // it.
        EXPECT_TRUE(ReadAll(image).ok);
    }
}

// A record of the greatest size: 2 + 72 + 1 bytes for version, Values and Byte, then five lists of
// 2 + 128 * 2 = 258 bytes each, 1365 in all.
sPwPhysicalInformation FullRecord() {
    sPwPhysicalInformation r;
    for (auto& list : r.Lists) list.assign(128, -7);
    return r;
}

// Counts stored in one byte end at 255, and the two text lengths, stored in two bytes, at 65535. A
// list ends at 128 values although its count has two bytes. In the last case no single field is
// too large: 48 * 1365 = 65520 bytes of records and 138 bytes for the rest make 65658, and only
// the total is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, BuildLimits,
    ::testing::Values(
        Refusal{"Table255", [](Records& r) { r.normalization.Table.assign(255, 1.0f); }, true},
        Refusal{"Table256", [](Records& r) { r.normalization.Table.assign(256, 1.0f); }, false},
        Refusal{"Search255", [](Records& r) { r.search.assign(255, 0); }, true},
        Refusal{"Search256", [](Records& r) { r.search.assign(256, 0); }, false},
        Refusal{"Measurement256", [](Records& r) { r.measurement.assign(256, 0); }, false},
        Refusal{"Probes255", [](Records& r) { r.table.Entries.assign(255, sROMProbeEntry{}); }, true},
        Refusal{"Probes256", [](Records& r) { r.table.Entries.assign(256, sROMProbeEntry{}); }, false},
        Refusal{"Records256",
                [](Records& r) { r.physical.Records.assign(256, sPwPhysicalInformation()); }, false},
        Refusal{"List128", [](Records& r) { r.physical.Records[1].Lists[4].assign(128, 1); }, true},
        Refusal{"List129", [](Records& r) { r.physical.Records[1].Lists[4].assign(129, 1); }, false},
        Refusal{"NormalizationDate256", [](Records& r) { r.normalization.Date.assign(256, '1'); }, false},
        Refusal{"Text65536", [](Records& r) { r.texts.Text.assign(65536, 'x'); }, false},
        Refusal{"Description65536", [](Records& r) { r.texts.Description.assign(65536, 'x'); }, false},
        Refusal{"PhysicalIndexBeyondRecords",
                [](Records& r) { r.table.Entries[1].PhysicalIndex = 2; }, false},
        Refusal{"SerialNumberOver24Bits", [](Records& r) { r.identity.SerialNumber = 0x1000000; }, false},
        Refusal{"SerialNumber24Bits", [](Records& r) { r.identity.SerialNumber = 0xFFFFFF; }, true},
        // 48 records of 1365 bytes: over 65535 bytes in all
        Refusal{"ImageOver65535", [](Records& r) { r.physical.Records.assign(48, FullRecord()); }, false}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

TEST(CRQ7310PeripheralROM, LargestImageThatCanBeReadBackIsBuiltAndNoLarger) {
    Records rec;
    rec.physical.Records.assign(47, FullRecord());
    // Fill the text so that the image is as long as a read reply can carry: 65535 bytes less
    // the block header "#5nnnnn" and the completion answer ";1\n".
    const std::size_t largest = 65535 - 7 - 3;
    ASSERT_EQ(CRQ7310PeripheralROM::kMaxImageSize, largest);
    // Everything except the characters of Text, in image order; the bracket holds both text
    // lengths and "Array A". The sum is 136 + 64155 = 64291, which leaves 65525 - 64291 = 1234
    // characters to fill.
    const std::size_t others = 29 + 20 + (2 + 2 + 7) + 11 + 4 + 2 + 58 + 1 + 47 * 1365;
    rec.texts.Text.assign(largest - others, 'x');
    Bytes image;
    ASSERT_TRUE(rec.BuildInto(image));
    EXPECT_EQ(image.size(), largest);
    // The length field stands at bytes 4 and 5: 65525 is 0xFFF5, so FF and then F5.
    EXPECT_EQ(image[4], largest >> 8);
    EXPECT_EQ(image[5], largest & 0xFF);
    EXPECT_TRUE(ReadAll(image).ok);
    // Every size up to the 16-bit limit could be written but never read again.
    for (std::size_t size = largest + 1; size <= 65535; ++size) {
        // Only the text grows, by one byte a step, so every field stays within its own limit and
        // the total size alone causes the refusal.
        rec.texts.Text.assign(size - others, 'x');
        EXPECT_FALSE(rec.BuildInto(image)) << size;
        EXPECT_TRUE(image.empty()) << size;
    }
}

// ---- Corrupt images -----------------------------------------------------------------------

TEST(CRQ7310PeripheralROM, EverySingleBitFlipOfTheHeaderIsRefused) {
    // All 29 header bytes are covered, the check byte included. One flipped bit always changes an
    // XOR, so the check byte cannot match any more.
    for (std::size_t byte = 0; byte < 29; ++byte) {
        for (int bit = 0; bit < 8; ++bit) {
            Bytes image = kGolden;
            image[byte] ^= static_cast<std::uint8_t>(1u << bit);
            CRQ7310PeripheralROM rom(image);
            const bool parsed = rom.Parse();
            sROMIdentity identity;
            // The version selects the header layout and is judged before any check byte. One flip
            // turns 1 into 0, 3, 5 and so on but never into 2, the other version that is known.
            if (byte >= 2) {
                EXPECT_FALSE(parsed) << "byte " << byte << " bit " << bit;
            } else {
                // A flipped version is no version we know: the image parses empty, no section
                // and no identity can be found.
                EXPECT_TRUE(parsed);
                EXPECT_EQ(rom.HeaderVersion(), 0);
            }
            EXPECT_FALSE(rom.GetIdentity(identity));
            for (std::uint8_t id = 0; id < 6; ++id) {
                std::uint16_t offset = 1;
                EXPECT_FALSE(rom.FindSection(id, offset));
                EXPECT_EQ(offset, 0);
            }
        }
    }
}

TEST(CRQ7310PeripheralROM, EveryTruncationFailsWithoutReadingPastTheEnd) {
    for (std::size_t length = 0; length < kGolden.size(); ++length) {
        // An exact-size copy, so that a read past the end is a heap overflow under ASan.
        const Bytes image(kGolden.begin(), kGolden.begin() + static_cast<std::ptrdiff_t>(length));
        CRQ7310PeripheralROM rom(image);
        const bool parsed = rom.Parse();
        // 49 is the 29-byte header plus the 20-byte directory. Parse does not hold the header's
        // length of 314 against the bytes present, so an image cut off inside a section still
        // parses and it is up to the readers to notice.
        EXPECT_EQ(parsed, length >= 49) << length;
        // Every reader on every directory offset, whatever it points at.
        for (std::uint8_t id = 0; id < 6; ++id) {
            std::uint16_t offset = 0;
            // When the lookup fails the offset is 0, and the readers below then run on the header
            // bytes themselves.
            rom.FindSection(id, offset);
            sROMTextSection texts;
            sROMProbeTable table;
            Bytes list;
            sROMNormalization normalization;
            Set set;
            // The results are ignored because a short image can still hold whole sections: from 62
            // bytes on, the texts are complete.
            rom.ReadTextSection(offset, texts);
            rom.ReadProbeTableSection(offset, table);
            rom.ReadByteListSection(offset, list);
            rom.ReadNormalizationSection(offset, normalization);
            rom.ReadPhysicalInformationSet(offset, set);
        }
        // The last section ends on the image's last byte, so a full read has to fail at every
        // shorter length.
        EXPECT_FALSE(ReadAll(image).ok) << length;
    }
    EXPECT_TRUE(ReadAll(kGolden).ok);
}

TEST(CRQ7310PeripheralROM, ImagesShorterThanAVersionDoNotParse) {
    for (const Bytes& image : {Bytes{}, Bytes{0x00}, Bytes{0x01}}) {
        CRQ7310PeripheralROM rom(image);
        EXPECT_FALSE(rom.Parse());
        EXPECT_EQ(rom.HeaderVersion(), 0);
    }
    // An empty range given as two null pointers must be refused just like an empty vector.
    CRQ7310PeripheralROM nothing(nullptr, nullptr);
    EXPECT_FALSE(nothing.Parse());
}

TEST(CRQ7310PeripheralROM, UnknownVersionsParseWithAnEmptyDirectory) {
    for (std::uint8_t version : {0, 3, 0xFF}) {
        Bytes image = kGolden;
        // The check byte is left as it was and no longer matches, yet Parse succeeds, because it
        // is compared only for versions whose layout is known.
        image[1] = version;
        CRQ7310PeripheralROM rom(image);
        EXPECT_TRUE(rom.Parse());
        EXPECT_EQ(rom.HeaderVersion(), 0);
        sROMIdentity identity;
        EXPECT_FALSE(rom.GetIdentity(identity));
        for (int id = 0; id < 256; ++id) {
            std::uint16_t offset = 1;
            EXPECT_FALSE(rom.FindSection(static_cast<std::uint8_t>(id), offset));
            EXPECT_EQ(offset, 0);
        }
    }
}

TEST(CRQ7310PeripheralROM, ReparsingForgetsTheEarlierDirectory) {
    CRQ7310PeripheralROM rom(kGolden);
    ASSERT_TRUE(rom.Parse());
    // A second call has to start again at the first byte and leave a usable directory.
    ASSERT_TRUE(rom.Parse());
    std::uint16_t offset = 0;
    EXPECT_TRUE(rom.FindSection(5, offset));
}

// A version-2 header in front of the golden image's sections, with the directory moved.
Bytes VersionTwoImage() {
    // A version-2 header has no identity: three two-byte fields, the date and the check byte make
    // 17 bytes instead of 29. Each section therefore starts 12 bytes earlier.
    const std::size_t shift = 29 - 17;
    // The length 0x012E is 302, which is 314 - 12. The check byte stays 0 until the bytes before
    // it are complete.
    Bytes image = Concat({Hex("0002 2000"), Hex("012E"), Ascii("2024-12-01"), Hex("00")});
    Bytes directory(kGolden.begin() + 29, kGolden.begin() + 49);
    for (std::size_t e = 0; e < 6; ++e) {
        // Skips the two-byte entry count, the earlier entries and this entry's id. For section 4
        // the offset found is 0x004F = 79, which becomes 67 = 0x0043.
        const std::size_t at = 2 + 3 * e + 1;
        const std::size_t offset = (directory[at] << 8 | directory[at + 1]) - shift;
        directory[at] = static_cast<std::uint8_t>(offset >> 8);
        directory[at + 1] = static_cast<std::uint8_t>(offset);
    }
    std::uint8_t x = 0;
    // Covers the 16 bytes in front of the check byte. A later change to any of them would need
    // this loop to run again.
    for (std::size_t i = 0; i < 16; ++i) x ^= image[i];
    image[16] = x;
    image.insert(image.end(), directory.begin(), directory.end());
    image.insert(image.end(), kGolden.begin() + 49, kGolden.end());
    return image;
}

TEST(CRQ7310PeripheralROM, VersionTwoHeaderIsReadWithoutIdentity) {
    const Bytes image = VersionTwoImage();
    CRQ7310PeripheralROM rom(image);
    ASSERT_TRUE(rom.Parse());
    EXPECT_EQ(rom.HeaderVersion(), 2);
    EXPECT_EQ(rom.HeaderV2().Version, 2);
    EXPECT_EQ(rom.HeaderV2().Field2, 8192);
    EXPECT_EQ(rom.HeaderV2().Length, 0x012E);
    EXPECT_EQ(rom.HeaderV2().Date, "2024-12-01");
    sROMIdentity identity;
    // There is no identity in this header to return, but the sections stay reachable through the
    // directory.
    EXPECT_FALSE(rom.GetIdentity(identity));

    std::uint16_t offset = 0;
    ASSERT_TRUE(rom.FindSection(4, offset));
    EXPECT_EQ(offset, 79 - 12);
    sROMNormalization normalization;
    ASSERT_TRUE(rom.ReadNormalizationSection(offset, normalization));
    EXPECT_EQ(normalization.Date, "2025-01-31");
    ASSERT_TRUE(rom.FindSection(1, offset));
    sROMProbeTable table;
    EXPECT_TRUE(rom.ReadProbeTableSection(offset, table));
}

TEST(CRQ7310PeripheralROM, VersionTwoHeaderWithAWrongCheckByteOrTruncatedIsRefused) {
    Bytes image = VersionTwoImage();
    image[16] ^= 0x01;
    CRQ7310PeripheralROM wrong(image);
    EXPECT_FALSE(wrong.Parse());
    // 19 bytes are the 17-byte header and the two-byte entry count, so each of these lengths cuts
    // into one or the other.
    for (std::size_t length = 2; length < 19; ++length) {
        const Bytes cut(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(length));
        CRQ7310PeripheralROM rom(cut);
        EXPECT_FALSE(rom.Parse()) << length;
    }
}

// One overwrite of a copy of kGolden. It replaces bytes in place, so the image keeps its length,
// and it lies at 49 or later, so header and directory stay intact and Parse must still succeed.
struct Patch {
    const char* name;
    std::size_t at;  // offset in the golden image
    Bytes bytes;
    int section;     // reader that must now fail
};

class CorruptSection : public ::testing::TestWithParam<Patch> {};

TEST_P(CorruptSection, ReaderFails) {
    Bytes image = kGolden;
    const Patch& p = GetParam();
    std::copy(p.bytes.begin(), p.bytes.end(), image.begin() + static_cast<std::ptrdiff_t>(p.at));
    CRQ7310PeripheralROM rom(image);
    ASSERT_TRUE(rom.Parse());
    std::uint16_t offset = 0;
    ASSERT_TRUE(rom.FindSection(static_cast<std::uint8_t>(p.section), offset));
    bool ok = true;
    switch (p.section) {
        case 1: {
            sROMProbeTable table;
            // A marker that differs from the stored 0xBEEF, so that a reader which stores fields
            // before it has checked them all would be caught.
            table.Value = 0x4242;
            ok = rom.ReadProbeTableSection(offset, table);
            EXPECT_EQ(table.Value, 0x4242);  // untouched on failure
            break;
        }
        case 4: {
            sROMNormalization normalization;
            ok = rom.ReadNormalizationSection(offset, normalization);
            break;
        }
        case 5: {
            Set set;
            ok = rom.ReadPhysicalInformationSet(offset, set);
            break;
        }
        default: {
            sROMTextSection texts;
            ok = rom.ReadTextSection(offset, texts);
        }
    }
    EXPECT_FALSE(ok);
    EXPECT_FALSE(ReadAll(image).ok);
}

// The positions follow from the section starts. 66 is the probe count at 62 + 2 + 2, and 72 is the
// PhysicalIndex that closes the second entry. 138 is the first record's version, behind the
// one-byte record count. ListCount129 changes byte 213, the count of that record's first list,
// behind the version, nine doubles and Byte.
INSTANTIATE_TEST_SUITE_P(
    Cases, CorruptSection,
    ::testing::Values(Patch{"ProbeTableVersion1", 62, Hex("0001"), 1},
                      Patch{"ProbeTableVersion3", 62, Hex("0003"), 1},
                      Patch{"ProbeTableCountBeyondEnd", 66, Hex("FF"), 1},
                      Patch{"PhysicalIndexBeyondRecords", 72, Hex("02"), 1},
                      Patch{"NormalizationVersion1", 79, Hex("0001"), 4},
                      Patch{"NormalizationVersion0", 79, Hex("0000"), 4},
                      Patch{"FirstRecordVersion2", 138, Hex("0002"), 5},
                      Patch{"FirstRecordVersion0", 138, Hex("0000"), 5},
                      Patch{"ListCount129", 137 + 1 + 2 + 72 + 1, Hex("0081"), 5},
                      Patch{"RecordCountBeyondEnd", 137, Hex("03"), 5},
                      Patch{"TextLengthBeyondEnd", 49, Hex("FFFF"), 0}),
    [](const ::testing::TestParamInfo<Patch>& info) { return std::string(info.param.name); });

TEST(CRQ7310PeripheralROM, ListCountOf128IsReadAnd129Fails) {
    Records rec;
    rec.physical.Records[0].Lists[2].assign(128, -3);
    Bytes image;
    ASSERT_TRUE(rec.BuildInto(image));
    const ReadBack r = ReadAll(image);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.physical.Records[0].Lists[2], std::vector<std::int16_t>(128, -3));

    // Raise the stored count of that list from 128 to 129.
    const std::size_t at = 137 + 1 + 2 + 72 + 1 + (2 + 2) + (2 + 0);
    ASSERT_EQ(image[at], 0x00);
    ASSERT_EQ(image[at + 1], 0x80);
    image[at + 1] = 0x81;
    EXPECT_FALSE(ReadAll(image).ok);
}

TEST(CRQ7310PeripheralROM, FailedRecordIsDroppedAndEarlierRecordsStay) {
    Bytes image = kGolden;
    // Byte 229: the first record takes 75 bytes up to its lists and 16 for them, 2 + 2, three
    // times 2, and 2 + 4.
    const std::size_t secondRecord = 137 + 1 + 91;
    image[secondRecord + 1] = 0x02;  // version 2
    CRQ7310PeripheralROM rom(image);
    ASSERT_TRUE(rom.Parse());
    std::uint16_t offset = 0;
    ASSERT_TRUE(rom.FindSection(5, offset));
    Set set;
    set.Records.push_back(sPwPhysicalInformation());  // the reader appends
    EXPECT_FALSE(rom.ReadPhysicalInformationSet(offset, set));
    // The record that was there before and the first one read remain; the refused one leaves no
    // half-filled entry behind.
    ASSERT_EQ(set.Records.size(), 2u);
    EXPECT_EQ(set.Records[1].Byte, 0x5A);
}

TEST(CRQ7310PeripheralROM, ByteListIsReplaced) {
    CRQ7310PeripheralROM rom(kGolden);
    ASSERT_TRUE(rom.Parse());
    // Longer than the single byte stored in section 3, so old elements left at the end would show.
    Bytes list = {9, 9, 9, 9, 9, 9};
    std::uint16_t offset = 0;
    ASSERT_TRUE(rom.FindSection(3, offset));
    ASSERT_TRUE(rom.ReadByteListSection(offset, list));
    EXPECT_EQ(list, Bytes{0x00});
}

TEST(CRQ7310PeripheralROM, DirectoryOffsetBeyondTheEndFailsThatReader) {
    // 0x013A is 314, one past the last byte, and 0x0139 is the last byte itself.
    for (const char* offset : {"013A", "0139", "FFFF"}) {
        Bytes image = kGolden;
        // section 2's offset
        const Bytes o = Hex(offset);
        // The entry for section 2 starts at byte 37 with its id, so its offset is in bytes 38 and
        // 39.
        image[29 + 2 + 3 * 2 + 1] = o[0];
        image[29 + 2 + 3 * 2 + 2] = o[1];
        CRQ7310PeripheralROM rom(image);
        // Parse takes directory offsets as they are, so a wrong one shows only when a reader uses
        // it.
        ASSERT_TRUE(rom.Parse());
        std::uint16_t at = 0;
        ASSERT_TRUE(rom.FindSection(2, at));
        Bytes list;
        // 0x0139 points at the last byte (0x00): a list of length 0 that fits
        EXPECT_EQ(rom.ReadByteListSection(at, list), std::string(offset) == "0139") << offset;
        sROMTextSection texts;
        // The first text length alone needs two bytes, and even 0x0139 leaves only one.
        EXPECT_FALSE(rom.ReadTextSection(at, texts));
    }
}

TEST(CRQ7310PeripheralROM, ProbeTableNeedsThePhysicalSection) {
    // Drop section 5 from the directory by renaming its entry.
    Bytes image = kGolden;
    // The probe table reader looks up section 5 itself, because each PhysicalIndex has to be below
    // the record count stored there. Without that section it cannot accept the table.
    image[29 + 2 + 3 * 5] = 0x09;
    CRQ7310PeripheralROM rom(image);
    ASSERT_TRUE(rom.Parse());
    std::uint16_t offset = 0;
    ASSERT_TRUE(rom.FindSection(1, offset));
    sROMProbeTable table;
    EXPECT_FALSE(rom.ReadProbeTableSection(offset, table));
}

TEST(CRQ7310PeripheralROM, DirectoryThatDoesNotFitFailsTheParse) {
    Bytes image(kGolden.begin(), kGolden.begin() + 49);
    image[29] = 0x00;
    // Seven entries need 29 + 2 + 21 = 52 bytes and only 49 are present. The count lies behind the
    // check byte and is not covered by it, so the header itself still matches.
    image[30] = 0x07;  // seven entries announced, six present
    CRQ7310PeripheralROM rom(image);
    EXPECT_FALSE(rom.Parse());
    // The header was good, but a failed Parse must not leave its version or any directory entry to
    // be found.
    EXPECT_EQ(rom.HeaderVersion(), 0);
    std::uint16_t offset = 0;
    EXPECT_FALSE(rom.FindSection(0, offset));
}
