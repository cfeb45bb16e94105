// Normalization requests, through the manager, the real driver and the simulated bench.
#include "CManagerOnBench.h"

#include "CRQ7310PeripheralROM.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

using KVBSim::KVBSimBench;
using VQL::CInstrumentCatalog;
using VQL::Instrument::CRQ7310PeripheralROM;
using namespace std::chrono_literals;

namespace {

using sNormalization = CInstrumentCatalog::sNormalization;

// The values are taken by copy and moved on; read requests leave them empty.
sNormalization Request(std::int32_t access, std::vector<float> values = {})
{
    sNormalization request;
    request.Access = access;
    request.Values = std::move(values);
    return request;
}

// Each product is rounded to float on its own. The tests compare bit for bit, so they must apply
// the same factors in the same order as the conversion they check.
std::vector<float> Times(const std::vector<float>& values, float factor)
{
    std::vector<float> out;
    for (float v : values)
        out.push_back(v * factor);
    return out;
}

// Bit for bit.
void ExpectSameFloats(const std::vector<float>& actual, const std::vector<float>& expected)
{
    // Fatal, so the loop cannot index past the shorter vector. It ends only this helper; the
    // calling test goes on.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i)
        EXPECT_EQ(std::memcmp(&actual[i], &expected[i], sizeof(float)), 0) << i << ": " << actual[i] << " vs " << expected[i];
}

// Decodes the normalization section of an image with the driver's own codec: parse first, then
// look up the section, then read at the offset found. The offset is handed out on request, for
// tests that compare raw bytes.
VQL::Instrument::sROMNormalization Section4(const std::vector<std::uint8_t>& image, std::uint16_t* offset = nullptr)
{
    CRQ7310PeripheralROM rom(image);
    VQL::Instrument::sROMNormalization normalization;
    std::uint16_t at = 0;
    EXPECT_TRUE(rom.Parse());
    EXPECT_TRUE(rom.FindSection(CRQ7310PeripheralROM::kNormalizationSection, at));
    EXPECT_TRUE(rom.ReadNormalizationSection(at, normalization));
    if (offset != nullptr)
        *offset = at;
    return normalization;
}

// Each value is computed from its index instead of by repeated adding, so rounding does not build
// up. Ramp(5, 0.5, 0.5) gives 0.5, 1, 1.5, 2 and 2.5.
std::vector<float> Ramp(std::size_t n, float start, float step)
{
    std::vector<float> values;
    for (std::size_t i = 0; i < n; ++i)
        values.push_back(start + step * static_cast<float>(i));
    return values;
}

// Uses the codec's own formatting, so the text has the layout that is stored in the image.
std::string TodayUtc()
{
    return CRQ7310PeripheralROM::FormatDate(std::chrono::system_clock::now());
}

// A test writes a request into the catalog, the manager answers with a normalization result or an
// error, and Send returns after that. The test can then compare the recorded answer with the table
// and memory image of the bench.
class Normalization : public CManagerOnBench
{
protected:
    // Writes the request and waits until the manager has answered it (with a result or an
    // error) and has gone back to the probe-array scan.
    void Send(const sNormalization& request)
    {
        // Both counts are taken before the request is set, so a fast answer is not missed. Results
        // and errors are added up because either one ends the request.
        const std::size_t answers = m_NormResults.Count() + m_Errors.Count();
        const std::size_t statuses = m_Statuses.Count();
        m_Catalog.NormalizationRequest.Set(request);
        ASSERT_TRUE(m_Logs.WaitFor([&](const auto&) { return m_NormResults.Count() + m_Errors.Count() > answers; }));
        if (m_ExpectReadyAfterRequest)
        {
            // Searches only the statuses recorded since the request; a ready state from before
            // would otherwise end the wait at once.
            ASSERT_GE(m_Statuses.WaitForValue([](const sStatus& s) { return s.State == CInstrumentCatalog::kReady; },
                                              statuses),
                      0);
        }
    }

