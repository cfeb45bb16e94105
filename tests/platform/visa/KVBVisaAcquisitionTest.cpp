// Searches and measurements through the status registers, and every fetch item in its text
// and binary forms.
#include "KVBVisaTestClient.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

using namespace KVBVisaTest;
using KVBSim::KVBSimBench;

namespace
{
// A quick bench: 20 ms acquisitions, 200 ms searches, no noise.
const char* const kQuickBench = R"({
  "mainUnits": [{"serial": "73100042", "acquisitionPeriodMs": 20, "searchDurationMs": 200}],
  "field": {"noisePpm": 0, "driftPpmPerHour": 0}
})";

// Splits on each delimiter and keeps empty fields, so positions stay fixed: "a;;b" gives three
// parts and an empty text gives one empty part. The callers rely on this when they index replies
// by item.
std::vector<std::string> Split(const std::string& text, char delimiter)
{
    std::vector<std::string> parts;
    std::string part;
    for (char c : text)
    {
        if (c == delimiter)
        {
            parts.push_back(part);
            part.clear();
        }
        else
            part += c;
    }
    parts.push_back(part);
    return parts;
}

// Parses the leading number and ignores what follows it. The text "nan" becomes a NaN, which fails
// a near-comparison; text with no number gives 0.
double ToDouble(const std::string& text)
{
    return std::strtod(text.c_str(), nullptr);
}

// The data of the arbitrary block at the start of `reply`; `rest` gets what follows it.
std::string BlockData(const std::string& reply, std::string* rest = nullptr)
{
    EXPECT_GE(reply.size(), 2u);
    EXPECT_EQ(reply[0], '#');
    // The header is '#', one digit that counts the length digits, then the length itself. For
    // "#18" and eight bytes, digits is 1, length is 8 and the data starts at offset 3.
    const int digits = reply[1] - '0';
    const std::size_t length = std::stoul(reply.substr(2, static_cast<std::size_t>(digits)));
    const std::size_t start = 2 + static_cast<std::size_t>(digits);
    if (rest)
        *rest = reply.substr(start + length);
    return reply.substr(start, length);
}

// Builds the value from the highest byte down, so the bytes 01 02 00 00 give 0x0201, or 513. The
// cast to unsigned char keeps bytes from 0x80 up from being sign-extended over the rest. Four
// bytes must exist from `at`.
std::uint32_t Le32(const std::string& data, std::size_t at)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(data[at + static_cast<std::size_t>(i)]);
    return value;
}

