// The VISA resource manager, instrument and buffer wrappers against the simulated bench.
#include "CVISABuffer.h"
#include "CVISAInstrument.h"
#include "CVISAResourceManager.h"

#include <KVBSimBench.h>
#include <visa.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace VQL::Instrument;
using KVBSim::KVBSimBench;

namespace {

// Both names must match the bench's default setup, which SetUp restores. They differ in class:
// INSTR for the unit, RAW for the box.
const std::string kUnit = "USB0::0x7E51::0x1C8E::73100042::INSTR";
const std::string kBox = "USB0::0x7E51::0x2B94::29400007::RAW";

// Gives each test a fresh bench and an open manager; tests that need a closed one do without this
// fixture.
class VisaLayer : public ::testing::Test {
protected:
    void SetUp() override {
        KVBSimBench::ResetToDefault();
        ASSERT_TRUE(m_Manager.Initialize());
    }
    CVISAResourceManager m_Manager;
};

}  // namespace

TEST_F(VisaLayer, SearchListsAndParsesEveryResourceInVisaOrder) {
    // Starts with one entry, which would shift every index below if the search appended to the
    // list.
    CParsedResourceList resources(1);  // emptied first
    ASSERT_TRUE(m_Manager.FindResources(resources, "?*"));
    const std::vector<std::string> expected = KVBSimBench::Resources();
    // Fatal, because the loop indexes both lists by the expected size.
    ASSERT_EQ(resources.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(resources[i].Name, expected[i]);
    }
    // The checks in the loop run only for matching names, so without these two flags a list
    // lacking the unit or the box would pass.
    bool unitSeen = false;
    bool boxSeen = false;
    for (const sParsedResource& r : resources) {
        if (r.Name == kUnit) {
            unitSeen = true;
            EXPECT_EQ(r.InterfaceType, VI_INTF_USB);
            EXPECT_EQ(r.InterfaceNumber, 0);
            EXPECT_EQ(r.Class, "INSTR");
            EXPECT_FALSE(r.ExpandedName.empty());
        }
        if (r.Name == kBox) {
            boxSeen = true;
            EXPECT_EQ(r.Class, "RAW");
        }
    }
    EXPECT_TRUE(unitSeen);
    EXPECT_TRUE(boxSeen);

    // The list of names must also be replaced, not extended, to equal the expected one.
    std::vector<std::string> names = {"stale"};
    ASSERT_TRUE(m_Manager.FindResourceNames(names, "?*"));
    EXPECT_EQ(names, expected);
}

TEST_F(VisaLayer, SearchThatMatchesNothingIsAnEmptySuccess) {
    CParsedResourceList resources(2);
    // VISA itself reports a search without matches as an error, VI_ERROR_RSRC_NFOUND; the wrapper
    // is expected to turn that into success with an empty list.
    EXPECT_TRUE(m_Manager.FindResources(resources, "ASRL99::INSTR"));
    EXPECT_TRUE(resources.empty());
    std::vector<std::string> names = {"stale"};
    EXPECT_TRUE(m_Manager.FindResourceNames(names, "GPIB?*"));
    EXPECT_TRUE(names.empty());
}

// Uses no fixture, since the search has to run before Initialize.
TEST(VisaResourceManager, ClosedManagerFailsTheSearchWithVisasStatus) {
    KVBSimBench::ResetToDefault();
    CVISAResourceManager manager;
    CParsedResourceList resources(3);
    EXPECT_FALSE(manager.FindResources(resources, "?*"));
    EXPECT_TRUE(resources.empty());
    // VISA error codes are negative, while VI_SUCCESS is 0 and warnings are positive.
    EXPECT_LT(manager.GetLastStatus(), VI_SUCCESS);
    EXPECT_FALSE(CVISAResourceManager::StatusDescription(0, manager.GetLastStatus()).empty());

    ASSERT_TRUE(manager.Initialize());
    const ViSession session = manager.GetSession();
    EXPECT_NE(session, 0U);
    EXPECT_FALSE(manager.Initialize());  // already open: no second session
    EXPECT_EQ(manager.GetSession(), session);
}

TEST_F(VisaLayer, OpenIsIdempotentAndLocksNest) {
    CVISAInstrument instrument(m_Manager, kUnit);
    EXPECT_FALSE(instrument.Clear());  // not open yet
    ASSERT_TRUE(instrument.Open(VI_NO_LOCK, 1000));
    const ViSession session = instrument.GetSession();
    // Asks for another lock mode and time-out than the first open; the unchanged session shows
    // that no second open took place.
    ASSERT_TRUE(instrument.Open(VI_EXCLUSIVE_LOCK, 5));  // no effect on an open session
    EXPECT_EQ(instrument.GetSession(), session);
    EXPECT_TRUE(instrument.LockExclusive(1000));
    EXPECT_TRUE(instrument.LockExclusive(1000));
    // The nested status proves that the second lock was counted on top of the first, so two
    // unlocks succeed and a third fails.
    EXPECT_EQ(instrument.GetLastStatus(), VI_SUCCESS_NESTED_EXCLUSIVE);
    EXPECT_TRUE(instrument.Unlock());
    EXPECT_TRUE(instrument.Unlock());
    EXPECT_FALSE(instrument.Unlock());
    EXPECT_TRUE(instrument.Clear());
    // Close has to put the session back to 0, after which Clear fails as it did before the first
    // open.
    instrument.Close();
    EXPECT_EQ(instrument.GetSession(), 0U);
    EXPECT_FALSE(instrument.Clear());
}

