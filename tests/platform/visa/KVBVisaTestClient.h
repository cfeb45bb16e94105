#ifndef KVBTOOL_KVBVISATESTCLIENT_H
#define KVBTOOL_KVBVISATESTCLIENT_H

#include <KVBSimBench.h>
#include <visa.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

// A minimal VISA client for the tests: what any program talking SCPI over VISA does.
namespace KVBVisaTest
{

inline const char* const kMainUnit = "USB0::0x7E51::0x1C8E::73100042::INSTR";
inline const char* const kRemoteBox = "USB0::0x7E51::0x2B94::29400007::RAW";

inline ViSession OpenRM()
{
    ViSession rm = VI_NULL;
    EXPECT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
    return rm;
}

inline ViSession Open(ViSession rm, const std::string& resource, ViAccessMode mode = VI_NO_LOCK)
{
    ViSession vi = VI_NULL;
    EXPECT_EQ(viOpen(rm, resource.c_str(), mode, 2000, &vi), VI_SUCCESS) << resource;
    return vi;
}

inline ViStatus Write(ViSession vi, const std::string& text)
{
    ViUInt32 written = 0;
    const ViStatus status =
        viWrite(vi, reinterpret_cast<ViConstBuf>(text.data()), static_cast<ViUInt32>(text.size()), &written);
    if (status == VI_SUCCESS)
    {
        EXPECT_EQ(written, text.size());
    }
    return status;
}

// Reads one whole reply (up to END).
inline std::string ReadReply(ViSession vi, ViStatus* last = nullptr)
{
    std::string reply;
    for (;;)
    {
        ViByte buffer[4096];
        ViUInt32 count = 0;
        const ViStatus status = viRead(vi, buffer, sizeof buffer, &count);
        reply.append(reinterpret_cast<const char*>(buffer), count);
        if (last)
            *last = status;
        if (status != VI_SUCCESS_MAX_CNT)
            return reply;
    }
}

// Waits (at most `timeoutMs`) until the status byte has one of `bits`; returns the last byte.
inline ViUInt16 WaitStb(ViSession vi, ViUInt16 bits, int timeoutMs = 3000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    ViUInt16 stb = 0;
    while (std::chrono::steady_clock::now() < deadline)
    {
        if (viReadSTB(vi, &stb) == VI_SUCCESS && (stb & bits))
            return stb;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return stb;
}

// Sends a message and returns the reply (empty when none arrives).
inline std::string Query(ViSession vi, const std::string& text)
{
    if (Write(vi, text) != VI_SUCCESS)
        return std::string();
    const ViUInt16 stb = WaitStb(vi, 0x10, 2000);
    if (!(stb & 0x10))
        return std::string();
    return ReadReply(vi);
}

// Drains the error queue into "code,"text"" lines.
inline std::vector<std::string> Errors(ViSession vi)
{
    std::vector<std::string> errors;
    for (int i = 0; i < 20; ++i)
    {
        ViUInt16 stb = 0;
        if (viReadSTB(vi, &stb) != VI_SUCCESS || !(stb & 0x04))
            break;
        std::string reply = Query(vi, ":SYST:ERR?");
        if (!reply.empty() && reply.back() == '\n')
            reply.pop_back();
        errors.push_back(reply);
    }
    return errors;
}

// Resets the bench around each test.
class BenchTest : public ::testing::Test
{
protected:
    void SetUp() override { KVBSim::KVBSimBench::ResetToDefault(); }
    void TearDown() override { KVBSim::KVBSimBench::ResetToDefault(); }
};

} // namespace KVBVisaTest

#endif
