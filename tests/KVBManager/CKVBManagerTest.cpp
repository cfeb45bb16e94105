// The instrument manager: offered resources, start-up, connecting and disconnecting, status
// mapping, error forwarding and remote starts.
#include "CManagerFixture.h"

namespace {

using namespace KVBManagerTest;
// ---- resources ------------------------------------------------------------------------------

struct sResourceRow
{
    std::string Name;
    // The VISA interface type: 7 is USB, 6 TCP/IP, 4 serial, 1 GPIB, 2 VXI and 5 PXI. The last
    // three are not offered in the rows below.
    std::int32_t InterfaceType;
    std::string Class;
    // The port from the serial settings, not a property of the resource. It decides about serial
    // resources and has no effect on the USB and TCP/IP rows.
    std::string Port;
    const char* DisplayName;  // null: not offered
};

// Each row parses a list of one resource, so the result is either empty or exactly that resource
// with its display name. The name match is strict: USB identifiers in lower case, an extra USB
// field, or a TCP/IP name without its device part are not offered.
TEST(ManagerResources, OfferedResources)
{
    // A serial number counts by its low eight bits: 259 is 256 + 3, so ASRL259 matches COM3 and
    // ASRL3 matches COM259. 4294967299 is 2^32 + 3 and would also end in 3, but it does not fit in
    // 32 bits and is not offered. Device paths match by the name after /dev/, so ttyS1 does not
    // match ttyS0, and a path that climbs out with ".." is refused even when the port repeats it.
    const std::vector<sResourceRow> rows = {
        {"USB0::0x7E51::0x1C8E::123::INSTR", 7, "INSTR", "COM3", "RQ7310 123"},
        {"USB3::0x7E51::0x1C8E::123::INSTR", 7, "INSTR", "COM3", "RQ7310 123"},
        {"USB0::0x7e51::0x1C8E::123::INSTR", 7, "INSTR", "COM3", nullptr},
        {"USB0::0x7E51::0x1c8e::123::INSTR", 7, "INSTR", "COM3", nullptr},
        {"USB0::0x7E51::0x2B94::123::INSTR", 7, "INSTR", "COM3", nullptr},
        {"USB0::0x7E51::0x1C8E::123::0::INSTR", 7, "INSTR", "COM3", nullptr},
        {"USB0::0x7E51::0x1C8E::29400007::RAW", 7, "RAW", "COM3", nullptr},
        {"USB0::0x7E51::0x2B94::29400007::RAW", 7, "RAW", "COM3", nullptr},
        {"TCPIP0::10.0.0.5::inst0::INSTR", 6, "INSTR", "COM3", "10.0.0.5"},
        {"TCPIP0::10.0.0.5::5025::SOCKET", 6, "SOCKET", "COM3", nullptr},
        {"TCPIP0::10.0.0.5::INSTR", 6, "INSTR", "COM3", nullptr},
        {"ASRL3::INSTR", 4, "INSTR", "COM3", "INSTR - COM3"},
        {"ASRL4::INSTR", 4, "INSTR", "COM3", nullptr},
        {"ASRL3::INSTR", 4, "INSTR", "COM259", "INSTR - COM3"},
        {"ASRL259::INSTR", 4, "INSTR", "COM3", "INSTR - COM3"},
        {"ASRL3::INSTR", 4, "INSTR", "COM3 ", nullptr},
        {"ASRL3::INSTR", 4, "INSTR", "com3", nullptr},
        {"ASRL3::INSTR", 4, "INSTR", "COM", nullptr},
        {"ASRL3::INSTR", 4, "INSTR", "", nullptr},
        {"ASRLx::INSTR", 4, "INSTR", "COM3", nullptr},
        {"ASRL::INSTR", 4, "INSTR", "COM3", nullptr},
        {"ASRL4294967299::INSTR", 4, "INSTR", "COM3", nullptr},
        {"ASRL/dev/ttyUSB0::INSTR", 4, "INSTR", "ttyUSB0", "INSTR - ttyUSB0"},
        {"ASRL/dev/ttyS0::INSTR", 4, "INSTR", "ttyS0", "INSTR - ttyS0"},
        {"ASRL/dev/ttyACM0::INSTR", 4, "INSTR", "ttyACM0", "INSTR - ttyACM0"},
        {"ASRL/dev/ttyS1::INSTR", 4, "INSTR", "ttyS0", nullptr},
        {"ASRL/dev/ttyS0::INSTR", 4, "INSTR", "COM3", nullptr},
        {"ASRL3::INSTR", 4, "INSTR", "ttyS2", nullptr},
        {"ASRL/dev/../etc/x::INSTR", 4, "INSTR", "../etc/x", nullptr},
        {"ASRL/dev/ttyS0::INSTR", 4, "INSTR", "", nullptr},
        {"GPIB0::5::INSTR", 1, "INSTR", "COM3", nullptr},
        {"VXI0::1::INSTR", 2, "INSTR", "COM3", nullptr},
        {"PXI0::1::INSTR", 5, "INSTR", "COM3", nullptr},
        {"INSTR", 7, "INSTR", "COM3", nullptr},
    };
    for (const sResourceRow& row : rows)
    {
        SCOPED_TRACE(row.Name + " with port \"" + row.Port + "\"");
        CParsedResourceList list{sParsedResource(row.Name, row.InterfaceType, 0, row.Class, row.Name, "")};
        CInstrumentCatalog::sKVB5130SerialPortSettings settings;
        settings.Port = row.Port;
        const VQL::tResourceMap map = CKVBManagerTestAccess::ParseResourceList(list, settings);
        if (row.DisplayName == nullptr)
        {
            EXPECT_TRUE(map.empty());
            continue;
        }
        // Exactly one entry is required before it is indexed. The entry must carry the full
        // resource name as key and the parsed record unchanged.
        ASSERT_EQ(map.size(), 1u);
        EXPECT_EQ(map[0].first, row.Name);
        EXPECT_EQ(map[0].second.DisplayName, row.DisplayName);
        EXPECT_EQ(map[0].second.ParsedResource, list[0]);
    }
}

TEST(ManagerResources, KeepsVisaOrderAndTheFirstOfTwoEqualNames)
{
    // The second and fourth entries share one resource name and differ in interface number, 0 and
    // 1. Five resources therefore give four entries, and neither names nor interface types are
    // sorted.
    const CParsedResourceList list{
        sParsedResource("TCPIP0::host-b::inst0::INSTR", 6, 0, "INSTR", "", ""),
        sParsedResource("USB0::0x7E51::0x1C8E::9::INSTR", 7, 0, "INSTR", "", ""),
        sParsedResource("TCPIP0::host-a::inst0::INSTR", 6, 0, "INSTR", "", ""),
        sParsedResource("USB0::0x7E51::0x1C8E::9::INSTR", 7, 1, "INSTR", "second", ""),
        sParsedResource("ASRL1::INSTR", 4, 1, "INSTR", "", ""),
    };
    CInstrumentCatalog::sKVB5130SerialPortSettings settings;
    settings.Port = "COM1";
    const VQL::tResourceMap map = CKVBManagerTestAccess::ParseResourceList(list, settings);
    ASSERT_EQ(map.size(), 4u);
    EXPECT_EQ(map[0].second.DisplayName, "host-b");
    EXPECT_EQ(map[1].second.DisplayName, "RQ7310 9");
    // Interface number 0 identifies the first of the two equal names. Had the later one replaced
    // it, this would be 1.
    EXPECT_EQ(map[1].second.ParsedResource.InterfaceNumber, 0);
    EXPECT_EQ(map[2].second.DisplayName, "host-a");
    EXPECT_EQ(map[3].second.DisplayName, "INSTR - COM1");
}

TEST_F(Manager, PublishesTheBenchInstrumentsInSearchOrderWithTheirInterfaces)
{
    // Unit 300 lists no resources and gets a USB one from its serial number. The socket, the GPIB
    // resource, the remote box and ASRL4, which is not the configured port, must all be left out.
    KVBSimBench::LoadJson(R"({
      "mainUnits": [
        { "serial": "100", "resources": ["TCPIP0::10.0.0.7::inst0::INSTR", "TCPIP0::10.0.0.7::5025::SOCKET"] },
        { "serial": "200", "resources": ["ASRL3::INSTR"] },
        { "serial": "300" },
        { "serial": "400", "resources": ["ASRL4::INSTR", "GPIB0::4::INSTR"] }
      ],
      "remoteBoxes": [ { "serial": "29400007" } ]
    })");
    StartManager("COM3");
    ASSERT_TRUE(m_Lists.WaitFor([](const auto& lists) { return !lists.empty(); }));
    const CInstrumentCatalog::tInstrumentList list = m_Lists.Values().back();

