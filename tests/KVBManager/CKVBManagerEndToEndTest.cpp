// The whole instrument side headless, as the application runs it: the manager is started (sync,
// subscribe, operate), the default bench is found and connected, it measures continuously for a
// few seconds, the correction table is written and read back in RAM and in the probe array's
// memory, then the instrument is disconnected and the manager stopped. Run under the sanitizers
// this also shows every notification and snapshot freed and no data race.
#include "CManagerOnBench.h"

#include <chrono>
#include <string>
#include <vector>

using KVBSim::KVBSimBench;
using VQL::CInstrumentCatalog;
using namespace std::chrono_literals;

namespace {

class EndToEnd : public CManagerOnBench
{
};

TEST_F(EndToEnd, FindConnectMeasureNormalizeDisconnectStop)
{
    KVBSimBench::SetAcquisitionPeriodMs(MainUnit(), 40);
    StartManager();

    // The user interface connects the default instrument once it is offered.
    const sConnection connection = WaitForMainUnit();
    ASSERT_EQ(connection.Interface, CInstrumentCatalog::kInterfaceUSB);
    ASSERT_NO_FATAL_FAILURE(Connect());
    const VQL::CInstrumentCatalog::sInstrumentInformation info = m_Infos.Values().back();
    EXPECT_EQ(info.Connection.Resource, MainUnit());
    const sProbeArrayInformation pa = m_PAs.Values().back();
    EXPECT_EQ(pa.Type, CInstrumentCatalog::kKVB8230);
    EXPECT_EQ(pa.SerialNumber, "1234");
    ASSERT_EQ(pa.ProbeList.size(), 32u);

    // Continuous measurement of the whole array for a few seconds.
    sInstrumentState measure = Measure(CInstrumentCatalog::kRepeatContinuous);
    measure.FreqMin = pa.FreqMin;
    measure.FreqMax = pa.FreqMax;
    const std::size_t results = m_MeasResults.Count();
    m_Catalog.InstrumentState.Set(measure);
    std::this_thread::sleep_for(3s);
    m_Catalog.InstrumentState.Set(sInstrumentState());
    ASSERT_TRUE(WaitReady());
    const std::vector<sMeasurementResults> measured = m_MeasResults.Values();
    ASSERT_GE(measured.size(), results + 20);
    std::uint64_t previous = 0;
    for (std::size_t i = results; i < measured.size(); ++i)
    {
        ASSERT_EQ(measured[i].Measurements.size(), 32u) << "result " << i;
        EXPECT_GT(measured[i].Timestamp, previous);
        previous = measured[i].Timestamp;
        for (std::size_t k = 0; k < 32; ++k)
        {
            EXPECT_EQ(measured[i].Measurements[k].ProbeNumber, k + 1);
            EXPECT_NEAR(measured[i].Measurements[k].Frequency, pa.FreqCentral, 0.05);
            EXPECT_EQ(measured[i].Measurements[k].NbValid, 1u);
        }
    }

    // The correction table, written and read back in RAM and in the probe array.
    std::vector<float> corrections;
    for (int k = 0; k < 32; ++k)
        corrections.push_back(0.25F * static_cast<float>(k - 16));
    auto request = [&](std::int32_t access, const std::vector<float>& values) {
        sNormalization normalization;
        normalization.Access = access;
        normalization.Values = values;
        const std::size_t answers = m_NormResults.Count() + m_Errors.Count();
        m_Catalog.NormalizationRequest.Set(normalization);
        EXPECT_TRUE(m_Logs.WaitFor([&](const auto&) { return m_NormResults.Count() + m_Errors.Count() > answers; }));
        return m_NormResults.Values().back();
    };
    EXPECT_EQ(request(CInstrumentCatalog::kWriteRAM, corrections).Access, CInstrumentCatalog::kWriteRAM);
    const sNormalization ram = request(CInstrumentCatalog::kReadRAM, {});
    EXPECT_EQ(ram.Access, CInstrumentCatalog::kReadRAM);
    ASSERT_EQ(ram.Values.size(), 32u);
    EXPECT_EQ(request(CInstrumentCatalog::kWriteROM, corrections).Access, CInstrumentCatalog::kWriteROM);
    const sNormalization rom = request(CInstrumentCatalog::kReadROM, {});
    EXPECT_EQ(rom.Access, CInstrumentCatalog::kReadROM);
    ASSERT_EQ(rom.Values.size(), 32u);
    for (std::size_t k = 0; k < 32; ++k)
    {
        EXPECT_FLOAT_EQ(ram.Values[k], corrections[k]);
        EXPECT_FLOAT_EQ(rom.Values[k], corrections[k]);
    }
    EXPECT_TRUE(WaitReady());

    // Disconnected: no instrument, no probe array, back to looking for instruments.
    const std::size_t infos = m_Infos.Count();
    m_Catalog.InstrumentCurrent.Set(sConnection());
    ASSERT_GE(m_Infos.WaitForValue([](const auto& i) { return i.Type == CInstrumentCatalog::kNoInstrument; }, infos), 0);
    ASSERT_TRUE(m_PAs.WaitFor([](const auto& p) { return !p.empty() && p.back().ProbeList.empty(); }));
    ASSERT_TRUE(m_Statuses.WaitFor(
        [](const auto& s) { return !s.empty() && s.back().State == CInstrumentCatalog::kWaitingForPA; }));

    m_Manager->Stop();
    // Stopped for good: nothing is written any more.
    const std::size_t logs = m_Logs.Count();
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(m_Logs.Count(), logs);
    EXPECT_EQ(m_Errors.Count(), 0u);
    m_Manager.reset();
}

} // namespace
