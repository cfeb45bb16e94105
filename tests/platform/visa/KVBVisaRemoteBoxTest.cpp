// The USB remote box: control requests, state and flag words, remote start, unplugging.
#include "KVBVisaTestClient.h"

#include <cstdint>

using namespace KVBVisaTest;
using KVBSim::KVBSimBench;

namespace
{
// Opens just the resource manager. The tests open the box themselves, because one of them needs a
// session on which the start request has not been sent.
class RemoteBoxTest : public BenchTest
{
protected:
    void SetUp() override
    {
        BenchTest::SetUp();
        m_rm = OpenRM();
    }
    void TearDown() override
    {
        viClose(m_rm);
        BenchTest::TearDown();
    }
    // The connection sequence of the instrument side.
    ViSession Connect()
    {
        // Opens the box under an exclusive lock, reads one byte by control transfer, then sends
        // the start request. A session that skips the last step gets no flag words: its reads time
        // out.
        ViSession vi = VI_NULL;
        EXPECT_EQ(viOpen(m_rm, kRemoteBox, VI_EXCLUSIVE_LOCK, 2000, &vi), VI_SUCCESS);
        EXPECT_EQ(viSetAttribute(vi, VI_ATTR_TMO_VALUE, 2000), VI_SUCCESS);
        ViByte byte = 0;
        ViUInt16 received = 0;
        EXPECT_EQ(viUsbControlIn(vi, static_cast<ViInt16>(0xC0), static_cast<ViInt16>(0xFF), 0x370B, 0, 1, &byte,
                                 &received),
                  VI_SUCCESS);
        EXPECT_EQ(received, 1);
        EXPECT_EQ(viUsbControlOut(vi, 0x41, 2, 2, 0, 0, nullptr), VI_SUCCESS);
        return vi;
    }
    // Sends the state word, returns the flag word.
    ViStatus Exchange(ViSession vi, std::uint32_t state, std::uint32_t& flags)
    {
        // The state word goes out low byte first: 0x3 becomes 03 00 00 00.
        ViByte out[4] = {static_cast<ViByte>(state), static_cast<ViByte>(state >> 8), static_cast<ViByte>(state >> 16),
                         static_cast<ViByte>(state >> 24)};
        ViUInt32 count = 0;
        ViStatus status = viWrite(vi, out, 4, &count);
        // When the write fails, flags keeps its old value, so callers must check the status before
        // they use it.
        if (status != VI_SUCCESS)
            return status;
        // Zeroed so that flags is built from defined bytes even if the read fails.
        ViByte in[4] = {};
        status = viRead(vi, in, 4, &count);
        // The bytes are widened before the shift; otherwise a top byte of 0x80 or more would be
        // shifted into the sign bit of an int.
        flags = static_cast<std::uint32_t>(in[0]) | (static_cast<std::uint32_t>(in[1]) << 8) |
                (static_cast<std::uint32_t>(in[2]) << 16) | (static_cast<std::uint32_t>(in[3]) << 24);
        return status;
    }
    ViSession m_rm = VI_NULL;
};
} // namespace

TEST_F(RemoteBoxTest, ConnectAndExchangeStateWords)
{
    const ViSession vi = Connect();
    // Starts at a value the box does not return here, so the 0 below proves that the word was
    // written.
    std::uint32_t flags = 99;
    ASSERT_EQ(Exchange(vi, 0x3, flags), VI_SUCCESS);
    EXPECT_EQ(flags, 0u);
    EXPECT_EQ(KVBSimBench::RemoteBoxState(), 0x3u);
    ASSERT_EQ(Exchange(vi, 0x1, flags), VI_SUCCESS);
    EXPECT_EQ(KVBSimBench::RemoteBoxState(), 0x1u);
    // The box logged the requests and the state words as received.
    const auto log = KVBSimBench::CommandLog(kRemoteBox);
    // State words contain zero bytes, so writes are listed by size and their data is compared
    // separately. The attribute change and the reads leave no entry in the log.
    std::vector<std::string> entries;
    for (const auto& entry : log)
        entries.push_back(entry.Kind + ":" + (entry.Kind == "write" ? std::to_string(entry.Data.size()) : entry.Data));
    EXPECT_EQ(entries, (std::vector<std::string>{"open:", "control-in:C0 FF 370B 0000 0001",
                                                 "control-out:41 02 0002 0000 0000", "write:4", "write:4"}));
    // The length is given explicitly; without it the string would end after \x03.
    EXPECT_EQ(log[3].Data, std::string("\x03\0\0\0", 4));
    ViChar text[VI_FIND_BUFLEN];
    EXPECT_EQ(viGetAttribute(vi, VI_ATTR_RSRC_CLASS, text), VI_SUCCESS);
    EXPECT_STREQ(text, "RAW");
}

