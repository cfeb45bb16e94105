// Probe-array detection and configuration scripts, through the manager, the real driver and the
// simulated bench.
#include "CManagerOnBench.h"

#include "CRQ7310PeripheralROM.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

using KVBSim::KVBSimBench;
using VQL::CInstrumentCatalog;
using VQL::Instrument::CRQ7310PeripheralROM;
using namespace std::chrono_literals;

namespace {

// Follows a probe array from detection to removal: the manager reads a memory image from the
// simulated unit, publishes its contents, runs a configuration script and repeats this only when
// the channels change. FourProbeImage builds a small image with known values, and ScriptCommands
// cuts the script's lines out of the message trace. Memory images and script files have to be in
// place before Connect, since detection uses them. Most tests then disturb one step and check the
// error, what is published and whether scanning goes on.
const char* const kEventQuery = ":STAT:OPER:BIT12:EVEN?;*OPC?";
// Besides being an expected message, this marks where the script begins in a trace, because the
// script runs right after the memory is read.
const char* const kRomQuery = "ROUT:MMEM:DATA? (@1);*OPC?";
const char* const kSearchParmsQuery =
    ":CONF:SEAR:MODE?;LEV?;LEV? MIN;LEV? MAX;LEV? DEF;FSTE?;FSTE? MIN;FSTE? MAX;FSTE? DEF;HIGH?;HIGH? MIN;HIGH? MAX;"
    "HIGH? DEF;LOW?;LOW? MIN;LOW? MAX;LOW? DEF;VAL?;VAL? MIN;VAL? MAX;VAL? DEF;*OPC?";

// Four probes whose physical records are not in probe order: probe k + 1 uses record kIndex[k].
constexpr std::uint8_t kIndex[4] = {2, 0, 3, 1};

// Builds a readable image for four probes. The list of measurement probes can be replaced, even by
// an empty one, while the search probes stay 1 and 3.
std::vector<std::uint8_t> FourProbeImage(const std::vector<std::uint8_t>& measurementProbes = {1, 2, 3, 4})
{
    VQL::Instrument::sROMIdentity identity;
    identity.Field0 = 0x0102;
    identity.Field1 = 1;
    // Model and serial number also decide the name of the custom script: 8330 and 4711 give
    // 8330_00004711.scs, with the serial number padded to eight digits.
    identity.Model = 8330;
    identity.SerialNumber = 4711;
    VQL::Instrument::sROMTextSection texts{"KVB probe array", "Four-probe test array"};
    VQL::Instrument::sROMProbeTable table;
    table.Value = 0x0101;
    for (std::uint8_t k = 0; k < 4; ++k)
        table.Entries.push_back(VQL::Instrument::sROMProbeEntry{{0, k}, kIndex[k]});
    VQL::Instrument::sROMNormalization normalization;
    // Stored in hertz and published in megahertz: 59.5e6 becomes 59.5. The order is lower limit,
    // centre, upper limit and gyro ratio.
    normalization.Value = {59.5e6, 63.75e6, 68.25e6, 42.5e6};
    normalization.Date = "2025-11-02";
    normalization.Table = {1.0F, -2.0F, 3.0F, -4.0F};
    CRQ7310PeripheralROM::sPwPhysicalInformationSet records;
    for (int r = 0; r < 4; ++r)
    {
        VQL::Instrument::sPwPhysicalInformation record;
        // Record r covers (60 + r) to (60.5 + r) MHz, so a published range shows which record it
        // was taken from.
        record.Values[0] = (60.0 + r) * 1e6;
        record.Values[1] = (60.5 + r) * 1e6;
        records.Records.push_back(record);
    }
    std::vector<std::uint8_t> image;
    // EXPECT rather than ASSERT, because the fatal form can be used only in functions that return
    // void.
    EXPECT_TRUE(CRQ7310PeripheralROM::Build(image, identity, texts, table, {1, 3}, measurementProbes, normalization,
                                            records));
    return image;
}

// Returns messages.size() when the message is not found, so callers have to compare the result
// with the size before using it as an index. A start beyond the end is clamped and gives the same
// answer.
std::size_t IndexOf(const std::vector<std::string>& messages, const std::string& message, std::size_t from = 0)
{
    const auto it = std::find(messages.begin() + static_cast<long>(std::min(from, messages.size())), messages.end(), message);
    return static_cast<std::size_t>(it - messages.begin());
}

// The script lines the main unit received after the probe array's memory was read: everything up
// to the next tick, without the error-queue reads and the abort of a stopping controller.
std::vector<std::string> ScriptCommands(const std::vector<std::string>& messages)
{
    std::vector<std::string> lines;
    // Starts from the first memory read in the trace. When there is none, the loop begins past the
    // end and the list comes back empty.
    const std::size_t rom = IndexOf(messages, kRomQuery);
    for (std::size_t i = rom + 1; i < messages.size(); ++i)
    {
        // The event query opens the next tick, so the script is over here.
        if (messages[i] == kEventQuery)
            break;
        if (messages[i] == ":SYST:ERR?" || messages[i] == ":INIT:CONT 0;:ABOR;*OPC?")
            continue;
        lines.push_back(messages[i]);
    }
    return lines;
}

class ProbeArray : public CManagerOnBench
{
};

// Follows one array through its whole life on a single connection. The order matters: the later
// counts of memory reads and script lines cover the trace from its beginning, so they go from 1
// while nothing changes to 2 once the array has come back.
TEST_F(ProbeArray, DetectionFromMemoryImageThenNoRereadThenRemoval)
{
    // A plain channel before the probe array and a second camera after it: the first camera is
    // the probe array.
    LoadBench(R"("channels": [{"address": [0], "module": "SinglePulsed"}, {"address": [2], "module": "CameraPulsed"}])");
    KVBSimBench::SetMemoryImage(MainUnit(), FourProbeImage());
    const std::string script = m_ScriptFolder + "/8330_00004711.scs";
    // Mixes CRLF line ends with a last line that has no line end, and all three lines must still
    // be sent.
    WriteFile(script, "*CLS\r\n:UNIT MAHZ\r\n:AVERage2:STAT OFF");
    ASSERT_NO_FATAL_FAILURE(Connect());

    const sProbeArrayInformation pa = m_PAs.Values().back();
    EXPECT_EQ(pa.Type, CInstrumentCatalog::kKVB8330);
    EXPECT_EQ(pa.SerialNumber, "4711");
    EXPECT_EQ(pa.Description, "Four-probe test array");
    EXPECT_EQ(pa.NormalizationDate, "2025-11-02");
    EXPECT_DOUBLE_EQ(pa.FreqMin, 59.5);
    EXPECT_DOUBLE_EQ(pa.FreqCentral, 63.75);
    EXPECT_DOUBLE_EQ(pa.FreqMax, 68.25);
    EXPECT_DOUBLE_EQ(pa.GyroRatio, 42.5);
    ASSERT_EQ(pa.ProbeList.size(), 4u);
    for (std::size_t k = 0; k < 4; ++k)
    {
        SCOPED_TRACE("probe " + std::to_string(k + 1));
        EXPECT_EQ(pa.ProbeList[k].ProbeNumber, k + 1);
        // The range follows the record named by the table, not the probe's position: probe 2 uses
        // record 0 and starts at 60.0 MHz.
        EXPECT_DOUBLE_EQ(pa.ProbeList[k].FreqMin, 60.0 + kIndex[k]);
        EXPECT_DOUBLE_EQ(pa.ProbeList[k].FreqMax, 60.5 + kIndex[k]);
    }

    // The expected list below runs into the following tick, so that tick has to be in the trace
    // before it is read.
    ASSERT_TRUE(WaitScanTicks(2));
    const std::vector<std::string> messages = Received();
    const std::size_t tick = IndexOf(messages, kEventQuery);
    ASSERT_LT(tick + 9, messages.size());
    // The order is part of the check: the channel is closed before its memory is read, and the
    // script comes last, so that its settings are not overwritten by the detection. The next tick
    // holds just the event and channel queries.
    const std::vector<std::string> expected = {
        kEventQuery, ":ROUT:ESCAN?;*OPC?", ":ROUT:CLOS (@1);*OPC?", ":UNIT MAHZ;*OPC?", kSearchParmsQuery, kRomQuery,
        // the script's lines as they stand, without the carriage returns
        "*CLS;*OPC?", ":UNIT MAHZ;*OPC?", ":AVERage2:STAT OFF;*OPC?",
        // the next tick
        kEventQuery, ":ROUT:ESCAN?;*OPC?"};
    EXPECT_EQ(std::vector<std::string>(messages.begin() + static_cast<long>(tick),
                                       messages.begin() + static_cast<long>(tick + expected.size())),
              expected);

    const std::vector<sLogMessage> logs = m_Logs.Values();
    const auto loaded = std::find_if(logs.begin(), logs.end(), [](const sLogMessage& m) {
        return m.Message.rfind("Custom command script file loaded: ", 0) == 0;
    });
    ASSERT_NE(loaded, logs.end());
    EXPECT_EQ(loaded->Message, "Custom command script file loaded: " + script);
    EXPECT_EQ(loaded->Level, CInstrumentCatalog::kLogInfo);
    EXPECT_EQ(loaded->Context, "KVBManager.Controller");
    // A custom script replaces the default one; the two are not run one after the other.
    EXPECT_EQ(Logs("Default command script file loaded: " + m_DefaultScript), 0u);
    EXPECT_EQ(m_Errors.Count(), 0u);

    // Unchanged channels: neither the memory nor the script again, nothing published.
    const std::size_t pas = m_PAs.Count();
    // Several further ticks with the same channels, in which a repeated read would show up in the
    // counts.
    ASSERT_TRUE(WaitScanTicks(4));
    const std::vector<std::string> later = Received();
    EXPECT_EQ(std::count(later.begin(), later.end(), kRomQuery), 1);
    EXPECT_EQ(std::count(later.begin(), later.end(), ":AVERage2:STAT OFF;*OPC?"), 1);
    EXPECT_EQ(m_PAs.Count(), pas);

    // The probe array goes: the empty record once, and the status waits for a probe array.
    KVBSimBench::SetProbeArrayAttached(MainUnit(), false);
    ASSERT_TRUE(m_PAs.WaitFor([&](const auto& values) { return values.size() > pas; }));
    // The wait above ends with the first new record. These ticks give a repeated empty record time
    // to appear before the exact count.
    ASSERT_TRUE(WaitScanTicks(4));
    const std::vector<sProbeArrayInformation> after = m_PAs.Values();
    ASSERT_EQ(after.size(), pas + 1);
    EXPECT_EQ(after.back().Type, CInstrumentCatalog::kNoProbeArray);
    EXPECT_TRUE(after.back().ProbeList.empty());
    EXPECT_TRUE(after.back().SerialNumber.empty());
    EXPECT_TRUE(std::isnan(after.back().FreqMin));
    EXPECT_EQ(m_Statuses.Values().back().State, CInstrumentCatalog::kWaitingForPA);

    // It comes back: read and published again, its script run again.
    KVBSimBench::SetProbeArrayAttached(MainUnit(), true);
    // One entry for the removal and one for the return make pas + 2.
    ASSERT_TRUE(m_PAs.WaitFor([&](const auto& values) { return values.size() > pas + 1; }));
    EXPECT_EQ(m_PAs.Values().back().ProbeList.size(), 4u);
    const std::vector<std::string> again = Received();
    EXPECT_EQ(std::count(again.begin(), again.end(), kRomQuery), 2);
    EXPECT_EQ(std::count(again.begin(), again.end(), ":AVERage2:STAT OFF;*OPC?"), 2);
    EXPECT_TRUE(WaitReady());
}

// Damages one byte of an otherwise good image and expects the array to be refused as a whole, with
// no partial probe list published.
TEST_F(ProbeArray, ProbeTableNamingAMissingPhysicalRecordIsUnreadable)
{
    std::vector<std::uint8_t> image = FourProbeImage();
    // Probe 1's PhysicalIndex (third byte of its table entry) beyond the four records.
    CRQ7310PeripheralROM rom(image);
    // The parser serves here to locate the probe table, so the test does not depend on where the
    // image places that section.
    ASSERT_TRUE(rom.Parse());
    std::uint16_t offset = 0;
    ASSERT_TRUE(rom.FindSection(CRQ7310PeripheralROM::kProbeTableSection, offset));
    // The first entry starts 5 bytes into the section, and + 2 is its third byte. Valid records
    // are 0 to 3, so 4 is the smallest index out of range.
    image[offset + 5 + 2] = 4;
    KVBSimBench::SetMemoryImage(MainUnit(), image);
    // The argument is false because no usable probe array is going to appear.
    ASSERT_NO_FATAL_FAILURE(Connect(false));

    ASSERT_TRUE(m_Errors.WaitFor([](const auto& e) { return !e.empty(); }));
    EXPECT_EQ(m_Errors.Values().front().Code, -3);
    EXPECT_EQ(m_Errors.Values().front().Message, "Could not parse PA ROM content");
    ASSERT_TRUE(WaitScanTicks(2));
    // Looks for records with probes instead of counting entries, since an empty record may be
    // published.
    EXPECT_EQ(m_PAs.CountIf([](const sProbeArrayInformation& pa) { return !pa.ProbeList.empty(); }), 0u);

    // Nothing to measure with: refused before the main unit is touched.
    const std::size_t from = ReceivedCount();
    const std::size_t results = m_MeasResults.Count();
    m_Catalog.InstrumentState.Set(Measure());
    ASSERT_TRUE(m_MeasResults.WaitFor([&](const auto& r) { return r.size() > results; }));
    // The first error is the unreadable memory, the second the refused request.
    ASSERT_TRUE(m_Errors.WaitFor([](const auto& e) { return e.size() >= 2; }));
    EXPECT_EQ(m_Errors.Values().back().Message, "No available PA");
    EXPECT_EQ(m_Errors.Values().back().Code, -1);
    EXPECT_TRUE(m_MeasResults.Values().back().Measurements.empty());
    const std::vector<std::string> sent = Received(from);
    // The abort message also begins with :INIT, so messages containing :ABOR are left out; what
    // remains would be a start of a measurement.
    EXPECT_EQ(std::count_if(sent.begin(), sent.end(), [](const std::string& m) { return m.find(":INIT") == 0 && m.find(":ABOR") == std::string::npos; }), 0);
}

// Unlike the damaged image, this one is read and published normally. The refusal comes only when a
// measurement is requested, with the same error as for a missing array.
TEST_F(ProbeArray, ArrayWithoutMeasurementProbesIsNotMeasured)
{
    KVBSimBench::SetMemoryImage(MainUnit(), FourProbeImage({}));
    WriteFile(m_ScriptFolder + "/8330_00004711.scs", "*CLS\n");
    ASSERT_NO_FATAL_FAILURE(Connect());
    const std::size_t from = ReceivedCount();
    RunSingle(Measure());
    ASSERT_EQ(m_Errors.Count(), 1u);
    EXPECT_EQ(m_Errors.Values().back().Code, -1);
    EXPECT_EQ(m_Errors.Values().back().Message, "No available PA");
    EXPECT_TRUE(m_MeasResults.Values().back().Measurements.empty());
    const std::vector<std::string> sent = Received(from);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), std::string(":INIT:CONT 0;:INIT;*OPC?")), 0);
}

