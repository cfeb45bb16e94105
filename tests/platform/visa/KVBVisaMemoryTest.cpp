// The probe array's memory image and the normalization table: layout of the default image and
// round trips through the VISA C interface with binary data holding zero bytes.
#include "KVBVisaTestClient.h"

#include <cstdint>
#include <cstring>
#include <vector>

using namespace KVBVisaTest;
using KVBSim::KVBSimBench;

namespace
{
// Big-endian reader of an image, failing the test on any read past the end.
class ImageReader
{
public:
    // The reader keeps a reference to the image, not a copy, so the vector must outlive it. The
    // second argument lets a test start directly at a section's offset.
    explicit ImageReader(const std::vector<std::uint8_t>& image, std::size_t at = 0) : m_image(image), m_pos(at) {}
    unsigned U8()
    {
        // Past the end the read is recorded as a failure, yields 0 and leaves the position alone,
        // so the wider readers built on this one finish with zeros.
        if (m_pos >= m_image.size())
        {
            ADD_FAILURE() << "read past the end of the image at " << m_pos;
            return 0;
        }
        return m_image[m_pos++];
    }
    unsigned U16()
    {
        // The high byte gets a statement of its own because C++ does not fix which operand of | is
        // evaluated first. Bytes 0x20 0x26 give 0x2026, which is 8230.
        const unsigned high = U8();
        return (high << 8) | U8();
    }
    std::uint32_t U32()
    {
        const std::uint32_t high = U16();
        return (high << 16) | U16();
    }
    double F64()
    {
        const std::uint64_t bits = (static_cast<std::uint64_t>(U32()) << 32) | U32();
        double value = 0;
        // memcpy takes over the bit pattern unchanged; a value cast would convert the number, and
        // a pointer cast would break the aliasing rules.
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    float F32()
    {
        const std::uint32_t bits = U32();
        float value = 0;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    std::string Text(std::size_t length)
    {
        std::string text;
        for (std::size_t i = 0; i < length; ++i)
            text += static_cast<char>(U8());
        return text;
    }
    std::size_t Position() const { return m_pos; }

private:
    const std::vector<std::uint8_t>& m_image;
    std::size_t m_pos;
};

// The trailing *OPC? puts ";1\n" behind the block, so the announced length can be checked against
// the whole reply. Four data bytes arrive as "#14", the data and that tail: 2 + 1 + 4 + 3 = 10
// bytes.
std::vector<std::uint8_t> ReadImage(ViSession vi)
{
    std::string reply = Query(vi, "ROUT:MMEM:DATA? (@1);*OPC?");
    // Six bytes are the reply for an empty image: "#10" followed by ";1\n".
    EXPECT_GE(reply.size(), 6u);
    EXPECT_EQ(reply.substr(reply.size() - 3), ";1\n");
    EXPECT_EQ(reply[0], '#');
    const int digits = reply[1] - '0';
    const std::size_t length = std::stoul(reply.substr(2, static_cast<std::size_t>(digits)));
    EXPECT_EQ(reply.size(), 2 + static_cast<std::size_t>(digits) + length + 3);
    const std::string data = reply.substr(2 + static_cast<std::size_t>(digits), length);
    return std::vector<std::uint8_t>(data.begin(), data.end());
}

// Builds a definite-length block: '#', the number of length digits, the length, the data. "ab"
// becomes "#12ab", and 605 bytes start with "#3605".
std::string Block(const std::string& data)
{
    const std::string length = std::to_string(data.size());
    return "#" + std::to_string(length.size()) + length + data;
}

class MemoryTest : public BenchTest
{
protected:
    void SetUp() override
    {
        BenchTest::SetUp();
        m_rm = OpenRM();
        m_vi = Open(m_rm, kMainUnit, VI_EXCLUSIVE_LOCK);
    }
    void TearDown() override
    {
        // Closing the resource manager closes m_vi with it. A test that reopens must store the new
        // sessions in the members, or this call does not reach them.
        viClose(m_rm);
        BenchTest::TearDown();
    }
    ViSession m_rm = VI_NULL;
    ViSession m_vi = VI_NULL;
};
} // namespace

TEST_F(MemoryTest, DefaultImageLayout)
{
    const std::vector<std::uint8_t> image = ReadImage(m_vi);
    // 49 = 29 header bytes + 2 for the section count + 6 directory entries of 3 bytes.
    ASSERT_GE(image.size(), 49u);
    EXPECT_EQ(image, KVBSimBench::MemoryImage());
    ImageReader header(image);
    EXPECT_EQ(header.U16(), 1u);
    EXPECT_EQ(header.U16(), 8192u);
    EXPECT_EQ(header.U16(), image.size());
    const std::string date = header.Text(10);
    EXPECT_EQ(date.size(), 10u);
    EXPECT_EQ(date[4], '-');
    EXPECT_EQ(date[7], '-');
    header.U16();
    header.U8();
    EXPECT_EQ(header.U16(), 8230u);  // model KVB8230
    const unsigned serial = (header.U8() << 16) | header.U16();
    EXPECT_EQ(serial, 1234u);
    header.U32();
    // The field reads above take 28 bytes. The 29th makes the XOR over the whole header come out
    // as zero.
    std::uint8_t check = 0;
    for (std::size_t i = 0; i < 29; ++i)
        check ^= image[i];
    EXPECT_EQ(check, 0);

    ImageReader directory(image, 29);
    ASSERT_EQ(directory.U16(), 6u);
    // Offsets count from the start of the image. The sections below are read from their own offset
    // and must end exactly where the next one starts, so a gap or an overlap fails the test.
    std::vector<unsigned> offsets;
    for (unsigned id = 0; id < 6; ++id)
    {
        EXPECT_EQ(directory.U8(), id);
        offsets.push_back(directory.U16());
    }
    EXPECT_EQ(offsets[0], 49u);

    ImageReader texts(image, offsets[0]);
    EXPECT_EQ(texts.Text(texts.U16()), "KVB probe array");
    EXPECT_EQ(texts.Text(texts.U16()), "KVB8230 32-probe camera array");
    EXPECT_EQ(texts.Position(), offsets[1]);

    // Fixed size: 2 + 2 + 1 + 32 * 3 = 101 bytes up to the next section.
    ImageReader table(image, offsets[1]);
    EXPECT_EQ(table.U16(), 2u);
    table.U16();
    ASSERT_EQ(table.U8(), 32u);
    for (unsigned k = 0; k < 32; ++k)
    {
        table.U8();
        table.U8();
        EXPECT_EQ(table.U8(), k);
    }
    EXPECT_EQ(table.Position(), offsets[2]);

    ImageReader search(image, offsets[2]);
    EXPECT_EQ(search.U8(), 8u);
    // Gives 1, 5, 9 up to 29. These numbers are one-based, while the table above counts k from 0.
    for (unsigned i = 0; i < 8; ++i)
        EXPECT_EQ(search.U8(), 1 + 4 * i);
    EXPECT_EQ(search.Position(), offsets[3]);
    ImageReader measure(image, offsets[3]);
    EXPECT_EQ(measure.U8(), 32u);
    for (unsigned i = 0; i < 32; ++i)
        EXPECT_EQ(measure.U8(), 1 + i);
    EXPECT_EQ(measure.Position(), offsets[4]);

    ImageReader normalization(image, offsets[4]);
    EXPECT_EQ(normalization.U16(), 2u);
    EXPECT_DOUBLE_EQ(normalization.F64(), 59.6e6);
    EXPECT_DOUBLE_EQ(normalization.F64(), 63.866e6);
    EXPECT_DOUBLE_EQ(normalization.F64(), 68.1e6);
    EXPECT_NEAR(normalization.F64(), 42.57747892e6, 1e-3);
    EXPECT_EQ(normalization.Text(normalization.U8()), "2024-03-18");
    ASSERT_EQ(normalization.U8(), 32u);
    // The image must hold the same floats as the unit's live table, bit patterns and all, so the
    // comparison below has no tolerance.
    const std::vector<float> ram = KVBSimBench::NormalizationTable();
    ASSERT_EQ(ram.size(), 32u);
    for (std::size_t i = 0; i < 32; ++i)
        EXPECT_EQ(normalization.F32(), ram[i]);
    EXPECT_EQ(normalization.Position(), offsets[5]);

    ImageReader records(image, offsets[5]);
    ASSERT_EQ(records.U8(), 32u);
    // Records vary in length, so they can only be walked in order. The fixed part is 2 + 9 * 8 + 1
    // = 75 bytes; each of the five lists adds 2 bytes plus 2 per entry, which makes 85 bytes when
    // all are empty.
    for (int k = 0; k < 32; ++k)
    {
        EXPECT_EQ(records.U16(), 1u);
        const double low = records.F64();
        const double high = records.F64();
        EXPECT_GE(low, 59.6e6);
        EXPECT_LE(high, 68.1e6);
        EXPECT_LT(low, high);
        for (int i = 0; i < 7; ++i)
            records.F64();
        records.U8();
        for (int list = 0; list < 5; ++list)
        {
            const unsigned count = records.U16();
            EXPECT_LE(count, 128u);
            for (unsigned i = 0; i < count; ++i)
                records.U16();
        }
    }
    EXPECT_EQ(records.Position(), image.size());
}

TEST_F(MemoryTest, ImageWriteRoundTripWithBinaryBytes)
{
    std::string data;
    // 600 bytes run through all 256 values twice and 88 of them again, so zero, '#', ';' and
    // newline all occur in the data.
    for (int i = 0; i < 600; ++i)
        data += static_cast<char>(i % 256);
    data += ";\n;1\n";  // separators and terminators inside the block are data
    ASSERT_EQ(Query(m_vi, "ROUT:MMEM:DATA (@1)," + Block(data) + ";*OPC?"), "1\n");
    EXPECT_EQ(Errors(m_vi), std::vector<std::string>{});
    const std::vector<std::uint8_t> read = ReadImage(m_vi);
    EXPECT_EQ(std::string(read.begin(), read.end()), data);
    EXPECT_EQ(KVBSimBench::MemoryImage(), read);
    // The indefinite form runs to the end of the message.
    ASSERT_EQ(Query(m_vi, "*OPC?;:ROUT:MMEM:DATA (@1),#0ab\ncd\n"), "1\n");
    // *OPC? comes first in that message because anything behind "#0" counts as data. The newline
    // in the middle is kept; the last one ends the message and is not stored.
    const std::vector<std::uint8_t> indefinite = ReadImage(m_vi);
    EXPECT_EQ(std::string(indefinite.begin(), indefinite.end()), "ab\ncd");

    // The control interface sets what the unit returns.
    KVBSimBench::SetMemoryImage("", {0, 1, 0, 2});
    EXPECT_EQ(ReadImage(m_vi), (std::vector<std::uint8_t>{0, 1, 0, 2}));
}

TEST_F(MemoryTest, NormalizationRoundTrip)
{
    std::vector<float> table;
    // Odd entries are negative: 1 gives -123.25, 2 gives 246.5. Entry 3 is forced to zero, and
    // entry 5 is replaced by a large value below.
    for (int i = 0; i < 32; ++i)
        table.push_back(i == 3 ? 0.0f : (i % 2 ? -1.0f : 1.0f) * static_cast<float>(i) * 123.25f);
    table[5] = 1e6f;
    std::string data;
    for (float value : table)
    {
        // The table travels with the low byte first, unlike the big-endian image. 1e6f is
        // 0x49742400 and is sent as 00 24 74 49.
        std::uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        for (int i = 0; i < 4; ++i)
            data += static_cast<char>((bits >> (8 * i)) & 0xFF);
    }
    ASSERT_EQ(Query(m_vi, "ROUT:MMEM:NORM (@1)," + Block(data) + ";*OPC?"), "1\n");
    EXPECT_EQ(KVBSimBench::NormalizationTable(), table);
    const std::string reply = Query(m_vi, "ROUT:MMEM:NORM? (@1);*OPC?");
    // 32 floats of 4 bytes are 128 bytes, hence the three-digit length in "#3128".
    EXPECT_EQ(reply, "#3128" + data + ";1\n");
    // An empty table is a table too.
    ASSERT_EQ(Query(m_vi, "ROUT:MMEM:NORM (@1),#10;*OPC?"), "1\n");
    EXPECT_EQ(Query(m_vi, "ROUT:MMEM:NORM? (@1);*OPC?"), "#10;1\n");
    EXPECT_TRUE(KVBSimBench::NormalizationTable().empty());
    // Writing the table does not touch the image, and the unit forgets its RAM when unplugged.
    const std::vector<std::uint8_t> image = KVBSimBench::MemoryImage();
    KVBSimBench::Unplug("");
    KVBSimBench::Replug("");
    EXPECT_EQ(KVBSimBench::NormalizationTable().size(), 32u);
    EXPECT_EQ(KVBSimBench::MemoryImage(), image);
}

TEST_F(MemoryTest, VersionTwoImageAndImageFromTheBench)
{
    // The fixture's sessions are closed before the bench is replaced, and the new ones go into the
    // same members for TearDown.
    viClose(m_rm);
    KVBSimBench::LoadJson(R"({"mainUnits": [{"serial": "73100042", "probeArray": {"imageVersion": 2,
        "probeCount": 4, "model": 8330, "serial": 77}}]})");
    m_rm = OpenRM();
    m_vi = Open(m_rm, kMainUnit);
    const std::vector<std::uint8_t> image = ReadImage(m_vi);
    // The version 2 header has 17 bytes, so the directory ends at 17 + 2 + 6 * 3 = 37, where the
    // first section starts.
    ASSERT_GE(image.size(), 37u);
    ImageReader header(image);
    EXPECT_EQ(header.U16(), 2u);
    EXPECT_EQ(header.U16(), 8192u);
    EXPECT_EQ(header.U16(), image.size());
    std::uint8_t check = 0;
    for (std::size_t i = 0; i < 17; ++i)
        check ^= image[i];
    EXPECT_EQ(check, 0);
    ImageReader directory(image, 17);
    EXPECT_EQ(directory.U16(), 6u);
    directory.U8();
    EXPECT_EQ(directory.U16(), 37u);
    EXPECT_EQ(Query(m_vi, ":ROUT:ESCAN?"), "(1,CameraPulsed,8330,77,4,1)\n");

    viClose(m_rm);
    // Hex digits of either case are accepted. The bytes include ';' (3B) and newline (0A), which
    // must come back as data.
    KVBSimBench::LoadJson(R"({"mainUnits": [{"serial": "73100042", "probeArray": {"imageHex": "00 01 ff 3B 0a"}}]})");
    m_rm = OpenRM();
    m_vi = Open(m_rm, kMainUnit);
    EXPECT_EQ(ReadImage(m_vi), (std::vector<std::uint8_t>{0x00, 0x01, 0xFF, 0x3B, 0x0A}));
}
