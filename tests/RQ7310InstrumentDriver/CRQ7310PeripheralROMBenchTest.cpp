// A memory image rebuilt by the codec, written through the real driver into the simulated probe
// array and read back: every byte must survive the block transfer, zero bytes included.
#include "CRQ7310Instrument.h"
#include "CRQ7310PeripheralROM.h"
#include "CVISAResourceManager.h"

#include <KVBSimBench.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using KVBSim::KVBSimBench;
using VQL::Instrument::CRQ7310Instrument;
using VQL::Instrument::CRQ7310PeripheralROM;
using VQL::Instrument::CVISAResourceManager;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Holds what one image decodes to, one member for each section plus the identity from the header.
// The tests change members and hand them back to Build.
struct Contents {
    VQL::Instrument::sROMIdentity identity;
    VQL::Instrument::sROMTextSection texts;
    VQL::Instrument::sROMProbeTable table;
    Bytes search, measurement;
    VQL::Instrument::sROMNormalization normalization;
    CRQ7310PeripheralROM::sPwPhysicalInformationSet physical;
};

// Parse comes first because the identity and the directory lookups depend on it. The section ids 0
// to 5 serve as indexes into off, and the && chain stops at the first reader that fails, so after
// false some members of c may be filled and others not.
bool ReadAll(const Bytes& image, Contents& c) {
    CRQ7310PeripheralROM rom(image);
    std::uint16_t off[6];
    if (!rom.Parse() || !rom.GetIdentity(c.identity)) return false;
    for (std::uint8_t id = 0; id < 6; ++id) {
        if (!rom.FindSection(id, off[id])) return false;
    }
    return rom.ReadTextSection(off[0], c.texts) && rom.ReadProbeTableSection(off[1], c.table) &&
           rom.ReadByteListSection(off[2], c.search) && rom.ReadByteListSection(off[3], c.measurement) &&
           rom.ReadNormalizationSection(off[4], c.normalization) &&
           rom.ReadPhysicalInformationSet(off[5], c.physical);
}

// Returns the first resource that ends in "::INSTR", or an empty string if there is none. The size
// test keeps r.size() - 7 from wrapping around on short names.
std::string MainUnitResource() {
    for (const std::string& r : KVBSimBench::Resources()) {
        if (r.size() > 7 && r.compare(r.size() - 7, 7, "::INSTR") == 0) return r;
    }
    return std::string();
}

// Gives each test a freshly reset bench and a connected driver. The bench is reached through
// static calls, so an image written by one test could otherwise be seen by the next.
class PeripheralROMOnTheBench : public ::testing::Test {
protected:
    void SetUp() override {
        KVBSimBench::ResetToDefault();
        ASSERT_TRUE(m_RM.Initialize());
        const std::string resource = MainUnitResource();
        ASSERT_FALSE(resource.empty());
        m_Unit = std::make_unique<CRQ7310Instrument>(m_RM, resource);
        ASSERT_TRUE(m_Unit->Connect(CRQ7310Instrument::kDefaultTimeoutMs));
    }
    void TearDown() override {
        // The driver goes before the bench is reset, so no connected unit lives through the reset.
        m_Unit.reset();
        KVBSimBench::ResetToDefault();
    }

    // Declared before m_Unit, which is constructed with it, so that it is also destroyed later.
    CVISAResourceManager m_RM;
    std::unique_ptr<CRQ7310Instrument> m_Unit;
    const VQL::Instrument::tChannel m_Channel{1};
};

}  // namespace

TEST_F(PeripheralROMOnTheBench, TheArraysImageReadsCompletely) {
    Bytes image;
    ASSERT_TRUE(m_Unit->DeviceROMRead(m_Channel, image));
    EXPECT_EQ(image, KVBSimBench::MemoryImage());
    Contents c;
    ASSERT_TRUE(ReadAll(image, c));
    EXPECT_EQ(CRQ7310PeripheralROM::ProbeArrayType(c.identity.Model), VQL::CInstrumentCatalog::kKVB8230);
    EXPECT_EQ(c.table.Entries.size(), 32u);
}