    // Tests in which no probe array is connected clear this, because no ready status follows the
    // answer there.
    bool m_ExpectReadyAfterRequest = true;
};

TEST_F(Normalization, ReadRamAndRomInTheUserInterfaceUnit)
{
    ASSERT_NO_FATAL_FAILURE(Connect());
    // The unit holds values a million times larger than the user interface shows: 1000000 is
    // reported as 1 and -2500000 as -2.5.
    const std::vector<float> stored = {1000000.0F, -2500000.0F, 0.5F, 123.25F, 0.0F};
    KVBSimBench::SetNormalizationTable(MainUnit(), stored);

    ASSERT_NO_FATAL_FAILURE(Send(Request(CInstrumentCatalog::kReadRAM)));
    sNormalization result = m_NormResults.Values().back();
    EXPECT_EQ(result.Access, CInstrumentCatalog::kReadRAM);
    ASSERT_EQ(result.Values.size(), stored.size());
    EXPECT_EQ(result.Values[0], 1.0F);
    EXPECT_EQ(result.Values[1], -2.5F);
    ExpectSameFloats(result.Values, Times(stored, 0.000001F));

    ASSERT_NO_FATAL_FAILURE(Send(Request(CInstrumentCatalog::kReadROM)));
    result = m_NormResults.Values().back();
    EXPECT_EQ(result.Access, CInstrumentCatalog::kReadROM);
    // The expected table is decoded from the bench's image, so the test does not depend on the
    // numbers the default image holds.
    const std::vector<float> rom = Section4(KVBSimBench::MemoryImage(MainUnit())).Table;
    ASSERT_EQ(rom.size(), 32u);
    ExpectSameFloats(result.Values, Times(rom, 0.000001F));
    // Makes sure the default table contains a negative value, so the comparison above also covers
    // the sign.
    EXPECT_TRUE(std::any_of(result.Values.begin(), result.Values.end(), [](float v) { return v < 0; }));
    EXPECT_EQ(m_Errors.Count(), 0u);
}

TEST_F(Normalization, WriteRamIsAcknowledgedWithTheValuesWritten)
{
    ASSERT_NO_FATAL_FAILURE(Connect());
    const std::vector<float> values = {1.5F, -0.25F, 0.000002F, 7.0F};
    ASSERT_NO_FATAL_FAILURE(Send(Request(CInstrumentCatalog::kWriteRAM, values)));
    // The unit receives the scaled table; 1.5 arrives as 1500000.
    ExpectSameFloats(KVBSimBench::NormalizationTable(MainUnit()), Times(values, 1000000.0F));
    sNormalization result = m_NormResults.Values().back();
    EXPECT_EQ(result.Access, CInstrumentCatalog::kWriteRAM);
    // The answer must carry the requested values themselves. Scaling the sent table back could
    // differ in the last bit.
    ExpectSameFloats(result.Values, values);

    // An empty list sends an empty table.
    ASSERT_NO_FATAL_FAILURE(Send(Request(CInstrumentCatalog::kWriteRAM)));
    EXPECT_TRUE(KVBSimBench::NormalizationTable(MainUnit()).empty());
    EXPECT_EQ(m_NormResults.Values().back().Access, CInstrumentCatalog::kWriteRAM);
    EXPECT_TRUE(m_NormResults.Values().back().Values.empty());
    EXPECT_EQ(m_Errors.Count(), 0u);
}

// Compares the image before and after the write byte by byte. A write reads the image, replaces
// the table and the date, and writes the whole image back with a new checksum.
TEST_F(Normalization, WriteRomChangesOnlySectionFourAndTheDate)
{
    ASSERT_NO_FATAL_FAILURE(Connect());
    const std::vector<std::uint8_t> before = KVBSimBench::MemoryImage(MainUnit());
    std::uint16_t section4 = 0;
    const VQL::Instrument::sROMNormalization old = Section4(before, &section4);
    CRQ7310PeripheralROM oldRom(before);
    ASSERT_TRUE(oldRom.Parse());
    // The start of section 5 serves as the end of section 4 in the comparison below.
    std::uint16_t section5 = 0;
    ASSERT_TRUE(oldRom.FindSection(CRQ7310PeripheralROM::kPhysicalInformationSection, section5));

    const std::vector<float> values = Ramp(32, -1.5F, 0.125F);
    const std::vector<std::string> sentBefore = Received();
    // Counts the reads made while connecting, as the base for the exact number of reads expected
    // further down.
    const auto readsBefore =
        static_cast<std::size_t>(std::count(sentBefore.begin(), sentBefore.end(), std::string("ROUT:MMEM:DATA? (@1);*OPC?")));
    ASSERT_NO_FATAL_FAILURE(Send(Request(CInstrumentCatalog::kWriteROM, values)));
    EXPECT_EQ(m_Errors.Count(), 0u);
    EXPECT_EQ(m_NormResults.Values().back().Access, CInstrumentCatalog::kWriteROM);
    ExpectSameFloats(m_NormResults.Values().back().Values, values);

    const std::vector<std::uint8_t> after = KVBSimBench::MemoryImage(MainUnit());
    // 32 values replace 32 values, so the length may not change and the bytes can be compared
    // position by position.
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i)
    {
        // The date takes bytes 6 to 15, the checksum byte 28, and the table its section up to the
        // next one. A difference anywhere else is a failure.
        const bool date = i >= 6 && i < 16;
        const bool checksum = i == 28;
        const bool normalization = i >= section4 && i < section5;
        if (!date && !checksum && !normalization)
        {
            EXPECT_EQ(after[i], before[i]) << "byte " << i;
        }
    }
    EXPECT_EQ(std::string(after.begin() + 6, after.begin() + 16), TodayUtc());
    std::uint8_t check = 0;
    // Byte 28 is chosen so that bytes 0 to 28 combine to zero by exclusive or; in other words it
    // equals the combination of the 28 bytes before it.
    for (std::size_t i = 0; i < 29; ++i)
        check ^= after[i];
    EXPECT_EQ(check, 0);
    const VQL::Instrument::sROMNormalization written = Section4(after);
    EXPECT_EQ(written.Date, TodayUtc());
    // This field of the section must survive the rewrite; only the date and the table are new.
    EXPECT_EQ(written.Value, old.Value);
    ExpectSameFloats(written.Table, Times(values, 1000000.0F));

