// Test fixture of the instrument manager with its real threads, the real controller and driver,
// against the simulated bench. The user interface's side is played by the test: it writes the
// four command variables of the instrument catalog and records every write of the others.
#pragma once

#include "CKVBManager.h"

#include "CCatalogRecorder.h"
#include "CInstrumentCatalog.h"
#include "CKVBController.h"
#include "CKVBManagerCatalog.h"
#include "CRQ7310Instrument.h"
#include "CVISAResourceManager.h"

#include <KVBSimBench.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace VQL {

// Reaches the manager's private parts that a test needs: the pure resource filter, the embedded
// manager catalog (to record and to play controller events) and the controller.
class CKVBManagerTestAccess
{
public:
    static tResourceMap ParseResourceList(const Instrument::CParsedResourceList& resources,
                                          const CInstrumentCatalog::sKVB5130SerialPortSettings& settings)
    {
        return CKVBManager::l_ParseResourceList(resources, settings);
    }
    static CKVBManagerCatalog& Catalog(CKVBManager& manager) { return manager.m_ManagerCatalog; }
    static CKVBController& Controller(CKVBManager& manager) { return manager.m_Controller; }
};

} // namespace VQL

namespace KVBManagerTest {

using KVBSim::KVBSimBench;
using VQL::CInstrumentCatalog;
using VQL::CKVBManager;
using VQL::CKVBManagerCatalog;
using VQL::CKVBManagerTestAccess;
using VQL::Instrument::CParsedResourceList;
using VQL::Instrument::CRQ7310Instrument;
using VQL::Instrument::CVISAResourceManager;
using VQL::Instrument::sParsedResource;
using namespace std::chrono_literals;

using eControllerState = CKVBManagerCatalog::eControllerState;
using sControllerError = CKVBManagerCatalog::sControllerError;
using sControllerPAInfo = CKVBManagerCatalog::sControllerPAInfo;
using sConnection = CInstrumentCatalog::sInstrumentConnection;
using sInstrumentState = CInstrumentCatalog::sInstrumentState;
using sLogMessage = CInstrumentCatalog::sLogMessage;
using sStatus = CInstrumentCatalog::sInstrumentStatus;
using sError = CInstrumentCatalog::sError;

inline const char* const kAbort = ":INIT:CONT 0;:ABOR;*OPC?";
inline const char* const kUnlock = ":SYST:LOCK:REL;*OPC?";

inline bool IsDefault(const CInstrumentCatalog::sInstrumentInformation& info)
{
    return info.Type == CInstrumentCatalog::kNoInstrument && info.SerialNumber.empty() && info.Description.empty() &&
           info.CalibrationDate.empty() && info.Connection.Resource.empty();
}

inline bool IsDefault(const CInstrumentCatalog::sProbeArrayInformation& pa)
{
    return pa.Type == CInstrumentCatalog::kNoProbeArray && pa.SerialNumber.empty() && pa.ProbeList.empty() &&
           std::isnan(pa.FreqMin) && std::isnan(pa.FreqMax) && std::isnan(pa.FreqCentral) && std::isnan(pa.GyroRatio);
}

inline sInstrumentState State(std::int32_t mode, std::int32_t repeat = CInstrumentCatalog::kRepeatSingle)
{
    sInstrumentState state;
    state.OperatingMode = mode;
    state.RepeatMode = repeat;
    return state;
}

inline CInstrumentCatalog::sProbeArrayInformation TwoProbeArray()
{
    CInstrumentCatalog::sProbeArrayInformation pa;
    pa.Type = CInstrumentCatalog::kKVB8230;
    pa.SerialNumber = "77";
    pa.ProbeList.resize(2);
    pa.ProbeList[0].ProbeNumber = 1;
    pa.ProbeList[1].ProbeNumber = 2;
    return pa;
}

// Holds the manager's thread inside the next trace with the given text, once armed, until
// released, so that the test can produce an event while the manager is about to handle a request.
// Subscribed for good: it must outlive every writer of the log variable.
class CManagerGate
{
public:
    explicit CManagerGate(VQL::InstrumentCatalogInterface::CVariable<sLogMessage>& logMessage)
        : m_Observer(logMessage),
          m_Notifier([this](VQL::InstrumentCatalogInterface::CAsyncNotification* n) { l_Take(n); })
    {
        m_Observer.Subscribe(&m_Notifier);
    }
    ~CManagerGate() { Release(); }