double WordSwappedDouble(const std::string& data, std::size_t at)
{
    const std::uint64_t bits = (static_cast<std::uint64_t>(Le32(data, at)) << 32) | Le32(data, at + 4);
    double value = 0;
    // Copying the bits reinterprets them without breaking the aliasing rules, and `at` need not be
    // aligned.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

float LeFloat(const std::string& data, std::size_t at)
{
    const std::uint32_t bits = Le32(data, at);
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Unlike the doubles, 64-bit integers are plain little-endian with the low word first. The high
// word is widened before the shift, since shifting a 32-bit value by 32 is undefined.
std::uint64_t Le64(const std::string& data, std::size_t at)
{
    return Le32(data, at) | (static_cast<std::uint64_t>(Le32(data, at + 4)) << 32);
}

// Gives each test a freshly loaded quick bench and one open instrument session, plus helpers that
// talk to it through Ask.
class AcquisitionTest : public BenchTest
{
protected:
    // The bench description is loaded before the sessions are opened, so that they are opened on
    // the quick bench.
    void SetUp() override
    {
        BenchTest::SetUp();
        KVBSimBench::LoadJson(kQuickBench);
        m_rm = OpenRM();
        m_vi = Open(m_rm, kMainUnit, VI_EXCLUSIVE_LOCK);
    }
    void TearDown() override
    {
        // Closing the resource manager also closes the sessions opened through it, which is why
        // m_vi has no close of its own.
        viClose(m_rm);
        BenchTest::TearDown();
    }
    // One exchange as the instrument side makes it: the completion answer is removed.
    std::string Ask(const std::string& command)
    {
        // The appended *OPC? makes every command answer, so setters and queries share one path. A
        // setter returns "1\n", while a query returning X gives "X;1\n".
        std::string reply = Query(m_vi, command + ";*OPC?");
        EXPECT_GE(reply.size(), 1u) << command;
        // Strips the completion answer: "0;1\n" becomes "0" and a bare "1\n" becomes empty.
        // Anything else is recorded as a failure, but the reply is still returned untouched.
        if (reply.size() >= 3 && reply.compare(reply.size() - 3, 3, ";1\n") == 0)
            reply.resize(reply.size() - 3);
        else if (reply == "1\n")
            reply.clear();
        else
            ADD_FAILURE() << command << " -> " << reply;
        return reply;
    }
    // For queries whose reply starts with an integer; std::stoi throws on an empty reply. Reading
    // an event register through this also clears it.
    int Register(const std::string& query) { return std::stoi(Ask(query)); }
    // Waits for a result as the controller does: condition 0x400 running, event 0x200 ready.
    bool WaitResult(int timeoutMs = 3000, std::vector<int>* progress = nullptr)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline)
        {
            // The condition must be read before the event. If the run ends between the two reads,
            // the condition still says running and the event already says ready. In the other
            // order both could read as unset, and a finished run would be taken for one without a
            // result.
            const int condition = Register(":STAT:OPER:COND?");
            const int event = Register(":STAT:OPER:EVEN?");
            if (event & 0x200)
                return true;
            // Neither ready nor running means that no result is coming, so this gives up at once
            // rather than waiting for the timeout.
            if (!(condition & 0x400))
                return false;
            // Bit 0x8 is set during a search, and only then is progress sampled. The first field
            // of the reply is the percentage.
            if ((condition & 0x8) && progress)
                progress->push_back(std::stoi(Split(Ask(":FETC:SPR?"), ',')[0]));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    // Prepares a run but does not start it; callers send :INIT themselves. It switches averaging
    // off, so a test that wants averaging must turn it on after this call.
    void ConfigureMeasurement(const std::string& channel = "(@1)")
    {
        Ask(":ROUT:CLOS:LLIS 0");
        Ask(":ROUT:CLOS " + channel);
        Ask(":CONF:SEAR:LIM:LOW nan;HIGH nan");
        Ask(":AVERage2:STAT OFF");
        Ask(":UNIT MAHZ");
    }

    // m_vi is opened through m_rm, so the two live and die together. A test that reopens them must
    // store the new sessions here for TearDown to close.
    ViSession m_rm = VI_NULL;
    ViSession m_vi = VI_NULL;
};

// The order fixes the indexes used after splitting on ';': 0 unit, 1 flux, 2 sigma, 3 uniformity,
// 4 channels, 5 times, 6 status, 7 valid counts. The channel list contains commas but no
// semicolon, so it stays one item.
const char* const kFullFetch = ":UNIT?;:FETC:ARR:FLUX? 32;:FETC:ARR:SIGM? 32;:FETC:ARR:UNIF? 32;:FETC:ARR:CHAN? 32;"
                               ":FETC:ARR:TIM? 32;:FETC:ARR:STAT? 32;:FETC:ARR:VLM? 32";
} // namespace

TEST_F(AcquisitionTest, FullSearchThroughTheRegisters)
{
    Ask(":ROUT:CLOS:LLIS 1");
    Ask(":ROUT:CLOS (@1)");
    Ask(":CONF:SEAR:LIM:LOW 6.000000000000000e+01;HIGH 6.800000000000000e+01");
    Ask(":AVERage2:STAT OFF");
    Ask(":INIT:CONT 0;:INIT");
    // 0x408 joins 0x400 (running) and 0x8 (searching). The 200 ms search leaves time to see both
    // set just after the start.
    EXPECT_EQ(Register(":STAT:OPER:COND?") & 0x408, 0x408);
    std::vector<int> progress;
    ASSERT_TRUE(WaitResult(3000, &progress));
    // Polling about every 5 ms through a 200 ms search should give well over three samples, enough
    // to check that progress does not go backwards.
    ASSERT_GE(progress.size(), 3u);
    for (std::size_t i = 1; i < progress.size(); ++i)
        EXPECT_GE(progress[i], progress[i - 1]);
    EXPECT_LT(progress.front(), 100);
    // A single search ends by itself.
    EXPECT_EQ(Register(":STAT:OPER:COND?") & 0x408, 0);
    EXPECT_EQ(Split(Ask(":FETC:SPR?"), ',')[0], "100");

    const std::vector<std::string> items = Split(Ask(":UNIT?;:FETC:ARR:FLUX? 8"), ';');
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0], "MAHZ");
    const std::vector<std::string> values = Split(items[1], ',');
    ASSERT_EQ(values.size(), 8u);
    for (std::size_t i = 0; i < values.size(); ++i)
    {
        // Eight values for 32 probes mean every fourth probe: index 0 is probe 1, index 1 is probe
        // 5 and index 7 is probe 29.
        const int probe = 1 + 4 * static_cast<int>(i);
        EXPECT_NEAR(ToDouble(values[i]), KVBSimBench::ExpectedReadingMHz("", probe), 1e-9) << probe;
        EXPECT_NEAR(ToDouble(values[i]), 63.866, 0.01);
    }
}