    // What was written reads back; the probe array itself is not read again by the scan.
    ASSERT_NO_FATAL_FAILURE(Send(Request(CInstrumentCatalog::kReadROM)));
    // Scales up and down again as the write and the read do, with a rounding at each step. The
    // result need not equal the original values in the last bit.
    ExpectSameFloats(m_NormResults.Values().back().Values, Times(Times(values, 1000000.0F), 0.000001F));
    const std::vector<std::string> sent = Received();
    // One read belongs to the write request, which starts from the current image, and one to the
    // read request.
    EXPECT_EQ(static_cast<std::size_t>(std::count(sent.begin(), sent.end(), std::string("ROUT:MMEM:DATA? (@1);*OPC?"))),
              readsBefore + 2);

    // A table of another length is written with its own length.
    ASSERT_NO_FATAL_FAILURE(Send(Request(CInstrumentCatalog::kWriteROM, {0.5F, 0.25F, 0.125F})));
    const std::vector<std::uint8_t> shorter = KVBSimBench::MemoryImage(MainUnit());
    // 3 values instead of 32 save 29 floats of 4 bytes, 116 bytes in all.
    EXPECT_EQ(shorter.size(), before.size() - 29 * 4);
    // Bytes 4 and 5 hold the total length with the high byte first: 0x01 and 0x2C would mean 300.
    // It must follow the new size.
    EXPECT_EQ(static_cast<std::size_t>(shorter[4] << 8 | shorter[5]), shorter.size());
    ExpectSameFloats(Section4(shorter).Table, {500000.0F, 250000.0F, 125000.0F});
    EXPECT_EQ(m_Errors.Count(), 0u);
}

TEST_F(Normalization, VersionTwoImageIsReadButNotRewritten)
{
    // The bench is loaded this way only to obtain an image of version 2. It is then reset, so that
    // the connection is made with the default image.
    LoadBench(R"("probeArray": {"imageVersion": 2})");
    const std::vector<std::uint8_t> version2 = KVBSimBench::MemoryImage(MainUnit());
    ASSERT_EQ(version2[1], 2);
    KVBSimBench::ResetToDefault();
    ASSERT_NO_FATAL_FAILURE(Connect());
    // The channels stay as they are, so the scan does not read the swapped image.
    KVBSimBench::SetMemoryImage(MainUnit(), version2);

    ASSERT_NO_FATAL_FAILURE(Send(Request(CInstrumentCatalog::kReadROM)));
    ExpectSameFloats(m_NormResults.Values().back().Values, Times(Section4(version2).Table, 0.000001F));
    const std::size_t results = m_NormResults.Count();

    // The write is refused although the same image has just been read without an error. No result
    // may be added and the image must stay as it was.
    ASSERT_NO_FATAL_FAILURE(Send(Request(CInstrumentCatalog::kWriteROM, Ramp(32, 1.0F, 1.0F))));
    ASSERT_EQ(m_Errors.Count(), 1u);
    EXPECT_EQ(m_Errors.Values().back().Code, -1);
    EXPECT_EQ(m_Errors.Values().back().Message, "Invalid device ROM");
    EXPECT_EQ(m_NormResults.Count(), results);
    EXPECT_EQ(KVBSimBench::MemoryImage(MainUnit()), version2);
}