    // The expected list is built by walking the bench's own resources, so it follows the search
    // order whatever that order is.
    std::vector<sConnection> expected;
    for (const std::string& resource : KVBSimBench::Resources())
    {
        if (resource == "TCPIP0::10.0.0.7::inst0::INSTR")
            expected.emplace_back("10.0.0.7", resource, CInstrumentCatalog::kInterfaceEthernet);
        else if (resource == "ASRL3::INSTR")
            expected.emplace_back("INSTR - COM3", resource, CInstrumentCatalog::kInterfaceSerial);
        else if (resource == "USB0::0x7E51::0x1C8E::300::INSTR")
            expected.emplace_back("RQ7310 300", resource, CInstrumentCatalog::kInterfaceUSB);
    }
    // Guards the comparison: if a name above no longer matched the bench, the expected list would
    // silently become shorter.
    ASSERT_EQ(expected.size(), 3u);
    EXPECT_EQ(list, expected);
    EXPECT_TRUE(m_Errors.Values().empty());
}

// ---- start-up, connecting, disconnecting ----------------------------------------------------

TEST_F(Manager, StartUpPublishesInitialValuesAndTraces)
{
    StartManager();
    // The first resource list is published after the initial values, so once it is there the
    // records checked below exist.
    ASSERT_TRUE(m_Lists.WaitFor([](const auto& lists) { return !lists.empty(); }));
    ASSERT_EQ(m_Infos.Count(), 1u);
    EXPECT_TRUE(IsDefault(m_Infos.Values()[0]));
    // At least one record is asked for here and for the status, while the instrument information
    // and the angle must have been written exactly once.
    ASSERT_GE(m_PAs.Count(), 1u);
    EXPECT_TRUE(IsDefault(m_PAs.Values()[0]));
    ASSERT_EQ(m_Angles.Count(), 1u);
    EXPECT_FALSE(m_Angles.Values()[0].AngleSensorPresent);
    EXPECT_TRUE(std::isnan(m_Angles.Values()[0].Angle));
    ASSERT_GE(m_Statuses.Count(), 1u);
    EXPECT_EQ(m_Statuses.Values()[0].State, CInstrumentCatalog::kWaitingForPA);
    EXPECT_EQ(m_Statuses.Values()[0].SearchProgress, 0);

    std::vector<std::string> traces;
    // Keeps the manager's own function traces: rfind with position 0 is a test for the prefix.
    // Records of the controller carry another context and are checked separately.
    for (const sLogMessage& m : m_Logs.Values())
        if (m.Context == "KVBManager" && m.Message.rfind("VQL::CKVBManager::", 0) == 0)
        {
            traces.push_back(m.Message);
            EXPECT_EQ(m.Level, CInstrumentCatalog::kLogDebug);
            EXPECT_NE(m.Location.find("CKVBManager.cpp:"), std::string::npos) << m.Location;
        }
    const std::vector<std::string> startUp = {"VQL::CKVBManager::CKVBManager", "VQL::CKVBManager::SyncControls",
                                              "VQL::CKVBManager::SyncObservers", "VQL::CKVBManager::Subscribe",
                                              "VQL::CKVBManager::Operate"};
    ASSERT_GE(traces.size(), startUp.size());
    // The first five traces are compared in order. Later ones depend on the events that happen to
    // arrive, so they are left open.
    EXPECT_EQ(std::vector<std::string>(traces.begin(), traces.begin() + 5), startUp);
    // The controller's records reach the user interface unchanged.
    EXPECT_GT(m_Logs.CountIf([](const sLogMessage& m) {
        return m.Context == "KVBManager.Controller" && m.Message == "VQL::CKVBController::ScanInstruments";
    }), 0u);
    EXPECT_TRUE(m_Errors.Values().empty());
}

