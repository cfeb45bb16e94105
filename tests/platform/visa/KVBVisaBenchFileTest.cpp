// The bench named by KVBTOOL_SIM_BENCH, read at the first VISA call and followed while the
// process runs, as a separate process controlling the bench would use it.
#include "KVBVisaTestClient.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

using namespace KVBVisaTest;

namespace
{
const char* const kUnit = "USB0::0x7E51::0x1C8E::4242::INSTR";

void WriteBench(const std::string& text)
{
    const char* path = std::getenv("KVBTOOL_SIM_BENCH");
    ASSERT_NE(path, nullptr);
    const std::string temporary = std::string(path) + ".tmp";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file << text;
    }
    ASSERT_EQ(std::rename(temporary.c_str(), path), 0);
}

std::string Bench(const std::string& extra)
{
    return R"({"mainUnits": [{"serial": "4242")" + extra + R"(}], "remoteBoxes": []})";
}

std::vector<std::string> FindAll(ViSession rm)
{
    std::vector<std::string> found;
    ViFindList list = VI_NULL;
    ViUInt32 count = 0;
    ViChar desc[VI_FIND_BUFLEN];
    if (viFindRsrc(rm, "?*", &list, &count, desc) != VI_SUCCESS)
        return found;
    found.push_back(desc);
    while (viFindNext(list, desc) == VI_SUCCESS)
        found.push_back(desc);
    viClose(list);
    return found;
}

template <typename Condition>
bool WaitFor(Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < deadline)
    {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}
} // namespace

TEST(BenchFile, ReadAtStartAndFollowed)
{
    WriteBench(Bench(""));
    const ViSession rm = OpenRM();
    EXPECT_EQ(FindAll(rm), std::vector<std::string>{kUnit});
    const ViSession vi = Open(rm, kUnit);
    EXPECT_EQ(Query(vi, "*IDN?"), "Vorquell,RQ7310,4242,2.4.1\n");

    // A remote start and a fault written into the file reach the running unit and its session.
    WriteBench(Bench(R"(, "remoteStartPresses": 1, "faults": {"stickyErrorBit": true})"));
    EXPECT_TRUE(WaitFor([&] { return Query(vi, ":STAT:OPER:BIT12:EVEN?") == "128\n"; }));
    ViUInt16 stb = 0;
    EXPECT_EQ(viReadSTB(vi, &stb), VI_SUCCESS);
    EXPECT_EQ(stb & 0x04, 0x04);

    // A malformed file is ignored.
    WriteBench("{ not json");
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    EXPECT_EQ(FindAll(rm), std::vector<std::string>{kUnit});

    // Unplugged through the file.
    WriteBench(Bench(R"(, "remoteStartPresses": 1, "plugged": false)"));
    EXPECT_TRUE(WaitFor([&] { return FindAll(rm).empty(); }));
    EXPECT_EQ(Write(vi, "*OPC?"), VI_ERROR_CONN_LOST);
    WriteBench(Bench(R"(, "remoteStartPresses": 1)"));
    EXPECT_TRUE(WaitFor([&] { return FindAll(rm).size() == 1; }));
    viClose(rm);
}