TEST_F(Normalization, WithoutInstrumentNothingIsConnectedAndTheResourceScanGoesOn)
{
    // Without a connected unit there is no probe-array scan to return to, so Send must not wait
    // for the ready status.
    m_ExpectReadyAfterRequest = false;
    StartManager();
    WaitForMainUnit();
    ASSERT_NO_FATAL_FAILURE(Send(Request(CInstrumentCatalog::kReadRAM)));
    ASSERT_EQ(m_Errors.Count(), 1u);
    EXPECT_EQ(m_Errors.Values().back().Code, -1);
    EXPECT_EQ(m_Errors.Values().back().Message, "No device connected");
    EXPECT_NE(m_Errors.Values().back().Location.find("CKVBManagerNormalization.cpp:"), std::string::npos);
    EXPECT_EQ(m_NormResults.Count(), 0u);
    // Counted after the error has arrived, so one more trace proves that the scan outlived the
    // request.
    const std::size_t scans = Logs("VQL::CKVBController::l_ScanResources");
    EXPECT_TRUE(m_Logs.WaitFor([&](const auto&) { return Logs("VQL::CKVBController::l_ScanResources") > scans; }, 5000ms));
}

TEST_F(Normalization, AfterSwitchingToAUnitWithoutProbeArrayNoChannelOfTheOldOneIsAddressed)
{
    // The first unit keeps its default probe array and the second has none.
    KVBSimBench::LoadJson(R"({"mainUnits": [{"serial": "73100042"}, {"serial": "55", "probeArray": null}],
                              "remoteBoxes": []})");
    ASSERT_NO_FATAL_FAILURE(Connect());
    const std::string other = KVBSimBench::Resources().back();
    ASSERT_NE(other, MainUnit());
    sConnection connection;
    // The predicate also copies the matching entry into connection. The list is searched by
    // resource name, so the position of the unit does not matter.
    ASSERT_TRUE(m_Lists.WaitFor([&](const auto& lists) {
        for (const sConnection& c : lists.back())
        {
            if (c.Resource == other)
            {
                connection = c;
                return true;
            }
        }
        return false;
    }));
    // Taken before the switch, so that only information recorded afterwards can end the wait.
    const std::size_t infos = m_Infos.Count();
    m_Catalog.InstrumentCurrent.Set(connection);
    ASSERT_GE(m_Infos.WaitForValue([](const auto& i) { return i.SerialNumber == "55"; }, infos), 0);
    ASSERT_FALSE(m_PAs.Values().empty());
    // An empty probe list must have replaced the array of the first unit before the request is
    // sent.
    EXPECT_TRUE(m_PAs.Values().back().ProbeList.empty());

    // The request reaches the new unit without the probe array's channel of the old one.
    m_ExpectReadyAfterRequest = false;
    ASSERT_NO_FATAL_FAILURE(Send(Request(CInstrumentCatalog::kReadRAM)));
    ASSERT_EQ(m_Errors.Count(), 1u);
    EXPECT_EQ(m_Errors.Values().back().Message, "Cannot retrieve normalization table");
    EXPECT_EQ(m_NormResults.Count(), 0u);
    const std::vector<std::string> sent = KVBSimBench::ReceivedMessages(other);
    // Matches only the start of the message, because the rest of the query is what the test
    // examines: channel 1 belonged to the first unit and may not appear in it.
    const auto norm = std::find_if(sent.begin(), sent.end(),
                                   [](const std::string& m) { return m.rfind("ROUT:MMEM:NORM?", 0) == 0; });
    ASSERT_NE(norm, sent.end());
    EXPECT_EQ(norm->find("(@1)"), std::string::npos) << *norm;
}