TEST_F(Manager, ConnectingSendsTheSequenceAndPublishesInformationAndConfiguration)
{
    // The unit is set to 250 ms, which the configuration must report in seconds as 0.25.
    KVBSimBench::SetAcquisitionPeriodMs(m_MainUnit, 250);
    StartManager();
    const sConnection connection = WaitForMainUnit();
    EXPECT_EQ(connection.Name, "RQ7310 73100042");
    EXPECT_EQ(connection.Interface, CInstrumentCatalog::kInterfaceUSB);
    // Cleared after the unit has been found and before connecting, so that the log begins with the
    // connection's own messages.
    KVBSimBench::ClearCommandLog(m_MainUnit);
    const std::size_t pas = m_PAs.Count();
    Connect();

    const std::vector<std::string> sent = KVBSimBench::ReceivedMessages(m_MainUnit);
    const std::vector<std::string> sequence = {"*CLS;*OPC?", kAbort, "*IDN?", ":SYST:MDAT?;CDAT?;*OPC?",
                                               ":SOUR:PULS:MODE?;PER?;WIDT?;*OPC?"};
    ASSERT_GE(sent.size(), sequence.size());
    // The order is part of the check: clear, abort, identify, read the dates, read the pulse
    // parameters. The probe-array scan that follows adds more messages, so just the first five are
    // compared.
    EXPECT_EQ(std::vector<std::string>(sent.begin(), sent.begin() + 5), sequence);

    const CInstrumentCatalog::sInstrumentInformation info = m_Infos.Values().back();
    EXPECT_EQ(info.Connection, connection);
    EXPECT_EQ(info.Type, CInstrumentCatalog::kRQ7310);
    EXPECT_EQ(info.SerialNumber, "73100042");
    // The description is the unit's whole answer with its line end, while the serial number is the
    // third field alone.
    EXPECT_EQ(info.Description, "Vorquell,RQ7310,73100042,2.4.1\n");
    EXPECT_EQ(info.CalibrationDate, "191231");
    ASSERT_GE(m_Configs.Count(), 1u);
    EXPECT_DOUBLE_EQ(m_Configs.Values().back().AcquisitionPeriod, 0.25);

    // The connection first published the empty probe array, then the probe-array scan the unit's.
    ASSERT_GE(m_PAs.Count(), pas + 2);
    EXPECT_TRUE(IsDefault(m_PAs.Values()[pas]));
    EXPECT_EQ(m_PAs.Values().back().ProbeList.size(), 32u);
    EXPECT_TRUE(m_Errors.Values().empty());
    EXPECT_EQ(m_Statuses.Values().back().State, CInstrumentCatalog::kReady);
    EXPECT_FALSE(m_Operating->Values().back());
}

