// The remote box's VISA calls, against a recording VISA stand-in defined in this executable (it
// takes the place of the simulated bench's calls): the exact call sequence, a failure of every
// step, and replies the simulated box never gives (short flag words).
#include "CUSBRemoteBox.h"
#include "CVISAResourceManager.h"

#include <gtest/gtest.h>
#include <visa.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using VQL::Instrument::CUSBRemoteBox;
using VQL::Instrument::CVISAResourceManager;

namespace {

// Not zero, because the tests take a session of 0 to mean closed.
constexpr ViSession kBoxSession = 77;

// Holds the call log and the script for the next calls. With failing empty, no call name matches
// and every step succeeds.
struct FakeVisa {
    std::vector<std::string> calls;
    std::string failing;           // name of the call that fails
    std::vector<ViByte> readReply = {0, 0, 0, 0};
    // Caps what viRead delivers, apart from the length of readReply, to imitate a short answer.
    ViUInt32 readReturned = 4;
    bool open = false;

    ViStatus Result(const char* name) const { return failing == name ? VI_ERROR_IO : VI_SUCCESS; }
    // The implicit this counts as argument 1, so the format string is 2 and its values start at 3.
    // The attribute lets the compiler check the calls; text beyond 255 characters is cut off.
    void Record(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        char text[256];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        calls.emplace_back(text);
    }
};

FakeVisa g_Visa;

}  // namespace

extern "C" {

ViStatus _VI_FUNC viOpen(ViSession, ViConstRsrc name, ViAccessMode mode, ViUInt32 timeout, ViPSession vi) {
    g_Visa.Record("viOpen %s mode=%u timeout=%u", name, static_cast<unsigned>(mode), static_cast<unsigned>(timeout));
    // The call is logged before its result is chosen, so a failing call still appears in the
    // sequence.
    const ViStatus status = g_Visa.Result("viOpen");
    // On failure the caller's handle is left unwritten, so a session of 0 afterwards is the box's
    // own doing.
    if (status == VI_SUCCESS) {
        *vi = kBoxSession;
        g_Visa.open = true;
    }
    return status;
}

ViStatus _VI_FUNC viClose(ViObject vi) {
    // Closing any other handle succeeds without a trace, which keeps the log to closes of the box
    // session.
    if (vi == kBoxSession) {
        g_Visa.Record("viClose");
        g_Visa.open = false;
    }
    return VI_SUCCESS;
}

ViStatus _VI_FUNC viSetAttribute(ViObject, ViAttr attr, ViAttrState value) {
    // The attribute is logged in hex and the value in decimal: a 2000 ms time-out reads
    // "viSetAttribute 3FFF001A 2000".
    g_Visa.Record("viSetAttribute %X %llu", static_cast<unsigned>(attr), static_cast<unsigned long long>(value));
    return g_Visa.Result("viSetAttribute");
}

ViStatus _VI_FUNC viUsbControlIn(ViSession, ViInt16 type, ViInt16 request, ViUInt16 value, ViUInt16 index,
                                 ViUInt16 length, ViPBuf buf, ViPUInt16 retCnt) {
    g_Visa.Record("viUsbControlIn %X %X %X %u %u", static_cast<unsigned>(type), static_cast<unsigned>(request),
                  static_cast<unsigned>(value), static_cast<unsigned>(index), static_cast<unsigned>(length));
    // Fills the first byte only if there is room for it, as the request may carry no data stage.
    if (buf != nullptr && length > 0) buf[0] = 0x5A;
    if (retCnt != nullptr) *retCnt = length;
    return g_Visa.Result("viUsbControlIn");
}

ViStatus _VI_FUNC viUsbControlOut(ViSession, ViInt16 type, ViInt16 request, ViUInt16 value, ViUInt16 index,
                                  ViUInt16 length, ViConstBuf buf) {
    // Logs whether a buffer was passed, not its content; the start request is expected to pass
    // none.
    g_Visa.Record("viUsbControlOut %X %X %X %u %u %s", static_cast<unsigned>(type),
                  static_cast<unsigned>(request), static_cast<unsigned>(value), static_cast<unsigned>(index),
                  static_cast<unsigned>(length), buf == nullptr ? "null" : "data");
    return g_Visa.Result("viUsbControlOut");
}

ViStatus _VI_FUNC viWrite(ViSession, ViConstBuf buf, ViUInt32 cnt, ViPUInt32 retCnt) {
    std::string hex;
    // Bytes are logged in the order they are sent, so the text shows byte order: 0x12345678 sent
    // little-endian becomes "78563412".
    for (ViUInt32 i = 0; i < cnt; ++i) {
        char byte[3];
        std::snprintf(byte, sizeof byte, "%02X", buf[i]);
        hex += byte;
    }
    g_Visa.Record("viWrite %s", hex.c_str());
    if (retCnt != nullptr) *retCnt = cnt;
    return g_Visa.Result("viWrite");
}

ViStatus _VI_FUNC viRead(ViSession, ViPBuf buf, ViUInt32 cnt, ViPUInt32 retCnt) {
    g_Visa.Record("viRead %u", static_cast<unsigned>(cnt));
    // The smallest of the caller's room, the scripted count and the reply length, so the copy
    // stays inside both buffers.
    const ViUInt32 n = std::min<ViUInt32>({cnt, g_Visa.readReturned, static_cast<ViUInt32>(g_Visa.readReply.size())});
    // The bytes are delivered even when the read is set to fail, so a test can check that the box
    // does not use them.
    std::memcpy(buf, g_Visa.readReply.data(), n);
    if (retCnt != nullptr) *retCnt = n;
    // A failing read reports a time-out rather than VI_ERROR_IO. A short read reports the same
    // success as a full one, so retCnt alone tells how much arrived.
    return g_Visa.failing == "viRead" ? VI_ERROR_TMO : VI_SUCCESS_MAX_CNT;
}

// The rest of the interface, which the remote box never calls.
ViStatus _VI_FUNC viOpenDefaultRM(ViPSession) { return VI_ERROR_NSUP_OPER; }
ViStatus _VI_FUNC viFindRsrc(ViSession, ViConstString, ViPFindList, ViPUInt32, ViChar[]) { return VI_ERROR_NSUP_OPER; }
ViStatus _VI_FUNC viFindNext(ViFindList, ViChar[]) { return VI_ERROR_NSUP_OPER; }
ViStatus _VI_FUNC viParseRsrcEx(ViSession, ViConstRsrc, ViPUInt16, ViPUInt16, ViChar[], ViChar[], ViChar[]) {
    return VI_ERROR_NSUP_OPER;
}
ViStatus _VI_FUNC viGetAttribute(ViObject, ViAttr, void*) { return VI_ERROR_NSUP_OPER; }
ViStatus _VI_FUNC viStatusDesc(ViObject, ViStatus, ViChar desc[]) {
    desc[0] = '\0';
    return VI_SUCCESS;
}
ViStatus _VI_FUNC viLock(ViSession, ViAccessMode, ViUInt32, ViConstKeyId, ViChar[]) { return VI_ERROR_NSUP_OPER; }
ViStatus _VI_FUNC viUnlock(ViSession) { return VI_ERROR_NSUP_OPER; }
ViStatus _VI_FUNC viClear(ViSession) { return VI_ERROR_NSUP_OPER; }
ViStatus _VI_FUNC viReadSTB(ViSession, ViPUInt16) { return VI_ERROR_NSUP_OPER; }

}  // extern "C"

