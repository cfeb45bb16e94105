/*
 * Declares a simulated SCPI instrument on top of KVBSimDevice. The protected overrides take the
 * bus traffic and the plug and timer events, and the c_ handlers carry out single commands,
 * working on the members and handing back their answer through a reply string. Settings, the
 * acquisition in progress and the last result are held in separate groups of members, so a change
 * to one group does not by itself alter the others. Bench code reaches the same state from outside
 * through the public setters, next to the SCPI traffic.
 */
#ifndef KVBTOOL_KVBSIMMAINUNIT_H
#define KVBTOOL_KVBSIMMAINUNIT_H

#include "KVBScpiParser.h"
#include "KVBSimBenchConfig.h"
#include "KVBSimDevice.h"
#include "KVBSimFieldModel.h"

#include <deque>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace KVBSim
{

// The simulated main unit: a USB488 SCPI instrument with status byte, error queue, status
// registers, the probe array's channel with its memory image and normalization table, and an
// acquisition model (single and continuous runs, search with progress, averaging) over a
// field model. Every public operation is thread-safe.
class KVBSimMainUnit : public KVBSimDevice
{
public:
    // Explicit, so that a configuration is not turned into an instrument by an implicit
    // conversion.
    explicit KVBSimMainUnit(const KVBSimMainUnitConfig& config);
    ~KVBSimMainUnit() override;

    // The configuration it was built from (identity parts never change).
    const KVBSimMainUnitConfig& Config() const { return m_config; }
    std::string ManufacturerName() const override { return m_config.Manufacturer; }
    std::string ModelName() const override { return m_config.Model; }

    // These calls act for the bench and not for the SCPI client: they change the simulated
    // surroundings while sessions may be open, so they share state with commands that run on other
    // threads.
    void SetFaults(const KVBSimFaultConfig& faults);
    void SetField(const KVBSimFieldConfig& field);
    void SetAcquisitionPeriodMs(double periodMs);
    void PressRemoteStart();
    void SetProbeArrayAttached(bool attached);
    // The image and the table are returned by value, so the caller holds no reference into state
    // that another thread may replace.
    std::vector<std::uint8_t> MemoryImage();
    void SetMemoryImage(const std::vector<std::uint8_t>& image);
    std::vector<float> NormalizationTable();
    void SetNormalizationTable(const std::vector<float>& table);
    double TrueFrequencyMHz(int probe);
    double ExpectedReadingMHz(int probe);

    // Declared here and defined elsewhere, so the layout of the command table stays out of this
    // header. It is public, as the c_ handlers are, so that code outside the class can name it.
    struct Command;

protected:
    // The transfer calls receive the held lock because they may have to wait, and a condition
    // variable must release that lock while it waits. l_ReadStb and l_Clear below do not get it,
    // so they cannot wait in this way.
    ViStatus l_Write(std::unique_lock<std::mutex>& lock, const KVBSimIo& io, const ViByte* data, ViUInt32 count,
                     ViUInt32& written) override;
    ViStatus l_Read(std::unique_lock<std::mutex>& lock, const KVBSimIo& io, ViByte* data, ViUInt32 count,
                    ViUInt32& read) override;
    ViStatus l_ReadStb(const KVBSimIo& io, ViUInt16& stb) override;
    ViStatus l_Clear(const KVBSimIo& io) override;
    void l_Advance(Clock::time_point now) override;
    void l_OnUnplug() override;
    void l_OnReplug() override;

private:
    // One probe's reading of a finished acquisition.
    struct Reading
    {
        std::vector<std::uint8_t> Channel;
        double FluxMHz = 0;
        float SigmaPpm = 0;
        float Uniformity = 0;
        std::uint64_t TimeMs = 0;
        std::uint8_t Status = 0;
        std::int32_t Valid = 0;
    };
    struct Item
    {
        std::vector<std::uint8_t> Channel;
        int ProbeIndex = -1;  // -1: a module other than the probe array
    };
    // The SCPI register triple. Condition shows the present state, Event keeps a bit that was once
    // set until it is read or cleared, and Enable masks which event bits are summarised in the
    // register above.
    struct Register
    {
        std::uint16_t Condition = 0;
        std::uint16_t Event = 0;
        std::uint16_t Enable = 0;
    };
    // The values are indexes into m_registers, which has five entries, so a new set needs a larger
    // array as well.
    enum RegisterSet
    {
        kQues = 0,
        kOper = 1,
        kOperBit11 = 2,
        kOperBit12 = 3,
        kQuesBit12 = 4,
    };
    // A numeric setting together with its limits and default. The members below fill it by
    // position, so the field order matters: {0.001, 1e-6, 0.1, 0.001} means the value 0.001,
    // allowed from 1e-6 to 0.1, with the default 0.001.
    struct Range
    {
        double Val, Min, Max, Def;
    };

    // Input processing.
    void l_ProcessInput();
    // Both path and replies are passed by reference and carried from one unit of a message to the
    // next. SCPI needs this for the path: after SEAR:HIGH 5;LOW 1 the second header is looked up
    // below SEAR.
    void l_ExecuteUnit(const KVBScpiUnit& unit, std::vector<std::string>& path, std::vector<std::string>& replies);
    void l_PushError(int code, const std::string& text = std::string());
    std::uint16_t l_StatusByte() const;
    void l_ResetSettings();
    void l_CompileFaults();
    // The patterns come in by non-const reference, so a hit can change the stored fault, and the
    // regexes are a second list beside them that has to match it entry for entry.
    bool l_PatternHit(std::vector<KVBSimFaultConfig::Pattern>& patterns, std::vector<std::regex>& regexes,
                      const std::string& text, KVBSimFaultConfig::Pattern* hit);

    // Acquisition.
    std::vector<Item> l_MeasuredItems() const;
    void l_StartRun();
    void l_SetCondition(RegisterSet set, std::uint16_t bits, bool on);
    void l_LatchEvent(RegisterSet set, std::uint16_t bits);
    void l_ComputeResult(Clock::time_point at);
    double l_ProbeReadingMHz(int index, double hours) const;
    std::pair<double, double> l_ProbeRange(int index) const;
    double l_Hours(Clock::time_point at) const;
    bool l_Binary(const std::string& item) const;
    int l_Fewer(const std::string& item) const;
    double l_ConvertFlux(double mhz) const;

    // Parameter helpers (throw KVBScpiError).
    static void l_NoParams(const KVBScpiUnit& unit);
    // Returns a reference into the unit, so the result must not outlive the unit it was taken
    // from.
    static const KVBScpiParam& l_Param(const KVBScpiUnit& unit, std::size_t index, std::size_t count);
    // The range is a pointer so that a plain number without limits can be read by passing null.
    static double l_Number(const KVBScpiParam& param, const Range* range);
    static bool l_Bool(const KVBScpiParam& param);
    static int l_Choice(const KVBScpiParam& param, std::initializer_list<const char*> choices);
    // Each channel is a byte string of its own, which lets channels of different depth stand in
    // one list.
    static std::vector<std::vector<std::uint8_t>> l_ChannelList(const KVBScpiParam& param);
    static std::string l_ChannelListText(const std::vector<std::vector<std::uint8_t>>& channels);
    bool l_IsProbeArrayChannel(const std::vector<std::uint8_t>& channel) const;
    void l_RangeCommand(const KVBScpiUnit& unit, std::string& reply, Range& range, bool allowNan);
    // A boolean setting: the query answers 1 or 0, the command sets it.
    void l_BoolCommand(const KVBScpiUnit& unit, std::string& reply, bool& setting);

public:
    // Command handlers (called through the command table).
    void c_Idn(const KVBScpiUnit&, std::string&);
    void c_Cls(const KVBScpiUnit&, std::string&);
    void c_Opc(const KVBScpiUnit&, std::string&);
    void c_OpcQ(const KVBScpiUnit&, std::string&);
    void c_Rst(const KVBScpiUnit&, std::string&);
    void c_EsrQ(const KVBScpiUnit&, std::string&);
    void c_Ese(const KVBScpiUnit&, std::string&);
    void c_Sre(const KVBScpiUnit&, std::string&);
    void c_StbQ(const KVBScpiUnit&, std::string&);
    void c_TstQ(const KVBScpiUnit&, std::string&);
    void c_Wai(const KVBScpiUnit&, std::string&);
    void c_SystErr(const KVBScpiUnit&, std::string&);
    void c_SystErrCount(const KVBScpiUnit&, std::string&);
    void c_SystLockRel(const KVBScpiUnit&, std::string&);
    void c_SystLockReq(const KVBScpiUnit&, std::string&);
    void c_SystMdat(const KVBScpiUnit&, std::string&);
    void c_SystCdat(const KVBScpiUnit&, std::string&);
    void c_SystVers(const KVBScpiUnit&, std::string&);
    void c_Init(const KVBScpiUnit&, std::string&);
    void c_InitCont(const KVBScpiUnit&, std::string&);
    void c_Abort(const KVBScpiUnit&, std::string&);
    void c_RoutEscan(const KVBScpiUnit&, std::string&);
    void c_RoutClose(const KVBScpiUnit&, std::string&);
    void c_RoutLlist(const KVBScpiUnit&, std::string&);
    void c_RoutMemData(const KVBScpiUnit&, std::string&);
    void c_RoutMemNorm(const KVBScpiUnit&, std::string&);
    void c_AverState(const KVBScpiUnit&, std::string&);
    void c_AverTcon(const KVBScpiUnit&, std::string&);
    void c_AverCount(const KVBScpiUnit&, std::string&);
    void c_PulsMode(const KVBScpiUnit&, std::string&);
    void c_PulsPeriod(const KVBScpiUnit&, std::string&);
    void c_PulsWidth(const KVBScpiUnit&, std::string&);
    void c_SearMode(const KVBScpiUnit&, std::string&);
    void c_SearLevel(const KVBScpiUnit&, std::string&);
    void c_SearFstep(const KVBScpiUnit&, std::string&);
    void c_SearHigh(const KVBScpiUnit&, std::string&);
    void c_SearLow(const KVBScpiUnit&, std::string&);
    void c_SearValue(const KVBScpiUnit&, std::string&);
    void c_Unit(const KVBScpiUnit&, std::string&);
    void c_Format(const KVBScpiUnit&, std::string&);
    void c_FetchArray(const KVBScpiUnit&, std::string&);
    void c_FetchScalar(const KVBScpiUnit&, std::string&);
    void c_FetchProgress(const KVBScpiUnit&, std::string&);
    void c_StatEvent(const KVBScpiUnit&, std::string&);
    void c_StatCondition(const KVBScpiUnit&, std::string&);
    void c_StatEnable(const KVBScpiUnit&, std::string&);
    void c_StatPreset(const KVBScpiUnit&, std::string&);

private:
    // Const for the life of the object, so Config() can return a reference without locking.
    // Whatever changes at run time, such as the faults, the memory image and the normalization
    // table, therefore has its own member.
    const KVBSimMainUnitConfig m_config;
    KVBSimFaultConfig m_faults;
    // Compiled forms of patterns in m_faults. They do not follow it by themselves and have to be
    // rebuilt when the faults are replaced.
    std::vector<std::regex> m_rejectRegexes;
    std::vector<std::regex> m_neverCompleteRegexes;
    std::regex m_shortWriteRegex;
    // A default-built regex is a valid object, so it cannot show by itself whether a pattern was
    // configured.
    bool m_hasShortWriteRegex = false;

    std::unique_ptr<KVBSimFieldModel> m_field;
    Clock::time_point m_benchStart;
    std::int64_t m_benchStartMs = 0;

    // I/O state.
    std::string m_input;
    std::deque<std::string> m_output;
    std::size_t m_outputOffset = 0;
    bool m_wedged = false;  // a completion query that never answers holds the parser
    std::string m_heldInput;
    // Borrowed and not owned: it may be used while the unit it points to exists, and is null
    // otherwise.
    const KVBScpiUnit* m_currentUnit = nullptr;

    // Status.
    std::deque<std::pair<int, std::string>> m_errors;
    // The IEEE 488.2 registers: m_ese selects the event bits that are summarised in bit 5 of the
    // status byte, and m_sre selects the status bits that request service through bit 6.
    std::uint8_t m_esr = 0;
    std::uint8_t m_ese = 0;
    std::uint8_t m_sre = 0;
    Register m_registers[5];

    // Probe array.
    bool m_probeArrayAttached = true;
    std::vector<std::uint8_t> m_image;
    std::vector<float> m_normalization;

    // Settings.
    std::vector<std::vector<std::uint8_t>> m_selection;
    bool m_limitedList = false;
    bool m_averaging = false;
    int m_averagingKind = 1;  // 0 exponential, 1 repeat
    int m_averagingCount = 1;
    int m_pulseMode = 0;      // 0 AUTO, 1 MANual
    double m_periodMs = 300;
    double m_widthMs = 2;
    int m_searchMode = 0;     // 0 AUTO, 1 CUSTom, 2 MANual
    Range m_level{50, 0, 100, 50};
    Range m_fstep{0.001, 1e-6, 0.1, 0.001};
    // These three start at 0, outside their own limits of 1 to 1000, so code must not take it for
    // granted that Val lies between Min and Max.
    Range m_high{0, 1, 1000, 0};
    Range m_low{0, 1, 1000, 0};
    Range m_value{0, 1, 1000, 0};
    std::string m_unit = "MAHZ";
    bool m_formatReal = false;

    // Acquisition.
    bool m_continuous = false;
    bool m_running = false;
    // Kind of the run in progress. The finished result has its own flag, m_resultIsSearch, because
    // the two can differ once a new run starts.
    bool m_runIsSearch = false;
    Clock::time_point m_runStart;
    double m_cycleMs = 1;
    long long m_cyclesDone = 0;
    bool m_hasResult = false;
    bool m_resultIsSearch = false;
    std::vector<Reading> m_result;
    double m_resultIfr = 0;
    float m_resultRel = 0;
    double m_resultRffr = 0;
};

} // namespace KVBSim

#endif