TEST_F(Manager, IdentificationFieldsAreTheNonEmptyRunsBetweenCommas)
{
    // The serial number field keeps its leading blank: the resource keeps the plain serial.
    KVBSimBench::LoadJson(R"({"mainUnits": [{"serial": " S1", "resources": ["USB0::0x7E51::0x1C8E::S1::INSTR"],
                              "manufacturer": "X", "model": " Y", "firmware": " V1"}]})");
    // The fixture and the bench calls address the unit through this name, so it has to match the
    // resource loaded above.
    m_MainUnit = "USB0::0x7E51::0x1C8E::S1::INSTR";
    StartManager();
    Connect();
    EXPECT_EQ(m_Infos.Values().back().SerialNumber, " S1");
    // The blanks in front of the fields survive in the whole answer too: fields are separated at
    // commas and not trimmed.
    EXPECT_EQ(m_Infos.Values().back().Description, "X, Y, S1, V1\n");
}

// One way for a connection to fail. Without faults the unit answers normally, and the failure
// comes from asking for a resource that is not in the offered list.
struct sConnectFailure
{
    const char* Faults;  // faults of the main unit, or null
    const char* Message;
};

// The rows share one manager. Each failure must leave it able to take the next request, so a reset
// that was left incomplete would also disturb the rows after it.
TEST_F(Manager, EachConnectionFailureIsReportedAndResetsAndResumesTheScan)
{
    // Each pattern makes the unit reject one command of the connection sequence, and the message
    // names the step that failed. The rows need not follow the order in which the commands are
    // sent.
    const std::vector<sConnectFailure> rows = {
        {R"({"reject": [{"pattern": "^\\*CLS$"}]})", "Cannot connect to requested resource"},
        {R"({"reject": [{"pattern": ":ABOR"}]})", "Cannot abort instrument"},
        {R"({"reject": [{"pattern": "MDAT"}]})", "Cannot read information dates"},
        {R"({"reject": [{"pattern": "PULS"}]})", "Cannot retrieve RF pulse parms"},
        {R"({"reject": [{"pattern": "IDN"}]})", "Cannot retrieve instrument identification"},
        {nullptr, "Cannot find requested resource among available list"},
    };
    StartManager();
    sConnection connection = WaitForMainUnit();
    for (const sConnectFailure& row : rows)
    {
        SCOPED_TRACE(row.Message);
        // Sets the faults anew for each row. The empty object removes those of the row before,
        // which the last row needs.
        KVBSimBench::SetFaults(m_MainUnit, row.Faults ? row.Faults : "{}");
        sConnection requested = connection;
        if (row.Faults == nullptr)
            requested.Resource = "USB0::0x7E51::0x1C8E::99999::INSTR";
        // Everything below is compared with these counts, since the recorders still hold the
        // results of the earlier rows.
        const std::size_t errors = m_Errors.Count();
        const std::size_t infos = m_Infos.Count();
        const std::size_t configs = m_Configs.Count();
        const std::size_t pas = m_PAs.Count();
        const std::size_t states = m_States->Count();
        KVBSimBench::ClearCommandLog(m_MainUnit);
        m_Catalog.InstrumentCurrent.Set(requested);

        ASSERT_TRUE(m_Errors.WaitFor([&](const auto& e) { return e.size() > errors; }, 15000ms));
        const sError error = m_Errors.Values()[errors];
        EXPECT_EQ(error.Code, -1);
        EXPECT_EQ(error.Message, row.Message);
        EXPECT_NE(error.Location.find("CKVBManager.cpp:"), std::string::npos) << error.Location;
        // Searching from states ignores the resource scans before the request: the controller must
        // have entered the scan again after the failure.
        ASSERT_GE(m_States->WaitForValue([](eControllerState s) { return s == CKVBManagerCatalog::kScanResources; }, states), 0);

        // The counts must grow as well as the last values be empty. The records were already empty
        // after the previous row, so the values alone would not show that this failure reset them.
        ASSERT_GT(m_Infos.Count(), infos);
        EXPECT_TRUE(IsDefault(m_Infos.Values().back()));
        ASSERT_GT(m_Configs.Count(), configs);
        EXPECT_TRUE(std::isnan(m_Configs.Values().back().AcquisitionPeriod));
        ASSERT_GT(m_PAs.Count(), pas);
        EXPECT_TRUE(IsDefault(m_PAs.Values().back()));
        // Checked after the scan has resumed, so a second error raised while cleaning up would be
        // counted.
        EXPECT_EQ(m_Errors.Count(), errors + 1);
        // The last row fails before a driver opens the unit, so there is no session to close and
        // its log is not checked.
        if (row.Faults != nullptr)
        {
            // The failed driver object is gone: its session was closed.
            const auto log = KVBSimBench::CommandLog(m_MainUnit);
            ASSERT_FALSE(log.empty());
            EXPECT_EQ(log.back().Kind, "close");
        }
    }

    // The resource scan runs again: a removed resource is published.
    KVBSimBench::SetFaults(m_MainUnit, "{}");
    // Removing a resource changes the offered list, and a new list can be published only if the
    // scan is really searching again.
    const std::size_t lists = m_Lists.Count();
    KVBSimBench::Unplug(KVBSimBench::Resources().back());
    ASSERT_TRUE(m_Lists.WaitFor([&](const auto& l) { return l.size() > lists; }, 3000ms));
}

