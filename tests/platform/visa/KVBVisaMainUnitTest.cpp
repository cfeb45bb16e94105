// The main unit's SCPI dialogue: message structure, header paths, status byte, error queue
// and the replies of every setting and query the instrument side uses.
#include "KVBVisaTestClient.h"

#include <random>
#include <vector>

using namespace KVBVisaTest;
using KVBSim::KVBSimBench;

namespace
{
// Opens the main unit with an exclusive lock on a fresh fixture for each test. Settings made
// within a test stay for its later messages, which several tables below rely on.
class MainUnitTest : public BenchTest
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
        // Closing the resource manager session closes m_vi with it.
        viClose(m_rm);
        BenchTest::TearDown();
    }
    std::string Ask(const std::string& text) { return Query(m_vi, text); }
    ViUInt16 Stb()
    {
        ViUInt16 stb = 0;
        EXPECT_EQ(viReadSTB(m_vi, &stb), VI_SUCCESS);
        return stb;
    }

    ViSession m_rm = VI_NULL;
    ViSession m_vi = VI_NULL;
};

// Keeps empty parts: n delimiters always give n + 1 parts, so ";1" gives an empty part and "1",
// and empty input gives one empty part.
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
    // The last part has no delimiter after it and must be added here.
    parts.push_back(part);
    return parts;
}
} // namespace

TEST_F(MainUnitTest, ErrorQueueAndStatusByte)
{
    // 0x14 combines 0x10, a reply is waiting, and 0x04, the error queue isn't empty. Masking with
    // both checks the two conditions in one read.
    EXPECT_EQ(Stb() & 0x14, 0);
    ASSERT_EQ(Write(m_vi, ":FOO:BAR?;*OPC?"), VI_SUCCESS);
    // A command error drops the rest of the message: no completion answer.
    EXPECT_EQ(Stb() & 0x14, 0x04);
    // 32 is bit 5 of the standard event register, the command error bit. Reading this register
    // leaves the error queue alone, as the count of 1 below shows.
    EXPECT_EQ(Ask("*ESR?"), "32\n");
    EXPECT_EQ(Ask(":SYST:ERR:COUN?"), "1\n");
    EXPECT_EQ(Ask(":SYST:ERR?"), "-113,\"Undefined header\"\n");
    EXPECT_EQ(Ask(":SYST:ERR?"), "0,\"No error\"\n");
    // The bit follows the queue and drops once the last error has been read.
    EXPECT_EQ(Stb() & 0x04, 0);

    // An execution error lets the message go on.
    EXPECT_EQ(Ask(":ROUT:CLOS (@9);*OPC?"), "1\n");
    // The error was queued although *OPC? was answered, so a completion reply alone doesn't show
    // that the whole message succeeded.
    EXPECT_EQ(Stb() & 0x04, 0x04);
    EXPECT_EQ(Ask(":SYSTEM:ERROR:NEXT?"), "-222,\"Data out of range\"\n");

    // *CLS empties the queue; an overflowing queue ends with -350.
    for (int i = 0; i < 12; ++i)
        ASSERT_EQ(Write(m_vi, ":NOPE"), VI_SUCCESS);
    // Twelve errors meet a queue of ten. The first nine stay as they were, the tenth place takes
    // the overflow entry, and the rest are lost.
    EXPECT_EQ(Ask(":SYST:ERR:COUN?"), "10\n");
    const std::vector<std::string> errors = Errors(m_vi);
    // An ASSERT is needed here, as the checks below index the vector.
    ASSERT_EQ(errors.size(), 10u);
    EXPECT_EQ(errors[8], "-113,\"Undefined header\"");
    EXPECT_EQ(errors[9], "-350,\"Queue overflow\"");
    ASSERT_EQ(Write(m_vi, ":NOPE"), VI_SUCCESS);
    EXPECT_EQ(Ask("*CLS;*OPC?"), "1\n");
    EXPECT_EQ(Stb() & 0x04, 0);
}

TEST_F(MainUnitTest, UnreadReplyIsDiscardedByTheNextMessage)
{
    // Write leaves the reply unread, so it is still waiting when the next message arrives.
    ASSERT_EQ(Write(m_vi, "*IDN?"), VI_SUCCESS);
    EXPECT_EQ(Stb() & 0x10, 0x10);
    // The answer belongs to the new message: the identification reply is dropped, not put in front
    // of it.
    EXPECT_EQ(Ask("*OPC?"), "1\n");
    EXPECT_EQ(Errors(m_vi), (std::vector<std::string>{"-410,\"Query INTERRUPTED\""}));
}

