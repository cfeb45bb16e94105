/*
 * Turns catalog records into text for traces and defines equality for connections and serial
 * settings. Each conversion fills its own local text stream, whose overloads fix how numbers are
 * written, and passes enumeration fields through small lookup functions that return literals.
 * Nothing is shared between calls, so threads may convert different records at once. Records are
 * only read, and an unknown enumeration value yields a fallback text instead of a failure.
 */
#include "CInstrumentCatalog.h"

#include <cmath>
#include <locale>
#include <sstream>

namespace VQL {

namespace {

// A text stream that writes numbers the same way whatever the process locale.
class CTextForm
{
public:
    // A new stream takes the global locale, which could write 9600 as "9,600" or 0.5 as "0,5"; the
    // classic locale must be set before the first write.
    CTextForm() { m_Stream.imbue(std::locale::classic()); }

    CTextForm& operator<<(const std::string& text)
    {
        m_Stream << text;
        return *this;
    }
    // Takes literals and lookup results without building a std::string. The pointer must not be
    // null, which a standard stream does not accept.
    CTextForm& operator<<(const char* text)
    {
        m_Stream << text;
        return *this;
    }
    // Six significant digits; NaN as "nan" on every platform, also a NaN with its sign bit set.
    CTextForm& operator<<(double value)
    {
        // Tested first because a library may write "-nan" or "nan(ind)"; infinities keep the
        // stream's own form. An ordinary 123.456789 gives "123.457".
        if (std::isnan(value))
            m_Stream << "nan";
        else
            m_Stream << value;
        return *this;
    }
    // Widening is exact, and six digits hide the float's rounding: 0.1f becomes about 0.100000001
    // and is written as "0.1".
    CTextForm& operator<<(float value) { return *this << static_cast<double>(value); }
    // Integers are written in full, not rounded to six digits like a double: 1234567 stays
    // "1234567" instead of "1.23457e+06".
    CTextForm& operator<<(std::int64_t value)
    {
        m_Stream << value;
        return *this;
    }
    CTextForm& operator<<(std::uint64_t value)
    {
        m_Stream << value;
        return *this;
    }
    // 8-, 16- and 32-bit numbers, written as numbers.
    CTextForm& operator<<(std::int32_t value) { return *this << static_cast<std::int64_t>(value); }
    CTextForm& operator<<(std::uint32_t value) { return *this << static_cast<std::uint64_t>(value); }
    // A stream would write an 8-bit value as a character, so 65 would appear as "A"; widening
    // makes it "65".
    CTextForm& operator<<(std::uint8_t value) { return *this << static_cast<std::uint64_t>(value); }