TEST_F(Manager, UnparsableIdentificationFails)
{
    // ",RQ7310,73100042,2.4.1" has three fields.
    KVBSimBench::LoadJson(R"({"mainUnits": [{"serial": "73100042", "manufacturer": ""}]})");
    StartManager();
    const sConnection connection = WaitForMainUnit();
    // The request is written directly and the test waits for the error, because this connection is
    // not going to succeed.
    m_Catalog.InstrumentCurrent.Set(connection);
    ASSERT_TRUE(m_Errors.WaitFor([](const auto& e) { return !e.empty(); }));
    EXPECT_EQ(m_Errors.Values()[0].Message, "Cannot parse identification");
    EXPECT_EQ(m_Errors.Values()[0].Code, -1);
    EXPECT_TRUE(IsDefault(m_Infos.Values().back()));
}

// Compares both sides of a disconnect: the records published to the user interface are emptied,
// and the unit is aborted, unlocked and closed in that order.
TEST_F(Manager, DisconnectingReleasesTheUnitAndScansResources)
{
    StartManager();
    Connect();
    KVBSimBench::ClearCommandLog(m_MainUnit);
    const std::size_t infos = m_Infos.Count();
    const std::size_t pas = m_PAs.Count();
    Disconnect();

    ASSERT_GT(m_Infos.Count(), infos);
    EXPECT_TRUE(IsDefault(m_Infos.Values().back()));
    EXPECT_TRUE(std::isnan(m_Configs.Values().back().AcquisitionPeriod));
    ASSERT_GT(m_PAs.Count(), pas);
    // Both the first record after the request and the last one must be empty, so the array of the
    // released unit is not published as the final one.
    EXPECT_TRUE(IsDefault(m_PAs.Values()[pas]));
    EXPECT_TRUE(IsDefault(m_PAs.Values().back()));
    EXPECT_TRUE(m_Errors.Values().empty());

    const std::vector<std::string> sent = KVBSimBench::ReceivedMessages(m_MainUnit);
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent[sent.size() - 2], kAbort);
    EXPECT_EQ(sent.back(), kUnlock);
    EXPECT_EQ(KVBSimBench::CommandLog(m_MainUnit).back().Kind, "close");

    // Nobody holds the unit any more.
    CVISAResourceManager rm;
    ASSERT_TRUE(rm.Initialize());
    CRQ7310Instrument other(rm, m_MainUnit);
    // A second driver object, with its own resource manager, gets the unit while the first manager
    // is still running.
    EXPECT_TRUE(other.Connect(5000));
}

