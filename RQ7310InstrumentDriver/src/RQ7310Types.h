// Records and enumerations exchanged with the RQ7310 main-unit driver: channel addresses, the
// route-scan groups, unit mnemonics, status registers, averaging, RF pulse and search settings,
// error-queue entries and the measurement-fetch selection and results.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace VQL {
namespace Instrument {

// ---- Channels ------------------------------------------------------------------------------

// One channel address: module slot, probe place, ... Text form "1!2".
using tChannel = std::vector<std::uint8_t>;
// Text form "(@1!2,1!3)"; the empty list is "(@)".
using tChannelList = std::vector<tChannel>;

enum eModuleType : std::int32_t {
    kSingleContinuous = 1,
    kSinglePulsed = 2,
    kMultiplexer = 3,
    kSwitchedContinuous = 4,
    kSwitchedPulsed = 5,
    kCameraPulsed = 6,  // the probe array's module
};

// One group of the ":ROUT:ESCAN?" reply. The three values are only carried and compared.
struct sChannelInformation {
    tChannel Address;
    eModuleType ModuleType = kSingleContinuous;
    std::uint32_t Value1 = 0;
    std::uint32_t Value2 = 0;
    std::uint8_t Value3 = 0;
    bool Flag = false;

    bool operator==(const sChannelInformation& other) const {
        return Address == other.Address && ModuleType == other.ModuleType &&
               Value1 == other.Value1 && Value2 == other.Value2 && Value3 == other.Value3 &&
               Flag == other.Flag;
    }
    bool operator!=(const sChannelInformation& other) const { return !(*this == other); }
};

// ---- Units ---------------------------------------------------------------------------------

// The unit mnemonics of ":UNIT"; the instrument side works in kMAHZ.
enum eUnits : std::int32_t {
    kT = 0,
    kMT = 1,
    kGAUS = 2,
    kKGAU = 3,
    kPPM = 4,
    kMAHZP = 5,
    kMAHZ = 6,
};

// ---- Status registers ----------------------------------------------------------------------

enum eStatusRegisterSet : std::int32_t {
    kStatusQuestionable = 0,       // ":STAT:QUES"
    kStatusOperation = 1,          // ":STAT:OPER"
    kStatusOperationBit11 = 2,     // ":STAT:OPER:BIT11"
    kStatusOperationBit12 = 3,     // ":STAT:OPER:BIT12"
    kStatusQuestionableBit12 = 4,  // ":STAT:QUES:BIT12"
};

enum eStatusRegisterType : std::int32_t {
    kStatusEvent = 0,      // ":EVEN?"
    kStatusCondition = 1,  // ":COND?"
    kStatusEnable = 2,     // ":ENAB?"
};

struct sStatusRegister {
    eStatusRegisterSet Set = kStatusOperation;
    eStatusRegisterType Type = kStatusCondition;
};

// ---- Averaging, RF pulse, search -----------------------------------------------------------

enum eAveragingMode : std::int32_t {
    kAveragingOff = 0,
    kAveragingExponential = 1,
    kAveragingExponentialB = 2,  // sent as the same exponential averaging as mode 1
    kAveragingRepeat = 3,
};

struct sAveragingParms {
    eAveragingMode Mode = kAveragingOff;
    std::uint32_t Count = 0;  // number of measurements averaged
};

enum ePulseMode : std::int32_t {
    kPulseAuto = 0,    // "AUTO"
    kPulseManual = 1,  // "MANual"
};

struct sRFPulseParms {
    ePulseMode Mode = kPulseAuto;
    double Period = 0.0;
    double Width = 0.0;
};

// A setting's current, minimum, maximum and default value.
struct sParmRange {
    double Val = 0.0;
    double Min = 0.0;
    double Max = 0.0;
    double Def = 0.0;
};

enum eSearchMode : std::int32_t {
    kSearchAuto = 0,    // "AUTO"
    kSearchCustom = 1,  // "CUSTom"
    kSearchManual = 2,  // "MANual"
};

// The unit replies level, frequency step, high, low, value: a different order from these fields.
struct sSearchParms {
    eSearchMode Mode = kSearchAuto;
    sParmRange Level;
    sParmRange FStep;
    sParmRange Value;
    sParmRange Low;
    sParmRange High;
};

// ---- Error queue ---------------------------------------------------------------------------

// One entry of the unit's error queue, as read with ":SYST:ERR?".
struct sErrorEntry {
    std::int32_t Code = 0;    // SCPI error number
    std::string Description;  // the quoted error text, without the quotes
    std::string Context;      // the command during whose exchange it was read
};

// ---- Measurement fetch ---------------------------------------------------------------------

// What a full measurement fetch asks for. The point counts are 0 when not fetched.
struct sFetchSelection {
    bool Flux = false;
    bool Sigma = false;
    bool Uniformity = false;
    bool Channel = false;
    bool Time = false;
    bool Status = false;
    bool VLM = false;
    bool IFR = false;
    bool REL = false;
    bool RFFR = false;
    std::int32_t NMRS = 0;
    std::int32_t FFTB = 0;
    std::int32_t SPEC = 0;
    std::int32_t FIT = 0;
};

// One probe's fetched values; what the reply does not fill stays zero.
struct sFetchProbeResult {
    double Flux = 0.0;  // in the reply's units
    float Sigma = 0.0F;
    float Uniformity = 0.0F;
    tChannel Channel;
    std::uint64_t Time = 0;  // the unit's time value of the measurement
    std::uint8_t Status = 0;
    std::int32_t VLM = 0;
};

// How many values each per-probe item of a full fetch delivered (before the values beyond the
// requested probe count were dropped). A count below the requested probe count means the reply
// was short and the probes behind the last delivered value hold zeros, not measurements.
struct sFetchDelivered {
    std::uint32_t Flux = 0;
    std::uint32_t Sigma = 0;
    std::uint32_t Uniformity = 0;
    std::uint32_t Channel = 0;
    std::uint32_t Time = 0;
    std::uint32_t Status = 0;
    std::uint32_t VLM = 0;
};

struct sFetchResult {
    std::vector<sFetchProbeResult> Probes;
    double IFR = std::numeric_limits<double>::quiet_NaN();
    float REL = std::numeric_limits<float>::quiet_NaN();
    double RFFR = std::numeric_limits<double>::quiet_NaN();
    float NMRS = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> NMRSData;
    float FFTB = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> FFTBData;
    float SPEC1 = std::numeric_limits<float>::quiet_NaN();
    float SPEC2 = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> SPECData;
    float FIT = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> FITData;
    // Filled by every full fetch; see sFetchDelivered.
    sFetchDelivered Delivered;
};

}  // namespace Instrument
}  // namespace VQL