// The wait for a size of exactly 1 is followed by three more ticks, in which a latch that is not
// cleared would be reported again. The second press shows that the next start is still noticed.
TEST_F(ProbeArray, EachRemoteStartLatchedByTheUnitIsReportedOnce)
{
    ASSERT_NO_FATAL_FAILURE(Connect());
    KVBSimBench::PressRemoteStart(MainUnit());
    ASSERT_TRUE(m_Triggers.WaitFor([](const auto& t) { return t.size() == 1; }));
    ASSERT_TRUE(WaitScanTicks(3));
    EXPECT_EQ(m_Triggers.Count(), 1u);
    KVBSimBench::PressRemoteStart(MainUnit());
    ASSERT_TRUE(m_Triggers.WaitFor([](const auto& t) { return t.size() == 2; }));
    EXPECT_EQ(m_Triggers.Values().back(), CInstrumentCatalog::kRemoteStart);
}

TEST_F(ProbeArray, ChannelListFailureWithdrawsTheProbeArrayUntilTheNextGoodTick)
{
    ASSERT_NO_FATAL_FAILURE(Connect());
    const std::size_t pas = m_PAs.Count();
    // With times set to 1 the first channel query is rejected and the next one answered, so the
    // recovery needs no further step from the test.
    KVBSimBench::SetFaults(MainUnit(), R"({"reject": [{"pattern": "ROUT:ESC", "times": 1}]})");
    ASSERT_TRUE(m_Errors.WaitFor([](const auto& e) { return !e.empty(); }));
    EXPECT_EQ(m_Errors.Values().front().Code, -3);
    EXPECT_EQ(m_Errors.Values().front().Message, "Could not retrieve channel list");
    // Withdrawn at once; the unit still answers, so the next tick reads the probe array again.
    ASSERT_TRUE(m_PAs.WaitFor([&](const auto& values) { return values.size() >= pas + 2; }));
    const std::vector<sProbeArrayInformation> values = m_PAs.Values();
    EXPECT_TRUE(values[pas].ProbeList.empty());
    EXPECT_EQ(values[pas + 1].ProbeList.size(), 32u);
    EXPECT_TRUE(WaitReady());
    EXPECT_EQ(m_Errors.Count(), 1u);
}

