/*
 * Pins down three things about the two catalogs' records: the value each variable holds before its
 * first write, the constructors, copies and comparisons, and the exact text of the ToString
 * functions. The default and text checks are tables whose rows carry a name for the failure
 * message, so a new variable or text form means a new row. TextCases serves two tests, one under
 * the locale already in force and one under a German one, and both expect the same strings. A
 * further test follows writes to catalog flags with and without a subscriber.
 */
#include "CInstrumentCatalog.h"
#include "CKVBManagerCatalog.h"
#include "ParsedResource.h"
#include "CAsyncSnaphsotNotifier.h"
#include "CControl.h"
#include "CObserver.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <functional>
#include <limits>
#include <locale>
#include <string>
#include <vector>

using VQL::CInstrumentCatalog;
using VQL::CKVBManagerCatalog;
using IC = VQL::CInstrumentCatalog;

namespace {

template <typename T>
T Value(const VQL::InstrumentCatalogInterface::CVariable<T>& variable)
{
    // CVariable hands its value out by filling a caller's object, so T has to be default
    // constructible.
    T value;
    variable.Get(value);
    return value;
}

bool DefaultProbeArray(const IC::sProbeArrayInformation& pa)
{
    // The frequencies start as NaN, which is unequal even to itself, so each is tested with isnan
    // instead of comparing whole records.
    return pa.Type == IC::kNoProbeArray && pa.SerialNumber.empty() && pa.Description.empty() &&
           pa.NormalizationDate.empty() && std::isnan(pa.FreqMin) && std::isnan(pa.FreqMax) &&
           std::isnan(pa.FreqCentral) && std::isnan(pa.GyroRatio) && pa.ProbeList.empty();
}

bool DefaultLogMessage(const IC::sLogMessage& m)
{
    return m.Level == 1 && m.Context.empty() && m.Message.empty() && m.Location.empty();
}

bool DefaultSearchResult(const IC::sSearchResult& r)
{
    return std::isnan(r.Frequency) && std::isnan(r.StdDev);
}

bool DefaultMeasurementResults(const IC::sMeasurementResults& r)
{
    return r.Timestamp == 0 && r.Measurements.empty();
}

struct sDefaultCase
{
    const char* Variable;
    // Run only when the table is walked, and reads catalogs captured by reference, which therefore
    // have to outlive the table.
    std::function<bool()> IsDefault;
};

} // namespace