TEST_F(AcquisitionTest, SearchOutsideTheLimitsFindsNothing)
{
    Ask(":ROUT:CLOS:LLIS 1;:ROUT:CLOS (@1)");
    Ask(":CONF:SEAR:LIM:LOW 40;HIGH 45.5");
    Ask(":INIT:CONT 0;:INIT");
    // A search that finds nothing still completes and raises the ready event; the absence shows
    // only in the values.
    ASSERT_TRUE(WaitResult());
    const std::vector<std::string> values = Split(Split(Ask(":UNIT?;:FETC:ARR:FLUX? 8"), ';')[1], ',');
    ASSERT_EQ(values.size(), 8u);
    // Compared as text, because a parsed NaN is not equal even to itself.
    for (const std::string& value : values)
        EXPECT_EQ(value, "nan");
    const std::vector<std::string> valid = Split(Ask(":FETC:ARR:VLM? 8"), ',');
    EXPECT_EQ(valid, std::vector<std::string>(8, "0"));
}

TEST_F(AcquisitionTest, ContinuousMeasurementDeliversResultsUntilStopped)
{
    ConfigureMeasurement();
    Ask(":INIT:CONT 1");
    std::uint64_t lastTime = 0;
    for (int round = 0; round < 3; ++round)
    {
        // Reading the event clears it, so each round needs a newly finished acquisition to pass.
        ASSERT_TRUE(WaitResult()) << round;
        const std::vector<std::string> items = Split(Ask(kFullFetch), ';');
        ASSERT_EQ(items.size(), 8u);
        EXPECT_EQ(items[0], "MAHZ");
        const auto flux = Split(items[1], ',');
        const auto sigma = Split(items[2], ',');
        const auto times = Split(items[5], ',');
        const auto status = Split(items[6], ',');
        const auto valid = Split(items[7], ',');
        ASSERT_EQ(flux.size(), 32u);
        ASSERT_EQ(sigma.size(), 32u);
        ASSERT_EQ(times.size(), 32u);
        // Builds the expected list "(@1!1,1!2,...,1!32"; the closing parenthesis is added in the
        // comparison.
        std::string channels = "(@";
        for (int probe = 1; probe <= 32; ++probe)
            channels += (probe > 1 ? ",1!" : "1!") + std::to_string(probe);
        EXPECT_EQ(items[4], channels + ")");
        EXPECT_EQ(status, std::vector<std::string>(32, "0"));
        EXPECT_EQ(valid, std::vector<std::string>(32, "1"));
        for (int probe = 1; probe <= 32; ++probe)
            EXPECT_NEAR(ToDouble(flux[static_cast<std::size_t>(probe - 1)]),
                        KVBSimBench::ExpectedReadingMHz("", probe), 1e-9);
        const std::uint64_t time = std::stoull(times[0]);
        // The time stamp must grow strictly, which shows that each round fetched a new result and
        // not the previous one again.
        EXPECT_GT(time, lastTime);
        lastTime = time;
    }
    EXPECT_EQ(Register(":STAT:OPER:COND?") & 0x400, 0x400);
    // Continuous mode goes off before the abort; in SCPI an abort alone lets a continuous
    // instrument start again.
    Ask(":INIT:CONT 0;:ABOR");
    EXPECT_EQ(Register(":STAT:OPER:COND?") & 0x408, 0);
    // Discards an event left over from the last acquisition. The 60 ms wait then spans three 20 ms
    // periods, so a run that had not stopped would raise it again.
    Register(":STAT:OPER:EVEN?");
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(Register(":STAT:OPER:EVEN?") & 0x200, 0);
}