// Differs from a rejected query in that the unit no longer answers at all. The controller gives up
// on it and looks for instruments again, instead of trying the same unit at the next tick.
TEST_F(ProbeArray, UnpluggedUnitIsNotRespondingAndTheResourceScanResumes)
{
    ASSERT_NO_FATAL_FAILURE(Connect());
    const std::size_t pas = m_PAs.Count();
    KVBSimBench::Unplug(MainUnit());
    ASSERT_TRUE(m_Errors.WaitFor([](const auto& e) { return !e.empty(); }));
    EXPECT_EQ(m_Errors.Values().front().Code, -2);
    EXPECT_EQ(m_Errors.Values().front().Message, "Instrument is not responding");
    ASSERT_TRUE(m_PAs.WaitFor([&](const auto& v) { return v.size() > pas; }));
    EXPECT_TRUE(m_PAs.Values().back().ProbeList.empty());
    // Counted after the array was withdrawn, so the scan that found the unit in the first place
    // cannot satisfy the wait.
    const std::size_t scans = Logs("VQL::CKVBController::l_ScanResources");
    EXPECT_TRUE(m_Logs.WaitFor([&](const auto&) { return Logs("VQL::CKVBController::l_ScanResources") > scans; }, 5000ms));
    EXPECT_EQ(m_Statuses.Values().back().State, CInstrumentCatalog::kWaitingForPA);
}