TEST(Catalogs, DefaultsOfAllVariables)
{
    const CInstrumentCatalog ic;
    const CKVBManagerCatalog mc;
    const std::vector<sDefaultCase> cases = {
        // instrument catalog
        {"InstrumentList", [&] { return Value(ic.InstrumentList).empty(); }},
        {"InstrumentCurrent", [&] { return Value(ic.InstrumentCurrent) == IC::sInstrumentConnection("", "", 0); }},
        {"KVB5130SerialSettings", [&] {
             const auto s = Value(ic.KVB5130SerialSettings);
             // A stop bit setting of 0 does not mean none: the text form of these defaults shows
             // StopBits: 1.
             return s.Port.empty() && s.Baudrate == 9600 && s.DataBits == 8 && s.Parity == 0 && s.StopBits == 0 &&
                    s.Handshake == 0;
         }},
        {"InstrumentInformation", [&] {
             const auto i = Value(ic.InstrumentInformation);
             return i.Connection == IC::sInstrumentConnection() && i.Type == 2 && i.SerialNumber.empty() &&
                    i.Description.empty() && i.CalibrationDate.empty();
         }},
        {"InstrumentConfiguration", [&] { return std::isnan(Value(ic.InstrumentConfiguration).AcquisitionPeriod); }},
        {"PAInformation", [&] { return DefaultProbeArray(Value(ic.PAInformation)); }},
        {"PAAngle", [&] {
             const auto a = Value(ic.PAAngle);
             return !a.AngleSensorPresent && std::isnan(a.Angle);
         }},
        {"InstrumentState", [&] {
             const auto s = Value(ic.InstrumentState);
             // With selection mode 0 the text form names the probe array and leaves the selected
             // probe out.
             return s.OperatingMode == 0 && s.RepeatMode == 0 && s.SelectionMode == 0 && s.SelectedProbe == 0 &&
                    std::isnan(s.FreqMin) && std::isnan(s.FreqMax) && s.NbAveragedMeasurements == 1;
         }},
        {"InstrumentStatus", [&] {
             const auto s = Value(ic.InstrumentStatus);
             return s.State == 0 && s.SearchProgress == 0;
         }},
        {"RemoteBoxTrigger", [&] { return Value(ic.RemoteBoxTrigger) == 0; }},
        {"SearchResult", [&] { return DefaultSearchResult(Value(ic.SearchResult)); }},
        {"MeasurementResults", [&] { return DefaultMeasurementResults(Value(ic.MeasurementResults)); }},
        {"NormalizationRequest", [&] {
             const auto n = Value(ic.NormalizationRequest);
             return n.Access == 1 && n.Values.empty();
         }},
        {"NormalizationResult", [&] {
             const auto n = Value(ic.NormalizationResult);
             return n.Access == 1 && n.Values.empty();
         }},
        {"Error", [&] {
             const auto e = Value(ic.Error);
             return e.Code == 0 && e.Message.empty() && e.Location.empty();
         }},
        {"LogMessage", [&] { return DefaultLogMessage(Value(ic.LogMessage)); }},
        // manager catalog
        {"ControllerState", [&] { return Value(mc.ControllerState) == CKVBManagerCatalog::kIdle; }},
        {"ResourceList", [&] { return Value(mc.ResourceList).empty(); }},
        {"PAInfo", [&] {
             const auto p = Value(mc.PAInfo);
             return DefaultProbeArray(p.Info) && p.ChannelAddress.empty();
         }},
        {"SearchProgress", [&] { return Value(mc.SearchProgress) == 0; }},
        {"SearchResult (manager)", [&] { return DefaultSearchResult(Value(mc.SearchResult)); }},
        {"MeasurementResults (manager)", [&] { return DefaultMeasurementResults(Value(mc.MeasurementResults)); }},
        {"ControllerError", [&] {
             const auto e = Value(mc.ControllerError);
             // Code 2 here, whereas the instrument catalog's Error starts with code 0.
             return e.Code == 2 && e.Message.empty() && e.Location.empty();
         }},
        {"LogMessage (manager)", [&] { return DefaultLogMessage(Value(mc.LogMessage)); }},
        {"RBStart", [&] { return !Value(mc.RBStart); }},
        {"InstrumentOperating", [&] { return !Value(mc.InstrumentOperating); }},
        {"RemoteBoxEvent1", [&] { return !Value(mc.RemoteBoxEvent1); }},
        {"RemoteBoxEvent3", [&] { return !Value(mc.RemoteBoxEvent3); }},
    };
    // 16 variables of the instrument catalog and 12 of the manager catalog. The number has to
    // change together with the table and guards against a row lost by accident.
    ASSERT_EQ(cases.size(), 28u);
    for (const auto& c : cases)
        EXPECT_TRUE(c.IsDefault()) << c.Variable;
}

TEST(Catalogs, RecordConstructorsTakeAllValues)
{
    const IC::sInstrumentConnection connection("RQ7310 #12", "USB0::1::2::3::INSTR", 1);
    EXPECT_EQ(connection.Name, "RQ7310 #12");
    EXPECT_EQ(connection.Resource, "USB0::1::2::3::INSTR");
    EXPECT_EQ(connection.Interface, 1);

    const CKVBManagerCatalog::sControllerError error(3, "ROM read failed", "a.cpp:10");
    const CKVBManagerCatalog::sControllerError copy = error;
    EXPECT_EQ(copy.Code, 3);
    EXPECT_EQ(copy.Message, "ROM read failed");
    EXPECT_EQ(copy.Location, "a.cpp:10");

    IC::sProbeArrayInformation info;
    info.Type = IC::kKVB8230;
    const CKVBManagerCatalog::sControllerPAInfo pa(info, {0x01, 0x05});
    EXPECT_EQ(pa.Info.Type, IC::kKVB8230);
    EXPECT_EQ(pa.ChannelAddress, (std::vector<std::uint8_t>{0x01, 0x05}));

    const VQL::Instrument::sParsedResource r("ASRL3::INSTR", 4, 3, "INSTR", "ASRL3::INSTR", "COM3");
    // The list holds its own copy of r, so clearing the alias below changes that copy alone, and
    // this one difference must make the two unequal.
    VQL::Instrument::CParsedResourceList list{r};
    EXPECT_EQ(list[0], r);
    list[0].Alias = "";
    EXPECT_NE(list[0], r);
}

