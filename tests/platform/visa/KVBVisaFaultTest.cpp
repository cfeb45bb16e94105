// Every fault that a bench can inject, through the VISA C interface.
#include "KVBVisaTestClient.h"

#include <algorithm>
#include <functional>
#include <stdexcept>

using namespace KVBVisaTest;
using KVBSim::KVBSimBench;

namespace
{
// Gives each test a bench with one known main unit, 73100042, with a 10 ms acquisition period, and
// an open session to it. Tests then inject faults while that session is in use.
class FaultTest : public BenchTest
{
protected:
    void SetUp() override
    {
        BenchTest::SetUp();
        // The bench has to be loaded before the unit is opened, as the session belongs to the
        // device that this description creates.
        KVBSimBench::LoadJson(R"({"mainUnits": [{"serial": "73100042", "acquisitionPeriodMs": 10}]})");
        m_rm = OpenRM();
        m_vi = Open(m_rm, kMainUnit);
    }
    void TearDown() override
    {
        // Closing the resource manager session also closes the sessions opened through it, so m_vi
        // and sessions opened within a test need no viClose of their own.
        viClose(m_rm);
        BenchTest::TearDown();
    }
    ViUInt16 Stb()
    {
        ViUInt16 stb = 0;
        EXPECT_EQ(viReadSTB(m_vi, &stb), VI_SUCCESS);
        return stb;
    }
    // Polls the condition every 5 ms until it holds or the time runs out. The time is checked only
    // between calls, so a condition that blocks can overrun the limit.
    bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 2000)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline)
        {
            if (condition())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // One last look after the deadline, so that a condition that became true during the final
        // sleep still counts.
        return condition();
    }
    // Runs a single measurement on channel 1 and returns when the operation event register shows
    // it. A failed ASSERT here leaves only this helper, and the calling test goes on.
    void MeasureOnce()
    {
        ASSERT_EQ(Query(m_vi, ":ROUT:CLOS:LLIS 0;:ROUT:CLOS (@1);:INIT:CONT 0;:INIT;*OPC?"), "1\n");
        // 512 is bit 9 on its own. Reading an event register clears it, so the poll that sees the
        // value also uses it up.
        ASSERT_TRUE(WaitFor([&] { return Query(m_vi, ":STAT:OPER:EVEN?") == "512\n"; }));
    }
    ViSession m_rm = VI_NULL;
    ViSession m_vi = VI_NULL;
};

// Counts separators in a reply: a list of n values holds n - 1 commas, so 29 commas mean 30
// values.
std::size_t Count(const std::string& text, char c)
{
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), c));
}
} // namespace

TEST_F(FaultTest, RejectMatchingCommands)
{
    // The raw string holds JSON, where the doubled backslash becomes one, so the expression
    // matches a literal question mark. With "times" at 1 the fault is spent after the first match.
    KVBSimBench::SetFaults("", R"({"reject": [{"pattern": "MMEM:DATA\\?", "error": -241, "text": "Hardware missing;PA",
                                              "times": 1}]})");
    ASSERT_EQ(Write(m_vi, "ROUT:MMEM:DATA? (@1);*OPC?"), VI_SUCCESS);
    EXPECT_EQ(ReadReply(m_vi), "1\n");  // an execution error: the rest of the message runs
    EXPECT_EQ(Errors(m_vi), std::vector<std::string>{"-241,\"Hardware missing;PA\""});
    // The same query now gets its data, as the single rejection is used up. "#4" opens a
    // definite-length block whose length has four digits.
    EXPECT_EQ(Query(m_vi, "ROUT:MMEM:DATA? (@1);*OPC?").substr(0, 2), "#4");

    // A command error drops the rest of the message.
    KVBSimBench::SetFaults("", R"({"reject": [{"pattern": "^:ABOR", "error": -113}]})");
    ASSERT_EQ(Write(m_vi, ":ABOR;*OPC?"), VI_SUCCESS);
    // 0x04 reports a queued error and 0x10 a waiting reply. Seeing only 0x04 shows that the *OPC?
    // after the rejected command wasn't answered.
    EXPECT_EQ(WaitStb(m_vi, 0x04) & 0x14, 0x04);
    EXPECT_EQ(Errors(m_vi), std::vector<std::string>{"-113,\"Undefined header\""});
    // The expression is anchored with ^ although the message starts with ":INIT", so this passes
    // only because each unit of a message is also matched by itself.
    ASSERT_EQ(Write(m_vi, ":INIT:CONT 0;:ABOR;*OPC?"), VI_SUCCESS);  // the unit ":ABOR" matches too
    EXPECT_EQ(WaitStb(m_vi, 0x04) & 0x14, 0x04);
    EXPECT_EQ(Errors(m_vi), std::vector<std::string>{"-113,\"Undefined header\""});
    // The fault is still in place, but this message holds no ":ABOR" and goes through.
    EXPECT_EQ(Query(m_vi, "*OPC?"), "1\n");
}