TEST_F(ProbeArray, EmptyScriptLinesAreSentAsTheyStand)
{
    // Splits into *CLS, an empty line, a line holding only a carriage return, and :UNIT MAHZ. Both
    // middle lines become ;*OPC? once the carriage return is removed, and the final line end does
    // not add a fifth line.
    WriteFile(m_DefaultScript, "*CLS\n\n\r\n:UNIT MAHZ\n");
    ASSERT_NO_FATAL_FAILURE(Connect(false));
    // Ends on the log entry for the published array or on an error, whichever comes first, so a
    // failing script does not use up the whole timeout.
    ASSERT_TRUE(m_Logs.WaitFor([&](const auto&) { return Logs("VQL::CKVBManager::SlotPAInfo") + m_Errors.Count() > 0; }));
    EXPECT_EQ(ScriptCommands(Received()), (std::vector<std::string>{"*CLS;*OPC?", ";*OPC?", ";*OPC?", ":UNIT MAHZ;*OPC?"}));
    EXPECT_EQ(m_Errors.Count(), 0u);
}

// Sent lists the messages as the unit receives them, including a line that it rejects. Loaded can
// be set together with Error: a file may open and still fail partway.
struct sScriptRow
{
    const char* Name;
    const char* Custom;   // null: no custom script
    const char* Default;  // null: no default script
    std::vector<std::string> Sent;
    const char* Loaded;   // "custom", "default" or null
    const char* Error;    // null: none
};