TEST(Catalogs, RepeatedRemoteStartsNotifyEachTimeAndUnsubscribedFlagsOnlyStore)
{
    using namespace VQL::InstrumentCatalogInterface;
    CKVBManagerCatalog mc;
    std::vector<bool> seen;
    CObserver<bool> rbStart(mc.RBStart);
    CAsyncSnaphsotNotifier notifier([&seen](CAsyncNotification* n) {
        // The snapshot belongs to the notification, so it is read before the delete. The cast fits
        // because a CAsyncSnaphsotNotifier produced it.
        seen.push_back(static_cast<CAsyncSnapshotNotification*>(n)->SnapshotAs<bool>());
        delete n;
    });
    rbStart.Subscribe(&notifier);

    CControl<bool> start(mc.RBStart);
    start.Set(true);
    // The same value again is a second start, not a repeat to be swallowed: seen must get two
    // entries.
    start.Set(true);
    CControl<bool> event1(mc.RemoteBoxEvent1);
    // Nobody subscribed to this flag, so nothing is added to seen; the value itself is checked at
    // the end.
    event1.Set(true);

    EXPECT_EQ(seen, (std::vector<bool>{true, true}));
    EXPECT_TRUE(Value(mc.RemoteBoxEvent1));
}

namespace {

struct sTextCase
{
    const char* Name;
    // Formatted while TextCases runs, not when compared, so the locale in force during that call
    // is the one tested.
    std::string Actual;
    std::string Expected;
};

std::vector<sTextCase> TextCases()
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const float fnan = std::numeric_limits<float>::quiet_NaN();

    IC::sInstrumentInformation info;
    info.Connection = IC::sInstrumentConnection("RQ7310 #4711", "USB0::0x1234::0x5678::4711::INSTR", 1);
    info.Type = IC::kRQ7310;
    info.SerialNumber = "4711";
    info.Description = "Vorquell,RQ7310,4711,1.2";
    info.CalibrationDate = "240131";

    // Its type text is a single blank, which with the blanks around it makes the three before the
    // bar. Interface 0 reads "Unknown" in this text but "Unkn" in the connection text, where the
    // blank before the bracket is absent too.
    IC::sInstrumentInformation unknown;  // type 2, interface 0

    IC::sProbeArrayInformation pa;
    pa.Type = IC::kKVB8330;
    pa.SerialNumber = "PA-17";
    pa.Description = "Array";
    pa.NormalizationDate = "2024-01-31";
    pa.FreqMin = 40.0;
    // More digits than the text keeps: six significant ones remain, so 3.14159265 becomes 3.14159
    // and 123456789 becomes 1.23457e+08.
    pa.FreqMax = 3.14159265;
    pa.FreqCentral = 123456789.0;
    pa.GyroRatio = 42.577478;
    // 1e-7 switches to the exponent form, written 1e-07; the NaN limit of probe 2 is written as
    // nan.
    pa.ProbeList = {{1, 40.5, 60.25}, {2, nan, 1e-7}};

    IC::sMeasurementResults results;
    // As an integer the time stamp keeps all of its 13 digits; treated like the frequencies it
    // would shrink to 1.70666e+12.
    results.Timestamp = 1706659200123ULL;
    results.Measurements = {{1, 42.5774781, 250, 0.25f}, {2, nan, 0, fnan}};

    IC::sNormalization norm;
    norm.Access = IC::kWriteROM;
    // 1.5 and -0.125 are exact in binary and print unchanged, while 100000000 takes nine digits
    // and becomes 1e+08. An empty line closes the text, and it is there even without any values.
    norm.Values = {1.5f, -0.125f, 100000000.0f};

