#ifndef KVBTOOL_KVBSIMBENCHCONFIG_H
#define KVBTOOL_KVBSIMBENCHCONFIG_H

#include <visa.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace KVBSim
{

// The field that the probes of one main unit see.
struct KVBSimFieldConfig
{
    double CentralFieldT = 1.5;
    double GradientPpmPerProbe = 0.15;     // linear across the array, centred on its middle probe
    std::vector<double> ProbeOffsetsPpm;   // per probe; replaces the gradient when given
    double DriftPpmPerHour = 0.5;
    double NoisePpm = 0.02;                // spread of one acquisition
    double DropoutProbability = 0.0;       // per probe and result: no valid acquisition (NaN)
    double FewValidProbability = 0.0;      // per probe and result: only one valid acquisition
    std::uint32_t Seed = 1;
};

// Faults injected into one device.
struct KVBSimFaultConfig
{
    struct Pattern
    {
        std::string Regex;    // searched (case-insensitive) in a program message unit or message
        int Code = -200;      // SCPI error for rejections
        std::string Text;     // its text; the standard text when empty
        int Times = -1;       // how often it applies; -1 always
    };
    std::vector<Pattern> Rejects;          // units that the unit rejects with the given error
    std::vector<Pattern> NeverComplete;    // messages whose completion query never answers
    bool StickyErrorBit = false;           // status byte bit 0x04 stays set
    int StbFailures = 0;                   // the next N viReadSTB calls fail
    ViStatus StbFailureStatus = VI_ERROR_IO;
    int ShortWrites = 0;                   // the next N writes (matching ShortWritePattern) are short
    int ShortWriteMissing = 1;             // bytes reported missing by a short write
    std::string ShortWritePattern;
    long long UnplugAfterExchanges = -1;   // gone after this many writes (main unit) or exchanges (box)
    double UnplugAtMs = -1;                // gone this long after the faults were set
    double ReplugAfterMs = -1;             // back this long after a fault unplugged it
    std::map<std::string, std::string> ReplyForms;  // fetch item ("FLUX", "SPR", ...) -> "text" | "binary"
    std::map<std::string, int> FewerValues;         // fetch item or "*" -> values left out
    bool FailControlIn = false;            // remote box: the control-in request stalls
    bool FailControlOut = false;
};

// A channel (module) of a main unit other than the probe array.
struct KVBSimChannelConfig
{
    std::vector<std::uint8_t> Address;
    std::string Module = "SinglePulsed";
    std::uint32_t Value1 = 0;
    std::uint32_t Value2 = 0;
    std::uint8_t Value3 = 1;
    bool Flag = true;
};

// The probe array and what its memory image is built from.
struct KVBSimProbeArrayConfig
{
    std::vector<std::uint8_t> Address{1};
    std::uint16_t Model = 8230;
    std::uint32_t Serial = 1234;
    int ProbeCount = 32;
    std::vector<std::uint8_t> SearchProbes;   // probe numbers measured in search mode (limited list)
    std::vector<std::uint8_t> MeasureProbes;  // probe numbers measured over the whole array
    double FreqMinMHz = 59.6;
    double FreqCentralMHz = 63.866;
    double FreqMaxMHz = 68.1;
    double GyroRatioMHzPerT = 42.57747892;
    std::vector<std::pair<double, double>> ProbeRangesMHz;  // per probe; the array's range when empty
    std::string Text = "KVB probe array";
    std::string Description = "KVB8230 32-probe camera array";
    std::string ImageDate = "2024-03-18";
    std::string NormalizationDate = "2024-03-18";
    std::vector<float> NormalizationTableHz;  // factory normalization (ROM and initial RAM)
    std::vector<double> ProbeErrorsHz;        // what each probe reads too high before normalization
    int ImageVersion = 1;                     // header version of the built image (1 or 2)
    std::vector<std::uint8_t> Image;          // explicit image; built from the above when empty
};

struct KVBSimMainUnitConfig
{
    std::string Serial = "73100042";
    std::vector<std::string> Resources;  // USB0::0x7E51::0x1C8E::<serial>::INSTR when empty
    std::string Alias;
    std::string Manufacturer = "Vorquell";
    std::string Model = "RQ7310";
    std::string Firmware = "2.4.1";
    std::string ManufacturingDate = "190523";
    std::string CalibrationDate = "191231";
    double AcquisitionPeriodMs = 300;
    double PulseWidthMs = 2;
    double SearchDurationMs = 1500;
    std::vector<KVBSimChannelConfig> Channels;  // modules besides the probe array
    bool HasProbeArray = true;
    KVBSimProbeArrayConfig ProbeArray;
    KVBSimFieldConfig Field;
    KVBSimFaultConfig Faults;
    bool Plugged = true;
    int RemoteStartPresses = 0;
    std::string Identity;  // what must stay equal for UpdateJson to keep the running device
};

struct KVBSimRemoteBoxConfig
{
    std::string Serial = "29400007";
    std::string Resource;  // USB0::0x7E51::0x2B94::<serial>::RAW when empty
    std::string Alias;
    std::string MainUnit;  // serial of the main unit its start button is wired to; first unit when empty
    std::uint8_t ControlInByte = 1;
    KVBSimFaultConfig Faults;
    bool Plugged = true;
    int RemoteStartPresses = 0;
    std::string Identity;
};

// A whole bench, as read from a bench file.
struct KVBSimBenchConfig
{
    std::vector<KVBSimMainUnitConfig> MainUnits;
    std::vector<KVBSimRemoteBoxConfig> RemoteBoxes;

    static KVBSimBenchConfig Default();
    // Throws std::invalid_argument with a message on malformed JSON or values.
    static KVBSimBenchConfig FromJson(const std::string& json);
    static KVBSimFaultConfig FaultsFromJson(const std::string& json);
    static KVBSimFieldConfig FieldFromJson(const std::string& json);
    static std::string DefaultJson();
    // Fills the derived defaults (resources, probe lists, tables) of a unit.
    static void Complete(KVBSimMainUnitConfig& unit);
    static void Complete(KVBSimRemoteBoxConfig& box);
};

} // namespace KVBSim

#endif