TEST_F(MainUnitTest, HeaderPathsFormsAndCase)
{
    struct Case
    {
        const char* Message;
        const char* Reply;
    };
    // The cases run in order on one unit, and some read what an earlier one set, such as the
    // limits 40 and 45.5. A header without a leading colon continues the previous path, so
    // ";CDAT?" means :SYST:CDAT?, and a common command such as *OPC? in between doesn't change
    // that path. The LIM node may be left out, and empty units are skipped.
    const Case cases[] = {
        {":SYST:MDAT?;CDAT?", "190523;191231\n"},
        {"SYST:MDAT?;:SYST:CDAT?", "190523;191231\n"},
        {":syst:mdat?", "190523\n"},
        {":SYSTEM:MDATE?", "190523\n"},
        {":SYSTem:CDATe?", "191231\n"},
        {"  :SYST:MDAT?  ", "190523\n"},
        {":SYST:MDAT?;*OPC?;CDAT?", "190523;1;191231\n"},
        {":CONF:SEAR:LIM:LOW 40;HIGH 45.5;:CONF:SEAR:LOW?;HIGH?", "40;45.5\n"},
        {":CONF:SEAR:LIMIT:LOW?;:CONFIGURE:SEARCH:HIGH?", "40;45.5\n"},
        {":CONF:SEAR:LOW +4.1E+1;LOW?", "41\n"},
        {":CONF:SEAR:LOW .5e2;LOW?", "50\n"},
        {":CONF:SEAR:LOW MIN;LOW?;LOW? MAX;LOW? DEF", "1;1000;59.6\n"},
        {":CONF:SEAR:LOW nan;LOW?", "nan\n"},
        {":CONF:SEAR:LOW NAN;HIGH 65;:CONF:SEAR:LOW?;HIGH?", "nan;65\n"},
        {":SENS:AVER2:COUN 7;:AVERAGE2:COUN?", "7\n"},
        {"*IDN?;*idn?", "Vorquell,RQ7310,73100042,2.4.1;Vorquell,RQ7310,73100042,2.4.1\n"},
        {"*OPC?\n*OPC?", "1\n"},
        {"*CLS;;*OPC?", "1\n"},
        {";*OPC?", "1\n"},
        {"*OPC?;;\n*OPC?;", "1\n"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Ask(c.Message), c.Reply) << c.Message;
        // Both sides are compared as std::string, since comparing two char pointers would compare
        // addresses. These two messages contain a newline that splits them, and the second reply
        // must be read before Errors sends its own query, which would otherwise interrupt it.
        if (c.Message == std::string("*OPC?\n*OPC?") || c.Message == std::string("*OPC?;;\n*OPC?;"))
        {
            // Two messages in one write: two replies.
            EXPECT_EQ(ReadReply(m_vi), "1\n");
        }
        EXPECT_EQ(Errors(m_vi), std::vector<std::string>{}) << c.Message;
    }
}