    IC::sNormalization readRam;
    readRam.Access = IC::kReadRAM;

    IC::sLogMessage log;
    log.Level = IC::kLogWarning;
    log.Context = "KVBManager";
    log.Message = "VQL::CKVBManager::Operate";
    log.Location = "KVBManager/src/CKVBManager.cpp:120";

    IC::sLogMessage badLevel;
    // Not a known level: its text is left empty, and the rest is laid out as usual.
    badLevel.Level = 9;

    IC::sInstrumentState oneProbe;
    oneProbe.OperatingMode = IC::kOperatingMeasure;
    oneProbe.RepeatMode = IC::kRepeatContinuous;
    // With one probe selected the text gives its number; in the default state the same place says
    // "Probe Array selected".
    oneProbe.SelectionMode = IC::kSelectOneProbe;
    oneProbe.SelectedProbe = 5;
    oneProbe.FreqMin = 40.0;
    oneProbe.FreqMax = 60.5;
    oneProbe.NbAveragedMeasurements = 16;

    IC::sKVB5130SerialPortSettings serial;
    serial.Port = "COM3";
    serial.Baudrate = 115200;
    serial.DataBits = IC::kDataBits7;
    serial.Parity = IC::kParitySpace;
    serial.StopBits = IC::kStopBitsOneAndHalf;
    serial.Handshake = IC::kHandshakeHardware;

    // Port, baud rate and data bits keep their defaults, so the text shows an empty port, 9600 and
    // 8.
    IC::sKVB5130SerialPortSettings serial2;
    serial2.Parity = IC::kParityMark;
    serial2.StopBits = IC::kStopBitsTwo;
    serial2.Handshake = IC::kHandshakeXonXoff;