TEST_F(AcquisitionTest, TimesAreWallClockMilliseconds)
{
    ConfigureMeasurement();
    const auto before = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    Ask(":INIT:CONT 0;:INIT");
    ASSERT_TRUE(WaitResult());
    const auto after = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    const long long time = std::stoll(Split(Ask(":FETC:ARR:TIM? 1"), ',')[0]);
    // The stamp must fall between the two clock readings taken around the run, with 5 ms allowed
    // at either end.
    EXPECT_GE(time, before - 5);
    EXPECT_LE(time, after + 5);
}

TEST_F(AcquisitionTest, RepeatAveragingAndSingleProbe)
{
    ConfigureMeasurement("(@1!5)");
    Ask(":AVERage2:STAT ON;:AVERage2:TCON REP;:AVERage2:COUN 3");
    const auto start = std::chrono::steady_clock::now();
    Ask(":INIT:CONT 0;:INIT");
    ASSERT_TRUE(WaitResult());
    // Three acquisitions of 20 ms take about 60 ms; the bound of 55 ms leaves a little slack and
    // still rules out a run of only two.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(55));
    const auto items = Split(Ask(":UNIT?;:FETC:ARR:FLUX? 1;:FETC:ARR:CHAN? 1;:FETC:ARR:VLM? 1"), ';');
    ASSERT_EQ(items.size(), 4u);
    EXPECT_NEAR(ToDouble(items[1]), KVBSimBench::ExpectedReadingMHz("", 5), 1e-9);
    EXPECT_EQ(items[2], "(@1!5)");
    // The valid count covers the averaged acquisitions, so one probe averaged three times reports
    // 3.
    EXPECT_EQ(items[3], "3");
    // Asking for more values than were measured gives what there is.
    EXPECT_EQ(Split(Ask(":FETC:ARR:FLUX? 32"), ',').size(), 1u);
}