TEST_F(FaultTest, NeverCompleteHoldsTheUnitUntilDeviceClear)
{
    KVBSimBench::SetFaults("", R"({"neverComplete": [{"pattern": ":INIT", "times": 1}]})");
    ASSERT_EQ(Write(m_vi, ":INIT:CONT 0;:INIT;*OPC?"), VI_SUCCESS);
    // Neither an error nor a reply shows up: the held message is not reported as a failure.
    EXPECT_EQ(WaitStb(m_vi, 0x14, 200) & 0x14, 0);
    // The write is accepted while the unit is held, yet it gets no answer either. Only the device
    // clear below brings the unit back.
    ASSERT_EQ(Write(m_vi, "*IDN?"), VI_SUCCESS);
    EXPECT_EQ(WaitStb(m_vi, 0x14, 100) & 0x14, 0);
    ASSERT_EQ(viClear(m_vi), VI_SUCCESS);
    // The same pattern occurs again, but its one use was spent above, so the message completes.
    EXPECT_EQ(Query(m_vi, ":INIT:CONT 0;:ABOR;:INIT;*OPC?"), "1\n");
    // true: every message.
    KVBSimBench::SetFaults("", R"({"neverComplete": true})");
    ASSERT_EQ(Write(m_vi, "*OPC?"), VI_SUCCESS);
    EXPECT_EQ(WaitStb(m_vi, 0x10, 100) & 0x10, 0);
    // Removing the fault matters as much as the clear: with neverComplete still true, the *OPC?
    // below would be held as well.
    KVBSimBench::SetFaults("", "{}");
    ASSERT_EQ(viClear(m_vi), VI_SUCCESS);
    EXPECT_EQ(Query(m_vi, "*OPC?"), "1\n");
}

TEST_F(FaultTest, StickyErrorBit)
{
    KVBSimBench::SetFaults("", R"({"stickyErrorBit": true})");
    EXPECT_EQ(Stb() & 0x04, 0x04);
    // The queue is empty, yet the bit stays set before and after this query. A client that reads
    // errors until the bit drops would never finish under this fault.
    EXPECT_EQ(Query(m_vi, ":SYST:ERR?"), "0,\"No error\"\n");
    EXPECT_EQ(Stb() & 0x04, 0x04);
    KVBSimBench::SetFaults("", "{}");
    // With the fault gone the bit follows the empty queue again.
    EXPECT_EQ(Stb() & 0x04, 0);
}

TEST_F(FaultTest, StatusByteFailures)
{
    // The count falls with each failed read: three reads return the chosen status and the fourth
    // succeeds.
    KVBSimBench::SetFaults("", R"({"stbFailures": 3, "stbFailureStatus": "VI_ERROR_TMO"})");
    ViUInt16 stb = 0;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(viReadSTB(m_vi, &stb), VI_ERROR_TMO);
    EXPECT_EQ(viReadSTB(m_vi, &stb), VI_SUCCESS);
    KVBSimBench::SetFaults("", R"({"stbFailures": 1})");
    // Without stbFailureStatus the failure is VI_ERROR_IO.
    EXPECT_EQ(viReadSTB(m_vi, &stb), VI_ERROR_IO);
    EXPECT_EQ(viReadSTB(m_vi, &stb), VI_SUCCESS);
}