    // The strings are compared whole, so column blanks, blanks at line ends and the closing
    // newline count.
    return {
        {"information", IC::InstrumentInformationToString(info),
         "Instrument Information: Type: RQ7310 | Serial Number: 4711 | Calibration Date: 240131 | Connection: USB\n"
         "Description: Vorquell,RQ7310,4711,1.2\n"},
        {"information of nothing", IC::InstrumentInformationToString(unknown),
         "Instrument Information: Type:   | Serial Number:  | Calibration Date:  | Connection: Unknown\n"
         "Description: \n"},
        {"probe array", IC::ProbeArrayInformationToString(pa),
         "Serial Number:      PA-17\n"
         "Description:        Array\n"
         "Normalization Date: 2024-01-31\n"
         "FreqMin:            40\n"
         "FreqMax:            3.14159\n"
         "FreqCentral:        1.23457e+08\n"
         "GyroRatio:          42.5775\n"
         "ProbeList: (No. probes = 2)\n"
         " 1 | 40.5 -> 60.25\n"
         " 2 | nan -> 1e-07\n"},
        {"default probe array", IC::ProbeArrayInformationToString(IC::sProbeArrayInformation()),
         "Serial Number:      \n"
         "Description:        \n"
         "Normalization Date: \n"
         "FreqMin:            nan\n"
         "FreqMax:            nan\n"
         "FreqCentral:        nan\n"
         "GyroRatio:          nan\n"
         "ProbeList: (No. probes = 0)\n"},
        {"measurement results", IC::MeasurementResultsToString(results),
         "Timestamp: 1706659200123\n"
         " ProbeNo.: 1 Freq: 42.5775 No.Valid: 250 SDev: 0.25\n"
         " ProbeNo.: 2 Freq: nan No.Valid: 0 SDev: nan\n"},
        {"normalization", IC::NormalizationToString(norm), "WriteROM Access\n1.5\n-0.125\n1e+08\n\n"},
        {"normalization read request", IC::NormalizationToString(readRam), "ReadRAM Access\n\n"},
        {"normalization default", IC::NormalizationToString(IC::sNormalization()), "ReadROM Access\n\n"},
        {"log message", IC::LogMessageToString(log),
         "Level: Warning\n"
         "Context: KVBManager\n"
         "Message: \"VQL::CKVBManager::Operate\"\n"
         "@ KVBManager/src/CKVBManager.cpp:120\n"},
        {"log message out of range", IC::LogMessageToString(badLevel), "Level: \nContext: \nMessage: \"\"\n@ \n"},
        {"connection usb", IC::InstrumentConnectionToString(IC::sInstrumentConnection("A", "R", 1)), "A(R) (USB)\n"},
        {"connection eth", IC::InstrumentConnectionToString(IC::sInstrumentConnection("B", "TCPIP0::h::INSTR", 2)),
         "B(TCPIP0::h::INSTR) (Eth)\n"},
        {"connection serial", IC::InstrumentConnectionToString(IC::sInstrumentConnection("COM3", "ASRL3::INSTR", 3)),
         "COM3(ASRL3::INSTR) (Serial)\n"},
        {"connection empty", IC::InstrumentConnectionToString(IC::sInstrumentConnection()), "()(Unkn)\n"},
        {"state one probe", IC::InstrumentStateToString(oneProbe),
         "OperatingMode:          Measure\n"
         "RepeatMode:             Continuous\n"
         "Selected probe:         5\n"
         "FreqMin:                40\n"
         "FreqMax:                60.5\n"
         "NbAveragedMeasurements: 16\n"},
        {"state default", IC::InstrumentStateToString(IC::sInstrumentState()),
         "OperatingMode:          Idle\n"
         "RepeatMode:             Single\n"
         "Probe Array selected\n"
         "FreqMin:                nan\n"
         "FreqMax:                nan\n"
         "NbAveragedMeasurements: 1\n"},
        {"serial defaults", IC::SerialPortSettingsToString(IC::sKVB5130SerialPortSettings()),
         "COM Port:  | Baudrate: 9600 | DataBits: 8 | Parity: None | StopBits: 1 | Handshake: None\n"},
        {"serial set", IC::SerialPortSettingsToString(serial),
         "COM Port: COM3 | Baudrate: 115200 | DataBits: 7 | Parity: Space | StopBits: 1.5 | Handshake: Hardware\n"},
        {"serial other", IC::SerialPortSettingsToString(serial2),
         "COM Port:  | Baudrate: 9600 | DataBits: 8 | Parity: Mark | StopBits: 2 | Handshake: XonXoff\n"},
    };
}

} // namespace

TEST(Catalogs, TextForms)
{
    for (const auto& c : TextCases())
        EXPECT_EQ(c.Actual, c.Expected) << c.Name;
}

TEST(Catalogs, TextFormsIgnoreTheProcessLocaleAndWriteEveryNaNAsNan)
{
    std::locale previous;
    try
    {
        std::locale::global(std::locale("de_DE.UTF-8"));
    }
    catch (const std::runtime_error&)
    {
        // The constructor threw before the global locale was touched, so there is nothing to put
        // back.
        GTEST_SKIP() << "de_DE.UTF-8 locale not installed";
    }
    // Streams take up std::locale, C functions such as printf follow setlocale, so both are set.
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    // TextCases has to be called after the switch. With German rules 40.5 would come out as 40,5.
    for (const auto& c : TextCases())
        EXPECT_EQ(c.Actual, c.Expected) << c.Name;

    IC::sInstrumentState state;
    // Some C libraries print a NaN with its sign bit set as -nan; the text must say nan for it
    // too.
    state.FreqMin = -std::numeric_limits<double>::quiet_NaN();
    // In German notation this would be 1.234,5, so it catches both the decimal comma and the
    // grouping dot.
    state.FreqMax = 1234.5;
    const std::string text = IC::InstrumentStateToString(state);
    EXPECT_NE(text.find("FreqMin:                nan\n"), std::string::npos) << text;
    EXPECT_NE(text.find("FreqMax:                1234.5\n"), std::string::npos) << text;
    // The locale is shared by the whole process, so later tests would inherit it. The checks above
    // are EXPECT and not ASSERT, so a failed one still gets here.
    std::locale::global(previous);
    std::setlocale(LC_ALL, "C");
}
