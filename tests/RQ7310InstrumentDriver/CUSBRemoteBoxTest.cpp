// The remote box against the simulated bench: what reaches the box, and how failures close it.
#include "CUSBRemoteBox.h"
#include "CVISAResourceManager.h"

#include <KVBSimBench.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using KVBSim::KVBSimBench;
using KVBSim::KVBSimLogEntry;
using VQL::Instrument::CUSBRemoteBox;
using VQL::Instrument::CVISAResourceManager;

namespace {

// A VISA search expression, not a full name: interface number and serial number may vary, while
// the IDs and the RAW class are fixed.
const char* const kBoxPattern = "USB[0-9]+::0x7E51::0x2B94::[0-9]+::RAW";

// The numbers of a log entry's data ("c0 ff 370b 0 1" and the like), read as hex.
std::vector<unsigned long> Numbers(const std::string& data) {
    // Comparing numbers instead of text keeps the tests free of letter case and zero padding:
    // "370b" and "370B" both give 0x370B. A word that does not start as a hex number makes
    // std::stoul throw.
    std::vector<unsigned long> out;
    std::istringstream in(data);
    std::string word;
    while (in >> word) out.push_back(std::stoul(word, nullptr, 16));
    return out;
}

// Reduces the log to its sequence of events, for tests where the data does not matter.
std::vector<std::string> Kinds(const std::vector<KVBSimLogEntry>& log) {
    std::vector<std::string> kinds;
    for (const KVBSimLogEntry& e : log) kinds.push_back(e.Kind);
    return kinds;
}

class USBRemoteBox : public ::testing::Test {
protected:
    // A failed ASSERT here keeps the test body from running, so tests can rely on m_Name naming
    // the one box found.
    void SetUp() override {
        KVBSimBench::ResetToDefault();
        ASSERT_TRUE(m_RM.Initialize());
        std::vector<std::string> names;
        ASSERT_TRUE(m_RM.FindResourceNames(names, kBoxPattern));
        ASSERT_EQ(names.size(), 1u);
        m_Name = names.front();
        // Drops whatever the search left in the log, so each test starts from an empty one.
        KVBSimBench::ClearCommandLog(m_Name);
    }
    void TearDown() override { KVBSimBench::ResetToDefault(); }

    std::vector<KVBSimLogEntry> Log() const { return KVBSimBench::CommandLog(m_Name); }

    // Outlives the boxes, which are locals of the test bodies and hold on to it by way of their
    // constructor.
    CVISAResourceManager m_RM;
    std::string m_Name;
};

}  // namespace

TEST_F(USBRemoteBox, ConnectOpensAndSendsTheTwoStartRequests) {
    CUSBRemoteBox box(m_RM, m_Name);
    ASSERT_TRUE(box.Connect());
    EXPECT_NE(box.GetSession(), 0u);
    const auto log = Log();
    // Fatal on purpose: the entries at index 1 and 2 are read next and must exist.
    ASSERT_EQ(Kinds(log), (std::vector<std::string>{"open", "control-in", "control-out"}));
    EXPECT_EQ(Numbers(log[1].Data), (std::vector<unsigned long>{0xC0, 0xFF, 0x370B, 0, 1}));
    EXPECT_EQ(Numbers(log[2].Data), (std::vector<unsigned long>{0x41, 2, 2, 0, 0}));
}

TEST_F(USBRemoteBox, ConnectOnAnOpenSessionRepeatsOnlyTheRequests) {
    CUSBRemoteBox box(m_RM, m_Name);
    ASSERT_TRUE(box.Connect());
    const ViSession session = box.GetSession();
    KVBSimBench::ClearCommandLog(m_Name);
    ASSERT_TRUE(box.Connect());
    EXPECT_EQ(box.GetSession(), session);
    EXPECT_EQ(Kinds(Log()), (std::vector<std::string>{"control-in", "control-out"}));
}

// Both objects live at once, so the second open meets the exclusive lock of the first.
TEST_F(USBRemoteBox, TheBoxIsOpenedExclusively) {
    CUSBRemoteBox first(m_RM, m_Name);
    ASSERT_TRUE(first.Connect());
    CUSBRemoteBox second(m_RM, m_Name);
    EXPECT_FALSE(second.Connect());
    EXPECT_EQ(second.GetSession(), 0u);
}

// One failing step: the name becomes part of the test name, and the faults are JSON text given to
// the bench.
struct StepFailure {
    const char* name;
    const char* faults;
    std::vector<std::string> kinds;  // what the box sees
};

class USBRemoteBoxConnectFailure : public USBRemoteBox,
                                   public ::testing::WithParamInterface<StepFailure> {};