// The default image with a normalization table of `tableSize` values and its text padded so that
// the image is `size` bytes long.
std::vector<std::uint8_t> PaddedImage(const std::vector<std::uint8_t>& image, std::size_t tableSize, std::size_t size)
{
    // Takes the image apart into all its sections and builds it twice: once to learn its size with
    // the new table, and once with the text filled up to the wanted size.
    CRQ7310PeripheralROM rom(image);
    VQL::Instrument::sROMIdentity identity;
    VQL::Instrument::sROMTextSection texts;
    VQL::Instrument::sROMProbeTable table;
    std::vector<std::uint8_t> search;
    std::vector<std::uint8_t> measurement;
    VQL::Instrument::sROMNormalization normalization;
    CRQ7310PeripheralROM::sPwPhysicalInformationSet physical;
    std::uint16_t at[6] = {};
    EXPECT_TRUE(rom.Parse() && rom.GetIdentity(identity));
    // The section ids run from 0 to 5 and serve directly as the index into the offsets.
    for (std::uint8_t id = 0; id < 6; ++id)
        EXPECT_TRUE(rom.FindSection(id, at[id]));
    EXPECT_TRUE(rom.ReadTextSection(at[0], texts) && rom.ReadProbeTableSection(at[1], table) &&
                rom.ReadByteListSection(at[2], search) && rom.ReadByteListSection(at[3], measurement) &&
                rom.ReadNormalizationSection(at[4], normalization) && rom.ReadPhysicalInformationSet(at[5], physical));
    // Shrinking keeps the first values, growing adds 1.0. From the default 32 values down to 4,
    // the first four remain.
    normalization.Table.resize(tableSize, 1.0F);
    std::vector<std::uint8_t> built;
    EXPECT_TRUE(CRQ7310PeripheralROM::Build(built, identity, texts, table, search, measurement, normalization, physical));
    // The requested size must not be below the size just built, as the difference is unsigned.
    // Each added character makes the image one byte longer, which the last size check confirms.
    texts.Text.append(size - built.size(), '*');
    EXPECT_TRUE(CRQ7310PeripheralROM::Build(built, identity, texts, table, search, measurement, normalization, physical));
    EXPECT_EQ(built.size(), size);
    return built;
}

TEST_F(Normalization, WriteRomOfAnImageThatCouldNotBeReadBackIsRefused)
{
    ASSERT_NO_FATAL_FAILURE(Connect());
    // A large image of 4 values: 6 values would make it 65529 bytes, more than a read returns.
    const std::vector<std::uint8_t> image = PaddedImage(KVBSimBench::MemoryImage(MainUnit()), 4, 65521);
    KVBSimBench::SetMemoryImage(MainUnit(), image);
    // Shows that an image of 65521 bytes can still be read, so the failure below is due to the
    // longer table.
    ASSERT_NO_FATAL_FAILURE(Send(Request(CInstrumentCatalog::kReadROM)));
    EXPECT_EQ(m_NormResults.Values().back().Values.size(), 4u);
    const std::size_t results = m_NormResults.Count();
    const std::size_t from = ReceivedCount();

    ASSERT_NO_FATAL_FAILURE(Send(Request(CInstrumentCatalog::kWriteROM, Ramp(6, 0.5F, 0.5F))));
    ASSERT_EQ(m_Errors.Count(), 1u);
    EXPECT_EQ(m_Errors.Values().back().Code, -1);
    EXPECT_EQ(m_Errors.Values().back().Message, "Cannot write device ROM");
    EXPECT_EQ(m_NormResults.Count(), results);
    EXPECT_EQ(KVBSimBench::MemoryImage(MainUnit()), image);
    const std::vector<std::string> sent = Received(from);
    // The blank before the bracket tells the write command from the query, which has a question
    // mark there. The refusal must come before anything is sent.
    EXPECT_TRUE(std::none_of(sent.begin(), sent.end(),
                             [](const std::string& m) { return m.rfind("ROUT:MMEM:DATA (@", 0) == 0; }));

    // The probe array stays readable and takes a table that keeps the image readable.
    ASSERT_NO_FATAL_FAILURE(Send(Request(CInstrumentCatalog::kWriteROM, Ramp(5, 0.5F, 0.5F))));
    // Still the one error from before. One value more makes 65521 + 4 = 65525 bytes, which is
    // accepted, while 65529 was not.
    EXPECT_EQ(m_Errors.Count(), 1u);
    EXPECT_EQ(KVBSimBench::MemoryImage(MainUnit()).size(), 65525u);
    ASSERT_NO_FATAL_FAILURE(Send(Request(CInstrumentCatalog::kReadROM)));
    ExpectSameFloats(m_NormResults.Values().back().Values, Times(Times(Ramp(5, 0.5F, 0.5F), 1000000.0F), 0.000001F));
}