TEST_F(Manager, SerialSettingsWhileConnectedOverUsbOnlyTrace)
{
    StartManager();
    Connect();
    // The state and information counts show whether a reconnection took place. A reconnection
    // would end in the same probe-array scan, so the settled state alone could not tell.
    const std::size_t states = m_States->Count();
    const std::size_t infos = m_Infos.Count();
    CInstrumentCatalog::sKVB5130SerialPortSettings settings;
    settings.Port = "COM9";
    settings.Baudrate = 19200;
    m_Catalog.KVB5130SerialSettings.Set(settings);
    const std::string text = CInstrumentCatalog::SerialPortSettingsToString(settings);
    // The manager traces the settings as text. Waiting for that text makes sure the request has
    // been handled before the counts are compared.
    ASSERT_TRUE(m_Logs.WaitFor([&](const auto&) { return Traces(text) == 1; }));
    EXPECT_EQ(Traces("VQL::CKVBManager::l_NewKVB5130SerialSettings"), 1u);
    EXPECT_EQ(SettledState(), CKVBManagerCatalog::kScanPA);
    EXPECT_EQ(m_States->Count(), states);
    EXPECT_EQ(m_Infos.Count(), infos);
    EXPECT_TRUE(m_Errors.Values().empty());
}

TEST_F(Manager, SerialSettingsReconnectASerialInstrument)
{
    // The unit is reachable over its serial resource alone, so the connection made below is a
    // serial one.
    KVBSimBench::LoadJson(R"({"mainUnits": [{"serial": "73100042", "resources": ["ASRL3::INSTR"]}]})");
    m_MainUnit = "ASRL3::INSTR";
    StartManager("COM3");
    const sConnection connection = WaitForMainUnit();
    EXPECT_EQ(connection.Name, "INSTR - COM3");
    EXPECT_EQ(connection.Interface, CInstrumentCatalog::kInterfaceSerial);
    Connect();
    KVBSimBench::ClearCommandLog(m_MainUnit);
    const std::size_t infos = m_Infos.Count();
    // The new port changes neither the connection nor the offered port.
    CInstrumentCatalog::sKVB5130SerialPortSettings settings;
    settings.Port = "COM4";
    m_Catalog.KVB5130SerialSettings.Set(settings);
    // Disconnecting and connecting again publish several records. Starting at infos and asking for
    // the instrument type waits for the new connection and skips both the old record and an empty
    // one.
    ASSERT_GE(m_Infos.WaitForValue([](const auto& i) { return i.Type == CInstrumentCatalog::kRQ7310; }, infos), 0);
    const std::vector<std::string> sent = KVBSimBench::ReceivedMessages(m_MainUnit);
    ASSERT_GE(sent.size(), 3u);
    // This message opens the connection sequence. Since the log was cleared after the first
    // connection, finding it proves that the unit was connected a second time.
    EXPECT_NE(std::find(sent.begin(), sent.end(), "*CLS;*OPC?"), sent.end());
    EXPECT_EQ(m_Infos.Values().back().Connection, connection);
    EXPECT_TRUE(m_Errors.Values().empty());
}

// ---- status, errors, remote start ------------------------------------------------------------

