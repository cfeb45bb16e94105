// The driver against a scripted VISA stand-in: replies and transport faults that the simulated
// bench does not produce (broken blocks, wrong token counts, endless output, empty reads).
#include "CRQ7310Instrument.h"
#include "CScriptedVisa.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace VQL::Instrument;

namespace {

// Given to Connect, and also the unit for the time limits in the transport tests, which allow
// three times this value.
constexpr std::uint32_t kTimeoutMs = 1000;

// Builds the eight bytes of a double as the driver expects them: the high 32-bit word first, but
// each word with its least significant byte first. 1.0 is 0x3FF0000000000000, so it becomes 00 00
// F0 3F 00 00 00 00.
std::string DoubleWire(double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, 8);
    std::string wire;
    // Word 1 shifts by 32 and selects the high half, word 0 the low half. Swapping them would give
    // plain little-endian order.
    for (int word : {1, 0}) {
        const auto w = static_cast<std::uint32_t>(bits >> (32 * word));
        for (int i = 0; i < 4; ++i) {
            wire += static_cast<char>((w >> (8 * i)) & 0xFF);
        }
    }
    return wire;
}

// A single 32-bit word, least significant byte first: 1.5F is 0x3FC00000 and becomes 00 00 C0 3F.
std::string FloatWire(float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    std::string wire;
    for (int i = 0; i < 4; ++i) {
        wire += static_cast<char>((bits >> (8 * i)) & 0xFF);
    }
    return wire;
}

// Builds a definite-length block: a hash, the number of length digits, the length, then the raw
// bytes. Sixteen bytes give "#216" and the data, and no bytes give "#10".
std::string Block(const std::string& data) {
    const std::string length = std::to_string(data.size());
    return "#" + std::to_string(length.size()) + length + data;
}

// Answers messages that start with `command` with `raw`, everything else with "1\n".
void AnswerWith(const std::string& command, const std::string& raw) {
    // Both strings are captured by copy because the responder is called long after this function
    // has returned. Only the beginning of the message is compared, so the ";*OPC?" that the driver
    // appends does not prevent a match.
    CScriptedVisa::SetResponder([command, raw](const std::string& message, std::deque<std::string>&) {
        if (message.compare(0, command.size(), command) == 0) {
            return raw;
        }
        // The identification query gets a text of its own, unless the caller's command has already
        // matched it above.
        return std::string(message == "*IDN?" ? "Scripted\n" : "1\n");
    });
}

class ScriptedDriver : public ::testing::Test {
protected:
    void SetUp() override {
        CScriptedVisa::Reset();
        ASSERT_TRUE(m_Manager.Initialize());
        m_Driver = std::make_unique<CRQ7310Instrument>(m_Manager, "USB0::SCRIPTED::INSTR");
        ASSERT_TRUE(m_Driver->Connect(kTimeoutMs));
    }
    // The driver is destroyed first, so the depth check covers its disconnection as well. With
    // this check a test fails if it leaves the VISA lock held, even if it does not look at the
    // lock itself.
    void TearDown() override {
        m_Driver.reset();
        EXPECT_EQ(CScriptedVisa::LockDepth(), 0);
    }

    CVISAResourceManager m_Manager;
    std::unique_ptr<CRQ7310Instrument> m_Driver;
};

}  // namespace

// ---- Transport -------------------------------------------------------------------------------

TEST_F(ScriptedDriver, CompletionAnswerIsStrippedOnlyWhenItIsThere) {
    struct Case {
        std::string raw;
        std::string reply;
    };
    const Case cases[] = {
        {"2.5;1\n", "2.5"}, {"1\n", ""},       {"1", ""},         {";1", ""},
        {";1\n", ""},       {"abc;1", "abc;1"}, {"1.5\n", "1.5\n"}, {"12;1\n", "12"},
        {"x\n", "x\n"},     {"x1\n", "x1\n"},
    };
    // The answer is removed as ";1" with the newline, so "2.5;1\n" leaves "2.5", or when it is the
    // whole reply. "x1\n" keeps its 1 because no semicolon separates it, and "abc;1" stays whole
    // because it lacks the newline. A reply without the answer also keeps its newline.
    for (const Case& c : cases) {
        AnswerWith(":TEST?", c.raw);
        ASSERT_TRUE(m_Driver->SendCommand(":TEST?")) << c.raw;
        EXPECT_EQ(m_Driver->GetReply(), c.reply) << c.raw;
        EXPECT_EQ(CScriptedVisa::Written().back(), ":TEST?;*OPC?");
    }
}