TEST_F(FaultTest, ShortWrites)
{
    KVBSimBench::SetFaults("", R"({"shortWrites": 1, "shortWritePattern": "IDN"})");
    // This message doesn't match shortWritePattern, so it goes through whole and leaves the one
    // short write for the *IDN? below.
    EXPECT_EQ(Query(m_vi, "*OPC?"), "1\n");
    ViUInt32 written = 0;
    const std::string text = "*IDN?";
    // viWrite is called directly because the test needs the count. The status is success even
    // though 4 of 5 bytes were taken, so the count is the only sign of the short write.
    ASSERT_EQ(viWrite(m_vi, reinterpret_cast<ViConstBuf>(text.data()), 5, &written), VI_SUCCESS);
    EXPECT_EQ(written, 4u);
    EXPECT_EQ(WaitStb(m_vi, 0x10, 100) & 0x10, 0);
    // The cut-off "*IDN" isn't joined to the next message, which is answered normally.
    EXPECT_EQ(Query(m_vi, "*IDN?"), "Vorquell,RQ7310,73100042,2.4.1\n");
    const auto log = KVBSimBench::CommandLog();
    ASSERT_GE(log.size(), 3u);
    // The last entry is the full *IDN? just sent, so the short write is the one before it. The
    // size check above keeps the index in range.
    EXPECT_EQ(log[log.size() - 2].Kind, "short-write");
}

TEST_F(FaultTest, UnplugAfterExchangesAndReplug)
{
    // A query is one exchange, a write and its read. The two queries below use up the count, so
    // the loss shows at the third write.
    KVBSimBench::SetFaults("", R"({"unplugAfterExchanges": 2, "replugAfterMs": 100})");
    EXPECT_EQ(Query(m_vi, ":UNIT T;*OPC?"), "1\n");
    EXPECT_EQ(Query(m_vi, "*OPC?"), "1\n");
    EXPECT_EQ(Write(m_vi, "*IDN?"), VI_ERROR_CONN_LOST);
    ViUInt16 stb = 0;
    EXPECT_EQ(viReadSTB(m_vi, &stb), VI_ERROR_CONN_LOST);
    EXPECT_EQ(viLock(m_vi, VI_EXCLUSIVE_LOCK, 0, nullptr, nullptr), VI_ERROR_CONN_LOST);
    // This has to run before the 100 ms are over, while only the remote box is listed.
    EXPECT_EQ(KVBSimBench::Resources(), std::vector<std::string>{kRemoteBox});
    ASSERT_TRUE(WaitFor([] { return KVBSimBench::Resources().size() == 2; }));
    // The old session stays dead; a new one finds a unit that lost its settings.
    EXPECT_EQ(Write(m_vi, "*IDN?"), VI_ERROR_CONN_LOST);
    const ViSession fresh = Open(m_rm, kMainUnit);
    // The unit was set to T before the loss, so MAHZ shows that replugging restored the defaults.
    EXPECT_EQ(Query(fresh, ":UNIT?"), "MAHZ\n");
    // Five exchanges exceed the limit of 2, which shows that the unplug happens once and isn't
    // armed again by the replug.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Query(fresh, "*OPC?"), "1\n");
}

TEST_F(FaultTest, UnplugAtTime)
{
    // Here time triggers the loss, without any exchange: the unit goes after 50 ms and returns 100
    // ms later.
    KVBSimBench::SetFaults("", R"({"unplugAtMs": 50, "replugAfterMs": 100})");
    EXPECT_TRUE(KVBSimBench::IsPlugged(""));
    ASSERT_TRUE(WaitFor([] { return !KVBSimBench::IsPlugged(""); }));
    EXPECT_EQ(Write(m_vi, "*IDN?"), VI_ERROR_CONN_LOST);
    ASSERT_TRUE(WaitFor([] { return KVBSimBench::IsPlugged(""); }));
    const ViSession fresh = Open(m_rm, kMainUnit);
    EXPECT_EQ(Query(fresh, "*OPC?"), "1\n");
    // Unplugged by the control interface it stays away.
    KVBSimBench::Unplug("");
    // The wait is longer than the 100 ms of replugAfterMs, so an automatic replug would have shown
    // by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_FALSE(KVBSimBench::IsPlugged(""));
}