TEST_F(AcquisitionTest, BinaryFormsMatchTheTextForms)
{
    ConfigureMeasurement();
    Ask(":INIT:CONT 0;:INIT");
    ASSERT_TRUE(WaitResult());
    // Starts with ';' because it is appended to kFullFetch. Its seven queries bring the reply to
    // 15 items.
    const std::string scalars = ";:FETC:SCAL:IFR?;:FETC:SCAL:REL?;:FETC:SCAL:RFFR?;:FETC:ARR:NMRS? 8;"
                                ":FETC:ARR:FFTB? 8;:FETC:ARR:SPEC? 8;:FETC:ARR:FIT? 8";
    const auto text = Split(Ask(std::string(kFullFetch) + scalars), ';');
    ASSERT_EQ(text.size(), 15u);
    // Only the reply form changes and no new run is started, so both fetches describe the same
    // measurement and can be compared exactly.
    KVBSimBench::SetFaults("", R"({"replyForms": "binary"})");
    std::string reply = Ask(std::string(kFullFetch) + scalars);
    ASSERT_EQ(reply.compare(0, 5, "MAHZ;"), 0);
    reply = reply.substr(5);
    std::vector<std::string> blocks;
    // Binary data may itself contain the byte for ';', so the reply is walked block by block using
    // the stated lengths. The unit stays text and is cut off first, so block n corresponds to text
    // item n + 1.
    for (int i = 0; i < 14; ++i)
    {
        std::string rest;
        blocks.push_back(BlockData(reply, &rest));
        if (i < 13)
        {
            ASSERT_FALSE(rest.empty());
            ASSERT_EQ(rest[0], ';');
            rest = rest.substr(1);
        }
        else
            EXPECT_TRUE(rest.empty());
        reply = rest;
    }
    const auto flux = Split(text[1], ',');
    const auto sigma = Split(text[2], ',');
    const auto uniformity = Split(text[3], ',');
    const auto times = Split(text[5], ',');
    const auto valid = Split(text[7], ',');
    // Bytes per probe: 8 for the flux double, 4 for each float, 3 for the channel, 8 for the time,
    // 1 for the status and 4 for the valid count.
    ASSERT_EQ(blocks[0].size(), 32u * 8);
    ASSERT_EQ(blocks[1].size(), 32u * 4);
    ASSERT_EQ(blocks[2].size(), 32u * 4);
    ASSERT_EQ(blocks[3].size(), 32u * 3);
    ASSERT_EQ(blocks[4].size(), 32u * 8);
    ASSERT_EQ(blocks[5].size(), 32u);
    ASSERT_EQ(blocks[6].size(), 32u * 4);
    for (std::size_t i = 0; i < 32; ++i)
    {
        EXPECT_EQ(WordSwappedDouble(blocks[0], 8 * i), ToDouble(flux[i]));
        // The text is parsed straight to float; going through double first could round twice and
        // spoil the exact comparison.
        EXPECT_EQ(LeFloat(blocks[1], 4 * i), std::strtof(sigma[i].c_str(), nullptr));
        EXPECT_EQ(LeFloat(blocks[2], 4 * i), std::strtof(uniformity[i].c_str(), nullptr));
        // A channel takes three bytes: 1, the probe number and 0. Probe 5, written "1!5" in text,
        // is 01 05 00.
        EXPECT_EQ(static_cast<unsigned char>(blocks[3][3 * i]), 1);
        EXPECT_EQ(static_cast<unsigned char>(blocks[3][3 * i + 1]), i + 1);
        EXPECT_EQ(blocks[3][3 * i + 2], '\0');
        EXPECT_EQ(Le64(blocks[4], 8 * i), std::stoull(times[i]));
        EXPECT_EQ(blocks[5][i], '\0');
        EXPECT_EQ(static_cast<std::int32_t>(Le32(blocks[6], 4 * i)), std::stoi(valid[i]));
    }
    ASSERT_EQ(blocks[7].size(), 8u);
    EXPECT_EQ(WordSwappedDouble(blocks[7], 0), ToDouble(text[8]));
    ASSERT_EQ(blocks[8].size(), 4u);
    EXPECT_EQ(LeFloat(blocks[8], 0), std::strtof(text[9].c_str(), nullptr));
    ASSERT_EQ(blocks[9].size(), 8u);
    EXPECT_EQ(WordSwappedDouble(blocks[9], 0), ToDouble(text[10]));
    // Point arrays: the binary form leads with its scalars (one, SPEC two), the text form
    // holds the points only (FIT leads with its scalar in both forms).
    EXPECT_EQ(blocks[10].size(), 9u * 4);
    EXPECT_EQ(Split(text[11], ',').size(), 8u);
    EXPECT_EQ(blocks[11].size(), 9u * 4);
    EXPECT_EQ(blocks[12].size(), 10u * 4);
    EXPECT_EQ(Split(text[13], ',').size(), 8u);
    EXPECT_EQ(blocks[13].size(), 9u * 4);
    EXPECT_EQ(Split(text[14], ',').size(), 9u);
    EXPECT_EQ(LeFloat(blocks[13], 0), std::strtof(Split(text[14], ',')[0].c_str(), nullptr));

    // The search progress in binary: one byte and a word-swapped double.
    const std::string progress = BlockData(Ask(":FETC:SPR?"));
    // One byte plus an eight-byte double makes nine, so the double starts at the odd offset 1.
    ASSERT_EQ(progress.size(), 9u);
    EXPECT_EQ(progress[0], '\0');
    EXPECT_DOUBLE_EQ(WordSwappedDouble(progress, 1), 59.6);

    // :FORM REAL gives the binary form when the bench does not choose one.
    KVBSimBench::SetFaults("", "{}");
    Ask(":FORM REAL");
    // Two doubles of eight bytes each.
    EXPECT_EQ(BlockData(Ask(":FETC:ARR:FLUX? 2")).size(), 16u);
    Ask(":FORM:DATA ASC");
    EXPECT_EQ(Split(Ask(":FETC:ARR:FLUX? 2"), ',').size(), 2u);
}