    void Arm(const std::string& trace)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Trace = trace;
        m_Armed = true;
        m_Reached = false;
        m_Released = false;
    }
    bool WaitReached()
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        return m_Changed.wait_for(lock, 5s, [this] { return m_Reached; });
    }
    void Release()
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Released = true;
        }
        m_Changed.notify_all();
    }

private:
    void l_Take(VQL::InstrumentCatalogInterface::CAsyncNotification* notification)
    {
        std::unique_ptr<VQL::InstrumentCatalogInterface::CAsyncNotification> owned(notification);
        const auto& snapshot = static_cast<const VQL::InstrumentCatalogInterface::CAsyncSnapshotNotification&>(*owned);
        std::unique_lock<std::mutex> lock(m_Mutex);
        if (!m_Armed || snapshot.SnapshotAs<sLogMessage>().Message != m_Trace)
            return;
        m_Armed = false;
        m_Reached = true;
        m_Changed.notify_all();
        // Bounded, so that a failing test cannot hang the manager.
        m_Changed.wait_for(lock, 5s, [this] { return m_Released; });
    }

    VQL::InstrumentCatalogInterface::CObserver<sLogMessage> m_Observer;
    VQL::InstrumentCatalogInterface::CAsyncSnaphsotNotifier m_Notifier;
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    std::string m_Trace;
    bool m_Armed = false;
    bool m_Reached = false;
    bool m_Released = false;
};