class ConfigurationScript : public CManagerOnBench, public ::testing::WithParamInterface<sScriptRow>
{
};

TEST_P(ConfigurationScript, LinesSentLogsAndOutcome)
{
    const sScriptRow& row = GetParam();
    // Named after the model and serial number of the array on the default bench, 8230 and 1234.
    const std::string custom = m_ScriptFolder + "/8230_00001234.scs";
    if (row.Custom != nullptr)
        WriteFile(custom, row.Custom);
    if (row.Default != nullptr)
        WriteFile(m_DefaultScript, row.Default);
    else
        std::filesystem::remove(m_DefaultScript);
    const std::string warning =
        "Command script file could be (or not entirely) run. Some instrument parameters may not be set.";

    // A row that expects an error must not wait for a probe array, since none is published when
    // the script fails.
    ASSERT_NO_FATAL_FAILURE(Connect(row.Error == nullptr));
    if (row.Error != nullptr)
    {
        ASSERT_TRUE(m_Errors.WaitFor([](const auto& e) { return !e.empty(); }));
        EXPECT_EQ(m_Errors.Values().front().Code, -2);
        EXPECT_EQ(m_Errors.Values().front().Message, row.Error);
        // The probe array is not published, and the manager looks for instruments again.
        const std::size_t scans = Logs("VQL::CKVBController::l_ScanResources");
        EXPECT_TRUE(m_Logs.WaitFor([&](const auto&) { return Logs("VQL::CKVBController::l_ScanResources") > scans; },
                                   5000ms));
        EXPECT_EQ(m_PAs.CountIf([](const sProbeArrayInformation& pa) { return !pa.ProbeList.empty(); }), 0u);
        EXPECT_EQ(Logs(warning), 1u);
        const std::vector<sLogMessage> logs = m_Logs.Values();
        const auto record = std::find_if(logs.begin(), logs.end(), [&](const sLogMessage& m) { return m.Message == warning; });
        ASSERT_NE(record, logs.end());
        EXPECT_EQ(record->Level, CInstrumentCatalog::kLogWarning);
    }
    else
    {
        EXPECT_EQ(m_Errors.Count(), 0u);
        EXPECT_EQ(Logs(warning), 0u);
        EXPECT_EQ(m_PAs.Values().back().ProbeList.size(), 32u);
    }
    // Read after the outcome is known, when no more script lines are to come.
    EXPECT_EQ(ScriptCommands(Received()), row.Sent);
    // Leaving out the first letter matches the word with a small or a capital c, and the count
    // covers custom and default scripts together, so loading both would fail.
    EXPECT_EQ(m_Logs.CountIf([](const sLogMessage& m) {
                  return m.Message.find("ommand script file loaded: ") != std::string::npos;
              }),
              row.Loaded == nullptr ? 0u : 1u);
    if (row.Loaded != nullptr)
    {
        const std::string loaded = std::string(row.Loaded) == "custom"
                                       ? "Custom command script file loaded: " + custom
                                       : "Default command script file loaded: " + m_DefaultScript;
        EXPECT_EQ(Logs(loaded), 1u);
    }
}

// In the first row both files exist and only the custom lines are sent. In the last one the
// rejected third line ends the script: it is in the trace, but the *CLS after it is not, and the
// file still counts as loaded.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigurationScript,
    ::testing::Values(
        sScriptRow{"Custom", ":AVERage2:STAT OFF\n*CLS\n", "*CLS\n:UNIT MAHZ",
                   {":AVERage2:STAT OFF;*OPC?", "*CLS;*OPC?"}, "custom", nullptr},
        sScriptRow{"DefaultOnly", nullptr, "*CLS\n:UNIT MAHZ", {"*CLS;*OPC?", ":UNIT MAHZ;*OPC?"}, "default", nullptr},
        sScriptRow{"Neither", nullptr, nullptr, {}, nullptr, "Could not open Command Script File"},
        sScriptRow{"RejectedThirdLine", nullptr, "*CLS\n:UNIT MAHZ\n:NOT:A:COMMand\n*CLS\n",
                   {"*CLS;*OPC?", ":UNIT MAHZ;*OPC?", ":NOT:A:COMMand;*OPC?"}, "default",
                   "Could not write command from script"}),
    [](const ::testing::TestParamInfo<sScriptRow>& info) { return std::string(info.param.Name); });

} // namespace