enum class eImageChange
{
    kNone,
    kBadChecksum,       // a header the codec refuses
    kNoNormalization,   // the directory names no section 4
};

// One failing request: the access and the number of values to send, the faults and the image
// damage set up beforehand, and the one error message expected.
struct sFailureRow
{
    const char* Name;
    std::int32_t Access;
    std::size_t Values;
    // JSON for the bench. The text "{}" means no fault, and the test compares with exactly that
    // text.
    const char* Faults;
    eImageChange Image;
    const char* Message;
};

class NormalizationFailure : public Normalization, public ::testing::WithParamInterface<sFailureRow>
{
};

// Whatever the cause, the outcome has the same form: one error with code -1, no result, and both
// the image and the table in RAM unchanged.
TEST_P(NormalizationFailure, ReportedWithoutResultAndNothingWritten)
{
    const sFailureRow& row = GetParam();
    ASSERT_NO_FATAL_FAILURE(Connect());
    std::vector<std::uint8_t> image = KVBSimBench::MemoryImage(MainUnit());
    // Flipping one bit of the checksum byte is enough to make the header invalid.
    if (row.Image == eImageChange::kBadChecksum)
        image[28] ^= 0x01;
    if (row.Image == eImageChange::kNoNormalization)
    {
        // The directory has 6 entries of 3 bytes from byte 31 on, so the ids stand at 31, 34, 37,
        // 40, 43 and 46. The checksum ends at byte 28, which leaves the header valid and makes the
        // lookup of the section fail instead.
        for (std::size_t entry = 31; entry < 31 + 6 * 3; entry += 3)
            if (image[entry] == CRQ7310PeripheralROM::kNormalizationSection)
                image[entry] = 9;
    }
    // Damage and faults are applied only after Connect, so that they hit the request and not the
    // connection.
    KVBSimBench::SetMemoryImage(MainUnit(), image);
    const std::vector<float> table = KVBSimBench::NormalizationTable(MainUnit());
    KVBSimBench::SetFaults(MainUnit(), row.Faults);
    const std::size_t from = ReceivedCount();

    ASSERT_NO_FATAL_FAILURE(Send(Request(row.Access, Ramp(row.Values, 0.5F, 0.5F))));
    // Lifted as soon as the request is answered, so the checks and the teardown talk to a unit
    // that works normally.
    KVBSimBench::SetFaults(MainUnit(), "{}");
    ASSERT_EQ(m_Errors.Count(), 1u);
    EXPECT_EQ(m_Errors.Values()[0].Code, -1);
    EXPECT_EQ(m_Errors.Values()[0].Message, row.Message);
    EXPECT_EQ(m_NormResults.Count(), 0u);
    EXPECT_EQ(KVBSimBench::MemoryImage(MainUnit()), image);
    ExpectSameFloats(KVBSimBench::NormalizationTable(MainUnit()), table);
    const std::vector<std::string> sent = Received(from);
    // Rows with a fault are left out: when the bench rejects the write, the command has been sent
    // and would be found here.
    if (row.Access == CInstrumentCatalog::kWriteROM && std::string(row.Faults) == "{}")
    {
        EXPECT_TRUE(std::none_of(sent.begin(), sent.end(),
                                 [](const std::string& m) { return m.rfind("ROUT:MMEM:DATA (@", 0) == 0; }));
    }
}