TEST_F(RemoteBoxTest, RemoteStartAndFlags)
{
    const ViSession vi = Connect();
    std::uint32_t flags = 0;
    // The press stays pending until the next exchange, which delivers it as 0x2.
    KVBSimBench::PressRemoteStart(kRemoteBox);
    ASSERT_EQ(Exchange(vi, 0x1, flags), VI_SUCCESS);
    EXPECT_EQ(flags, 0x2u);
    ASSERT_EQ(Exchange(vi, 0x1, flags), VI_SUCCESS);
    EXPECT_EQ(flags, 0u);  // an event is reported once
    // The button is wired to the main unit, which latches the remote start.
    const ViSession unit = Open(m_rm, kMainUnit);
    // 128 is bit 7 of the event register.
    EXPECT_EQ(Query(unit, ":STAT:OPER:BIT12:EVEN?"), "128\n");
    KVBSimBench::SetRemoteBoxFlags("", 0x8, true);
    // Set with true, the flag comes back in each exchange, unlike the button event above.
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_EQ(Exchange(vi, 0x3, flags), VI_SUCCESS);
        EXPECT_EQ(flags, 0x8u);
    }
    // Added with false, 0x2 joins the flag that is still set: 0x8 | 0x2 = 0xA.
    KVBSimBench::SetRemoteBoxFlags("", 0x2, false);
    ASSERT_EQ(Exchange(vi, 0x3, flags), VI_SUCCESS);
    EXPECT_EQ(flags, 0xAu);
}

TEST_F(RemoteBoxTest, WrongRequestsAndNoStart)
{
    ViSession vi = VI_NULL;
    // Opened without Connect(), so the start request has not been sent when the exchange below
    // runs.
    ASSERT_EQ(viOpen(m_rm, kRemoteBox, VI_EXCLUSIVE_LOCK, 2000, &vi), VI_SUCCESS);
    ViByte byte = 0;
    ViUInt16 received = 0;
    // The refused calls differ from Connect() in one argument each: request 1 instead of 0xFF, a
    // null buffer, value 5 instead of 2. The null buffer has its own error code.
    EXPECT_EQ(viUsbControlIn(vi, static_cast<ViInt16>(0xC0), 1, 0x370B, 0, 1, &byte, &received), VI_ERROR_IO);
    EXPECT_EQ(viUsbControlIn(vi, static_cast<ViInt16>(0xC0), static_cast<ViInt16>(0xFF), 0x370B, 0, 1, nullptr,
                             &received),
              VI_ERROR_USER_BUF);
    EXPECT_EQ(viUsbControlOut(vi, 0x41, 2, 5, 0, 0, nullptr), VI_ERROR_IO);
    // Without the start request the box takes the state word but answers nothing.
    ASSERT_EQ(viSetAttribute(vi, VI_ATTR_TMO_VALUE, 30), VI_SUCCESS);
    std::uint32_t flags = 0;
    EXPECT_EQ(Exchange(vi, 0x1, flags), VI_ERROR_TMO);
    // A state word is four bytes; a write of three is refused.
    ViByte three[3] = {1, 2, 3};
    ViUInt32 count = 0;
    EXPECT_EQ(viWrite(vi, three, 3, &count), VI_ERROR_IO);
    // Control transfers are for USB sessions only.
    KVBSimBench::LoadJson(R"({"mainUnits": [{"serial": "1", "resources": ["TCPIP0::10.0.0.5::inst0::INSTR"]}],
                              "remoteBoxes": []})");
    // m_rm stays usable although the bench behind it has been replaced.
    const ViSession tcp = Open(m_rm, "TCPIP0::10.0.0.5::inst0::INSTR");
    EXPECT_EQ(viUsbControlOut(tcp, 0x41, 2, 2, 0, 0, nullptr), VI_ERROR_NSUP_OPER);
    // The main unit stalls the box's requests.
    KVBSimBench::ResetToDefault();
    const ViSession unit = Open(m_rm, kMainUnit);
    EXPECT_EQ(viUsbControlIn(unit, static_cast<ViInt16>(0xC0), static_cast<ViInt16>(0xFF), 0x370B, 0, 1, &byte,
                             &received),
              VI_ERROR_IO);
}

TEST_F(RemoteBoxTest, UnplugAndReplug)
{
    const ViSession vi = Connect();
    std::uint32_t flags = 0;
    ASSERT_EQ(Exchange(vi, 0x1, flags), VI_SUCCESS);
    KVBSimBench::Unplug(kRemoteBox);
    EXPECT_FALSE(KVBSimBench::IsPlugged(kRemoteBox));
    // The write already fails here, so Exchange() returns before it reads and flags is left alone.
    EXPECT_EQ(Exchange(vi, 0x1, flags), VI_ERROR_CONN_LOST);
    EXPECT_EQ(KVBSimBench::Resources(), std::vector<std::string>{kMainUnit});
    ViSession again = VI_NULL;
    EXPECT_EQ(viOpen(m_rm, kRemoteBox, VI_EXCLUSIVE_LOCK, 0, &again), VI_ERROR_RSRC_NFOUND);
    // A session whose device is gone still has to be closed, and closing it succeeds.
    EXPECT_EQ(viClose(vi), VI_SUCCESS);
    KVBSimBench::Replug(kRemoteBox);
    // The old session does not come back with the box: after replugging, the whole connection
    // sequence runs again, start request included.
    const ViSession fresh = Connect();
    ASSERT_EQ(Exchange(fresh, 0x3, flags), VI_SUCCESS);
    EXPECT_EQ(KVBSimBench::RemoteBoxState(), 0x3u);
}