TEST_F(AcquisitionTest, UnitsNormalizationAndField)
{
    ConfigureMeasurement("(@1!3)");
    Ask(":INIT:CONT 0;:INIT");
    ASSERT_TRUE(WaitResult());
    const double mhz = ToDouble(Ask(":FETC:ARR:FLUX? 1"));
    EXPECT_NEAR(mhz, KVBSimBench::ExpectedReadingMHz("", 3), 1e-9);
    // The factory normalization cancels the probe's own error.
    EXPECT_NEAR(mhz, KVBSimBench::TrueFrequencyMHz("", 3), 1e-9);
    Ask(":UNIT T");
    // substr(2) drops the "T;" that the unit query puts before the value. Changing the unit
    // converts the stored result, as no new run is started.
    EXPECT_NEAR(ToDouble(Ask(":UNIT?;:FETC:ARR:FLUX? 1").substr(2)), mhz / 42.57747892, 1e-12);
    Ask(":UNIT GAUS");
    EXPECT_NEAR(ToDouble(Ask(":FETC:ARR:FLUX? 1")), mhz / 42.57747892 * 1e4, 1e-6);
    Ask(":UNIT MAHZ");

    // A normalization value (Hz) adds to the reading.
    std::vector<float> table = KVBSimBench::NormalizationTable();
    ASSERT_EQ(table.size(), 32u);
    // Index 2 is probe 3, the one selected above. Adding 1000 Hz must raise the reading by 0.001
    // MHz, and a new run is made before that is checked.
    table[2] += 1000.0f;
    KVBSimBench::SetNormalizationTable("", table);
    Ask(":INIT:CONT 0;:INIT");
    ASSERT_TRUE(WaitResult());
    EXPECT_NEAR(ToDouble(Ask(":FETC:ARR:FLUX? 1")) - mhz, 1e-3, 1e-7);

    // Another field moves every probe; outside the probe's range there is no reading.
    KVBSimBench::SetField("", R"({"centralFieldT": 1.45, "noisePpm": 0, "driftPpmPerHour": 0})");
    Ask(":INIT:CONT 0;:INIT");
    ASSERT_TRUE(WaitResult());
    // 42.57747892 * 1.45 is about 61.737 MHz. The tolerance of 0.01 also absorbs the 0.001 MHz
    // still added by the changed table.
    EXPECT_NEAR(ToDouble(Ask(":FETC:ARR:FLUX? 1")), 42.57747892 * 1.45, 0.01);
    KVBSimBench::SetField("", R"({"centralFieldT": 1.2})");
    Ask(":INIT:CONT 0;:INIT");
    ASSERT_TRUE(WaitResult());
    // Without a reading the flux is "nan", the status 1 and the valid count 0. Dropouts, in the
    // next test, report status 2 instead.
    EXPECT_EQ(Ask(":FETC:ARR:FLUX? 1;:FETC:ARR:STAT? 1;:FETC:ARR:VLM? 1"), "nan;1;0");
}

TEST_F(AcquisitionTest, DropoutsAndFewValidAcquisitions)
{
    ConfigureMeasurement();
    KVBSimBench::SetField("", R"({"dropoutProbability": 1})");
    Ask(":INIT:CONT 0;:INIT");
    ASSERT_TRUE(WaitResult());
    const auto items = Split(Ask(":FETC:ARR:FLUX? 32;:FETC:ARR:STAT? 32;:FETC:ARR:VLM? 32"), ';');
    EXPECT_EQ(Split(items[0], ','), std::vector<std::string>(32, "nan"));
    EXPECT_EQ(Split(items[1], ','), std::vector<std::string>(32, "2"));
    EXPECT_EQ(Split(items[2], ','), std::vector<std::string>(32, "0"));

    KVBSimBench::SetField("", R"({"fewValidProbability": 1})");
    Ask(":AVERage2:STAT ON;:AVERage2:TCON REP;:AVERage2:COUN 4");
    Ask(":INIT:CONT 0;:INIT");
    ASSERT_TRUE(WaitResult());
    // Just one of the four requested acquisitions counts as valid for each probe, and the run
    // still completes.
    EXPECT_EQ(Split(Ask(":FETC:ARR:VLM? 32"), ','), std::vector<std::string>(32, "1"));
}