namespace {

class USBRemoteBoxCalls : public ::testing::Test {
protected:
    // Replaces the whole global, so calls, failures and replies from an earlier test do not carry
    // over.
    void SetUp() override { g_Visa = FakeVisa(); }

    const std::string kName = "USB0::0x7E51::0x2B94::29400007::RAW";
    // Never initialized: the box only reads its session, and no test searches.
    CVISAResourceManager m_RM;
};

// The order matters: an entry's index is the step number in the failure tests, and the repeated
// connect is expected to match everything after the first entry. Mode 1 is VI_EXCLUSIVE_LOCK.
const std::vector<std::string> kConnectCalls = {
    "viOpen USB0::0x7E51::0x2B94::29400007::RAW mode=1 timeout=2000",
    "viSetAttribute 3FFF001A 2000",
    "viUsbControlIn C0 FF 370B 0 1",
    "viUsbControlOut 41 2 2 0 0 null",
};

}  // namespace

TEST_F(USBRemoteBoxCalls, ConnectMakesExactlyTheFourCalls) {
    CUSBRemoteBox box(m_RM, kName);
    ASSERT_TRUE(box.Connect());
    EXPECT_EQ(g_Visa.calls, kConnectCalls);
    EXPECT_EQ(box.GetSession(), kBoxSession);
}

// The parameter is the index of the failing call in kConnectCalls.
class USBRemoteBoxStepFailure : public USBRemoteBoxCalls, public ::testing::WithParamInterface<int> {};