TEST_F(MainUnitTest, CommandSetReplies)
{
    struct Case
    {
        const char* Message;
        const char* Reply;
    };
    // The order matters here too: queries such as :ROUT:CLOS? check the setting made just before,
    // and the final *RST shows that GAUS and channel (@1!7) go back to MAHZ and (@1). Some replies
    // differ in form from the input: MAN is answered as "MANual".
    const Case cases[] = {
        {"*IDN?", "Vorquell,RQ7310,73100042,2.4.1\n"},
        {"*CLS;*OPC?", "1\n"},
        {":INIT:CONT 0;:ABOR;*OPC?", "1\n"},
        {":ABOR;*OPC?", "1\n"},
        {":SYST:LOCK:REL;*OPC?", "1\n"},
        {":SYST:MDAT?;CDAT?;*OPC?", "190523;191231;1\n"},
        {":ROUT:ESCAN?;*OPC?", "(1,CameraPulsed,8230,1234,32,1);1\n"},
        {":ROUT:CLOS (@1);*OPC?", "1\n"},
        {":ROUT:CLOS?", "(@1)\n"},
        {":ROUT:CLOS (@1!7);*OPC?", "1\n"},
        {":ROUT:CLOS?", "(@1!7)\n"},
        {":ROUT:CLOS:LLIS 1;*OPC?", "1\n"},
        {":ROUT:CLOS:LLIS?", "1\n"},
        {":ROUT:CLOS:LLIS 0;*OPC?", "1\n"},
        {":ROUT:CLOS:LLIS?", "0\n"},
        {":AVERage2:STAT OFF;*OPC?", "1\n"},
        {":AVERage2:STAT ON;:AVERage2:TCON EXP;:AVERage2:COUN 5;*OPC?", "1\n"},
        {":AVER2:STAT?;TCON?;COUN?", "1;EXP;5\n"},
        {":AVERage2:STAT ON;:AVERage2:TCON REP;:AVERage2:COUN 5;*OPC?", "1\n"},
        {":AVER2:STAT?;TCON?;COUN?", "1;REP;5\n"},
        {":SOUR:PULS:MODE?;PER?;WIDT?;*OPC?", "AUTO;0.3;0.002;1\n"},
        {":SOUR:PULS:MODE MAN;PER 0.25;:SOUR:PULS:MODE?;PER?", "MANual;0.25\n"},
        {":CONF:SEAR:LIM:LOW 4.000000000000000e+01;HIGH 4.550000000000000e+01;*OPC?", "1\n"},
        {":UNIT MAHZ;*OPC?", "1\n"},
        {":UNIT?;*OPC?", "MAHZ;1\n"},
        {":UNIT gaus;:UNIT?", "GAUS\n"},
        {":STAT:OPER:COND?;*OPC?", "0;1\n"},
        {":STAT:OPER:EVEN?;*OPC?", "0;1\n"},
        {":STAT:OPER:ENAB?;*OPC?", "0;1\n"},
        {":STAT:OPER:BIT12:EVEN?;*OPC?", "0;1\n"},
        {":STAT:OPER:BIT11:COND?;*OPC?", "0;1\n"},
        {":STAT:QUES:COND?;*OPC?", "0;1\n"},
        {":STAT:QUES:BIT12:ENAB 4;ENAB?", "4\n"},
        {":FETC:SPR?;*OPC?", "0,40;1\n"},
        {"*RST;:UNIT?;:ROUT:CLOS?", "MAHZ;(@1)\n"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Ask(c.Message), c.Reply) << c.Message;
        // Checked after every message, since a correct reply can still leave an execution error in
        // the queue.
        EXPECT_EQ(Errors(m_vi), std::vector<std::string>{}) << c.Message;
    }
}

TEST_F(MainUnitTest, SearchParameterQuery)
{
    // Asks for the mode and then, for five parameters, the current value, minimum, maximum and
    // default. That makes 1 + 5 * 4 = 21 answers.
    const std::string query =
        ":CONF:SEAR:MODE?;LEV?;LEV? MIN;LEV? MAX;LEV? DEF;FSTE?;FSTE? MIN;FSTE? MAX;FSTE? DEF;HIGH?;HIGH? MIN;"
        "HIGH? MAX;HIGH? DEF;LOW?;LOW? MIN;LOW? MAX;LOW? DEF;VAL?;VAL? MIN;VAL? MAX;VAL? DEF";
    // Guards the two joined literals against an accidental edit, such as a lost semicolon where
    // they meet.
    ASSERT_EQ(query.size(), 184u);
    std::string reply = Ask(query + ";*OPC?");
    // Without this check a shorter reply would make size() - 3 wrap around to a huge position.
    ASSERT_GE(reply.size(), 3u);
    EXPECT_EQ(reply.substr(reply.size() - 3), ";1\n");
    // Cuts off the *OPC? answer with its separator and newline, so that only the 21 search answers
    // are split.
    reply.resize(reply.size() - 3);
    const std::vector<std::string> tokens = Split(reply, ';');
    ASSERT_EQ(tokens.size(), 21u);
    EXPECT_EQ(tokens[0], "AUTO");
    const std::vector<std::string> values(tokens.begin() + 1, tokens.end());
    // The values come in groups of four. Each current value equals its default, as nothing has
    // been set yet: for LEV these are 50, 0, 100 and 50.
    EXPECT_EQ(values, (std::vector<std::string>{"50", "0", "100", "50", "0.001", "1e-06", "0.1", "0.001", "68.1", "1",
                                                 "1000", "68.1", "59.6", "1", "1000", "59.6", "63.866", "1", "1000",
                                                 "63.866"}));
    // MODE? without a colon continues the :CONF:SEAR path. The reply has one fixed spelling,
    // whether the short or the long form was sent.
    EXPECT_EQ(Ask(":CONF:SEAR:MODE CUST;MODE?"), "CUSTom\n");
    EXPECT_EQ(Ask(":CONF:SEAR:MODE MANUAL;MODE?"), "MANual\n");
    EXPECT_EQ(Errors(m_vi), std::vector<std::string>{});
}

