// The main-unit driver against the simulated bench, through the VISA library.
#include "CRQ7310Instrument.h"
#include "RQ7310Parsing.h"

#include <KVBSimBench.h>
#include <visa.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstring>
#include <ctime>
#include <functional>
#include <future>
#include <locale>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace VQL::Instrument;
using KVBSim::KVBSimBench;

namespace {

// Handed to Connect, and the base for the time limits in the failure tests. One failing exchange
// may take up to three times this value, and a thread that queues behind it up to four times.
constexpr std::uint32_t kTimeoutMs = 1000;
const std::string kUnit = "USB0::0x7E51::0x1C8E::73100042::INSTR";

// Returns what the unit has received since the last ClearCommandLog, so a test clears the log
// right before the call whose messages it compares.
std::vector<std::string> Received() { return KVBSimBench::ReceivedMessages(kUnit); }

// Waits (bounded) until the unit's single run has finished and its result is ready.
bool WaitForResult(CRQ7310Instrument& driver) {
    // The run is recognised by bit 0x200 of the operation event register. Reading that register
    // clears it, so a caller must read away an old event before it starts the run, or this wait
    // ends at once on the previous result.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        std::uint16_t event = 0;
        // A failed status read counts as not ready yet, and the loop simply tries again until the
        // deadline.
        if (driver.StatusGet({kStatusOperation, kStatusEvent}, event) && (event & 0x200) != 0) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// The number of VISA locks the session holds: unlocks until VISA refuses, then restores them.
int LockCount(ViSession session) {
    // For a session holding one lock, the first viUnlock succeeds, the second is refused, one
    // viLock restores the state and 1 is returned. In between the session holds no lock, so call
    // this only while no other thread is in an exchange.
    int count = 0;
    // viUnlock reports remaining nested locks with positive success codes, hence the comparison
    // with >= instead of ==. The limit of 100 ends the loop should VISA never refuse.
    while (count < 100 && viUnlock(session) >= VI_SUCCESS) {
        ++count;
    }
    // Exclusive locks nest, so one viLock for each successful unlock brings back the same depth.
    // The timeout of 0 means the call does not wait for the lock.
    for (int i = 0; i < count; ++i) {
        viLock(session, VI_EXCLUSIVE_LOCK, 0, VI_NULL, VI_NULL);
    }
    return count;
}

// Gives the expected time stamp for a date the unit reports, in seconds as mktime counts them in
// the time zone of the machine running the test.
std::int64_t LocalMidnight(int year, int month, int day) {
    std::tm date{};
    // std::tm counts years from 1900 and months from 0, so 23 May 2019 becomes 119, 4, 23.
    date.tm_year = year - 1900;
    date.tm_mon = month - 1;
    date.tm_mday = day;
    // Makes mktime read the date as standard time in any season. The driver's value is compared
    // for exact equality, so in a zone with summer time both sides must treat this flag alike.
    date.tm_isdst = 0;
    return static_cast<std::int64_t>(std::mktime(&date));
}

// Gives each test a freshly reset bench and a connected driver with an empty command log.
class BenchDriver : public ::testing::Test {
protected:
    void SetUp() override {
        // The bench is reached through static functions, so faults and settings of an earlier test
        // would otherwise carry over into this one.
        KVBSimBench::ResetToDefault();
        KVBSimBench::SetAcquisitionPeriodMs(kUnit, 20);
        // The manager has to be initialised before the driver connects through it. A failed ASSERT
        // here makes the framework skip the test body, so tests can use m_Driver without checking
        // it.
        ASSERT_TRUE(m_Manager.Initialize());
        m_Driver = std::make_unique<CRQ7310Instrument>(m_Manager, kUnit);
        ASSERT_TRUE(m_Driver->Connect(kTimeoutMs));
        // Drops the messages that Connect caused, so a test sees only its own.
        KVBSimBench::ClearCommandLog(kUnit);
    }
    void TearDown() override { m_Driver.reset(); }

    // A finished single run of the whole array.
    void Measure() {
        // A failed ASSERT leaves only this helper and not the calling test. Callers therefore
        // check HasFatalFailure afterwards and return themselves.
        ASSERT_TRUE(m_Driver->ChannelsSelect({{1}}));
        ASSERT_TRUE(m_Driver->ChannelsSetLimitedListState(false));
        // The fetch tests expect kMAHZ back from the unit, and this is where it is set.
        ASSERT_TRUE(m_Driver->ParmUnitsSet(kMAHZ));
        std::uint16_t event = 0;
        ASSERT_TRUE(m_Driver->StatusGet({kStatusOperation, kStatusEvent}, event));  // clears it
        ASSERT_TRUE(m_Driver->Initiate(false));
        ASSERT_TRUE(WaitForResult(*m_Driver));
    }

    // Declared before the driver because members are destroyed in reverse order, and the driver
    // holds on to the manager while it closes its session.
    CVISAResourceManager m_Manager;
    std::unique_ptr<CRQ7310Instrument> m_Driver;
};

}  // namespace

// ---- Connection and transport --------------------------------------------------------------

TEST(BenchDriverLifecycle, ConnectClearsAndDestructorStopsReleasesAndCloses) {
    // This test does without the fixture because it has to see the traffic of construction,
    // Connect and destruction separately.
    KVBSimBench::ResetToDefault();
    KVBSimBench::ClearCommandLog(kUnit);
    CVISAResourceManager manager;
    ASSERT_TRUE(manager.Initialize());
    {
        // The inner scope runs the destructor while the manager is still alive and leaves its
        // messages in the log to be compared below.
        CRQ7310Instrument driver(manager, kUnit);
        EXPECT_EQ(driver.GetTimeout(), 5000U);
        EXPECT_TRUE(Received().empty());  // construction sends nothing
        ASSERT_TRUE(driver.Connect(kTimeoutMs));
        EXPECT_EQ(driver.GetTimeout(), kTimeoutMs);
        // Connect sends a single message, with *OPC? joined to the command by a semicolon. The
        // same suffix appears on nearly all messages expected in these tests.
        EXPECT_EQ(Received(), (std::vector<std::string>{"*CLS;*OPC?"}));
        std::vector<std::string> kinds;
        for (const auto& entry : KVBSimBench::CommandLog(kUnit)) {
            kinds.push_back(entry.Kind);
        }
        // The order matters: the device clear comes after opening and before the first message is
        // written.
        EXPECT_EQ(kinds, (std::vector<std::string>{"open", "clear", "write"}));
        KVBSimBench::ClearCommandLog(kUnit);
    }
    // The destructor sends two separate messages: it first stops the measurement and only then
    // gives up the interface lock. Closing must come last, since both need the open session.
    EXPECT_EQ(Received(), (std::vector<std::string>{":INIT:CONT 0;:ABOR;*OPC?", ":SYST:LOCK:REL;*OPC?"}));
    EXPECT_EQ(KVBSimBench::CommandLog(kUnit).back().Kind, "close");
}

TEST(BenchDriverLifecycle, ConnectToAMissingUnitFails) {
    KVBSimBench::ResetToDefault();
    CVISAResourceManager manager;
    ASSERT_TRUE(manager.Initialize());
    // Naming a unit that is not there is no error at construction. Only Connect reports it, by
    // returning false.
    CRQ7310Instrument driver(manager, "USB0::0x7E51::0x1C8E::99999999::INSTR");
    EXPECT_FALSE(driver.Connect(kTimeoutMs));
}

// One table: the call, the exact messages the unit received, the parsed result.
TEST_F(BenchDriver, EveryCommandSendsExactlyItsBytesAndParsesItsReply) {
    // The cases below share these variables. Several start with a value that differs from the
    // expected one, such as 255 for progress or kT for units, so an output the driver never writes
    // is noticed.
    std::string text;
    std::string cdat;
    std::int64_t mdatTime = 0;
    std::int64_t cdatTime = 0;
    std::vector<sChannelInformation> channels;
    std::vector<std::uint8_t> image;
    std::vector<float> table;
    sRFPulseParms pulse;
    sSearchParms search;
    std::uint8_t progress = 255;
    double progressValue = 0;
    std::uint16_t status = 0xFFFF;
    std::vector<double> flux;
    eUnits units = kT;
    // The path :CONF:SEAR: is written once, and the parts after each semicolon continue at the
    // same level, as SCPI allows. The replies come back in this order, so it also fixes which
    // value belongs to which field.
    const std::string searchQuery =
        ":CONF:SEAR:MODE?;LEV?;LEV? MIN;LEV? MAX;LEV? DEF;FSTE?;FSTE? MIN;FSTE? MAX;FSTE? DEF;"
        "HIGH?;HIGH? MIN;HIGH? MAX;HIGH? DEF;LOW?;LOW? MIN;LOW? MAX;LOW? DEF;"
        "VAL?;VAL? MIN;VAL? MAX;VAL? DEF";
    // Guards the joined literals against a lost or doubled character: 17 for the mode part, then
    // 32, 36, 36, 32 and 31 for the five ranges make 184.
    ASSERT_EQ(searchQuery.size(), 184U);

    // An empty received list skips the comparison of messages, for calls whose number of messages
    // varies. The check runs after that comparison, so it may talk to the unit itself.
    struct Case {
        const char* what;
        std::function<bool(CRQ7310Instrument&)> call;
        std::vector<std::string> received;
        std::function<void()> check;
    };
    // The cases run in order on one driver, and some build on earlier ones. The search parameters
    // case expects the limits 40 and 45.5 set just before it, and the flux fetch expects the units
    // set further up, so take care when moving a case.
    const std::vector<Case> cases = {
        {"identification", [&](CRQ7310Instrument& d) { return d.GetIdentification(text); },
         {"*IDN?"},
         [&] {
             // rfind with position 0 can match only at the start, which makes this a test for the
             // prefix.
             EXPECT_EQ(text.rfind("Vorquell,RQ7310,", 0), 0U) << text;
             ASSERT_FALSE(text.empty());
             // The identification keeps its line end, whereas GetReply returns "MAHZ" without one
             // in the last case.
             EXPECT_EQ(text.back(), '\n');
         }},
        {"dates",
         [&](CRQ7310Instrument& d) { return d.ReadInformationDates(text, mdatTime, cdat, cdatTime); },
         {":SYST:MDAT?;CDAT?;*OPC?"},
         [&] {
             EXPECT_EQ(text, "190523");
             EXPECT_EQ(cdat, "191231");
             // The unit sends dates as year, month and day with two digits each, so "190523"
             // stands for 23 May 2019. The driver returns both the text and the converted time.
             EXPECT_EQ(mdatTime, LocalMidnight(2019, 5, 23));
             EXPECT_EQ(cdatTime, LocalMidnight(2019, 12, 31));
         }},
        {"unlock interface", [&](CRQ7310Instrument& d) { return d.UnlockInterface(); },
         {":SYST:LOCK:REL;*OPC?"}, [] {}},
        {"channel scan", [&](CRQ7310Instrument& d) { return d.ChannelsGetList(channels); },
         {":ROUT:ESCAN?;*OPC?"},
         [&] {
             // Stops the check before channels[0] is read from an empty list.
             ASSERT_EQ(channels.size(), 1U);
             EXPECT_EQ(channels[0].Address, (tChannel{1}));
             EXPECT_EQ(channels[0].ModuleType, kCameraPulsed);
             EXPECT_EQ(channels[0].Value1, 8230U);
             EXPECT_EQ(channels[0].Value2, 1234U);
             EXPECT_EQ(channels[0].Value3, 32);
             EXPECT_TRUE(channels[0].Flag);
         }},
        {"select", [&](CRQ7310Instrument& d) { return d.ChannelsSelect({{1}}); },
         {":ROUT:CLOS (@1);*OPC?"}, [] {}},
        {"select probes", [&](CRQ7310Instrument& d) { return d.ChannelsSelect({{1, 2}, {1, 3}}); },
         {":ROUT:CLOS (@1!2,1!3);*OPC?"}, [] {}},
        {"limited list on", [&](CRQ7310Instrument& d) { return d.ChannelsSetLimitedListState(true); },
         {":ROUT:CLOS:LLIS 1;*OPC?"}, [] {}},
        {"limited list off", [&](CRQ7310Instrument& d) { return d.ChannelsSetLimitedListState(false); },
         {":ROUT:CLOS:LLIS 0;*OPC?"}, [] {}},
        {"ROM read", [&](CRQ7310Instrument& d) { return d.DeviceROMRead({1}, image); },
         {"ROUT:MMEM:DATA? (@1);*OPC?"},
         [&] {
             EXPECT_EQ(image, KVBSimBench::MemoryImage(kUnit));
             // Without this, two empty images would compare equal and the case would pass with
             // nothing read.
             EXPECT_FALSE(image.empty());
         }},
        {"normalization read", [&](CRQ7310Instrument& d) { return d.NormalizationGet({1}, table); },
         {"ROUT:MMEM:NORM? (@1);*OPC?"},
         [&] { EXPECT_EQ(table, KVBSimBench::NormalizationTable(kUnit)); }},
        {"averaging repeat",
         [&](CRQ7310Instrument& d) { return d.ParmAveragingSet({kAveragingRepeat, 5}); },
         {":AVERage2:STAT ON;:AVERage2:TCON REP;:AVERage2:COUN 5;*OPC?"}, [] {}},
        {"averaging off ignores the count",
         [&](CRQ7310Instrument& d) { return d.ParmAveragingSet({kAveragingOff, 5}); },
         {":AVERage2:STAT OFF;*OPC?"}, [] {}},
        {"averaging exponential",
         [&](CRQ7310Instrument& d) { return d.ParmAveragingSet({kAveragingExponential, 4}); },
         {":AVERage2:STAT ON;:AVERage2:TCON EXP;:AVERage2:COUN 4;*OPC?"}, [] {}},
        {"averaging exponential B",
         [&](CRQ7310Instrument& d) { return d.ParmAveragingSet({kAveragingExponentialB, 4}); },
         {":AVERage2:STAT ON;:AVERage2:TCON EXP;:AVERage2:COUN 4;*OPC?"}, [] {}},
        {"RF pulse", [&](CRQ7310Instrument& d) { return d.ParmRFPulseGet(pulse); },
         {":SOUR:PULS:MODE?;PER?;WIDT?;*OPC?"},
         [&] {
             EXPECT_EQ(pulse.Mode, kPulseAuto);
             EXPECT_DOUBLE_EQ(pulse.Period, 0.02);
             EXPECT_DOUBLE_EQ(pulse.Width, 0.002);
         }},
        {"search limits", [&](CRQ7310Instrument& d) { return d.ParmSearchLimitsSet(40, 45.5); },
         {":CONF:SEAR:LIM:LOW 4.000000000000000e+01;HIGH 4.550000000000000e+01;*OPC?"}, [] {}},
        {"search parameters", [&](CRQ7310Instrument& d) { return d.ParmSearchGet(search); },
         {searchQuery + ";*OPC?"},
         [&] {
             EXPECT_EQ(search.Mode, kSearchAuto);
             EXPECT_EQ(search.Low.Val, 40.0);
             EXPECT_EQ(search.High.Val, 45.5);
         }},
        {"units", [&](CRQ7310Instrument& d) { return d.ParmUnitsSet(kMAHZ); },
         {":UNIT MAHZ;*OPC?"}, [] {}},
        {"search progress", [&](CRQ7310Instrument& d) { return d.GetSearchProgress(progress, progressValue); },
         {":FETC:SPR?;*OPC?"},
         [&] {
             EXPECT_EQ(progress, 0);
             EXPECT_EQ(progressValue, 40.0);
         }},
        {"operation condition",
         [&](CRQ7310Instrument& d) { return d.StatusGet({kStatusOperation, kStatusCondition}, status); },
         {":STAT:OPER:COND?;*OPC?"}, [&] { EXPECT_EQ(status, 0); }},
        {"questionable event",
         [&](CRQ7310Instrument& d) { return d.StatusGet({kStatusQuestionable, kStatusEvent}, status); },
         {":STAT:QUES:EVEN?;*OPC?"}, [] {}},
        {"bit 12 enable",
         [&](CRQ7310Instrument& d) { return d.StatusGet({kStatusOperationBit12, kStatusEnable}, status); },
         {":STAT:OPER:BIT12:ENAB?;*OPC?"}, [] {}},
        {"bit 11 and questionable bit 12",
         [&](CRQ7310Instrument& d) {
             // Two exchanges in one case, hence two expected messages. If the first fails, &&
             // skips the second.
             return d.StatusGet({kStatusOperationBit11, kStatusCondition}, status) &&
                    d.StatusGet({kStatusQuestionableBit12, kStatusCondition}, status);
         },
         {":STAT:OPER:BIT11:COND?;*OPC?", ":STAT:QUES:BIT12:COND?;*OPC?"}, [] {}},
        {"initiate single", [&](CRQ7310Instrument& d) { return d.Initiate(false); },
         {":INIT:CONT 0;:INIT;*OPC?"}, [] {}},
        {"abort", [&](CRQ7310Instrument& d) { return d.Abort(false); }, {":ABOR;*OPC?"}, [] {}},
        {"initiate continuous", [&](CRQ7310Instrument& d) { return d.Initiate(true); },
         {":INIT:CONT 1;*OPC?"},
         [&] {
             // Bit 0x400 of the condition register is set while continuous measurement runs. This
             // query comes after the message comparison, and the log is cleared before the next
             // case.
             std::uint16_t running = 0;
             EXPECT_TRUE(m_Driver->StatusGet({kStatusOperation, kStatusCondition}, running));
             EXPECT_NE(running & 0x400, 0);
         }},
        {"abort continuous", [&](CRQ7310Instrument& d) { return d.Abort(true); },
         {":INIT:CONT 0;:ABOR;*OPC?"}, [] {}},
        {"flux fetch",
         [&](CRQ7310Instrument& d) {
             // Reading the event register here discards the completion left by earlier runs, so
             // WaitForResult can only see the run started on the next line.
             std::uint16_t event = 0;
             return d.ChannelsSelect({{1}}) && d.StatusGet({kStatusOperation, kStatusEvent}, event) &&
                    d.Initiate(false) && WaitForResult(d) && d.MeasurementsGet(32, flux, units);
         },
         {},
         [&] {
             // The number of status polls depends on timing, so only the last message is compared.
             // It asks for the units and the values together, which ties the values to the units
             // they were sent in.
             EXPECT_EQ(Received().back(), ":UNIT?;:FETC:ARR:FLUX? 32;*OPC?");
             EXPECT_EQ(flux.size(), 32U);
             EXPECT_EQ(units, kMAHZ);
         }},
        {"send command", [&](CRQ7310Instrument& d) { return d.SendCommand("*CLS"); },
         {"*CLS;*OPC?"}, [&] { EXPECT_EQ(m_Driver->GetReply(), ""); }},
        {"send query", [&](CRQ7310Instrument& d) { return d.SendCommand(":UNIT?"); },
         {":UNIT?;*OPC?"}, [&] { EXPECT_EQ(m_Driver->GetReply(), "MAHZ"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KVBSimBench::ClearCommandLog(kUnit);
        // Ends the whole table at the first failed call, because later cases rely on what earlier
        // ones set.
        ASSERT_TRUE(c.call(*m_Driver));
        if (!c.received.empty()) {
            EXPECT_EQ(Received(), c.received);
        }
        c.check();
    }
    EXPECT_TRUE(m_Driver->GetErrorHistory().empty());
}

TEST_F(BenchDriver, SearchParametersLandInTheirOwnFields) {
    // Both limits differ from the defaults 59.6 and 68.1, so a mix-up of current and default
    // values cannot go unnoticed.
    ASSERT_TRUE(m_Driver->ParmSearchLimitsSet(61.25, 66.75));
    sSearchParms parms;
    ASSERT_TRUE(m_Driver->ParmSearchGet(parms));
    // Each range compared with what the unit answers to its own query.
    const std::pair<const char*, const sParmRange*> ranges[] = {
        {"LEV", &parms.Level}, {"FSTE", &parms.FStep}, {"HIGH", &parms.High},
        {"LOW", &parms.Low},   {"VAL", &parms.Value}};
    for (const auto& [header, range] : ranges) {
        SCOPED_TRACE(header);
        // Builds the single query for one part, for example :CONF:SEAR:LEV? and then " MIN"
        // appended to it.
        const std::string base = std::string(":CONF:SEAR:") + header + "?";
        const std::pair<const char*, double> parts[] = {
            {"", range->Val}, {" MIN", range->Min}, {" MAX", range->Max}, {" DEF", range->Def}};
        for (const auto& [suffix, parsed] : parts) {
            ASSERT_TRUE(m_Driver->SendCommand(base + suffix));
            double expected = 0;
            ASSERT_TRUE(TextToDouble(m_Driver->GetReply(), expected)) << m_Driver->GetReply();
            // Exact equality is possible because the text of the single reply goes through
            // TextToDouble and no calculation follows on either side.
            EXPECT_EQ(parsed, expected) << suffix;
        }
    }
    // Fixed figures in addition, since the comparison above takes both of its sides from the unit
    // and would not notice if they were wrong in the same way.
    EXPECT_EQ(parms.Low.Val, 61.25);
    EXPECT_EQ(parms.High.Val, 66.75);
    EXPECT_EQ(parms.Value.Val, 63.866);
    EXPECT_EQ(parms.Low.Def, 59.6);
    EXPECT_EQ(parms.High.Def, 68.1);
}

// ---- Probe-array memory ----------------------------------------------------------------------

TEST_F(BenchDriver, RomImageRoundTripsByteForByte) {
    std::vector<std::uint8_t> image;
    for (int i = 0; i < 600; ++i) {
        // The cast keeps the low byte, so i = 7 gives 270 and is stored as 14. As 37 is odd, 256
        // consecutive steps produce each byte value once, and 600 steps cover them all.
        image.push_back(static_cast<std::uint8_t>(i * 37 + 11));
    }
    // Bytes that mean something in a command, placed at the end, where a reader that trims line
    // ends or stops at a zero would lose them.
    for (int special : {0x00, int('\n'), int(';'), int('#'), 0x00, 0x00, int('"'), int('\r')}) {
        image.push_back(static_cast<std::uint8_t>(special));
    }
    // The image also starts with a zero and something that looks like a block header, so only the
    // length in the real header can tell where the data ends.
    image.insert(image.begin(), {0x00, '#', '1', '0', ';', '\n'});
    ASSERT_TRUE(m_Driver->DeviceROMWrite({1}, image));
    EXPECT_EQ(KVBSimBench::MemoryImage(kUnit), image);
    const std::string wire = Received().back();
    // The image has 600 + 8 + 6 = 614 bytes, announced as #3614: three digits, then the length.
    // The final 6 is the length of ";*OPC?", so the message is 25 + 614 + 6 = 645 bytes long.
    EXPECT_EQ(wire.size(), std::string("ROUT:MMEM:DATA (@1),#3614").size() + image.size() + 6);
    // The two bytes must be gone after the read: DeviceROMRead replaces the content of the vector,
    // unlike NormalizationGet, which appends.
    std::vector<std::uint8_t> back = {9, 9};
    ASSERT_TRUE(m_Driver->DeviceROMRead({1}, back));
    EXPECT_EQ(back, image);
    EXPECT_TRUE(m_Driver->GetErrorHistory().empty());
}

TEST_F(BenchDriver, NormalizationTableRoundTripsBitForBit) {
    std::vector<float> table;
    // Little-endian images holding 0x00, '\n', ';' and '#' bytes, plus ordinary values.
    for (std::uint32_t bits : {0x3B0A2300U, 0x00230A3BU, 0x423B0A00U, 0xC1230A3BU, 0x00000000U,
                               0x80000000U, 0x0000000AU}) {
        float value = 0;
        // Copies the bit pattern, where a cast would convert the number. 0x3B0A2300 is stored as
        // the bytes 00 23 0A 3B on a little-endian machine.
        std::memcpy(&value, &bits, 4);
        table.push_back(value);
    }
    // Fills the table from 7 to 32 entries, with values from 7 * -1.25 = -8.75 down to 31 * -1.25
    // = -38.75.
    while (table.size() < 32) {
        table.push_back(static_cast<float>(table.size()) * -1.25F);
    }
    ASSERT_TRUE(m_Driver->NormalizationSet({1}, table));
    const std::vector<float> stored = KVBSimBench::NormalizationTable(kUnit);
    ASSERT_EQ(stored.size(), table.size());
    // Compared as bytes because 0x80000000 is negative zero, which == takes as equal to zero, so a
    // lost sign would be missed.
    EXPECT_EQ(std::memcmp(stored.data(), table.data(), table.size() * 4), 0);
    std::vector<float> back = {7.0F};
    ASSERT_TRUE(m_Driver->NormalizationGet({1}, back));
    ASSERT_EQ(back.size(), table.size() + 1);  // appended behind what was there
    EXPECT_EQ(back[0], 7.0F);
    EXPECT_EQ(std::memcmp(back.data() + 1, table.data(), table.size() * 4), 0);
}

// ---- Failures --------------------------------------------------------------------------------

TEST_F(BenchDriver, RejectedCommandFailsRecordsTheErrorDrainsTheQueueAndBalancesTheLock) {
    // The fault hits one message containing LLIS, so the same command succeeds when it is repeated
    // at the end of the test.
    KVBSimBench::SetFaults(
        kUnit, R"({"reject":[{"pattern":"LLIS","error":-222,"text":"Data out of range","times":1}]})");
    EXPECT_EQ(LockCount(m_Driver->GetSession()), 1);  // the open's own lock
    EXPECT_FALSE(m_Driver->ChannelsSetLimitedListState(true));
    const auto history = m_Driver->GetErrorHistory();
    ASSERT_EQ(history.size(), 1U);
    EXPECT_EQ(history[0].Code, -222);
    EXPECT_EQ(history[0].Description, "Data out of range");
    // The context is the command as the driver was given it, without the ;*OPC? that was added for
    // sending.
    EXPECT_EQ(history[0].Context, ":ROUT:CLOS:LLIS 1");
    const auto received = Received();
    // The driver reads the error queue after a rejection. How many queries that takes is left
    // open, only the first and the last message are fixed.
    ASSERT_GE(received.size(), 2U);
    EXPECT_EQ(received.front(), ":ROUT:CLOS:LLIS 1;*OPC?");
    EXPECT_EQ(received.back(), ":SYST:ERR?");
    // The failing path must release as many locks as it took. One too many left would shut out
    // other sessions, one too few would give up the lock taken at opening.
    EXPECT_EQ(LockCount(m_Driver->GetSession()), 1);

    // The queue is empty again: the next command succeeds and adds nothing.
    KVBSimBench::ClearCommandLog(kUnit);
    std::uint16_t status = 0;
    EXPECT_TRUE(m_Driver->StatusGet({kStatusOperation, kStatusCondition}, status));
    // The exact list also shows that no further :SYST:ERR? follows once the unit has stopped
    // signalling an error.
    EXPECT_EQ(Received(), (std::vector<std::string>{":STAT:OPER:COND?;*OPC?"}));
    EXPECT_TRUE(m_Driver->ChannelsSetLimitedListState(true));
    // The history keeps its entry after later successes, so a caller cannot take a non-empty
    // history as the failure of the last call.
    EXPECT_EQ(m_Driver->GetErrorHistory().size(), 1U);
}

TEST_F(BenchDriver, UnknownCommandOfAScriptIsRejectedWithTheUnitsOwnText) {
    EXPECT_FALSE(m_Driver->SendCommand(":BOGUS:CMD 1"));
    const auto history = m_Driver->GetErrorHistory();
    ASSERT_FALSE(history.empty());
    // -113 is the SCPI code for an undefined header. Only the first entry is examined, so the unit
    // may report more than one error for the command.
    EXPECT_EQ(history.front().Code, -113);
    EXPECT_FALSE(history.front().Description.empty());
    EXPECT_EQ(history.front().Context, ":BOGUS:CMD 1");
    EXPECT_TRUE(m_Driver->SendCommand("*CLS"));
}

TEST_F(BenchDriver, StatusByteFailuresFailTheExchangeAndTheNextOneWorks) {
    // The count has to suit the driver: the first exchange must fail, and whatever failures are
    // left must be few enough for the second to get through.
    KVBSimBench::SetFaults(kUnit, R"({"stbFailures":5})");
    EXPECT_FALSE(m_Driver->SendCommand("*CLS"));
    EXPECT_EQ(LockCount(m_Driver->GetSession()), 1);
    EXPECT_TRUE(m_Driver->SendCommand("*CLS"));
}

TEST_F(BenchDriver, ShortWriteFailsTheExchange) {
    // Only a message containing UNIT is cut short, and only once, so the repeated call below shows
    // that the session is still usable.
    KVBSimBench::SetFaults(kUnit, R"({"shortWrites":1,"shortWritePattern":"UNIT"})");
    EXPECT_FALSE(m_Driver->ParmUnitsSet(kMAHZ));
    EXPECT_EQ(LockCount(m_Driver->GetSession()), 1);
    EXPECT_TRUE(m_Driver->ParmUnitsSet(kMAHZ));
}

TEST_F(BenchDriver, StickyErrorBitIsBoundedAndUnplugFailsQuickly) {
    // With the error bit permanently set, a driver that reads errors until the bit falls would
    // never return. The limit of 3 * 1000 ms shows that it gives up.
    KVBSimBench::SetFaults(kUnit, R"({"stickyErrorBit":true})");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(m_Driver->SendCommand("*CLS"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(3 * kTimeoutMs));
    KVBSimBench::SetFaults(kUnit, "{}");
    EXPECT_TRUE(m_Driver->SendCommand("*CLS"));

    KVBSimBench::Unplug(kUnit);
    const auto unplugged = std::chrono::steady_clock::now();
    // Starts non-empty to show that a failed call clears the text and does not leave an old
    // identification behind.
    std::string id = "x";
    EXPECT_FALSE(m_Driver->GetIdentification(id));
    EXPECT_EQ(id, "");
    EXPECT_LT(std::chrono::steady_clock::now() - unplugged, std::chrono::milliseconds(3 * kTimeoutMs));
}

TEST_F(BenchDriver, UnitThatNeverCompletesFailsWithinTheBoundAndLetsTheNextThreadThrough) {
    KVBSimBench::SetFaults(kUnit, R"({"neverComplete":[{"pattern":":ABOR","times":1}]})");
    std::promise<void> started;
    // Starts as true, so the test passes only if Abort really returned and stored false.
    std::atomic<bool> stuckResult{true};
    std::chrono::steady_clock::duration stuckTime{};
    std::thread stuck([&] {
        const auto start = std::chrono::steady_clock::now();
        started.set_value();
        stuckResult = m_Driver->Abort(false);
        stuckTime = std::chrono::steady_clock::now() - start;
    });
    started.get_future().wait();
    // The first exchange has written its command and now holds the driver in its wait.
    const auto sent = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The log is the only outside sign that the first thread has got as far as waiting. Starting
    // the second call earlier could let it go first, and the test would prove nothing.
    auto abortSent = [] {
        const auto received = Received();
        return std::find(received.begin(), received.end(), ":ABOR;*OPC?") != received.end();
    };
    while (!abortSent() && std::chrono::steady_clock::now() < sent) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (!abortSent()) {
        // FAIL returns from the test, and destroying a thread that was not joined would terminate
        // the whole program.
        stuck.join();
        FAIL() << "the first exchange never wrote its command";
    }
    const auto start = std::chrono::steady_clock::now();
    std::string id;
    // The result is only stored here and checked after the join, for the same reason: no early
    // exit may happen while the thread runs.
    const bool second = m_Driver->GetIdentification(id);
    const auto secondTime = std::chrono::steady_clock::now() - start;
    stuck.join();
    EXPECT_FALSE(stuckResult);
    // The lower limit shows that the driver waited out its full timeout, so the failure did not
    // come from some earlier error.
    EXPECT_GE(stuckTime, std::chrono::milliseconds(kTimeoutMs));
    EXPECT_LT(stuckTime, std::chrono::milliseconds(3 * kTimeoutMs));
    EXPECT_TRUE(second);
    EXPECT_EQ(id.rfind("Vorquell,RQ7310,", 0), 0U);
    // The second caller may first sit through the rest of the stuck exchange, up to three
    // timeouts, and then needs time for its own.
    EXPECT_LT(secondTime, std::chrono::milliseconds(4 * kTimeoutMs));
    EXPECT_EQ(LockCount(m_Driver->GetSession()), 1);
}

TEST_F(BenchDriver, TwoThreadsSharingTheDriverEachGetTheirOwnReplies) {
    // The threads only count, and the counts are checked after both are joined. Failed calls and
    // wrong contents are kept apart, because a crossed reply can arrive in a call that reports
    // success.
    std::atomic<int> mismatches{0};
    std::atomic<int> failures{0};
    auto dates = [&] {
        for (int i = 0; i < 40; ++i) {
            std::string mdat;
            std::string cdat;
            std::int64_t a = 0;
            std::int64_t b = 0;
            if (!m_Driver->ReadInformationDates(mdat, a, cdat, b)) {
                ++failures;
            } else if (mdat != "190523" || cdat != "191231") {
                ++mismatches;
            }
        }
    };
    auto identity = [&] {
        for (int i = 0; i < 40; ++i) {
            std::string id;
            std::vector<sChannelInformation> channels;
            // If the identification fails, || skips the channel scan, so a round adds at most one
            // failure.
            if (!m_Driver->GetIdentification(id) || !m_Driver->ChannelsGetList(channels)) {
                ++failures;
            } else if (id.rfind("Vorquell,RQ7310,", 0) != 0 || channels.size() != 1 ||
                       channels[0].ModuleType != kCameraPulsed) {
                ++mismatches;
            }
        }
    };
    std::thread first(dates);
    std::thread second(identity);
    first.join();
    second.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(mismatches, 0);
    EXPECT_TRUE(m_Driver->GetErrorHistory().empty());
}

// ---- Measurement fetch -----------------------------------------------------------------------

namespace {

// Requests the single-valued parts together with four data blocks of 8 values, so one fetch
// exercises the parsing of them all.
sFetchSelection PerProbe() {
    sFetchSelection s;
    s.Flux = s.Sigma = s.Uniformity = s.Channel = s.Time = s.Status = s.VLM = true;
    s.IFR = s.REL = s.RFFR = true;
    s.NMRS = 8;
    s.FFTB = 8;
    s.SPEC = 8;
    s.FIT = 8;
    return s;
}

void ExpectSameFloats(const std::vector<float>& a, const std::vector<float>& b) {
    // The sizes must be equal before memcmp, which reads a.size() values from both vectors.
    // Comparing bytes also lets identical NaN values match, which == would not.
    ASSERT_EQ(a.size(), b.size());
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * 4), 0);
}

}  // namespace

TEST_F(BenchDriver, TextAndBinaryFetchesGiveIdenticalResults) {
    // Without noise and drift the reading can be predicted exactly, as the comparison with
    // ExpectedReadingMHz needs. It has to be set before the run is measured.
    KVBSimBench::SetField(kUnit, R"({"noisePpm":0.0,"driftPpmPerHour":0.0})");
    Measure();
    if (HasFatalFailure()) {
        return;
    }
    constexpr std::uint32_t n = 32;
    sFetchResult text;
    sFetchResult binary;
    eUnits textUnits = kT;
    eUnits binaryUnits = kT;
    // Selects the form in which the unit answers. The four fetches below all read the one finished
    // run, so any difference between them comes from the form or its parsing.
    KVBSimBench::SetFaults(kUnit, R"({"replyForms":"text"})");
    ASSERT_TRUE(m_Driver->MeasurementsGet(n, PerProbe(), text, textUnits));
    KVBSimBench::SetFaults(kUnit, R"({"replyForms":"binary"})");
    ASSERT_TRUE(m_Driver->MeasurementsGet(n, PerProbe(), binary, binaryUnits));
    std::vector<double> fluxText;
    std::vector<double> fluxBinary;
    eUnits u = kT;
    ASSERT_TRUE(m_Driver->MeasurementsGet(n, fluxBinary, u));
    KVBSimBench::SetFaults(kUnit, R"({"replyForms":"text"})");
    ASSERT_TRUE(m_Driver->MeasurementsGet(n, fluxText, u));

    EXPECT_EQ(textUnits, kMAHZ);
    EXPECT_EQ(binaryUnits, kMAHZ);
    ASSERT_EQ(text.Probes.size(), n);
    ASSERT_EQ(binary.Probes.size(), n);
    for (std::uint32_t i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        const sFetchProbeResult& t = text.Probes[i];
        const sFetchProbeResult& b = binary.Probes[i];
        EXPECT_EQ(std::memcmp(&t.Flux, &b.Flux, 8), 0) << t.Flux << " " << b.Flux;
        EXPECT_EQ(std::memcmp(&t.Sigma, &b.Sigma, 4), 0);
        EXPECT_EQ(std::memcmp(&t.Uniformity, &b.Uniformity, 4), 0);
        EXPECT_EQ(t.Channel, b.Channel);
        // Probe numbers start at 1 while the index starts at 0, so the first result belongs to
        // channel {1, 1}.
        EXPECT_EQ(t.Channel, (tChannel{1, static_cast<std::uint8_t>(i + 1)}));
        EXPECT_EQ(t.Time, b.Time);
        EXPECT_EQ(t.Status, b.Status);
        EXPECT_EQ(t.VLM, b.VLM);
        EXPECT_EQ(fluxText[i], t.Flux);
        EXPECT_EQ(fluxBinary[i], t.Flux);
        // Full precision: the reading without noise, not rounded to single precision.
        const double expected = KVBSimBench::ExpectedReadingMHz(kUnit, static_cast<int>(i) + 1);
        // The tolerance is relative, about 6e-11 at a reading of 63.866. Passing through single
        // precision would cost around 6e-8 of the value and fail.
        EXPECT_NEAR(t.Flux, expected, std::abs(expected) * 1e-12);
        // A value that had been a float at some point would survive the round trip unchanged.
        EXPECT_NE(t.Flux, static_cast<double>(static_cast<float>(t.Flux)));
        // The limit lies in September 2020 when counted in milliseconds. A time in seconds would
        // be about a thousand times too small and fail.
        EXPECT_GT(t.Time, 1600000000000ULL);  // milliseconds since 1970
    }
    EXPECT_EQ(text.IFR, binary.IFR);
    EXPECT_EQ(std::memcmp(&text.REL, &binary.REL, 4), 0);
    EXPECT_EQ(text.RFFR, binary.RFFR);
    // The text forms carry no head values except FIT's first value.
    ExpectSameFloats(text.NMRSData, binary.NMRSData);
    // A head value the reply did not carry stays NaN. It has to be tested with isnan, since NaN is
    // not equal even to itself.
    EXPECT_TRUE(std::isnan(text.NMRS));
    EXPECT_FALSE(std::isnan(binary.NMRS));
    ExpectSameFloats(text.FFTBData, binary.FFTBData);
    ExpectSameFloats(text.SPECData, binary.SPECData);
    EXPECT_TRUE(std::isnan(text.SPEC1));
    EXPECT_FALSE(std::isnan(binary.SPEC2));
    EXPECT_EQ(text.FIT, binary.FIT);
    ExpectSameFloats(text.FITData, binary.FITData);
    EXPECT_EQ(binary.NMRSData.size(), 8U);
    for (const sFetchResult* r : {&text, &binary}) {
        // Delivered counts the values that really arrived for each part, which the size of Probes
        // cannot show.
        EXPECT_EQ(r->Delivered.Flux, n);
        EXPECT_EQ(r->Delivered.Sigma, n);
        EXPECT_EQ(r->Delivered.Uniformity, n);
        EXPECT_EQ(r->Delivered.Channel, n);
        EXPECT_EQ(r->Delivered.Time, n);
        EXPECT_EQ(r->Delivered.Status, n);
        EXPECT_EQ(r->Delivered.VLM, n);
    }
}

TEST_F(BenchDriver, ShortReplyIsReportedAsShort) {
    Measure();
    if (HasFatalFailure()) {
        return;
    }
    for (const char* form : {"text", "binary"}) {
        SCOPED_TRACE(form);
        // Builds for example {"fewerValues":{"FLUX":3,"VLM":1},"replyForms":"text"}, so of 32
        // requested values 29 arrive for FLUX and 31 for VLM.
        KVBSimBench::SetFaults(kUnit, std::string(R"({"fewerValues":{"FLUX":3,"VLM":1},"replyForms":")") +
                                          form + "\"}");
        sFetchSelection s;
        s.Flux = s.Sigma = s.VLM = true;
        sFetchResult r;
        eUnits units = kT;
        // This overload succeeds even though values are missing. A caller has to compare Delivered
        // with the number it asked for.
        ASSERT_TRUE(m_Driver->MeasurementsGet(32, s, r, units));
        EXPECT_EQ(r.Delivered.Flux, 29U);
        EXPECT_EQ(r.Delivered.Sigma, 32U);
        EXPECT_EQ(r.Delivered.VLM, 31U);
        ASSERT_EQ(r.Probes.size(), 32U);
        // Index 28 is the last of the 29 delivered readings. The entries from 29 on exist but stay
        // at 0.0, which looks like a reading unless Delivered is checked.
        EXPECT_NE(r.Probes[28].Flux, 0.0);
        EXPECT_EQ(r.Probes[29].Flux, 0.0);
        EXPECT_EQ(r.Probes[31].Flux, 0.0);

        std::vector<double> flux;
        // The overload for flux alone has no Delivered counts, so it reports the shortage by
        // returning false. The values that did arrive are still handed over.
        EXPECT_FALSE(m_Driver->MeasurementsGet(32, flux, units));
        EXPECT_EQ(flux.size(), 29U);
    }
}

// A comma-decimal process locale changes nothing on the wire or in the parsed values.
TEST_F(BenchDriver, CommaDecimalLocaleChangesNothing) {
    std::locale comma;
    // The constructor throws when the system does not know the name, and the test is then skipped,
    // not failed.
    try {
        comma = std::locale("de_DE.UTF-8");
    } catch (const std::exception&) {
        GTEST_SKIP() << "locale de_DE.UTF-8 is not installed";
    }
    Measure();
    if (HasFatalFailure()) {
        return;
    }
    std::vector<double> binaryFlux;
    eUnits units = kT;
    KVBSimBench::SetFaults(kUnit, R"({"replyForms":"binary"})");
    // The reference values come in binary form and before the locale changes, so no decimal text
    // is involved in them.
    ASSERT_TRUE(m_Driver->MeasurementsGet(32, binaryFlux, units));
    KVBSimBench::SetFaults(kUnit, R"({"replyForms":"text"})");

    // Streams follow the global C++ locale, strtod and printf the C locale, so both are switched
    // to cover either way of converting numbers.
    const std::locale previousGlobal = std::locale::global(comma);
    const std::string previousC = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
    KVBSimBench::ClearCommandLog(kUnit);
    // Results are only stored while the locale is changed. An ASSERT at this point would leave the
    // test early and pass the comma locale on to the following tests.
    const bool limits = m_Driver->ParmSearchLimitsSet(42.577, 45.5);
    const auto received = Received();
    std::vector<double> textFlux;
    const bool fetched = m_Driver->MeasurementsGet(32, textFlux, units);
    sRFPulseParms pulse;
    const bool pulseRead = m_Driver->ParmRFPulseGet(pulse);
    std::setlocale(LC_ALL, previousC.c_str());
    // Comes last because setting a named global locale also sets the C locale, so this call
    // decides how both are left.
    std::locale::global(previousGlobal);

    EXPECT_TRUE(limits);
    EXPECT_EQ(received, (std::vector<std::string>{
                            ":CONF:SEAR:LIM:LOW 4.257700000000000e+01;HIGH 4.550000000000000e+01;*OPC?"}));
    ASSERT_TRUE(fetched);
    // Exact equality: the text must carry enough digits to give back the same doubles as the
    // binary form.
    EXPECT_EQ(textFlux, binaryFlux);
    ASSERT_TRUE(pulseRead);
    // A parser that expects a comma would stop at the point in the reply and return 0.
    EXPECT_DOUBLE_EQ(pulse.Period, 0.02);
}