TEST_P(USBRemoteBoxStepFailure, ClosesTheSessionAndStops) {
    const int step = GetParam();
    // Must stay in the same order as kConnectCalls, since the same index picks the failing name
    // and the length of the expected log.
    const char* names[] = {"viOpen", "viSetAttribute", "viUsbControlIn", "viUsbControlOut"};
    g_Visa.failing = names[step];
    CUSBRemoteBox box(m_RM, kName);
    EXPECT_FALSE(box.Connect());
    // The failing call itself is expected too, hence the + 1. For step 2 that gives open, set
    // attribute and control-in, followed by the close.
    std::vector<std::string> expected(kConnectCalls.begin(), kConnectCalls.begin() + step + 1);
    if (step > 0) expected.push_back("viClose");  // a failed open leaves nothing to close
    EXPECT_EQ(g_Visa.calls, expected);
    EXPECT_FALSE(g_Visa.open);
    EXPECT_EQ(box.GetSession(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Steps, USBRemoteBoxStepFailure, ::testing::Values(0, 1, 2, 3));

TEST_F(USBRemoteBoxCalls, ConnectOnAnOpenSessionRepeatsTheRequestsOnly) {
    CUSBRemoteBox box(m_RM, kName);
    ASSERT_TRUE(box.Connect());
    g_Visa.calls.clear();
    ASSERT_TRUE(box.Connect());
    // Starting at the second entry leaves out viOpen: the time-out and both control requests are
    // sent again on the session already held.
    EXPECT_EQ(g_Visa.calls, std::vector<std::string>(kConnectCalls.begin() + 1, kConnectCalls.end()));
}

TEST_F(USBRemoteBoxCalls, UpdateStateWritesFourBytesAndReadsFour) {
    CUSBRemoteBox box(m_RM, kName);
    ASSERT_TRUE(box.Connect());
    g_Visa.calls.clear();
    // The lowest byte comes first, so these bytes make 0x0A + (0x80 << 24) = 0x8000000A. The top
    // bit also shows up any slip in sign handling.
    g_Visa.readReply = {0x0A, 0x00, 0x00, 0x80};
    std::uint32_t flags = 0;
    ASSERT_TRUE(box.UpdateState(0x3, flags));
    EXPECT_EQ(g_Visa.calls, (std::vector<std::string>{"viWrite 03000000", "viRead 4"}));
    EXPECT_EQ(flags, 0x8000000Au);
    g_Visa.calls.clear();
    // Four different bytes, so any swap in the order of the state word would show.
    ASSERT_TRUE(box.UpdateState(0x12345678, flags));
    EXPECT_EQ(g_Visa.calls.front(), "viWrite 78563412");
}

TEST_F(USBRemoteBoxCalls, ShortFlagWordKeepsNothingOfAnEarlierOne) {
    CUSBRemoteBox box(m_RM, kName);
    ASSERT_TRUE(box.Connect());
    // Starts with all bits set, so a bit the short answer does not cover would be seen if it
    // survived.
    std::uint32_t flags = 0xFFFFFFFF;
    g_Visa.readReply = {0x02, 0xFF, 0xFF, 0xFF};
    // One byte, 0x02, is delivered; the upper 24 bits of the result must be zero.
    g_Visa.readReturned = 1;
    ASSERT_TRUE(box.UpdateState(0x1, flags));
    EXPECT_EQ(flags, 0x2u);
    // An empty answer still counts as a successful exchange, with no flags set.
    g_Visa.readReturned = 0;
    ASSERT_TRUE(box.UpdateState(0x1, flags));
    EXPECT_EQ(flags, 0u);
}

TEST_F(USBRemoteBoxCalls, FailedWriteOrReadFailsWithNoFlags) {
    CUSBRemoteBox box(m_RM, kName);
    ASSERT_TRUE(box.Connect());
    g_Visa.readReply = {0x0A, 0, 0, 0};
    // The session stays open across both rounds, so the second round also shows that a failed
    // write does not stop the next exchange from being tried.
    for (const char* failing : {"viWrite", "viRead"}) {
        g_Visa.failing = failing;
        g_Visa.calls.clear();
        // Preset on each round, so the zero expected below must come from this call.
        std::uint32_t flags = 0xFFFFFFFF;
        EXPECT_FALSE(box.UpdateState(0x1, flags)) << failing;
        EXPECT_EQ(flags, 0u) << failing;
        // A failed write sends no read.
        EXPECT_EQ(g_Visa.calls.size(), std::string(failing) == "viWrite" ? 1u : 2u);
    }
}

TEST_F(USBRemoteBoxCalls, DestructionAndDisconnectClose) {
    {
        CUSBRemoteBox box(m_RM, kName);
        ASSERT_TRUE(box.Connect());
        box.Disconnect();
        EXPECT_FALSE(g_Visa.open);
        box.Disconnect();  // harmless
        // Opened again so that the destructor has a session to close; the log is then cleared to
        // leave its call alone in it.
        ASSERT_TRUE(box.Connect());
        g_Visa.calls.clear();
    }
    EXPECT_EQ(g_Visa.calls, std::vector<std::string>{"viClose"});
}
