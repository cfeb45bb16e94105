// Sessions, search, parsing, attributes, locks and time-outs through the VISA C interface.
#include "KVBVisaTestClient.h"

#include <atomic>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

using namespace KVBVisaTest;
using KVBSim::KVBSimBench;

namespace
{
class SessionTest : public BenchTest
{
};

std::vector<std::string> Find(ViSession rm, const std::string& expression, ViStatus* status = nullptr)
{
    std::vector<std::string> found;
    ViFindList list = VI_NULL;
    ViUInt32 count = 0;
    ViChar desc[VI_FIND_BUFLEN];
    const ViStatus first = viFindRsrc(rm, expression.c_str(), &list, &count, desc);
    if (status)
        *status = first;
    if (first != VI_SUCCESS)
        return found;
    found.push_back(desc);
    for (ViUInt32 i = 1; i < count; ++i)
    {
        EXPECT_EQ(viFindNext(list, desc), VI_SUCCESS);
        found.push_back(desc);
    }
    EXPECT_EQ(viFindNext(list, desc), VI_ERROR_RSRC_NFOUND);
    EXPECT_EQ(viClose(list), VI_SUCCESS);
    return found;
}
} // namespace

TEST_F(SessionTest, IdentificationAndCompletionQuery)
{
    const ViSession rm = OpenRM();
    const ViSession vi = Open(rm, kMainUnit, VI_EXCLUSIVE_LOCK);
    EXPECT_EQ(Query(vi, "*IDN?"), "Vorquell,RQ7310,73100042,2.4.1\n");
    EXPECT_EQ(Query(vi, "*CLS;*OPC?"), "1\n");
    EXPECT_EQ(Query(vi, "*IDN?;*OPC?"), "Vorquell,RQ7310,73100042,2.4.1;1\n");
    EXPECT_EQ(viClose(vi), VI_SUCCESS);
    EXPECT_EQ(viClose(rm), VI_SUCCESS);
}

TEST_F(SessionTest, SearchDefaultBench)
{
    const ViSession rm = OpenRM();
    EXPECT_EQ(Find(rm, "?*"), (std::vector<std::string>{kMainUnit, kRemoteBox}));
    EXPECT_EQ(Find(rm, "?*INSTR"), (std::vector<std::string>{kMainUnit}));
    EXPECT_EQ(Find(rm, "USB[0-9]+::0x7E51::0x2B94::[0-9]+::RAW"), (std::vector<std::string>{kRemoteBox}));
    EXPECT_EQ(Find(rm, "usb?*::0x7e51::0x1c8e::?*"), (std::vector<std::string>{kMainUnit}));
    EXPECT_EQ(Find(rm, "USB0::0x7E51::0x1C8E::7310004[^2]::INSTR"), std::vector<std::string>{});
    EXPECT_EQ(Find(rm, "(ASRL|TCPIP)?*"), std::vector<std::string>{});
    ViStatus status = VI_SUCCESS;
    Find(rm, "GPIB?*", &status);
    EXPECT_EQ(status, VI_ERROR_RSRC_NFOUND);
    Find(rm, "*", &status);
    EXPECT_EQ(status, VI_ERROR_INV_EXPR);
    Find(rm, "USB[0-9", &status);
    EXPECT_EQ(status, VI_ERROR_INV_EXPR);
    EXPECT_EQ(viClose(rm), VI_SUCCESS);
}