TEST_F(MainUnitTest, RejectedSettings)
{
    struct Case
    {
        const char* Message;
        const char* Error;
    };
    // Each message must leave exactly one error. In the block cases "#9" announces nine length
    // digits that don't follow, and "#299ab" announces 99 bytes but carries two. "#13abc" is a
    // well-formed block of three bytes, so it fails later, as data out of range. The long mnemonic
    // has 16 letters, above the limit of 12.
    const Case cases[] = {
        {":AVERage2:STAT ", "-109,\"Missing parameter\""},
        {":AVERage2:STAT MAYBE", "-224,\"Illegal parameter value\""},
        {":AVERage2:COUN 0", "-222,\"Data out of range\""},
        {":AVER2:TCON 5", "-104,\"Data type error\""},
        {":UNIT HZ", "-224,\"Illegal parameter value\""},
        {":UNIT", "-109,\"Missing parameter\""},
        {":UNIT? MAHZ", "-108,\"Parameter not allowed\""},
        {"*IDN? 1", "-108,\"Parameter not allowed\""},
        {":CONF:SEAR:LOW 2000", "-222,\"Data out of range\""},
        {":CONF:SEAR:LEV nan", "-224,\"Illegal parameter value\""},
        {":CONF:SEAR:LOW 5V", "-138,\"Suffix not allowed\""},
        {":CONF:SEAR:LOW 1.2.3", "-121,\"Invalid character in number\""},
        {":CONF:SEAR:LOW 1e", "-121,\"Invalid character in number\""},
        {":CONF:SEAR:LOW 1e999", "-123,\"Exponent too large\""},
        {":ROUT:CLOS (@1!33)", "-222,\"Data out of range\""},
        {":ROUT:CLOS (@1!a)", "-171,\"Invalid expression\""},
        {":ROUT:CLOS (@1", "-171,\"Invalid expression\""},
        {":ROUT:CLOS 1", "-104,\"Data type error\""},
        {":ROUT:MMEM:DATA? (@2)", "-241,\"Hardware missing\""},
        {":ROUT:MMEM:DATA (@1),#9", "-161,\"Invalid block data\""},
        {":ROUT:MMEM:DATA (@1),#299ab", "-161,\"Invalid block data\""},
        {":ROUT:MMEM:DATA (@1),12", "-104,\"Data type error\""},
        {":ROUT:MMEM:NORM (@1),#13abc", "-222,\"Data out of range\""},
        {":FETC:ARR:FLUX? 8", "-230,\"Data corrupt or stale\""},
        {":INIT:CONT 1;:INIT", "-213,\"Init ignored\""},
        {"*IDN?x", "-102,\"Syntax error\""},
        {"*", "-102,\"Syntax error\""},
        {":", "-102,\"Syntax error\""},
        {"::SYST:ERR?", "-102,\"Syntax error\""},
        {":SYST:ERR?,", "-102,\"Syntax error\""},
        {":SYST:ABCDEFGHIJKLMNOP?", "-112,\"Program mnemonic too long\""},
        {":UNIT 'abc", "-151,\"Invalid string data\""},
        {":UNIT \"MAHZ\"", "-104,\"Data type error\""},
        {":CONF:SEAR:LOW 1 2", "-103,\"Invalid separator\""},
        {":SYST:MDAT?@", "-102,\"Syntax error\""},
    };
    for (const Case& c : cases)
    {
        ASSERT_EQ(Write(m_vi, c.Message), VI_SUCCESS) << c.Message;
        // Whatever the message held, the unit answers no more than what preceded the error.
        const ViUInt16 stb = WaitStb(m_vi, 0x04, 500);
        EXPECT_EQ(stb & 0x04, 0x04) << c.Message;
        // A reply left here would be interrupted by the error query that follows, adding -410 to
        // the list being checked.
        if (stb & 0x10)
            ReadReply(m_vi);
        // Comparing the whole list also catches a second error caused by the first.
        EXPECT_EQ(Errors(m_vi), std::vector<std::string>{c.Error}) << c.Message;
        // Ends the continuous measurement that one of the cases starts, so that later cases begin
        // with an idle unit.
        Ask(":INIT:CONT 0;:ABOR;*OPC?");
    }
    EXPECT_EQ(Ask("*IDN?"), "Vorquell,RQ7310,73100042,2.4.1\n");
}