TEST_F(VisaLayer, ShortWriteFailsAlthoughVisaReportsSuccess) {
    CVISAInstrument instrument(m_Manager, kUnit);
    ASSERT_TRUE(instrument.Open(VI_NO_LOCK, 1000));
    KVBSimBench::SetFaults(kUnit, R"({"shortWrites":1,"shortWriteMissing":1})");
    EXPECT_FALSE(instrument.Write("*CLS;*CLS", 10));
    // The status stays at success, so the failure above must come from comparing the bytes taken
    // with the bytes sent. Callers therefore need the return value, not just the last status.
    EXPECT_EQ(instrument.GetLastStatus(), VI_SUCCESS);
    // The fault covers one write, so the next goes through on the same session.
    EXPECT_TRUE(instrument.Write("*CLS"));
}

TEST_F(VisaLayer, StatusByteReadKeepsTheIoTimeout) {
    CVISAInstrument instrument(m_Manager, kUnit);
    ASSERT_TRUE(instrument.Open(VI_NO_LOCK, 1000));
    // An unusual value, so a time-out put back to some default instead of the former one would be
    // noticed.
    ASSERT_TRUE(instrument.SetTimeout(1234));
    std::uint16_t stb = 0xFFFF;
    ASSERT_TRUE(instrument.ReadSTB(stb));
    // Bit 0x10 means a message is available; no query has been sent, so it must be clear although
    // the variable started with all bits set.
    EXPECT_EQ(stb & 0x10, 0);
    ViUInt32 timeout = 0;
    ASSERT_EQ(viGetAttribute(instrument.GetSession(), VI_ATTR_TMO_VALUE, &timeout), VI_SUCCESS);
    EXPECT_EQ(timeout, 1234U);

    // Two failures are fewer than the five attempts, so the caller does not see them.
    KVBSimBench::SetFaults(kUnit, R"({"stbFailures":2})");  // retried
    EXPECT_TRUE(instrument.ReadSTB(stb));
    KVBSimBench::SetFaults(kUnit, R"({"stbFailures":5})");  // all five attempts fail
    EXPECT_FALSE(instrument.ReadSTB(stb));
    // The time-out must also be put back when the read gives up, or later transfers would run with
    // the wrong one.
    ASSERT_EQ(viGetAttribute(instrument.GetSession(), VI_ATTR_TMO_VALUE, &timeout), VI_SUCCESS);
    EXPECT_EQ(timeout, 1234U);
}

TEST_F(VisaLayer, BufferedReadsAppendAndNeverGrowTheBuffer) {
    CVISAInstrument instrument(m_Manager, kUnit);
    ASSERT_TRUE(instrument.Open(VI_NO_LOCK, 1000));
    ASSERT_TRUE(instrument.SetTimeout(500));
    // The reply is the 14 bytes "190523;191231\n", and the reads below take it in pieces of 4, 0,
    // 2, 4 and 4.
    ASSERT_TRUE(instrument.Write(":SYST:MDAT?;CDAT?"));
    CVISABuffer buffer(4);
    ASSERT_TRUE(instrument.Read(buffer, false));
    EXPECT_EQ(std::string(buffer.Begin(), buffer.End()), "1905");
    ASSERT_TRUE(instrument.Read(buffer, true));  // full: asks for nothing
    EXPECT_EQ(buffer.Size(), 4U);
    EXPECT_EQ(buffer.Capacity(), 4U);
    // Keeps "19" and frees two places, so the appending read takes "23" and makes "1923".
    buffer.Resize(2);
    ASSERT_TRUE(instrument.Read(buffer, true));
    EXPECT_EQ(std::string(buffer.Begin(), buffer.End()), "1923");
    // Without append the buffer is filled from its start again, so the next four bytes replace the
    // old content.
    ASSERT_TRUE(instrument.Read(buffer, false));
    EXPECT_EQ(std::string(buffer.Begin(), buffer.End()), ";191");

    std::uint8_t rest[16] = {};
    std::uint32_t got = 0;
    ASSERT_TRUE(instrument.Read(rest, sizeof rest, got));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(rest), got), "231\n");
    // The reply is used up, so this read runs into the 500 ms time-out set above; the count must
    // then be 0, not the 4 left from before.
    EXPECT_FALSE(instrument.Read(rest, sizeof rest, got));  // nothing left: time-out
    EXPECT_EQ(got, 0U);
}

TEST(VisaBuffer, ReserveNeverShrinksAndResizeGrows) {
    CVISABuffer buffer(8);
    EXPECT_EQ(buffer.Size(), 0U);
    buffer.Reserve(4);
    EXPECT_EQ(buffer.Capacity(), 8U);
    buffer.Resize(12);
    EXPECT_EQ(buffer.Capacity(), 12U);
    EXPECT_EQ(buffer.Size(), 12U);
    // Bytes gained by growing must read as zero, not as leftover memory.
    for (std::size_t i = 0; i < 12; ++i) {
        EXPECT_EQ(buffer.Data()[i], 0);
    }
    buffer.Resize(3);
    // Shrinking moves the end and keeps the storage, so a buffer can be reused without allocating
    // again.
    EXPECT_EQ(buffer.Capacity(), 12U);
    EXPECT_EQ(buffer.End() - buffer.Begin(), 3);
}
