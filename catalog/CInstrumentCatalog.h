#pragma once

#include "CVariable.h"

#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace VQL {

// The 16 variables through which the user interface and the instrument manager talk, with their
// record types and the text forms both sides write to their traces. Built once before either
// side and destroyed after both. The user interface writes InstrumentCurrent,
// KVB5130SerialSettings, InstrumentState and NormalizationRequest; the manager writes the rest.
// Records are plain copyable values. sInstrumentInformation, sProbeArrayInformation,
// sInstrumentStatus and sMeasurementResults are also passed by value to the plug-in library, so
// their field order and types must not change.
class CInstrumentCatalog
{
public:
    // ---- enumerations (all 32-bit) ----
    enum eInstrumentType : std::int32_t { kKVB5130 = 0, kRQ7310 = 1, kNoInstrument = 2 };
    enum eProbeArrayType : std::int32_t { kKVB5138 = 0, kKVB8230 = 1, kKVB8330 = 2, kNoProbeArray = 3 };
    // The number of data bits itself.
    enum eSerialDataBits : std::int32_t { kDataBits5 = 5, kDataBits6 = 6, kDataBits7 = 7, kDataBits8 = 8 };
    enum eSerialParity : std::int32_t { kParityNone = 0, kParityOdd = 1, kParityEven = 2, kParityMark = 3, kParitySpace = 4 };
    enum eSerialStopBits : std::int32_t { kStopBitsOne = 0, kStopBitsOneAndHalf = 1, kStopBitsTwo = 2 };
    enum eSerialHandshake : std::int32_t { kHandshakeNone = 0, kHandshakeXonXoff = 1, kHandshakeHardware = 2 };
    // Only kRemoteStart (0) is ever written; every write is the event.
    enum eRemoteBoxTrigger : std::int32_t { kRemoteStart = 0 };

    // Named values of the plain 32-bit fields below (the fields keep their integer types).
    enum eConnectionInterface : std::int32_t { kInterfaceUnknown = 0, kInterfaceUSB = 1, kInterfaceEthernet = 2, kInterfaceSerial = 3 };
    enum eOperatingMode : std::int32_t { kOperatingIdle = 0, kOperatingSearch = 1, kOperatingMeasure = 2 };
    enum eRepeatMode : std::int32_t { kRepeatSingle = 0, kRepeatContinuous = 1 };
    enum eSelectionMode : std::int32_t { kSelectProbeArray = 0, kSelectOneProbe = 1 };
    enum eStatusState : std::int32_t { kWaitingForPA = 0, kReady = 1, kSearching = 2, kMeasuring = 3 };
    enum eNormalizationAccess : std::int32_t { kReadRAM = 0, kReadROM = 1, kWriteRAM = 2, kWriteROM = 3 };
    enum eLogLevel : std::int32_t { kLogCritical = 0, kLogDebug = 1, kLogInfo = 2, kLogWarning = 3 };

    // ---- records ----

    // One reachable instrument. The empty connection {"", "", 0} means no instrument selected;
    // written to InstrumentCurrent it asks for a disconnect.
    struct sInstrumentConnection
    {
        std::string Name;             // label shown to the user
        std::string Resource;         // VISA resource string; identifies the instrument
        std::int32_t Interface = 0;   // eConnectionInterface

        sInstrumentConnection() = default;
        sInstrumentConnection(std::string name, std::string resource, std::int32_t interfaceType)
            : Name(std::move(name)), Resource(std::move(resource)), Interface(interfaceType)
        {
        }
    };

    using tInstrumentList = std::vector<sInstrumentConnection>;

    struct sKVB5130SerialPortSettings
    {
        std::string Port;                           // e.g. "COM3"
        std::int32_t Baudrate = 9600;               // bits per second
        eSerialDataBits DataBits = kDataBits8;
        eSerialParity Parity = kParityNone;
        eSerialStopBits StopBits = kStopBitsOne;
        eSerialHandshake Handshake = kHandshakeNone;
    };

    struct sInstrumentInformation
    {
        sInstrumentConnection Connection;
        eInstrumentType Type = kNoInstrument;
        std::string SerialNumber;
        std::string Description;      // the unit's full identification text
        std::string CalibrationDate;  // six digits as the main unit sends them
    };

    struct sInstrumentConfiguration
    {
        double AcquisitionPeriod = std::numeric_limits<double>::quiet_NaN();  // NaN when unknown
    };

    struct sProbeInformation
    {
        std::uint8_t ProbeNumber = 0;  // 1-based
        double FreqMin = std::numeric_limits<double>::quiet_NaN();  // MHz
        double FreqMax = std::numeric_limits<double>::quiet_NaN();  // MHz
    };

    struct sProbeArrayInformation
    {
        eProbeArrayType Type = kNoProbeArray;
        std::string SerialNumber;
        std::string Description;
        std::string NormalizationDate;  // "yyyy-MM-dd"
        double FreqMin = std::numeric_limits<double>::quiet_NaN();      // MHz
        double FreqMax = std::numeric_limits<double>::quiet_NaN();      // MHz
        double FreqCentral = std::numeric_limits<double>::quiet_NaN();  // MHz
        double GyroRatio = std::numeric_limits<double>::quiet_NaN();
        std::vector<sProbeInformation> ProbeList;
    };

    struct sProbeArrayAngle
    {
        bool AngleSensorPresent = false;
        float Angle = std::numeric_limits<float>::quiet_NaN();  // degrees
    };