// Random bytes never crash the unit, and it answers normally afterwards.
TEST_F(MainUnitTest, GarbageInput)
{
    // The fixed seed gives the same 300 messages in every run, so a failure can be repeated.
    std::mt19937 random(7);
    // Mostly characters that mean something in a message, so that the input gets past the first
    // check of the parser. The newline can split one write into several messages, and the last two
    // bytes lie outside printable text.
    const std::string alphabet = ":;*?#()@!,'\"0123456789.eE+- \nABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnop\x01\xff";
    for (int round = 0; round < 300; ++round)
    {
        std::string message;
        // Lengths run from 0 to 39, so empty writes are covered as well.
        const int length = static_cast<int>(random() % 40);
        for (int i = 0; i < length; ++i)
            message += alphabet[random() % alphabet.size()];
        ASSERT_EQ(Write(m_vi, message), VI_SUCCESS);
        ViUInt16 stb = 0;
        ASSERT_EQ(viReadSTB(m_vi, &stb), VI_SUCCESS);
        // One write can hold several messages with a reply each, so reading goes on until the
        // status byte shows none waiting.
        while (stb & 0x10)
        {
            ReadReply(m_vi);
            ASSERT_EQ(viReadSTB(m_vi, &stb), VI_SUCCESS);
        }
        // A device clear drops pending output but keeps queued errors and isn't a reset, so the
        // message below adds *RST for the settings and *CLS for the queue.
        ASSERT_EQ(viClear(m_vi), VI_SUCCESS);
        Ask("*RST;*CLS;*OPC?");
    }
    EXPECT_EQ(Ask("*CLS;*IDN?"), "Vorquell,RQ7310,73100042,2.4.1\n");
    EXPECT_EQ(Errors(m_vi), std::vector<std::string>{});
}

TEST_F(MainUnitTest, DeviceClearEmptiesOutputButKeepsErrors)
{
    // The first unit is answered before the second fails, which leaves a reply and an error at the
    // same time: 0x10 + 0x04 = 0x14.
    ASSERT_EQ(Write(m_vi, "*IDN?;:NOPE"), VI_SUCCESS);
    EXPECT_EQ(Stb() & 0x14, 0x14);
    ASSERT_EQ(viClear(m_vi), VI_SUCCESS);
    // Only the reply bit is gone. A client that clears the device still has to read the errors.
    EXPECT_EQ(Stb() & 0x14, 0x04);
    EXPECT_EQ(Errors(m_vi), std::vector<std::string>{"-113,\"Undefined header\""});
    const std::vector<KVBSim::KVBSimLogEntry> log = KVBSimBench::CommandLog();
    bool cleared = false;
    // The clear is looked for anywhere in the log, as its position among the other entries doesn't
    // matter here.
    for (const auto& entry : log)
        cleared = cleared || entry.Kind == "clear";
    EXPECT_TRUE(cleared);
}

TEST_F(MainUnitTest, CommandLogRecordsWritesInOrder)
{
    // Drops what was logged before, so that the counts below cover only the two messages of this
    // test.
    KVBSimBench::ClearCommandLog();
    Ask("*IDN?");
    Ask(":SYST:MDAT?;CDAT?;*OPC?");
    EXPECT_EQ(KVBSimBench::ReceivedMessages(),
              (std::vector<std::string>{"*IDN?", ":SYST:MDAT?;CDAT?;*OPC?"}));
    const auto log = KVBSimBench::CommandLog(kMainUnit);
    // One entry for each write: reading the replies adds nothing to the log.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_LT(log[0].Sequence, log[1].Sequence);
    // Equal times are allowed, as both writes can fall within one millisecond. Order must
    // therefore be taken from Sequence, which strictly grows.
    EXPECT_LE(log[0].TimeMs, log[1].TimeMs);
    // The bound is about 50 years in milliseconds, more than a count since process start could
    // reach, so the times must count from a fixed epoch.
    EXPECT_GT(log[0].TimeMs, 1600000000000LL);
    // An unknown device is an error and not an empty log, so a mistyped name can't pass for a
    // silent unit.
    EXPECT_THROW(KVBSimBench::CommandLog("no such device"), std::invalid_argument);
}