TEST_F(ScriptedDriver, IdentificationIsSentBareAndKeepsItsNewline) {
    // The trailing ";1\n" looks like a completion answer, but none was asked for, so it belongs to
    // the identification and must survive.
    AnswerWith("*IDN?", "Vorquell,RQ7310,1,2;1\n");
    std::string id;
    ASSERT_TRUE(m_Driver->GetIdentification(id));
    EXPECT_EQ(id, "Vorquell,RQ7310,1,2;1\n");
    EXPECT_EQ(CScriptedVisa::Written().back(), "*IDN?");

    // Only the exact text "*IDN?" is sent bare. Lower case, a leading space or a second command
    // make it an ordinary message with the completion query appended.
    for (const std::string other : {"*idn?", " *IDN?", "*IDN?;*CLS"}) {
        AnswerWith(other, "x;1\n");
        ASSERT_TRUE(m_Driver->SendCommand(other));
        EXPECT_EQ(CScriptedVisa::Written().back(), other + ";*OPC?");
    }
}

TEST_F(ScriptedDriver, CommandsAreByteStringsWrittenWhole) {
    // These bytes would each upset code that treats the message as text: zeros end a C string, and
    // newline, semicolon and hash have a meaning in the protocol.
    const std::vector<std::uint8_t> image = {0, '\n', ';', '#', 0, 0xFF};
    ASSERT_TRUE(m_Driver->DeviceROMWrite({1}, image));
    // The header "#16" announces one length digit and six bytes. The explicit length 6 keeps the
    // zero bytes of the literal in the expected string.
    const std::string expected = std::string("ROUT:MMEM:DATA (@1),#16") +
                                 std::string("\0\n;#\0\xFF", 6) + ";*OPC?";
    EXPECT_EQ(CScriptedVisa::Written().back(), expected);
}

// Another client holds the VISA lock: nothing is sent, and the failure path must not release
// a lock this exchange never took.
TEST_F(ScriptedDriver, FailedLockIsNotReleased) {
    CScriptedVisa::SetLockFailure(true);
    // Connecting in SetUp has already written and unlocked, so both counters are compared with
    // their values from here and not with zero.
    const std::size_t written = CScriptedVisa::Written().size();
    const int unlocks = CScriptedVisa::UnlockCalls();
    EXPECT_FALSE(m_Driver->SendCommand(":TEST?"));
    EXPECT_EQ(CScriptedVisa::UnlockCalls(), unlocks);
    EXPECT_EQ(CScriptedVisa::Written().size(), written);
    CScriptedVisa::SetLockFailure(false);
    EXPECT_TRUE(m_Driver->SendCommand("*CLS"));
    // Exactly one unlock more: the successful exchange releases its own lock once, and the failed
    // one added none.
    EXPECT_EQ(CScriptedVisa::UnlockCalls(), unlocks + 1);
}

TEST_F(ScriptedDriver, EndlessOutputFailsWithinTheBoundAndUnlocks) {
    CScriptedVisa::SetEndlessOutput(true);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(m_Driver->SendCommand(":TEST?"));
    // The device never stops sending, so reading until the end of the message would not return.
    // The limit of three timeouts, 3000 ms, shows that the whole exchange is bounded and not just
    // a single read.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(3 * kTimeoutMs));
    EXPECT_EQ(CScriptedVisa::LockDepth(), 0);
    CScriptedVisa::SetEndlessOutput(false);
    // The same driver works again without a new connection once the output has ended.
    EXPECT_TRUE(m_Driver->SendCommand("*CLS"));
}