    // What the user interface asks the instrument to do.
    struct sInstrumentState
    {
        std::int32_t OperatingMode = kOperatingIdle;      // eOperatingMode
        std::int32_t RepeatMode = kRepeatSingle;          // eRepeatMode
        std::int32_t SelectionMode = kSelectProbeArray;   // eSelectionMode
        std::uint8_t SelectedProbe = 0;                   // probe number when one probe is selected
        double FreqMin = std::numeric_limits<double>::quiet_NaN();  // MHz
        double FreqMax = std::numeric_limits<double>::quiet_NaN();  // MHz
        std::uint32_t NbAveragedMeasurements = 1;
    };

    struct sInstrumentStatus
    {
        std::int32_t State = kWaitingForPA;  // eStatusState
        std::uint8_t SearchProgress = 0;     // percent
    };

    struct sSearchResult
    {
        double Frequency = std::numeric_limits<double>::quiet_NaN();  // MHz; NaN = nothing found
        float StdDev = std::numeric_limits<float>::quiet_NaN();       // ppm
    };

    struct sProbeMeasurement
    {
        std::uint8_t ProbeNumber = 0;
        double Frequency = std::numeric_limits<double>::quiet_NaN();  // MHz
        std::uint32_t NbValid = 0;
        float StdDev = std::numeric_limits<float>::quiet_NaN();
    };

    struct sMeasurementResults
    {
        std::uint64_t Timestamp = 0;  // milliseconds counted from 1970-01-01
        std::vector<sProbeMeasurement> Measurements;
    };

    // Normalization request and result: one correction per probe, in probe order.
    struct sNormalization
    {
        std::int32_t Access = kReadROM;  // eNormalizationAccess
        std::vector<float> Values;
    };

    // Code negative: error; positive: warning; 0: information.
    struct sError
    {
        std::int32_t Code = 0;
        std::string Message;
        std::string Location;  // source path, ':' and line number
    };

    struct sLogMessage
    {
        std::int32_t Level = kLogDebug;  // eLogLevel
        std::string Context;             // the writing component, e.g. "KVBManager"
        std::string Message;
        std::string Location;
    };

    // ---- variables, in construction order ----
    template <typename T>
    using CVariable = InstrumentCatalogInterface::CVariable<T>;

    CVariable<tInstrumentList> InstrumentList;                         //  1 manager -> UI, dynamic
    CVariable<sInstrumentConnection> InstrumentCurrent;                //  2 UI -> manager, dynamic
    CVariable<sKVB5130SerialPortSettings> KVB5130SerialSettings;       //  3 UI -> manager, dynamic
    CVariable<sInstrumentInformation> InstrumentInformation;           //  4 manager -> UI, dynamic
    CVariable<sInstrumentConfiguration> InstrumentConfiguration;       //  5 manager -> UI, dynamic
    CVariable<sProbeArrayInformation> PAInformation;                   //  6 manager -> UI, dynamic
    CVariable<sProbeArrayAngle> PAAngle;                               //  7 manager -> UI, snapshot
    CVariable<sInstrumentState> InstrumentState;                       //  8 UI -> manager, dynamic
    CVariable<sInstrumentStatus> InstrumentStatus;                     //  9 manager -> UI, snapshot
    CVariable<eRemoteBoxTrigger> RemoteBoxTrigger;                     // 10 manager -> UI, dynamic
    CVariable<sSearchResult> SearchResult;                             // 11 manager -> UI, snapshot
    CVariable<sMeasurementResults> MeasurementResults;                 // 12 manager -> UI, snapshot
    CVariable<sNormalization> NormalizationRequest;                    // 13 UI -> manager, dynamic
    CVariable<sNormalization> NormalizationResult;                     // 14 manager -> UI, snapshot
    CVariable<sError> Error;                                           // 15 manager -> UI, snapshot
    CVariable<sLogMessage> LogMessage;                                 // 16 manager -> UI, snapshot

    CInstrumentCatalog() = default;
    CInstrumentCatalog(const CInstrumentCatalog&) = delete;
    CInstrumentCatalog& operator=(const CInstrumentCatalog&) = delete;

    // ---- text forms for the traces ----
    // Numbers as a standard stream writes them by default (six significant digits, "C" locale),
    // NaN always as "nan", 8-bit numbers as numbers; every line ends with "\n". Values outside
    // an enumeration write an empty text unless noted.
    static std::string InstrumentInformationToString(const sInstrumentInformation& info);
    static std::string ProbeArrayInformationToString(const sProbeArrayInformation& info);
    static std::string MeasurementResultsToString(const sMeasurementResults& results);
    static std::string NormalizationToString(const sNormalization& normalization);
    static std::string LogMessageToString(const sLogMessage& message);
    static std::string InstrumentConnectionToString(const sInstrumentConnection& connection);
    static std::string InstrumentStateToString(const sInstrumentState& state);
    static std::string SerialPortSettingsToString(const sKVB5130SerialPortSettings& settings);
};

bool operator==(const CInstrumentCatalog::sInstrumentConnection& a, const CInstrumentCatalog::sInstrumentConnection& b);
bool operator!=(const CInstrumentCatalog::sInstrumentConnection& a, const CInstrumentCatalog::sInstrumentConnection& b);
bool operator==(const CInstrumentCatalog::sKVB5130SerialPortSettings& a, const CInstrumentCatalog::sKVB5130SerialPortSettings& b);
bool operator!=(const CInstrumentCatalog::sKVB5130SerialPortSettings& a, const CInstrumentCatalog::sKVB5130SerialPortSettings& b);

} // namespace VQL