// In the patterns a question mark picks the query and an opening bracket the write command, so a
// ROM write can be failed at its first read or at the write itself. The row with 256 values is one
// above the 255 that a byte can count.
INSTANTIATE_TEST_SUITE_P(
    Cases, NormalizationFailure,
    ::testing::Values(
        sFailureRow{"ReadRamRejected", CInstrumentCatalog::kReadRAM, 0, R"({"reject": [{"pattern": "MMEM:NORM\\?"}]})",
                    eImageChange::kNone, "Cannot retrieve normalization table"},
        sFailureRow{"ReadRomRejected", CInstrumentCatalog::kReadROM, 0, R"({"reject": [{"pattern": "MMEM:DATA\\?"}]})",
                    eImageChange::kNone, "Cannot retrieve device ROM"},
        sFailureRow{"ReadRomBadHeader", CInstrumentCatalog::kReadROM, 0, "{}", eImageChange::kBadChecksum,
                    "Cannot parse device ROM"},
        sFailureRow{"ReadRomWithoutSection4", CInstrumentCatalog::kReadROM, 0, "{}", eImageChange::kNoNormalization,
                    "Invalid device ROM"},
        sFailureRow{"WriteRamRejected", CInstrumentCatalog::kWriteRAM, 4, R"({"reject": [{"pattern": "MMEM:NORM \\("}]})",
                    eImageChange::kNone, "Cannot set normalization table in RAM"},
        sFailureRow{"WriteRomReadRejected", CInstrumentCatalog::kWriteROM, 32,
                    R"({"reject": [{"pattern": "MMEM:DATA\\?"}]})", eImageChange::kNone, "Cannot retrieve device ROM"},
        sFailureRow{"WriteRomBadHeader", CInstrumentCatalog::kWriteROM, 32, "{}", eImageChange::kBadChecksum,
                    "Cannot parse device ROM"},
        sFailureRow{"WriteRomWithoutSection4", CInstrumentCatalog::kWriteROM, 32, "{}", eImageChange::kNoNormalization,
                    "Invalid device ROM"},
        sFailureRow{"WriteRomRejected", CInstrumentCatalog::kWriteROM, 32, R"({"reject": [{"pattern": "MMEM:DATA \\("}]})",
                    eImageChange::kNone, "Cannot write device ROM"},
        // More values than the image's one-byte count can hold: the image is never written.
        sFailureRow{"WriteRomTableTooLong", CInstrumentCatalog::kWriteROM, 256, "{}", eImageChange::kNone,
                    "Cannot write device ROM"},
        sFailureRow{"UnknownAccess", 7, 0, "{}", eImageChange::kNone, "Software error. Unhandled case"}),
    [](const ::testing::TestParamInfo<sFailureRow>& info) { return std::string(info.param.Name); });

// A request interrupts the measurement with an abort, is answered with the full table and leaves
// the unit ready. The measurement is not taken up again.
TEST_F(Normalization, RequestDuringAContinuousMeasurementEndsItAndResumesTheProbeArrayScan)
{
    LoadBench(R"("acquisitionPeriodMs": 20)");
    ASSERT_NO_FATAL_FAILURE(Connect());
    const std::size_t results = m_MeasResults.Count();
    m_Catalog.InstrumentState.Set(Measure(CInstrumentCatalog::kRepeatContinuous));
    // Three new results prove that the measurement is running before the request interrupts it.
    ASSERT_TRUE(m_MeasResults.WaitFor([&](const auto& r) { return r.size() >= results + 3; }));
    const std::size_t from = ReceivedCount();

    ASSERT_NO_FATAL_FAILURE(Send(Request(CInstrumentCatalog::kReadRAM)));
    EXPECT_EQ(m_NormResults.Values().back().Values.size(), 32u);
    const std::vector<std::string> sent = Received(from);
    EXPECT_NE(std::find(sent.begin(), sent.end(), std::string(":INIT:CONT 0;:ABOR;*OPC?")), sent.end());

    // The probe-array scan resumes, not the measurement.
    const std::size_t measured = m_MeasResults.Count();
    // Send has already seen the ready status. Three more scan ticks give a wrongly resumed
    // measurement time to show up in the count.
    ASSERT_TRUE(WaitScanTicks(3));
    EXPECT_EQ(m_MeasResults.Count(), measured);
    EXPECT_EQ(m_Statuses.Values().back().State, CInstrumentCatalog::kReady);
    // The interruption may not publish part of an array: a result has either no measurements or
    // all 32.
    for (const auto& r : m_MeasResults.Values())
        EXPECT_TRUE(r.Measurements.empty() || r.Measurements.size() == 32u);
    EXPECT_EQ(m_Errors.Count(), 0u);
}

} // namespace