TEST_F(ScriptedDriver, ReadsWithoutBytesFailTheExchange) {
    CScriptedVisa::SetEmptyReads(true);
    const auto start = std::chrono::steady_clock::now();
    // A read that brings nothing makes no progress, so it has to end the exchange as a failure.
    // Repeating it without a limit would hang with the lock held.
    EXPECT_FALSE(m_Driver->SendCommand(":TEST?"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(3 * kTimeoutMs));
    EXPECT_EQ(CScriptedVisa::LockDepth(), 0);
}

TEST_F(ScriptedDriver, StickyErrorBitDrainIsBounded) {
    // The status keeps reporting an error while the queue has none to give, so draining until the
    // bit clears would never end.
    CScriptedVisa::SetStickyErrorBit(true);
    EXPECT_FALSE(m_Driver->SendCommand("*CLS"));
    // The number of error queries is what is bounded here. The command still fails, because the
    // bit was set, although there is nothing to put in the history.
    EXPECT_LE(CScriptedVisa::ErrorQueries(), CRQ7310Instrument::kErrorDrainLimit);
    EXPECT_TRUE(m_Driver->GetErrorHistory().empty());  // "No error" is no entry
    EXPECT_EQ(CScriptedVisa::LockDepth(), 0);
}

TEST_F(ScriptedDriver, ErrorAnswersOfEveryShapeAreKeptOrRefusedSafely) {
    // What the error query returns, whether it becomes a history entry, and the code and
    // description that entry must have.
    struct Case {
        std::string answer;
        bool kept;
        std::int32_t code;
        std::string description;
    };
    const Case cases[] = {
        {"-113,\"Undefined header\"\n", true, -113, "Undefined header"},
        {"-113\n", true, -113, ""},
        {"-222,Data out of range\n", true, -222, ""},
        {"-222,\"one quote\n", true, -222, ""},
        {"-350,\"Queue \"overflow\"\"\n", true, -350, "Queue \"overflow\""},
        {"abc,\"x\"\n", false, 0, ""},
        {"", false, 0, ""},
    };
    // A leading number is what makes an answer worth an entry. The description is the text between
    // the first and the last quote, so inner quotes are kept. Without a pair of quotes it is
    // empty, while the code is still recorded: "-222,\"one quote" gives -222 and no text.
    for (const Case& c : cases) {
        // The history lives as long as the driver and grows from case to case, so its growth is
        // checked and not its size.
        const std::size_t before = m_Driver->GetErrorHistory().size();
        CScriptedVisa::SetResponder([&c](const std::string& message, std::deque<std::string>& errors) {
            if (message.rfind(":BAD", 0) == 0) {
                errors.push_back(c.answer);
                return std::string("1\n");
            }
            return std::string("1\n");
        });
        // The command fails in all the cases, even when the error answer cannot be parsed and
        // leaves no entry.
        EXPECT_FALSE(m_Driver->SendCommand(":BAD")) << c.answer;
        const auto history = m_Driver->GetErrorHistory();
        if (c.kept) {
            ASSERT_EQ(history.size(), before + 1) << c.answer;
            EXPECT_EQ(history.back().Code, c.code);
            EXPECT_EQ(history.back().Description, c.description);
            // The context is the command as the caller gave it, without the appended completion
            // query.
            EXPECT_EQ(history.back().Context, ":BAD");
        } else {
            EXPECT_EQ(history.size(), before) << c.answer;
        }
        EXPECT_EQ(CScriptedVisa::LockDepth(), 0);
        // From here on no errors are queued, so the *CLS at the end has to succeed before the next
        // case begins.
        CScriptedVisa::SetResponder([](const std::string&, std::deque<std::string>&) {
            return std::string("1\n");
        });
        // An unparsable answer may stay queued; a device clear and *CLS start afresh.
        m_Driver->Clear();
        ASSERT_TRUE(m_Driver->SendCommand("*CLS"));
    }
}

TEST_F(ScriptedDriver, ErrorHistoryKeepsTheLatestTwenty) {
    int n = 0;
    // The counter is captured by reference, so each rejected command gets the next code: -100 for
    // the first, -124 for the twenty-fifth.
    CScriptedVisa::SetResponder([&n](const std::string& message, std::deque<std::string>& errors) {
        if (message.rfind(":BAD", 0) == 0) {
            errors.push_back("-" + std::to_string(100 + n++) + ",\"Rejected\"\n");
        }
        return std::string("1\n");
    });
    for (int i = 0; i < 25; ++i) {
        EXPECT_FALSE(m_Driver->SendCommand(":BAD" + std::to_string(i)));
    }
    const auto history = m_Driver->GetErrorHistory();
    ASSERT_EQ(history.size(), CRQ7310Instrument::kErrorHistoryLimit);
    // Of the codes -100 to -124 the oldest five, -100 to -104, have been dropped. The oldest left
    // is -105, from the command with i = 5.
    EXPECT_EQ(history.front().Code, -105);
    EXPECT_EQ(history.front().Context, ":BAD5");
    EXPECT_EQ(history.back().Code, -124);
    // The count goes on past the limit of the history and includes the five errors that are no
    // longer in it.
    EXPECT_EQ(m_Driver->GetErrorCount(), 25U);
}

// ---- Malformed replies -------------------------------------------------------------------------

TEST_F(ScriptedDriver, MalformedRepliesGiveFalseNeverACrash) {
    // These outputs are shared by the calls below, which capture them by reference. They have to
    // outlive the table of cases.
    std::string text;
    std::uint8_t progress = 0;
    double value = 0;
    std::vector<std::uint8_t> image;
    std::vector<float> table;
    sRFPulseParms pulse;
    sSearchParms search;
    std::uint16_t status = 0;
    std::string mdat;
    std::string cdat;
    // Starts at 0, so the -1 checked at the end can only have been written by the driver.
    std::int64_t mt = 0;
    std::int64_t ct = 0;
    std::vector<sChannelInformation> channels;
    std::vector<double> flux;
    sFetchResult result;
    eUnits units = kT;
    // Makes the call for a fetch of n probes with a given selection. Both are copied into the
    // inner lambda, because the parameters are gone by the time the case runs, while result and
    // units stay references to the locals above.
    auto full = [&](std::uint32_t n, sFetchSelection s) {
        return [&, n, s](CRQ7310Instrument& d) { return d.MeasurementsGet(n, s, result, units); };
    };
    sFetchSelection fluxSigma;
    fluxSigma.Flux = true;
    fluxSigma.Sigma = true;
    sFetchSelection ifr;
    ifr.IFR = true;
    sFetchSelection rel;
    rel.REL = true;
    sFetchSelection sigma;
    sigma.Sigma = true;
    sFetchSelection time;
    time.Time = true;
    sFetchSelection fit;
    // The spectral and fit items take a number of values, where the other items are just switched
    // on.
    fit.FIT = 4;
    sFetchSelection vlm;
    vlm.VLM = true;
    // The mode and nineteen numbers, twenty tokens in all, which is one too few. The other search
    // cases add a further token, so what is wrong in them is a single token and not the count.
    const std::string search20 = "AUTO" + [] {
        std::string s;
        for (int i = 0; i < 19; ++i) s += ";1.0";
        return s;
    }();

    struct Case {
        const char* what;
        std::string command;
        std::string raw;
        std::function<bool(CRQ7310Instrument&)> call;
    };
    // The raw texts end with a valid completion answer, so the fault lies in the data before it.
    // Block headers are broken in several ways: "#3010abc" announces 10 bytes and is followed by
    // fewer, "#9123456789" announces 123456789 bytes with none behind them, and "#14abcd" is well
    // formed but holds 4 bytes where more are needed.
    const std::vector<Case> cases = {
        {"progress block shorter than 9 bytes", ":FETC:SPR?", "#14abcd;1\n",
         [&](CRQ7310Instrument& d) { return d.GetSearchProgress(progress, value); }},
        {"progress value not a number", ":FETC:SPR?", "12,abc;1\n",
         [&](CRQ7310Instrument& d) { return d.GetSearchProgress(progress, value); }},
        {"progress value missing", ":FETC:SPR?", "12;1\n",
         [&](CRQ7310Instrument& d) { return d.GetSearchProgress(progress, value); }},
        {"progress empty", ":FETC:SPR?", "1\n",
         [&](CRQ7310Instrument& d) { return d.GetSearchProgress(progress, value); }},
        {"ROM block longer than the reply", "ROUT:MMEM:DATA?", "#3010abc;1\n",
         [&](CRQ7310Instrument& d) { return d.DeviceROMRead({1}, image); }},
        {"ROM nine-digit length", "ROUT:MMEM:DATA?", "#9123456789;1\n",
         [&](CRQ7310Instrument& d) { return d.DeviceROMRead({1}, image); }},
        {"ROM length not digits", "ROUT:MMEM:DATA?", "#2a1xx;1\n",
         [&](CRQ7310Instrument& d) { return d.DeviceROMRead({1}, image); }},
        {"ROM not a block", "ROUT:MMEM:DATA?", "ROM;1\n",
         [&](CRQ7310Instrument& d) { return d.DeviceROMRead({1}, image); }},
        {"normalization lone hash", "ROUT:MMEM:NORM?", "#;1\n",
         [&](CRQ7310Instrument& d) { return d.NormalizationGet({1}, table); }},
        {"RF pulse two tokens", ":SOUR:PULS", "AUTO;1.0;1\n",
         [&](CRQ7310Instrument& d) { return d.ParmRFPulseGet(pulse); }},
        {"RF pulse four tokens", ":SOUR:PULS", "AUTO;1;2;3;1\n",
         [&](CRQ7310Instrument& d) { return d.ParmRFPulseGet(pulse); }},
        {"RF pulse mode Auto", ":SOUR:PULS", "Auto;1;2;1\n",
         [&](CRQ7310Instrument& d) { return d.ParmRFPulseGet(pulse); }},
        {"RF pulse mode MAN", ":SOUR:PULS", "MAN;1;2;1\n",
         [&](CRQ7310Instrument& d) { return d.ParmRFPulseGet(pulse); }},
        {"RF pulse period not a number", ":SOUR:PULS", "AUTO;abc;2;1\n",
         [&](CRQ7310Instrument& d) { return d.ParmRFPulseGet(pulse); }},
        {"search 20 tokens", ":CONF:SEAR:MODE?", search20 + ";1\n",
         [&](CRQ7310Instrument& d) { return d.ParmSearchGet(search); }},
        {"search last value not a number", ":CONF:SEAR:MODE?", search20 + ";x1;1\n",
         [&](CRQ7310Instrument& d) { return d.ParmSearchGet(search); }},
        {"search mode lower case", ":CONF:SEAR:MODE?", "auto" + search20.substr(4) + ";1.0;1\n",
         [&](CRQ7310Instrument& d) { return d.ParmSearchGet(search); }},
        {"status not a number", ":STAT:OPER:COND?", "abc;1\n",
         [&](CRQ7310Instrument& d) { return d.StatusGet({kStatusOperation, kStatusCondition}, status); }},
        {"status empty", ":STAT:OPER:COND?", "1\n",
         [&](CRQ7310Instrument& d) { return d.StatusGet({kStatusOperation, kStatusCondition}, status); }},
        {"status fraction", ":STAT:OPER:COND?", "1.5;1\n",
         [&](CRQ7310Instrument& d) { return d.StatusGet({kStatusOperation, kStatusCondition}, status); }},
        // A register is 16 bits: "-1" is not every bit set, "70000" not 0x1170.
        {"status negative", ":STAT:OPER:COND?", "-1;1\n",
         [&](CRQ7310Instrument& d) { return d.StatusGet({kStatusOperation, kStatusCondition}, status); }},
        {"status beyond 16 bits", ":STAT:OPER:COND?", "70000;1\n",
         [&](CRQ7310Instrument& d) { return d.StatusGet({kStatusOperation, kStatusCondition}, status); }},
        {"status 65536", ":STAT:OPER:COND?", "65536;1\n",
         [&](CRQ7310Instrument& d) { return d.StatusGet({kStatusOperation, kStatusCondition}, status); }},
        {"dates five digits", ":SYST:MDAT?", "19052;191231;1\n",
         [&](CRQ7310Instrument& d) { return d.ReadInformationDates(mdat, mt, cdat, ct); }},
        {"dates seven digits", ":SYST:MDAT?", "190523;1912310;1\n",
         [&](CRQ7310Instrument& d) { return d.ReadInformationDates(mdat, mt, cdat, ct); }},
        {"dates one token", ":SYST:MDAT?", "190523;1\n",
         [&](CRQ7310Instrument& d) { return d.ReadInformationDates(mdat, mt, cdat, ct); }},
        {"channel scan unknown module", ":ROUT:ESCAN?", "(1!1,Bogus,1,2,3,1);1\n",
         [&](CRQ7310Instrument& d) { return d.ChannelsGetList(channels); }},
        {"channel scan five fields", ":ROUT:ESCAN?", "(1!1,CameraPulsed,1,2,3);1\n",
         [&](CRQ7310Instrument& d) { return d.ChannelsGetList(channels); }},
        {"flux units lower case", ":UNIT?", "mahz;1.0,2.0;1\n",
         [&](CRQ7310Instrument& d) { flux.clear(); return d.MeasurementsGet(2, flux, units); }},
        {"flux too few values", ":UNIT?", "MAHZ;1.0;1\n",
         [&](CRQ7310Instrument& d) { flux.clear(); return d.MeasurementsGet(2, flux, units); }},
        {"flux too many values", ":UNIT?", "MAHZ;1.0,2.0,3.0;1\n",
         [&](CRQ7310Instrument& d) { flux.clear(); return d.MeasurementsGet(2, flux, units); }},
        {"flux value not a number", ":UNIT?", "MAHZ;1.0,abc;1\n",
         [&](CRQ7310Instrument& d) { flux.clear(); return d.MeasurementsGet(2, flux, units); }},
        {"flux empty value", ":UNIT?", "MAHZ;1.0,,2.0;1\n",
         [&](CRQ7310Instrument& d) { flux.clear(); return d.MeasurementsGet(3, flux, units); }},
        {"flux item missing", ":UNIT?", "MAHZ;1\n",
         [&](CRQ7310Instrument& d) { flux.clear(); return d.MeasurementsGet(2, flux, units); }},
        {"flux block longer than the reply", ":UNIT?", "MAHZ;#3010abc;1\n",
         [&](CRQ7310Instrument& d) { flux.clear(); return d.MeasurementsGet(2, flux, units); }},
        {"flux short block", ":UNIT?", "MAHZ;" + Block(DoubleWire(1.0)) + ";1\n",
         [&](CRQ7310Instrument& d) { flux.clear(); return d.MeasurementsGet(2, flux, units); }},
        {"IFR block shorter than a double", ":UNIT?", "MAHZ;#14abcd;1\n", full(0, ifr)},
        {"REL block shorter than a float", ":UNIT?", "MAHZ;#12ab;1\n", full(0, rel)},
        {"sigma not a number", ":UNIT?", "MAHZ;0.1,zz;1\n", full(2, sigma)},
        {"time negative", ":UNIT?", "MAHZ;-1;1\n", full(1, time)},
        {"item missing after a block that ends the reply", ":UNIT?",
         "MAHZ;" + Block(DoubleWire(1.0)) + ";1\n", full(1, fluxSigma)},
        {"FIT text item empty", ":UNIT?", "MAHZ; ;1\n", full(0, fit)},
        // Valid acquisitions are counts.
        {"VLM text negative", ":UNIT?", "MAHZ;-5;1\n", full(1, vlm)},
        {"VLM text beyond 32-bit signed", ":UNIT?", "MAHZ;2147483648;1\n", full(1, vlm)},
        {"VLM block negative", ":UNIT?", "MAHZ;" + Block(std::string("\xFF\xFF\xFF\xFF", 4)) + ";1\n", full(1, vlm)},
        {"full fetch units wrong", ":UNIT?", "HZ;1.0;1\n", full(1, fluxSigma)},
    };
    // The cases run on one driver with no device clear in between, so a refused reply must not
    // leave the lock held for the next one.
    for (const Case& c : cases) {
        AnswerWith(c.command, c.raw);
        EXPECT_FALSE(c.call(*m_Driver)) << c.what;
        EXPECT_EQ(CScriptedVisa::LockDepth(), 0) << c.what;
    }
    // In two of the date cases the first date, 190523, is valid by itself. The outputs must
    // nevertheless stay empty, with -1 for the times, so a caller never gets one date without the
    // other.
    EXPECT_TRUE(mdat.empty());
    EXPECT_TRUE(cdat.empty());
    EXPECT_EQ(mt, -1);
    EXPECT_EQ(ct, -1);
    // A value cut down to 16 bits would show here: 70000 would have left 0x1170.
    EXPECT_EQ(status, 0);

    sFetchSelection many;
    many.Status = true;
    EXPECT_FALSE(m_Driver->MeasurementsGet(70000, many, result, units));
}

TEST_F(ScriptedDriver, StatusRegisterTakesTheWhole16BitRange) {
    // Starts at 1, so the first expected value, 0, must really be written by the driver.
    std::uint16_t status = 1;
    // Both ends of the range, and a number with a leading plus sign. The first element spells out
    // the pair type, from which the type of the other two is taken.
    for (const auto& [raw, expected] : {std::pair<std::string, std::uint16_t>{"0;1\n", 0},
                                        {"65535;1\n", 65535}, {"+1024;1\n", 1024}}) {
        AnswerWith(":STAT:QUES:EVEN?", raw);
        ASSERT_TRUE(m_Driver->StatusGet({kStatusQuestionable, kStatusEvent}, status)) << raw;
        EXPECT_EQ(status, expected) << raw;
    }
}

// ---- Fetch item layout -------------------------------------------------------------------------

TEST_F(ScriptedDriver, BlocksMayHoldSemicolonsAndTextListsAreClipped) {
    // 16 flux bytes whose doubles contain ';' and newline bytes, then a text sigma list.
    double a = 0;
    double b = 0;
    // The bytes 0x3B and 0x0A are a semicolon and a newline. With the high word first and its
    // lowest byte leading, the data of this block starts with a semicolon. Both patterns are
    // ordinary finite numbers, about 63.86 and 64.93, so they can be compared for equality.
    const std::uint64_t aBits = 0x404FEE3B0A3B3B01ULL;
    const std::uint64_t bBits = 0x40503B3B0A3B3B3BULL;
    std::memcpy(&a, &aBits, 8);
    std::memcpy(&b, &bBits, 8);
    const std::string fluxBlock = Block(DoubleWire(a) + DoubleWire(b));
    // Makes sure that the data really holds a semicolon, without which the test would prove
    // nothing about splitting.
    ASSERT_NE(fluxBlock.find(';'), std::string::npos);
    // The end of the block has to be found from its length, "#216" for 16 bytes. Splitting the
    // reply at semicolons would cut the flux values apart and shift the sigma list.
    AnswerWith(":UNIT?", "MAHZ;" + fluxBlock + ";0.5,0.25,0.125;1\n");
    sFetchSelection s;
    s.Flux = true;
    s.Sigma = true;
    sFetchResult r;
    eUnits units = kT;
    ASSERT_TRUE(m_Driver->MeasurementsGet(2, s, r, units));
    EXPECT_EQ(CScriptedVisa::Written().back(),
              ":UNIT?;:FETC:ARR:FLUX? 2;:FETC:ARR:SIGM? 2;*OPC?");
    EXPECT_EQ(units, kMAHZ);
    ASSERT_EQ(r.Probes.size(), 2U);
    EXPECT_EQ(r.Probes[0].Flux, a);
    EXPECT_EQ(r.Probes[1].Flux, b);
    EXPECT_EQ(r.Probes[0].Sigma, 0.5F);
    EXPECT_EQ(r.Probes[1].Sigma, 0.25F);
    EXPECT_EQ(r.Delivered.Flux, 2U);
    // Three sigma values came for two probes. The third, 0.125, has no probe to go to and is
    // dropped, but the count reports what the device sent.
    EXPECT_EQ(r.Delivered.Sigma, 3U);

    // One flux value for two probes: the second keeps its zero, and the count says so.
    AnswerWith(":UNIT?", "MAHZ;63.5;0.5,0.25;1\n");
    // The result object still holds the values of the first fetch. That the second flux reads 0
    // and not the old number shows that the probes are reset for each fetch.
    ASSERT_TRUE(m_Driver->MeasurementsGet(2, s, r, units));
    EXPECT_EQ(r.Probes[0].Flux, 63.5);
    EXPECT_EQ(r.Probes[1].Flux, 0.0);
    EXPECT_EQ(r.Delivered.Flux, 1U);
}

TEST_F(ScriptedDriver, EveryItemKindDecodes) {
    sFetchSelection s;
    s.Channel = true;
    s.Status = true;
    s.VLM = true;
    s.IFR = true;
    s.REL = true;
    s.RFFR = true;
    // For the last three items the device sends more values than were asked for, because scalar
    // results come first: NMRS 2 gives 1 + 2 values, SPEC 3 gives 2 + 3 and FIT 2 gives 1 + 2.
    s.NMRS = 2;
    s.SPEC = 3;
    s.FIT = 2;
    // Nothing in the reply names its items, so the pieces must be appended in the order in which
    // the driver queries them. Text and binary blocks are mixed on purpose: the form is recognised
    // item by item.
    std::string reply = "MAHZ;(@1!1,1!2)";                    // channel, text
    // Status takes one byte per probe, so the block is two bytes long.
    reply += ";" + Block(std::string("\x07\x09", 2));                 // status bytes
    // 2147483647 is the largest count accepted; one more is among the refused replies above.
    reply += ";5,2147483647";                                        // VLM text
    reply += ";" + Block(DoubleWire(42.125));                        // IFR block
    reply += ";0.5";                                                 // REL text
    reply += ";63.875";                                              // RFFR text
    reply += ";" + Block(FloatWire(1.5F) + FloatWire(2.5F) + FloatWire(3.5F));  // NMRS
    // Five floats for three requested points: the first two are the scalars SPEC1 and SPEC2, the
    // rest is the curve.
    reply += ";" + Block(FloatWire(1) + FloatWire(2) + FloatWire(3) + FloatWire(4) + FloatWire(5));
    reply += ";9,8,7;1\n";                                           // FIT text
    AnswerWith(":UNIT?", reply);
    sFetchResult r;
    eUnits units = kT;
    ASSERT_TRUE(m_Driver->MeasurementsGet(2, s, r, units));
    EXPECT_EQ(CScriptedVisa::Written().back(),
              ":UNIT?;:FETC:ARR:CHAN? 2;:FETC:ARR:STAT? 2;:FETC:ARR:VLM? 2;:FETC:SCAL:IFR?;"
              ":FETC:SCAL:REL?;:FETC:SCAL:RFFR?;:FETC:ARR:NMRS? 2;:FETC:ARR:SPEC? 3;"
              ":FETC:ARR:FIT? 2;*OPC?");
    ASSERT_EQ(r.Probes.size(), 2U);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(r.Probes[0].Channel, (tChannel{1, 1}));
    EXPECT_EQ(r.Probes[1].Channel, (tChannel{1, 2}));
    EXPECT_EQ(r.Probes[0].Status, 7);
    EXPECT_EQ(r.Probes[1].Status, 9);
    EXPECT_EQ(r.Probes[0].VLM, 5);
    EXPECT_EQ(r.Probes[1].VLM, 2147483647);
    EXPECT_EQ(r.IFR, 42.125);
    EXPECT_EQ(r.REL, 0.5F);
    EXPECT_EQ(r.RFFR, 63.875);
    EXPECT_EQ(r.NMRS, 1.5F);
    // The leading 1.5 went to the scalar, so the data holds just the two values requested.
    EXPECT_EQ(r.NMRSData, (std::vector<float>{2.5F, 3.5F}));
    EXPECT_EQ(r.SPEC1, 1.0F);
    EXPECT_EQ(r.SPEC2, 2.0F);
    EXPECT_EQ(r.SPECData, (std::vector<float>{3, 4, 5}));
    EXPECT_EQ(r.FIT, 9.0F);
    EXPECT_EQ(r.FITData, (std::vector<float>{8, 7}));
    // This item was not selected, and NaN marks it as absent, where 0 could be taken for a
    // measured value.
    EXPECT_TRUE(std::isnan(r.FFTB));
    EXPECT_EQ(r.Delivered.Channel, 2U);
    EXPECT_EQ(r.Delivered.Status, 2U);
    // Flux was not selected either, and its count of 0 tells that apart from a flux that was
    // measured as zero.
    EXPECT_EQ(r.Delivered.Flux, 0U);
}

TEST_F(ScriptedDriver, FetchWithNothingSelectedReturnsOnlyTheUnits) {
    AnswerWith(":UNIT?", "PPM;1\n");
    sFetchResult r;
    // The result is filled beforehand, so the checks below can tell cleared fields from untouched
    // ones.
    r.Probes.resize(3);
    r.IFR = 1.0;
    eUnits units = kT;
    // Asking for 4 probes with an empty selection creates none: the units query is sent alone, and
    // the old probes and scalars are cleared.
    ASSERT_TRUE(m_Driver->MeasurementsGet(4, sFetchSelection{}, r, units));
    EXPECT_EQ(CScriptedVisa::Written().back(), ":UNIT?;*OPC?");
    EXPECT_EQ(units, kPPM);
    EXPECT_TRUE(r.Probes.empty());
    EXPECT_TRUE(std::isnan(r.IFR));
    EXPECT_TRUE(std::isnan(r.REL));
    EXPECT_TRUE(std::isnan(r.SPEC1));
}