// The failing request is itself logged, then the close. The second half reuses the same object, to
// show that a failed connect leaves it usable.
TEST_P(USBRemoteBoxConnectFailure, ClosesTheSession) {
    KVBSimBench::SetFaults(m_Name, GetParam().faults);
    CUSBRemoteBox box(m_RM, m_Name);
    EXPECT_FALSE(box.Connect());
    EXPECT_EQ(box.GetSession(), 0u);
    EXPECT_EQ(Kinds(Log()), GetParam().kinds);

    // Closed, so the next attempt opens again.
    KVBSimBench::SetFaults(m_Name, "{}");
    KVBSimBench::ClearCommandLog(m_Name);
    EXPECT_TRUE(box.Connect());
    EXPECT_EQ(Kinds(Log()), (std::vector<std::string>{"open", "control-in", "control-out"}));
}

INSTANTIATE_TEST_SUITE_P(
    Steps, USBRemoteBoxConnectFailure,
    ::testing::Values(
        StepFailure{"ControlIn", R"({"failControlIn": true})", {"open", "control-in", "close"}},
        StepFailure{"ControlOut", R"({"failControlOut": true})",
                    {"open", "control-in", "control-out", "close"}}),
    [](const ::testing::TestParamInfo<StepFailure>& info) { return std::string(info.param.name); });

TEST_F(USBRemoteBox, ConnectFailsWhileTheBoxIsUnplugged) {
    KVBSimBench::Unplug(m_Name);
    CUSBRemoteBox box(m_RM, m_Name);
    EXPECT_FALSE(box.Connect());
    EXPECT_EQ(box.GetSession(), 0u);
    // The same object connects once the box is back, so the earlier failure left no state in the
    // way.
    KVBSimBench::Replug(m_Name);
    EXPECT_TRUE(box.Connect());
}

TEST_F(USBRemoteBox, UpdateStateWritesTheStateLittleEndianAndReturnsTheFlags) {
    CUSBRemoteBox box(m_RM, m_Name);
    ASSERT_TRUE(box.Connect());
    // The last argument makes the flags non-sticky: 0x0A is handed out by one exchange and gone by
    // the next.
    KVBSimBench::SetRemoteBoxFlags(m_Name, 0x0000000A, false);
    KVBSimBench::ClearCommandLog(m_Name);
    std::uint32_t flags = 0xFFFFFFFF;
    ASSERT_TRUE(box.UpdateState(0x3, flags));
    EXPECT_EQ(flags, 0x0000000Au);
    EXPECT_EQ(KVBSimBench::RemoteBoxState(m_Name), 0x3u);
    const auto log = Log();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front().Kind, "write");
    // The length is given because the text holds zero bytes; without it the string would end after
    // "\x03" and be one byte long.
    EXPECT_EQ(log.front().Data, std::string("\x03\x00\x00\x00", 4));

    // Not sticky: reported once.
    ASSERT_TRUE(box.UpdateState(0x01020304, flags));
    EXPECT_EQ(flags, 0u);
    // The new word replaces the old state 0x3 as a whole; its bits are not merged.
    EXPECT_EQ(KVBSimBench::RemoteBoxState(m_Name), 0x01020304u);
}

TEST_F(USBRemoteBox, StickyFlagsAreReportedAtEveryExchange) {
    CUSBRemoteBox box(m_RM, m_Name);
    ASSERT_TRUE(box.Connect());
    KVBSimBench::SetRemoteBoxFlags(m_Name, 0x8, true);
    // One exchange would not tell sticky flags from ordinary ones, so the same value must come
    // back three times.
    for (int i = 0; i < 3; ++i) {
        std::uint32_t flags = 0;
        ASSERT_TRUE(box.UpdateState(0x1, flags));
        EXPECT_EQ(flags, 0x8u);
    }
}

TEST_F(USBRemoteBox, FailedExchangeLeavesNoFlags) {
    CUSBRemoteBox box(m_RM, m_Name);
    ASSERT_TRUE(box.Connect());
    // Unplugged after the connect, so the failure comes from the exchange on an open session.
    KVBSimBench::Unplug(m_Name);
    std::uint32_t flags = 0xFFFFFFFF;
    EXPECT_FALSE(box.UpdateState(0x1, flags));
    EXPECT_EQ(flags, 0u);

    // The second case is a box that was not connected at all. Its flags start at 0x2, so the zero
    // below shows that this early failure clears them too.
    CUSBRemoteBox closed(m_RM, m_Name);
    flags = 0x2;
    EXPECT_FALSE(closed.UpdateState(0x1, flags));
    EXPECT_EQ(flags, 0u);
}

TEST_F(USBRemoteBox, DestructionClosesTheSession) {
    {
        CUSBRemoteBox box(m_RM, m_Name);
        ASSERT_TRUE(box.Connect());
        // Leaves the destructor's work as the sole content of the log.
        KVBSimBench::ClearCommandLog(m_Name);
    }
    EXPECT_EQ(Kinds(Log()), (std::vector<std::string>{"close"}));
    // Closed, so another object can open it exclusively.
    CUSBRemoteBox again(m_RM, m_Name);
    EXPECT_TRUE(again.Connect());
}