TEST_F(AcquisitionTest, NoiseGivesSpread)
{
    ConfigureMeasurement();
    KVBSimBench::SetField("", R"({"noisePpm": 1})");
    // Several acquisitions are needed for a spread to exist, and this must follow
    // ConfigureMeasurement, which turns averaging off.
    Ask(":AVERage2:STAT ON;:AVERage2:TCON REP;:AVERage2:COUN 5");
    Ask(":INIT:CONT 0;:INIT");
    ASSERT_TRUE(WaitResult());
    const auto sigma = Split(Ask(":FETC:ARR:SIGM? 32"), ',');
    double sum = 0;
    for (const std::string& value : sigma)
        sum += ToDouble(value);
    // Five samples give a rough sigma for a single probe, so the mean over all 32 is tested,
    // against wide bounds around the configured noise of 1.
    EXPECT_GT(sum / 32, 0.2);
    EXPECT_LT(sum / 32, 3.0);
    EXPECT_EQ(Split(Ask(":FETC:ARR:VLM? 32"), ','), std::vector<std::string>(32, "5"));
}

TEST_F(AcquisitionTest, RemoteStartIsLatched)
{
    EXPECT_EQ(Register(":STAT:OPER:BIT12:EVEN?"), 0);
    KVBSimBench::PressRemoteStart();
    EXPECT_EQ(Register(":STAT:OPER:BIT12:EVEN?") & 0x80, 0x80);
    // Reading clears the event.
    EXPECT_EQ(Register(":STAT:OPER:BIT12:EVEN?"), 0);
    // Pressed during a run, it waits in the register.
    ConfigureMeasurement();
    Ask(":INIT:CONT 1");
    KVBSimBench::PressRemoteStart(kRemoteBox);
    // WaitResult reads only the main operation registers, so the BIT12 event stays latched until
    // it is read after the abort.
    ASSERT_TRUE(WaitResult());
    Ask(":INIT:CONT 0;:ABOR");
    EXPECT_EQ(Register(":STAT:OPER:BIT12:EVEN?") & 0x80, 0x80);
}

TEST_F(AcquisitionTest, ProbeArrayDetached)
{
    KVBSimBench::SetProbeArrayAttached("", false);
    EXPECT_EQ(Ask(":ROUT:ESCAN?"), "()");
    // The rejected command does not suppress the *OPC? answer, so the reply looks normal and the
    // refusal is visible only in the error list.
    ASSERT_EQ(Write(m_vi, ":ROUT:CLOS (@1);*OPC?"), VI_SUCCESS);
    EXPECT_EQ(ReadReply(m_vi), "1\n");
    EXPECT_EQ(Errors(m_vi), std::vector<std::string>{"-222,\"Data out of range\""});
    KVBSimBench::SetProbeArrayAttached("", true);
    EXPECT_EQ(Ask(":ROUT:ESCAN?"), "(1,CameraPulsed,8230,1234,32,1)");
}

TEST_F(AcquisitionTest, OtherModulesAreListedAndMeasured)
{
    // The old sessions are closed before the bench is replaced, then both members are reopened on
    // the new one.
    viClose(m_rm);
    KVBSimBench::LoadJson(R"({"mainUnits": [{"serial": "73100042", "acquisitionPeriodMs": 20,
        "channels": [{"address": [3], "module": "SinglePulsed", "values": [1, 2, 3], "flag": false}],
        "probeArray": {"address": [2]}}], "field": {"noisePpm": 0}})");
    m_rm = OpenRM();
    m_vi = Open(m_rm, kMainUnit);
    // The array at address 2 is listed before the module at 3. The module's last four fields
    // mirror its JSON: values 1, 2, 3 and the flag false as 0.
    EXPECT_EQ(Ask(":ROUT:ESCAN?"), "(2,CameraPulsed,8230,1234,32,1),(3,SinglePulsed,1,2,3,0)");
    EXPECT_EQ(Ask(":ROUT:CLOS?"), "(@2)");
    ConfigureMeasurement("(@3)");
    Ask(":INIT:CONT 0;:INIT");
    ASSERT_TRUE(WaitResult());
    const auto items = Split(Ask(":FETC:ARR:FLUX? 1;:FETC:ARR:CHAN? 1"), ';');
    // 42.57747892 * 1.5 is about 63.866 MHz. The channel has no "!probe" part here, as the module
    // is addressed by "(@3)" alone.
    EXPECT_NEAR(ToDouble(items[0]), 42.57747892 * 1.5, 1e-3);
    EXPECT_EQ(items[1], "(@3)");
}