    // Returns a copy, so the text outlives the local stream.
    std::string Text() const { return m_Stream.str(); }

private:
    std::ostringstream m_Stream;
};

// kNoInstrument and unknown values give a single space, which leaves the type field blank in the
// trace.
const char* InstrumentTypeName(std::int32_t type)
{
    switch (type)
    {
    case CInstrumentCatalog::kKVB5130: return "KVB5130";
    case CInstrumentCatalog::kRQ7310: return "RQ7310";
    default: return " ";
    }
}

// The fallback serves both kInterfaceUnknown and values outside the enumeration.
const char* InterfaceName(std::int32_t interfaceType)
{
    switch (interfaceType)
    {
    case CInstrumentCatalog::kInterfaceUSB: return "USB";
    case CInstrumentCatalog::kInterfaceEthernet: return "Ethernet";
    case CInstrumentCatalog::kInterfaceSerial: return "Serial";
    default: return "Unknown";
    }
}

// Known names carry their own leading space because the caller puts none before them; the fallback
// has none.
const char* InterfaceShortName(std::int32_t interfaceType)
{
    switch (interfaceType)
    {
    case CInstrumentCatalog::kInterfaceUSB: return " (USB)";
    case CInstrumentCatalog::kInterfaceEthernet: return " (Eth)";
    case CInstrumentCatalog::kInterfaceSerial: return " (Serial)";
    default: return "(Unkn)";
    }
}

// The fallback is an empty literal rather than null because the result goes straight into the
// stream; the lookups below do the same.
const char* AccessName(std::int32_t access)
{
    switch (access)
    {
    case CInstrumentCatalog::kReadRAM: return "ReadRAM Access";
    case CInstrumentCatalog::kReadROM: return "ReadROM Access";
    case CInstrumentCatalog::kWriteRAM: return "WriteRAM Access";
    case CInstrumentCatalog::kWriteROM: return "WriteROM Access";
    default: return "";
    }
}

// The numbers do not rank severity: critical is 0 but warning is 3, above debug and info, so
// levels must not be compared by size.
const char* LevelName(std::int32_t level)
{
    switch (level)
    {
    case CInstrumentCatalog::kLogCritical: return "Critical";
    case CInstrumentCatalog::kLogDebug: return "Debug";
    case CInstrumentCatalog::kLogInfo: return "Info";
    case CInstrumentCatalog::kLogWarning: return "Warning";
    default: return "";
    }
}

const char* OperatingModeName(std::int32_t mode)
{
    switch (mode)
    {
    case CInstrumentCatalog::kOperatingIdle: return "Idle";
    case CInstrumentCatalog::kOperatingSearch: return "Search";
    case CInstrumentCatalog::kOperatingMeasure: return "Measure";
    default: return "";
    }
}

const char* RepeatModeName(std::int32_t mode)
{
    switch (mode)
    {
    case CInstrumentCatalog::kRepeatSingle: return "Single";
    case CInstrumentCatalog::kRepeatContinuous: return "Continuous";
    default: return "";
    }
}

const char* ParityName(std::int32_t parity)
{
    switch (parity)
    {
    case CInstrumentCatalog::kParityNone: return "None";
    case CInstrumentCatalog::kParityOdd: return "Odd";
    case CInstrumentCatalog::kParityEven: return "Even";
    case CInstrumentCatalog::kParityMark: return "Mark";
    case CInstrumentCatalog::kParitySpace: return "Space";
    default: return "";
    }
}

// The stored value is not the number of stop bits: 0 means "1", 1 means "1.5" and 2 means "2".
const char* StopBitsName(std::int32_t stopBits)
{
    switch (stopBits)
    {
    case CInstrumentCatalog::kStopBitsOne: return "1";
    case CInstrumentCatalog::kStopBitsOneAndHalf: return "1.5";
    case CInstrumentCatalog::kStopBitsTwo: return "2";
    default: return "";
    }
}

const char* HandshakeName(std::int32_t handshake)
{
    switch (handshake)
    {
    case CInstrumentCatalog::kHandshakeNone: return "None";
    case CInstrumentCatalog::kHandshakeXonXoff: return "XonXoff";
    case CInstrumentCatalog::kHandshakeHardware: return "Hardware";
    default: return "";
    }
}

} // namespace

std::string CInstrumentCatalog::InstrumentInformationToString(const sInstrumentInformation& info)
{
    CTextForm out;
    // Of the connection only the interface is written; its name and resource are left out.
    out << "Instrument Information: Type: " << InstrumentTypeName(info.Type) << " | "
        << "Serial Number: " << info.SerialNumber << " | "
        << "Calibration Date: " << info.CalibrationDate << " | "
        << "Connection: " << InterfaceName(info.Connection.Interface) << "\n"
        << "Description: " << info.Description << "\n";
    return out.Text();
}

std::string CInstrumentCatalog::ProbeArrayInformationToString(const sProbeArrayInformation& info)
{
    CTextForm out;
    // The cast on the list size selects one overload even where size_t and std::uint64_t are
    // different types. The array type is not written.
    out << "Serial Number:      " << info.SerialNumber << "\n"
        << "Description:        " << info.Description << "\n"
        << "Normalization Date: " << info.NormalizationDate << "\n"
        << "FreqMin:            " << info.FreqMin << "\n"
        << "FreqMax:            " << info.FreqMax << "\n"
        << "FreqCentral:        " << info.FreqCentral << "\n"
        << "GyroRatio:          " << info.GyroRatio << "\n"
        << "ProbeList: (No. probes = " << static_cast<std::uint64_t>(info.ProbeList.size()) << ")\n";
    // One row per probe, such as " 1 | 60 -> 65.5"; an empty list leaves only the heading with a
    // count of 0.
    for (const sProbeInformation& probe : info.ProbeList)
        out << " " << probe.ProbeNumber << " | " << probe.FreqMin << " -> " << probe.FreqMax << "\n";
    return out.Text();
}

std::string CInstrumentCatalog::MeasurementResultsToString(const sMeasurementResults& results)
{
    CTextForm out;
    // The timestamp takes the integer overload, so all its millisecond digits survive. Without
    // measurements this is the only line.
    out << "Timestamp: " << results.Timestamp << "\n";
    for (const sProbeMeasurement& probe : results.Measurements)
        out << " ProbeNo.: " << probe.ProbeNumber << " Freq: " << probe.Frequency << " No.Valid: " << probe.NbValid
            << " SDev: " << probe.StdDev << "\n";
    return out.Text();
}

std::string CInstrumentCatalog::NormalizationToString(const sNormalization& normalization)
{
    CTextForm out;
    out << AccessName(normalization.Access) << "\n";
    // Values carry no probe number, so their order is the only link to the probes.
    for (float value : normalization.Values)
        out << value << "\n";
    // An empty line closes the block, also when there are no values.
    out << "\n";
    return out.Text();
}

std::string CInstrumentCatalog::LogMessageToString(const sLogMessage& message)
{
    CTextForm out;
    // The texts are inserted unchanged, so quotes or line breaks inside a message appear as they
    // are.
    out << "Level: " << LevelName(message.Level) << "\n"
        << "Context: " << message.Context << "\n"
        << "Message: \"" << message.Message << "\"\n"
        << "@ " << message.Location << "\n";
    return out.Text();
}

std::string CInstrumentCatalog::InstrumentConnectionToString(const sInstrumentConnection& connection)
{
    CTextForm out;
    // Name "A", resource "B" and interface 3 give "A(B) (Serial)"; the empty connection gives
    // "()(Unkn)".
    out << connection.Name << "(" << connection.Resource << ")" << InterfaceShortName(connection.Interface) << "\n";
    return out.Text();
}

std::string CInstrumentCatalog::InstrumentStateToString(const sInstrumentState& state)
{
    CTextForm out;
    out << "OperatingMode:          " << OperatingModeName(state.OperatingMode) << "\n"
        << "RepeatMode:             " << RepeatModeName(state.RepeatMode) << "\n";
    // Any value other than kSelectOneProbe is reported as the whole array, and SelectedProbe is
    // then ignored.
    if (state.SelectionMode == kSelectOneProbe)
        out << "Selected probe:         " << state.SelectedProbe << "\n";
    else
        out << "Probe Array selected\n";
    // Frequencies still at their defaults appear as "nan".
    out << "FreqMin:                " << state.FreqMin << "\n"
        << "FreqMax:                " << state.FreqMax << "\n"
        << "NbAveragedMeasurements: " << state.NbAveragedMeasurements << "\n";
    return out.Text();
}

std::string CInstrumentCatalog::SerialPortSettingsToString(const sKVB5130SerialPortSettings& settings)
{
    CTextForm out;
    // DataBits holds the count itself and is written as a number; the other enumerations need
    // their lookups.
    out << "COM Port: " << settings.Port << " | "
        << "Baudrate: " << settings.Baudrate << " | "
        << "DataBits: " << static_cast<std::int32_t>(settings.DataBits) << " | "
        << "Parity: " << ParityName(settings.Parity) << " | "
        << "StopBits: " << StopBitsName(settings.StopBits) << " | "
        << "Handshake: " << HandshakeName(settings.Handshake) << "\n";
    return out.Text();
}

bool operator==(const CInstrumentCatalog::sInstrumentConnection& a, const CInstrumentCatalog::sInstrumentConnection& b)
{
    // All three fields count, so the same resource under another name is a different connection.
    // Text is compared case-sensitively.
    return a.Name == b.Name && a.Resource == b.Resource && a.Interface == b.Interface;
}

bool operator!=(const CInstrumentCatalog::sInstrumentConnection& a, const CInstrumentCatalog::sInstrumentConnection& b)
{
    // Built on == so that the two operators cannot disagree when a field is added.
    return !(a == b);
}

bool operator==(const CInstrumentCatalog::sKVB5130SerialPortSettings& a,
                const CInstrumentCatalog::sKVB5130SerialPortSettings& b)
{
    // Every field takes part. A field added to the record must be added here too, or settings
    // differing only in it would compare as equal.
    return a.Port == b.Port && a.Baudrate == b.Baudrate && a.DataBits == b.DataBits && a.Parity == b.Parity &&
           a.StopBits == b.StopBits && a.Handshake == b.Handshake;
}

bool operator!=(const CInstrumentCatalog::sKVB5130SerialPortSettings& a,
                const CInstrumentCatalog::sKVB5130SerialPortSettings& b)
{
    return !(a == b);
}

} // namespace VQL