TEST_F(FaultTest, ReplyFormsPerItemAndFewerValues)
{
    // The array queries need a finished measurement, otherwise they have no data to return.
    MeasureOnce();
    KVBSimBench::SetFaults("", R"({"replyForms": {"FLUX": "binary"}, "fewerValues": {"SIGM": 2}})");
    const std::string reply = Query(m_vi, ":UNIT?;:FETC:ARR:FLUX? 32;:FETC:ARR:SIGM? 32;*OPC?");
    // The ten characters are "MAHZ;" and the block header "#3256": three length digits, then 256
    // bytes, which is 32 values of 8 bytes.
    ASSERT_EQ(reply.substr(0, 10), "MAHZ;#3256");
    // The block is skipped by its length and not by searching for the next semicolon, as binary
    // data can contain that byte.
    const std::string rest = reply.substr(10 + 256);
    EXPECT_EQ(rest[0], ';');
    EXPECT_EQ(Count(rest, ','), 29u);  // 30 sigma values
    EXPECT_EQ(rest.substr(rest.size() - 3), ";1\n");

    KVBSimBench::SetFaults("", R"({"fewerValues": 1})");
    const std::string text = Query(m_vi, ":FETC:ARR:FLUX? 32;:FETC:ARR:CHAN? 32;:FETC:ARR:VLM? 32");
    // A plain number applies to every array query: each of the three returns 31 of 32 values, with
    // 30 commas, so 90 in all.
    EXPECT_EQ(Count(text, ','), 30u * 3);
    KVBSimBench::SetFaults("", R"({"fewerValues": {"*": 40}})");
    // Taking 40 from 32 values gives an empty result, not an error. The first reply is then empty
    // text and the channel list is "(@)".
    EXPECT_EQ(Query(m_vi, ":FETC:ARR:FLUX? 32;:FETC:ARR:CHAN? 32"), ";(@)\n");
}

TEST_F(FaultTest, RemoteBoxFaults)
{
    KVBSimBench::SetFaults(kRemoteBox, R"({"failControlIn": true})");
    ViSession box = VI_NULL;
    ASSERT_EQ(viOpen(m_rm, kRemoteBox, VI_EXCLUSIVE_LOCK, 2000, &box), VI_SUCCESS);
    ViByte byte = 0;
    ViUInt16 received = 0;
    EXPECT_EQ(viUsbControlIn(box, static_cast<ViInt16>(0xC0), static_cast<ViInt16>(0xFF), 0x370B, 0, 1, &byte,
                             &received),
              VI_ERROR_IO);
    KVBSimBench::SetFaults(kRemoteBox, R"({"failControlOut": true})");
    EXPECT_EQ(viUsbControlOut(box, 0x41, 2, 2, 0, 0, nullptr), VI_ERROR_IO);
    // Each SetFaults call replaces the earlier faults, so failControlOut no longer applies and the
    // control transfer below succeeds.
    KVBSimBench::SetFaults(kRemoteBox, R"({"unplugAfterExchanges": 1, "replugAfterMs": 50})");
    EXPECT_EQ(viUsbControlOut(box, 0x41, 2, 2, 0, 0, nullptr), VI_SUCCESS);
    ViByte word[4] = {1, 0, 0, 0};
    ViUInt32 count = 0;
    // The control transfer before this didn't count as an exchange, or the box would already be
    // gone. This write and the read after it are the one exchange, and the next write finds the
    // connection lost.
    EXPECT_EQ(viWrite(box, word, 4, &count), VI_SUCCESS);
    EXPECT_EQ(viRead(box, word, 4, &count), VI_SUCCESS);
    EXPECT_EQ(viWrite(box, word, 4, &count), VI_ERROR_CONN_LOST);
    EXPECT_FALSE(KVBSimBench::IsPlugged(kRemoteBox));
    ASSERT_TRUE(WaitFor([] { return KVBSimBench::IsPlugged(kRemoteBox); }));
}

TEST_F(FaultTest, BenchUpdatesKeepUnchangedDevices)
{
    // The %s is only a marker that the lambda below replaces, not a printf format. Every variant
    // thus has the same serial and period and differs only in the inserted fields.
    const std::string bench = R"({"mainUnits": [{"serial": "73100042", "acquisitionPeriodMs": 10%s}]})";
    auto with = [&](const std::string& extra) {
        std::string text = bench;
        text.replace(text.find("%s"), 2, extra);
        return text;
    };
    KVBSimBench::UpdateJson(with(R"(, "faults": {"stickyErrorBit": true}, "remoteStartPresses": 1)"));
    EXPECT_EQ(Stb() & 0x04, 0x04);  // same session, new faults
    // Going from no presses to 1 sets the event, and this query clears it.
    EXPECT_EQ(Query(m_vi, ":STAT:OPER:BIT12:EVEN?"), "128\n");
    // The press count is a total and not a command: sending 1 again adds no event, while the 2
    // further down counts as one more press. The missing "faults" entry removes the sticky bit.
    KVBSimBench::UpdateJson(with(R"(, "remoteStartPresses": 1)"));
    EXPECT_EQ(Stb() & 0x04, 0);
    EXPECT_EQ(Query(m_vi, ":STAT:OPER:BIT12:EVEN?"), "0\n");
    KVBSimBench::UpdateJson(with(R"(, "remoteStartPresses": 2)"));
    EXPECT_EQ(Query(m_vi, ":STAT:OPER:BIT12:EVEN?"), "128\n");
    KVBSimBench::UpdateJson(with(R"(, "plugged": false)"));
    EXPECT_EQ(Write(m_vi, "*OPC?"), VI_ERROR_CONN_LOST);
    KVBSimBench::UpdateJson(with(""));
    // Leaving out "plugged" brings the unit back, but the session that lost it isn't revived, so a
    // new one is needed.
    const ViSession fresh = Open(m_rm, kMainUnit);
    // Another probe array is another device: open sessions lose it.
    KVBSimBench::UpdateJson(with(R"(, "probeArray": {"serial": 99})"));
    EXPECT_EQ(Write(fresh, "*OPC?"), VI_ERROR_CONN_LOST);
    const ViSession third = Open(m_rm, kMainUnit);
    // The fourth field of the reply is the array's serial, now 99.
    EXPECT_EQ(Query(third, ":ROUT:ESCAN?"), "(1,CameraPulsed,8230,99,32,1)\n");
}