TEST_F(Manager, StatusFollowsRunsAndTheirProgress)
{
    StartManager();
    Connect();
    // The run is judged by the records written after these counts, because start-up and connecting
    // have already filled both recorders.
    std::size_t statuses = m_Statuses.Count();
    std::size_t operating = m_Operating->Count();
    // Copies the recorder's values from the given index to the end. The element type is taken from
    // the recorder, so the same helper serves the statuses and the operating flags.
    const auto since = [](const auto& recorder, std::size_t from) {
        const auto all = recorder.Values();
        return std::vector<typename decltype(all)::value_type>(all.begin() + static_cast<long>(from), all.end());
    };

    // A single search ends by itself and the probe-array scan resumes.
    m_Catalog.InstrumentState.Set(State(CInstrumentCatalog::kOperatingSearch));
    ASSERT_TRUE(m_SearchResults.WaitFor([](const auto& r) { return r.size() == 1; }));
    EXPECT_TRUE(std::isfinite(m_SearchResults.Values()[0].Frequency));
    EXPECT_EQ(SettledState(), CKVBManagerCatalog::kScanPA);
    std::vector<sStatus> run = since(m_Statuses, statuses);
    ASSERT_FALSE(run.empty());
    // The later searches start from this first searching status, so the progress is checked in its
    // order: 0, then a value strictly between 0 and 100, then 100.
    const auto first = std::find_if(run.begin(), run.end(), [](const sStatus& s) { return s.State == CInstrumentCatalog::kSearching; });
    ASSERT_NE(first, run.end());
    EXPECT_EQ(first->SearchProgress, 0);
    EXPECT_NE(std::find_if(first, run.end(), [](const sStatus& s) {
        return s.State == CInstrumentCatalog::kSearching && s.SearchProgress > 0 && s.SearchProgress < 100;
    }), run.end());
    const auto done = std::find_if(first, run.end(), [](const sStatus& s) {
        return s.State == CInstrumentCatalog::kSearching && s.SearchProgress == 100;
    });
    EXPECT_NE(done, run.end());
    EXPECT_EQ(run.back().State, CInstrumentCatalog::kReady);
    // The progress returns to 0 with the ready state and does not stay at the 100 of the finished
    // search.
    EXPECT_EQ(run.back().SearchProgress, 0);
    std::vector<bool> flags = since(*m_Operating, operating);
    EXPECT_NE(std::find(flags.begin(), flags.end(), true), flags.end());
    // The flag must have been set at some point during the run and be cleared again at its end.
    EXPECT_FALSE(flags.back());

    // A single measurement: measuring, its result at 100 %, ready again.
    statuses = m_Statuses.Count();
    operating = m_Operating->Count();
    m_Catalog.InstrumentState.Set(State(CInstrumentCatalog::kOperatingMeasure));
    ASSERT_TRUE(m_MeasResults.WaitFor([](const auto& r) { return r.size() == 1; }));
    EXPECT_EQ(m_MeasResults.Values()[0].Measurements.size(), 32u);
    EXPECT_EQ(SettledState(), CKVBManagerCatalog::kScanPA);
    run = since(m_Statuses, statuses);
    EXPECT_NE(std::find_if(run.begin(), run.end(), [](const sStatus& s) {
        return s.State == CInstrumentCatalog::kMeasuring && s.SearchProgress == 100;
    }), run.end());
    EXPECT_EQ(run.back().State, CInstrumentCatalog::kReady);
    flags = since(*m_Operating, operating);
    EXPECT_NE(std::find(flags.begin(), flags.end(), true), flags.end());
    EXPECT_FALSE(flags.back());

    // Disconnected, the status waits for a probe array again.
    Disconnect();
    // The last status can arrive after the disconnect has finished, so it is waited for. The
    // recorder already holds statuses, which makes back() valid.
    ASSERT_TRUE(m_Statuses.WaitFor([](const auto& s) { return s.back().State == CInstrumentCatalog::kWaitingForPA; }));
    EXPECT_EQ(m_Statuses.Values().back().SearchProgress, 0);
    EXPECT_TRUE(m_Errors.Values().empty());
}

struct sErrorRow
{
    const char* Name;
    bool Connected;
    eControllerState RunState;  // played before the error; kIdle: none
    // The code as the controller writes it. The manager forwards it negated, so 3 reaches the user
    // interface as -3.
    std::int32_t Code;
    // A fatal error makes the manager add a second error of its own and leaves the controller
    // idle.
    bool Fatal;
    eControllerState After;  // the state the controller settles in
};

// Runs the fixture once for each row, with a new manager every time.
class ManagerErrors : public Manager, public ::testing::WithParamInterface<sErrorRow>
{
};

// The follow-up depends on the code and on the state the manager last saw, so each row first
// brings the manager into its state and then writes the error as the controller would.
TEST_P(ManagerErrors, ForwardedNegatedWithTheFollowUpOfTheState)
{
    const sErrorRow& row = GetParam();
    SCOPED_TRACE(row.Name);
    StartManager();
    if (row.Connected)
        Connect();
    else
        ASSERT_GE(m_States->WaitForValue([](eControllerState s) { return s == CKVBManagerCatalog::kScanResources; }), 0);
    if (row.RunState != CKVBManagerCatalog::kIdle)
        ManagerCatalog().ControllerState.Set(row.RunState);
    const std::size_t errors = m_Errors.Count();
    // Counted after the played state, which therefore is not mistaken for a follow-up.
    const std::size_t states = m_States->Count();
    ManagerCatalog().ControllerError.Set(sControllerError(row.Code, "the failure", "somewhere.cpp:12"));

    ASSERT_TRUE(m_Errors.WaitFor([&](const auto& e) { return e.size() >= errors + (row.Fatal ? 2 : 1); }));
    const eControllerState settled = SettledState();
    const std::vector<sError> all = m_Errors.Values();
    // Compared again after the controller has settled, so that an extra error arriving late is
    // noticed. A fatal row gives exactly two, the others one.
    ASSERT_EQ(all.size(), errors + (row.Fatal ? 2 : 1));
    EXPECT_EQ(all[errors].Code, -row.Code);
    EXPECT_EQ(all[errors].Message, "the failure");
    EXPECT_EQ(all[errors].Location, "somewhere.cpp:12");
    if (row.Fatal)
    {
        EXPECT_EQ(all[errors + 1].Code, -1);
        EXPECT_EQ(all[errors + 1].Message, "Fatal error received from KVBController");
        EXPECT_NE(all[errors + 1].Location.find("CKVBManager.cpp:"), std::string::npos);
    }
    EXPECT_EQ(settled, row.After);
    // The controller is asked directly as well, because the catalog's state can be written by
    // others, as the played state shows.
    EXPECT_EQ(CKVBManagerTestAccess::Controller(*m_Manager).GetState(), row.After);
    // Applies to the probe-array scan with code 3: the scan continues, so no state may be written,
    // not even the same one again.
    if (row.After == CKVBManagerCatalog::kScanPA && row.RunState == CKVBManagerCatalog::kIdle)
    {
        EXPECT_EQ(m_States->Count(), states);  // no follow-up at all
    }

    if (row.Fatal)
    {
        // The instrument side stays stopped until the next command.
        m_Catalog.InstrumentState.Set(State(CInstrumentCatalog::kOperatingIdle));
        // Even an idle request is enough to bring the stopped controller back to the resource
        // scan.
        EXPECT_GE(m_States->WaitForValue([](eControllerState s) { return s == CKVBManagerCatalog::kScanResources; },
                                         states), 0);
    }
}