class Manager : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KVBSimBench::ResetToDefault();
        m_MainUnit = KVBSimBench::Resources().front();
        char pattern[] = "/tmp/kvb-manager-XXXXXX";
        const char* folder = mkdtemp(pattern);
        ASSERT_NE(folder, nullptr);
        m_Folder = folder;
        m_DefaultScript = m_Folder + "/DefaultCommandScript.scs";
        std::ofstream(m_DefaultScript) << "*CLS\n";
    }

    void TearDown() override
    {
        m_Manager.reset();
        KVBSimBench::ResetToDefault();
        std::error_code ignored;
        std::filesystem::remove_all(m_Folder, ignored);
    }

    // A bench whose acquisitions and searches are quick, for tests that run many of them.
    static void LoadQuickBench()
    {
        KVBSimBench::LoadJson(R"({"mainUnits": [{"serial": "73100042", "acquisitionPeriodMs": 20,
                                  "searchDurationMs": 150}]})");
    }

    void StartManager(const std::string& serialPort = "COM3")
    {
        CInstrumentCatalog::sKVB5130SerialPortSettings settings;
        settings.Port = serialPort;
        m_Catalog.KVB5130SerialSettings.Set(settings);
        m_Manager = std::make_unique<CKVBManager>(m_Catalog, m_DefaultScript, m_Folder);
        CKVBManagerCatalog& managerCatalog = CKVBManagerTestAccess::Catalog(*m_Manager);
        m_States = std::make_unique<CCatalogRecorder<eControllerState>>(managerCatalog.ControllerState);
        m_Operating = std::make_unique<CCatalogRecorder<bool>>(managerCatalog.InstrumentOperating);
        m_Manager->SyncControls();
        m_Manager->SyncObservers();
        m_Manager->Subscribe();
        ASSERT_TRUE(m_Manager->Operate());
    }

    CKVBManagerCatalog& ManagerCatalog() { return CKVBManagerTestAccess::Catalog(*m_Manager); }

    // The offered connection of the default main unit, once the manager has published it.
    sConnection WaitForMainUnit()
    {
        sConnection found;
        EXPECT_TRUE(m_Lists.WaitFor([&](const auto& lists) {
            if (lists.empty())
                return false;
            for (const sConnection& c : lists.back())
                if (c.Resource == m_MainUnit)
                {
                    found = c;
                    return true;
                }
            return false;
        }));
        return found;
    }

    // Connects the default main unit and waits for the probe-array scan; with withProbeArray
    // also until the unit's probe array has been published and the status is ready.
    void Connect(bool withProbeArray = true)
    {
        const sConnection connection = WaitForMainUnit();
        const std::size_t infos = m_Infos.Count();
        const std::size_t states = m_States->Count();
        const std::size_t statuses = m_Statuses.Count();
        m_Catalog.InstrumentCurrent.Set(connection);
        ASSERT_GE(m_Infos.WaitForValue([](const auto& i) { return i.Type == CInstrumentCatalog::kRQ7310; }, infos), 0);
        ASSERT_GE(m_States->WaitForValue([](eControllerState s) { return s == CKVBManagerCatalog::kScanPA; }, states), 0);
        if (withProbeArray)
        {
            ASSERT_GE(m_Statuses.WaitForValue([](const sStatus& s) { return s.State == CInstrumentCatalog::kReady; }, statuses), 0);
        }
    }

    void Disconnect()
    {
        const std::size_t states = m_States->Count();
        m_Catalog.InstrumentCurrent.Set(sConnection());
        ASSERT_GE(m_States->WaitForValue([](eControllerState s) { return s == CKVBManagerCatalog::kScanResources; }, states), 0);
    }

    std::size_t Traces(const std::string& message) const
    {
        return m_Logs.CountIf([&](const sLogMessage& m) { return m.Message == message; });
    }

    // Waits until the controller state has been stable for the given time and returns it.
    eControllerState SettledState(std::chrono::milliseconds quiet = 200ms)
    {
        std::size_t count = m_States->Count();
        for (int i = 0; i < 50; ++i)
        {
            std::this_thread::sleep_for(quiet);
            const std::size_t now = m_States->Count();
            if (now == count)
                break;
            count = now;
        }
        return m_States->Values().back();
    }

    std::string m_MainUnit;
    std::string m_Folder;
    std::string m_DefaultScript;
    CInstrumentCatalog m_Catalog;
    CCatalogRecorder<CInstrumentCatalog::tInstrumentList> m_Lists{m_Catalog.InstrumentList};
    CCatalogRecorder<CInstrumentCatalog::sInstrumentInformation> m_Infos{m_Catalog.InstrumentInformation};
    CCatalogRecorder<CInstrumentCatalog::sInstrumentConfiguration> m_Configs{m_Catalog.InstrumentConfiguration};
    CCatalogRecorder<CInstrumentCatalog::sProbeArrayInformation> m_PAs{m_Catalog.PAInformation};
    CCatalogRecorder<CInstrumentCatalog::sProbeArrayAngle> m_Angles{m_Catalog.PAAngle};
    CCatalogRecorder<sStatus> m_Statuses{m_Catalog.InstrumentStatus};
    CCatalogRecorder<CInstrumentCatalog::eRemoteBoxTrigger> m_Triggers{m_Catalog.RemoteBoxTrigger};
    CCatalogRecorder<CInstrumentCatalog::sSearchResult> m_SearchResults{m_Catalog.SearchResult};
    CCatalogRecorder<CInstrumentCatalog::sMeasurementResults> m_MeasResults{m_Catalog.MeasurementResults};
    CCatalogRecorder<sError> m_Errors{m_Catalog.Error};
    CCatalogRecorder<sLogMessage> m_Logs{m_Catalog.LogMessage};
    CManagerGate m_Gate{m_Catalog.LogMessage};
    // Subscribed to the manager's own catalog: destroyed after the manager.
    std::unique_ptr<CCatalogRecorder<eControllerState>> m_States;
    std::unique_ptr<CCatalogRecorder<bool>> m_Operating;
    std::unique_ptr<CKVBManager> m_Manager;
};


} // namespace KVBManagerTest