TEST_F(FaultTest, MalformedBenchDescriptions)
{
    // Each description breaks a rule and has to be refused as a whole. Among them are broken JSON,
    // a misspelt key, an empty serial, a search probe of 40, an unclosed group in an expression
    // and text where a number belongs.
    const char* const benches[] = {
        "{",
        "[]",
        R"({"mainUnit": []})",
        R"({"mainUnits": [{"serial": ""}]})",
        R"({"mainUnits": [{"serial": "1", "probeArray": {"probeCount": 0}}]})",
        R"({"mainUnits": [{"serial": "1", "probeArray": {"searchProbes": [40]}}]})",
        R"({"mainUnits": [{"serial": "1", "channels": [{"address": [2], "module": "Camera"}]}]})",
        R"({"mainUnits": [{"serial": "1", "faults": {"reject": [{"pattern": "("}]}}]})",
        R"({"mainUnits": [{"serial": "1", "faults": {"replyForms": {"FLUX": "hex"}}}]})",
        R"({"mainUnits": [{"serial": "1", "acquisitionPeriodMs": "fast"}]})",
        R"({"remoteBoxes": [{"serial": "1", "colour": "red"}]})",
    };
    // The description is added to the failure message, as the loop alone wouldn't tell which one
    // was accepted.
    for (const char* bench : benches)
        EXPECT_THROW(KVBSimBench::LoadJson(bench), std::invalid_argument) << bench;
    EXPECT_THROW(KVBSimBench::SetFaults("", R"({"stbFailures": "x"})"), std::invalid_argument);
    EXPECT_THROW(KVBSimBench::SetField("", R"({"noise": 1})"), std::invalid_argument);
    EXPECT_THROW(KVBSimBench::Unplug("nothing"), std::invalid_argument);
    // The bench that was there stays.
    EXPECT_EQ(Query(m_vi, "*OPC?"), "1\n");
}

TEST_F(FaultTest, ExampleBenchFile)
{
    KVBSimBench::LoadFile(KVBVISA_EXAMPLE_BENCH);
    // The comparison covers the order as well as the names.
    EXPECT_EQ(KVBSimBench::Resources(),
              (std::vector<std::string>{kMainUnit, "TCPIP0::10.0.0.5::inst0::INSTR", "ASRL3::INSTR", kRemoteBox}));
    // A unit can be opened by an alias as well as by its resource string. The serial in the *IDN?
    // reply shows which unit the alias stands for.
    const ViSession second = Open(m_rm, "SecondUnit");
    EXPECT_EQ(Query(second, "*IDN?"), "Vorquell,RQ7310,73100099,2.4.1\n");
    EXPECT_EQ(Query(second, ":ROUT:ESCAN?"), "()\n");
    const ViSession first = Open(m_rm, kMainUnit);
    EXPECT_EQ(Query(first, ":ROUT:ESCAN?"), "(1,CameraPulsed,8230,1234,32,1),(2,SinglePulsed,0,0,1,1)\n");
    // This device is in the file but not among the four resources above, so plugging it in raises
    // the count to five.
    KVBSimBench::Replug("29400008");
    EXPECT_EQ(KVBSimBench::Resources().size(), 5u);
    EXPECT_THROW(KVBSimBench::LoadFile("/nonexistent/bench.json"), std::invalid_argument);
}
