// Test fixture: the instrument manager started as the application starts it (sync, subscribe,
// operate), with its real threads, the real controller and driver, against the simulated bench.
// The test plays the user interface: it writes the command variables of the instrument catalog
// and records every write of the others. Configuration scripts live in a fresh temporary folder.
#pragma once

#include "CCatalogRecorder.h"
#include "CInstrumentCatalog.h"
#include "CKVBManager.h"

#include <KVBSimBench.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class CManagerOnBench : public ::testing::Test
{
public:
    using sConnection = VQL::CInstrumentCatalog::sInstrumentConnection;
    using sInstrumentState = VQL::CInstrumentCatalog::sInstrumentState;
    using sLogMessage = VQL::CInstrumentCatalog::sLogMessage;
    using sError = VQL::CInstrumentCatalog::sError;
    using sStatus = VQL::CInstrumentCatalog::sInstrumentStatus;
    using sNormalization = VQL::CInstrumentCatalog::sNormalization;
    using sProbeArrayInformation = VQL::CInstrumentCatalog::sProbeArrayInformation;
    using sMeasurementResults = VQL::CInstrumentCatalog::sMeasurementResults;
    using sSearchResult = VQL::CInstrumentCatalog::sSearchResult;

    static constexpr const char* kDefaultScriptName = "DefaultCommandScript.scs";

    static sInstrumentState State(std::int32_t mode, std::int32_t repeat = VQL::CInstrumentCatalog::kRepeatSingle)
    {
        sInstrumentState state;
        state.OperatingMode = mode;
        state.RepeatMode = repeat;
        return state;
    }

    static sInstrumentState Measure(std::int32_t repeat = VQL::CInstrumentCatalog::kRepeatSingle)
    {
        return State(VQL::CInstrumentCatalog::kOperatingMeasure, repeat);
    }

    static sInstrumentState Search(std::int32_t repeat = VQL::CInstrumentCatalog::kRepeatSingle)
    {
        return State(VQL::CInstrumentCatalog::kOperatingSearch, repeat);
    }

protected:

    void SetUp() override
    {
        KVBSim::KVBSimBench::ResetToDefault();
        char pattern[] = "/tmp/kvb-manager-test-XXXXXX";
        const char* folder = mkdtemp(pattern);
        ASSERT_NE(folder, nullptr);
        m_Folder = folder;
        m_ScriptFolder = m_Folder + "/scripts";
        std::filesystem::create_directory(m_ScriptFolder);
        m_DefaultScript = m_Folder + "/" + kDefaultScriptName;
        WriteFile(m_DefaultScript, "*CLS\n");
    }

    void TearDown() override
    {
        m_Manager.reset();
        KVBSim::KVBSimBench::ResetToDefault();
        std::error_code ignored;
        std::filesystem::remove_all(m_Folder, ignored);
    }

    static void WriteFile(const std::string& path, const std::string& content)
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file << content;
    }

    static std::string MainUnit() { return KVBSim::KVBSimBench::Resources().front(); }

    // A bench of one main unit (the given JSON members added to its defaults) and one remote box.
    static void LoadBench(const std::string& mainUnitMembers)
    {
        KVBSim::KVBSimBench::LoadJson(R"({"mainUnits": [{"serial": "73100042")" +
                                      (mainUnitMembers.empty() ? std::string() : ", " + mainUnitMembers) +
                                      R"(}], "remoteBoxes": [{"serial": "29400007"}]})");
    }

    void StartManager()
    {
        m_Manager = std::make_unique<VQL::CKVBManager>(m_Catalog, m_DefaultScript, m_ScriptFolder);
        m_Manager->SyncControls();
        m_Manager->SyncObservers();
        m_Manager->Subscribe();
        ASSERT_TRUE(m_Manager->Operate());
    }

    // The offered connection of the bench's main unit, once the manager has published it.
    sConnection WaitForMainUnit()
    {
        const std::string resource = MainUnit();
        sConnection found;
        EXPECT_TRUE(m_Lists.WaitFor([&](const auto& lists) {
            if (lists.empty())
                return false;
            for (const sConnection& c : lists.back())
            {
                if (c.Resource == resource)
                {
                    found = c;
                    return true;
                }
            }
            return false;
        }));
        return found;
    }

    // Starts the manager if needed and connects the main unit; waits for its identification, and
    // for the probe array when one is expected.
    void Connect(bool expectProbeArray = true)
    {
        if (!m_Manager)
            StartManager();
        const sConnection connection = WaitForMainUnit();
        ASSERT_FALSE(connection.Resource.empty());
        const std::size_t infos = m_Infos.Count();
        const std::size_t pas = m_PAs.Count();
        m_Catalog.InstrumentCurrent.Set(connection);
        ASSERT_GE(m_Infos.WaitForValue(
                      [](const auto& i) { return i.Type == VQL::CInstrumentCatalog::kRQ7310; }, infos),
                  0);
        if (expectProbeArray)
        {
            ASSERT_GE(m_PAs.WaitForValue([](const sProbeArrayInformation& pa) { return !pa.ProbeList.empty(); }, pas), 0);
            ASSERT_TRUE(WaitReady());
        }
    }

    bool WaitReady(std::chrono::milliseconds timeout = std::chrono::milliseconds(10000))
    {
        return m_Statuses.WaitFor(
            [](const std::vector<sStatus>& s) { return !s.empty() && s.back().State == VQL::CInstrumentCatalog::kReady; },
            timeout);
    }

    // Runs one single search or measurement to its end (its result and the return to the
    // probe-array scan) and gives the number of results recorded before it.
    std::size_t RunSingle(const sInstrumentState& state)
    {
        const bool search = state.OperatingMode == VQL::CInstrumentCatalog::kOperatingSearch;
        const std::size_t before = search ? m_SearchResults.Count() : m_MeasResults.Count();
        const std::size_t statuses = m_Statuses.Count();
        m_Catalog.InstrumentState.Set(state);
        if (search)
            EXPECT_TRUE(m_SearchResults.WaitFor([&](const auto& r) { return r.size() > before; }));
        else
            EXPECT_TRUE(m_MeasResults.WaitFor([&](const auto& r) { return r.size() > before; }));
        EXPECT_GE(m_Statuses.WaitForValue(
                      [](const sStatus& s) { return s.State == VQL::CInstrumentCatalog::kReady; }, statuses + 1),
                  0);
        return before;
    }

    std::size_t Logs(const std::string& message) const
    {
        return m_Logs.CountIf([&](const sLogMessage& m) { return m.Message == message; });
    }

    // Waits until the probe-array scan has run `ticks` more times.
    bool WaitScanTicks(std::size_t ticks)
    {
        const std::size_t before = Logs("VQL::CKVBController::l_ScanPA");
        return m_Logs.WaitFor(
            [&](const auto&) { return Logs("VQL::CKVBController::l_ScanPA") >= before + ticks; },
            std::chrono::milliseconds(10000));
    }

    // The messages the main unit received from position `from` of its log on.
    static std::vector<std::string> Received(std::size_t from = 0)
    {
        const std::vector<std::string> all = KVBSim::KVBSimBench::ReceivedMessages(MainUnit());
        return from >= all.size() ? std::vector<std::string>() : std::vector<std::string>(all.begin() + from, all.end());
    }

    static std::size_t ReceivedCount() { return KVBSim::KVBSimBench::ReceivedMessages(MainUnit()).size(); }

    std::string m_Folder;
    std::string m_ScriptFolder;
    std::string m_DefaultScript;
    VQL::CInstrumentCatalog m_Catalog;
    CCatalogRecorder<VQL::CInstrumentCatalog::tInstrumentList> m_Lists{m_Catalog.InstrumentList};
    CCatalogRecorder<VQL::CInstrumentCatalog::sInstrumentInformation> m_Infos{m_Catalog.InstrumentInformation};
    CCatalogRecorder<sProbeArrayInformation> m_PAs{m_Catalog.PAInformation};
    CCatalogRecorder<sStatus> m_Statuses{m_Catalog.InstrumentStatus};
    CCatalogRecorder<sSearchResult> m_SearchResults{m_Catalog.SearchResult};
    CCatalogRecorder<sMeasurementResults> m_MeasResults{m_Catalog.MeasurementResults};
    CCatalogRecorder<sNormalization> m_NormResults{m_Catalog.NormalizationResult};
    CCatalogRecorder<VQL::CInstrumentCatalog::eRemoteBoxTrigger> m_Triggers{m_Catalog.RemoteBoxTrigger};
    CCatalogRecorder<sError> m_Errors{m_Catalog.Error};
    CCatalogRecorder<sLogMessage> m_Logs{m_Catalog.LogMessage};
    // Declared last: destroyed (its threads stopped) before anything it writes to.
    std::unique_ptr<VQL::CKVBManager> m_Manager;
};