// The same code has different results. Code 1 is fatal during the resource scan but ends the
// probe-array scan with a return to the resource scan. Code 2 does the same to the probe-array
// scan, while a search ended by it goes back to that scan. Code 3 leaves either scan running.
INSTANTIATE_TEST_SUITE_P(
    States, ManagerErrors,
    ::testing::Values(
        sErrorRow{"resource scan, code 2", false, CKVBManagerCatalog::kIdle, 2, false, CKVBManagerCatalog::kScanResources},
        sErrorRow{"resource scan, code 3", false, CKVBManagerCatalog::kIdle, 3, false, CKVBManagerCatalog::kScanResources},
        sErrorRow{"resource scan, code 1", false, CKVBManagerCatalog::kIdle, 1, true, CKVBManagerCatalog::kIdle},
        sErrorRow{"probe-array scan, code 3", true, CKVBManagerCatalog::kIdle, 3, false, CKVBManagerCatalog::kScanPA},
        sErrorRow{"probe-array scan, code 2", true, CKVBManagerCatalog::kIdle, 2, false, CKVBManagerCatalog::kScanResources},
        sErrorRow{"probe-array scan, code 1", true, CKVBManagerCatalog::kIdle, 1, false, CKVBManagerCatalog::kScanResources},
        sErrorRow{"measurement, code 3", true, CKVBManagerCatalog::kMeasure, 3, false, CKVBManagerCatalog::kScanPA},
        sErrorRow{"search, code 2", true, CKVBManagerCatalog::kSearch, 2, false, CKVBManagerCatalog::kScanPA}));

TEST_F(Manager, MeasureWithoutInstrumentIsReportedAndTheResourceScanGoesOn)
{
    StartManager();
    ASSERT_GE(m_States->WaitForValue([](eControllerState s) { return s == CKVBManagerCatalog::kScanResources; }), 0);
    // Taken once the scan runs, so that the states written because of the failed request can be
    // told from those of start-up.
    const std::size_t states = m_States->Count();
    m_Catalog.InstrumentState.Set(State(CInstrumentCatalog::kOperatingMeasure));
    ASSERT_TRUE(m_Errors.WaitFor([](const auto& e) { return !e.empty(); }));
    EXPECT_EQ(SettledState(), CKVBManagerCatalog::kScanResources);
    ASSERT_EQ(m_Errors.Count(), 1u);
    EXPECT_EQ(m_Errors.Values()[0].Code, -1);
    EXPECT_EQ(m_Errors.Values()[0].Message, "Given instrument pointer is null");
    // The scan was not simply left untouched: the request caused at least one new state before the
    // controller settled in the resource scan again.
    EXPECT_GT(m_States->Count(), states);
    // Asks the controller itself, so the check does not rest on the published state alone.
    EXPECT_EQ(CKVBManagerTestAccess::Controller(*m_Manager).GetState(), CKVBManagerCatalog::kScanResources);
}

TEST_F(Manager, EveryRemoteStartWritesTheTrigger)
{
    StartManager();
    ManagerCatalog().RBStart.Set(true);
    // The same value is written a second time without a reset between. Both writes must count as
    // events, so a manager that reacted to changes alone would give one trigger and the wait for
    // two would fail.
    ManagerCatalog().RBStart.Set(true);
    ASSERT_TRUE(m_Triggers.WaitFor([](const auto& t) { return t.size() == 2; }));
    for (const auto trigger : m_Triggers.Values())
        EXPECT_EQ(trigger, CInstrumentCatalog::kRemoteStart);
}


} // namespace