TEST_F(PeripheralROMOnTheBench, RebuiltImageIsWrittenAndReadBackByteForByte) {
    Bytes image;
    ASSERT_TRUE(m_Unit->DeviceROMRead(m_Channel, image));
    Contents c;
    ASSERT_TRUE(ReadAll(image, c));

    // Every byte value in the texts, zero and the block syntax's own characters included, and
    // normalization values whose encodings hold zero bytes.
    c.texts.Text.clear();
    for (int b = 0; b < 256; ++b) c.texts.Text += static_cast<char>(b);
    // The explicit length 7 is needed: without it the string would end at the leading zero byte
    // and add nothing.
    c.texts.Description = std::string("\0#9\n;\"'", 7) + c.texts.Description;
    // One value for each probe entry. 0.0f encodes as four zero bytes, and -0.0f below as 80 00 00
    // 00.
    c.normalization.Table.assign(c.table.Entries.size(), 0.0f);
    c.normalization.Table[1] = -0.0f;
    c.normalization.Table[2] = 256.0f;  // 43 80 00 00
    c.normalization.Date = CRQ7310PeripheralROM::FormatDate(std::chrono::system_clock::now());

    Bytes rebuilt;
    ASSERT_TRUE(CRQ7310PeripheralROM::Build(rebuilt, c.identity, c.texts, c.table, c.search,
                                            c.measurement, c.normalization, c.physical));
    ASSERT_TRUE(m_Unit->DeviceROMWrite(m_Channel, rebuilt));
    // Looking into the bench's memory checks the write alone, so a fault in the read below cannot
    // hide one in the write.
    EXPECT_EQ(KVBSimBench::MemoryImage(), rebuilt);

    Bytes readBack;
    ASSERT_TRUE(m_Unit->DeviceROMRead(m_Channel, readBack));
    EXPECT_EQ(readBack, rebuilt);
    Contents again;
    ASSERT_TRUE(ReadAll(readBack, again));
    EXPECT_EQ(again.texts.Text, c.texts.Text);
    EXPECT_EQ(again.texts.Description, c.texts.Description);
    // Float comparison takes -0.0f and 0.0f as equal; the sign is covered by the byte comparison
    // of readBack above.
    EXPECT_EQ(again.normalization.Table, c.normalization.Table);
}

TEST_F(PeripheralROMOnTheBench, OnlyImagesThatReadBackAreWritten) {
    Bytes original;
    ASSERT_TRUE(m_Unit->DeviceROMRead(m_Channel, original));
    // The largest image fills the reply buffer exactly and still reads back.
    Bytes largest(CRQ7310PeripheralROM::kMaxImageSize, 0xA5);
    ASSERT_TRUE(m_Unit->DeviceROMWrite(m_Channel, largest));
    Bytes readBack;
    ASSERT_TRUE(m_Unit->DeviceROMRead(m_Channel, readBack));
    EXPECT_EQ(readBack, largest);
    // One byte more is refused before anything is sent; the unit keeps what it had.
    const std::size_t exchanges = KVBSimBench::ReceivedMessages().size();
    EXPECT_FALSE(m_Unit->DeviceROMWrite(m_Channel, Bytes(largest.size() + 1, 0x5A)));
    // An unchanged message count shows that the refusal happened in the driver and not in the
    // unit.
    EXPECT_EQ(KVBSimBench::ReceivedMessages().size(), exchanges);
    EXPECT_EQ(KVBSimBench::MemoryImage(), largest);
    ASSERT_TRUE(m_Unit->DeviceROMWrite(m_Channel, original));
    // The comparison includes the length, so no tail of the largest image may remain behind the
    // original.
    EXPECT_EQ(KVBSimBench::MemoryImage(), original);
}
