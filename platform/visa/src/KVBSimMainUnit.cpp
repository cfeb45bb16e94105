/*
 * Plays a SCPI instrument behind the VISA calls of its base class. Written bytes gather in m_input
 * until a message is complete; l_ProcessInput then splits it into units, l_ExecuteUnit looks them
 * up in the command table and runs a c_ handler, and the joined replies wait in m_output for
 * l_Read. Acquisitions need no thread: l_StartRun notes a start time and a cycle length, l_Advance
 * derives finished cycles from the clock, and the fetch handlers format the stored result.
 * Handlers report errors by throwing, which fills the error queue and the status bits. The l_ and
 * c_ methods rely on the device mutex being held already.
 */
#include "KVBSimMainUnit.h"

#include "KVBScpiFormat.h"
#include "KVBSimRomImage.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>

namespace KVBSim
{

namespace
{
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Once this many errors wait, l_PushError overwrites the newest entry instead of adding another.
constexpr std::size_t kErrorQueueLength = 10;
constexpr std::size_t kMaxImageSize = 65535;

std::string Upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Leaves the running handler by exception; l_ProcessInput catches it and queues the error.
// Whatever a handler changed before the call stays changed, so check parameters before touching
// members.
[[noreturn]] void Fail(int code)
{
    throw KVBScpiError{code, KVBScpiErrorText(code)};
}

// One node of a command pattern: "SEARch" matches SEAR and SEARCH; "AVERage2" AVER2 and AVERAGE2.
struct Node
{
    std::string Short;
    std::string Long;
    bool Optional = false;
};

// Turns a pattern into nodes, one per mnemonic. "[:SENSe]:AVERage2:STATe" gives an optional
// SENS/SENSE, then AVER2/AVERAGE2, then STAT/STATE. A bracket marks just the node that directly
// follows it as optional, so a pair of brackets must enclose a single node. l_Choice uses the same
// parser for parameter words.
std::vector<Node> ParsePattern(const std::string& pattern)
{
    std::vector<Node> nodes;
    std::size_t i = 0;
    while (i < pattern.size())
    {
        bool optional = false;
        if (pattern[i] == '[')
        {
            optional = true;
            ++i;
        }
        if (i < pattern.size() && pattern[i] == ':')
            ++i;
        std::string name;
        while (i < pattern.size() && pattern[i] != ':' && pattern[i] != '[' && pattern[i] != ']')
            name += pattern[i++];
        if (i < pattern.size() && pattern[i] == ']')
            ++i;
        std::string digits;
        // The numeric suffix is taken off from the back, hence the insertion at the front. It has
        // to go before the short form is cut, because it belongs to both forms: "AVERage2" would
        // otherwise shorten to AVER without its 2.
        while (!name.empty() && std::isdigit(static_cast<unsigned char>(name.back())))
        {
            digits.insert(digits.begin(), name.back());
            name.pop_back();
        }
        Node node;
        node.Optional = optional;
        // The short form is the leading run of capitals; the asterisk counts as one so that "*IDN"
        // stays whole.
        for (char c : name)
        {
            if (std::isupper(static_cast<unsigned char>(c)) || c == '*')
                node.Short += c;
            else
                break;
        }
        node.Short += digits;
        node.Long = Upper(name) + digits;
        nodes.push_back(node);
    }
    return nodes;
}

// Matches by recursion: a node first tries to consume the typed word, and if that leads nowhere an
// optional node is skipped. For ":SYSTem:ERRor[:NEXT]" and the typed nodes SYST, ERR, the third
// node finds no word left, is skipped, and both lists end together. The comparison is exact and
// the patterns hold capitals, so typed nodes must arrive in upper case.
bool MatchNodes(const std::vector<Node>& pattern, std::size_t pi, const std::vector<std::string>& typed, std::size_t ti)
{
    if (pi == pattern.size())
        return ti == typed.size();
    const Node& node = pattern[pi];
    if (ti < typed.size() && (typed[ti] == node.Short || typed[ti] == node.Long) &&
        MatchNodes(pattern, pi + 1, typed, ti + 1))
        return true;
    return node.Optional && MatchNodes(pattern, pi + 1, typed, ti);
}

using Handler = void (KVBSimMainUnit::*)(const KVBScpiUnit&, std::string&);

// One form of a command. A table row with Forms 3 yields two of these, one for setting and one for
// the query, with the same nodes and handler. Keeping the forms apart lets "*OPC" and "*OPC?" run
// different handlers.
struct CommandDef
{
    std::vector<Node> Nodes;
    bool Query;
    Handler Run;
};

// Builds the command table on first use and hands out the same one afterwards. l_ExecuteUnit takes
// the first entry that fits, so order matters if two patterns can match the same header. Rows that
// share a handler are told apart inside it by the resolved nodes: a new :FETCh:ARRay item also
// needs a branch in c_FetchArray, and an entry in FetchItem if its long and short forms differ.
const std::vector<CommandDef>& Commands()
{
    // Never destroyed: a unit may still be talked to from static destructors at exit.
    static const std::vector<CommandDef>& commands = *new std::vector<CommandDef>([] {
        struct Entry
        {
            const char* Pattern;
            int Forms;  // 1 set, 2 query, 3 both
            Handler Run;
        };
        using U = KVBSimMainUnit;
        const Entry entries[] = {
            {"*IDN", 2, &U::c_Idn},
            {"*CLS", 1, &U::c_Cls},
            {"*OPC", 1, &U::c_Opc},
            {"*OPC", 2, &U::c_OpcQ},
            {"*RST", 1, &U::c_Rst},
            {"*ESR", 2, &U::c_EsrQ},
            {"*ESE", 3, &U::c_Ese},
            {"*SRE", 3, &U::c_Sre},
            {"*STB", 2, &U::c_StbQ},
            {"*TST", 2, &U::c_TstQ},
            {"*WAI", 1, &U::c_Wai},
            {":SYSTem:ERRor[:NEXT]", 2, &U::c_SystErr},
            {":SYSTem:ERRor:COUNt", 2, &U::c_SystErrCount},
            {":SYSTem:LOCK:RELease", 1, &U::c_SystLockRel},
            {":SYSTem:LOCK:REQuest", 2, &U::c_SystLockReq},
            {":SYSTem:MDATe", 2, &U::c_SystMdat},
            {":SYSTem:CDATe", 2, &U::c_SystCdat},
            {":SYSTem:VERSion", 2, &U::c_SystVers},
            {":INITiate[:IMMediate]", 1, &U::c_Init},
            {":INITiate:CONTinuous", 3, &U::c_InitCont},
            {":ABORt", 1, &U::c_Abort},
            {":ROUTe:ESCan", 2, &U::c_RoutEscan},
            {":ROUTe:CLOSe", 3, &U::c_RoutClose},
            {":ROUTe:CLOSe:LLISt", 3, &U::c_RoutLlist},
            {":ROUTe:MMEMory:DATA", 3, &U::c_RoutMemData},
            {":ROUTe:MMEMory:NORMalization", 3, &U::c_RoutMemNorm},
            {"[:SENSe]:AVERage2:STATe", 3, &U::c_AverState},
            {"[:SENSe]:AVERage2:TCONtrol", 3, &U::c_AverTcon},
            {"[:SENSe]:AVERage2:COUNt", 3, &U::c_AverCount},
            {":SOURce:PULSe:MODE", 3, &U::c_PulsMode},
            {":SOURce:PULSe:PERiod", 3, &U::c_PulsPeriod},
            {":SOURce:PULSe:WIDTh", 3, &U::c_PulsWidth},
            {":CONFigure:SEARch:MODE", 3, &U::c_SearMode},
            {":CONFigure:SEARch:LEVel", 3, &U::c_SearLevel},
            {":CONFigure:SEARch:FSTEp", 3, &U::c_SearFstep},
            {":CONFigure:SEARch[:LIMit]:HIGH", 3, &U::c_SearHigh},
            {":CONFigure:SEARch[:LIMit]:LOW", 3, &U::c_SearLow},
            {":CONFigure:SEARch:VALue", 3, &U::c_SearValue},
            {":UNIT", 3, &U::c_Unit},
            {":FORMat[:DATA]", 3, &U::c_Format},
            {":FETCh:ARRay:FLUX", 2, &U::c_FetchArray},
            {":FETCh:ARRay:SIGMa", 2, &U::c_FetchArray},
            {":FETCh:ARRay:UNIFormity", 2, &U::c_FetchArray},
            {":FETCh:ARRay:CHANnel", 2, &U::c_FetchArray},
            {":FETCh:ARRay:TIMe", 2, &U::c_FetchArray},
            {":FETCh:ARRay:STATus", 2, &U::c_FetchArray},
            {":FETCh:ARRay:VLM", 2, &U::c_FetchArray},
            {":FETCh:ARRay:NMRS", 2, &U::c_FetchArray},
            {":FETCh:ARRay:FFTB", 2, &U::c_FetchArray},
            {":FETCh:ARRay:SPECtrum", 2, &U::c_FetchArray},
            {":FETCh:ARRay:FIT", 2, &U::c_FetchArray},
            {":FETCh:SCALar:IFR", 2, &U::c_FetchScalar},
            {":FETCh:SCALar:REL", 2, &U::c_FetchScalar},
            {":FETCh:SCALar:RFFRequency", 2, &U::c_FetchScalar},
            {":FETCh:SPRogress", 2, &U::c_FetchProgress},
            {":STATus:QUEStionable[:EVENt]", 2, &U::c_StatEvent},
            {":STATus:QUEStionable:CONDition", 2, &U::c_StatCondition},
            {":STATus:QUEStionable:ENABle", 3, &U::c_StatEnable},
            {":STATus:OPERation[:EVENt]", 2, &U::c_StatEvent},
            {":STATus:OPERation:CONDition", 2, &U::c_StatCondition},
            {":STATus:OPERation:ENABle", 3, &U::c_StatEnable},
            {":STATus:OPERation:BIT11[:EVENt]", 2, &U::c_StatEvent},
            {":STATus:OPERation:BIT11:CONDition", 2, &U::c_StatCondition},
            {":STATus:OPERation:BIT11:ENABle", 3, &U::c_StatEnable},
            {":STATus:OPERation:BIT12[:EVENt]", 2, &U::c_StatEvent},
            {":STATus:OPERation:BIT12:CONDition", 2, &U::c_StatCondition},
            {":STATus:OPERation:BIT12:ENABle", 3, &U::c_StatEnable},
            {":STATus:QUEStionable:BIT12[:EVENt]", 2, &U::c_StatEvent},
            {":STATus:QUEStionable:BIT12:CONDition", 2, &U::c_StatCondition},
            {":STATus:QUEStionable:BIT12:ENABle", 3, &U::c_StatEnable},
            {":STATus:PRESet", 1, &U::c_StatPreset},
        };
        std::vector<CommandDef> defs;
        for (const Entry& entry : entries)
        {
            const std::vector<Node> nodes = ParsePattern(entry.Pattern);
            if (entry.Forms & 1)
                defs.push_back(CommandDef{nodes, false, entry.Run});
            if (entry.Forms & 2)
                defs.push_back(CommandDef{nodes, true, entry.Run});
        }
        return defs;
    }());
    return commands;
}

// The register set a :STATus header names, from its nodes.
int RegisterSetOf(const std::vector<std::string>& nodes)
{
    // Both spellings are tested because the nodes hold what the client typed, not the pattern's
    // form. The result indexes m_registers.
    const bool ques = nodes.size() > 1 && (nodes[1] == "QUES" || nodes[1] == "QUESTIONABLE");
    const bool bit11 = std::find(nodes.begin(), nodes.end(), "BIT11") != nodes.end();
    const bool bit12 = std::find(nodes.begin(), nodes.end(), "BIT12") != nodes.end();
    // BIT12 exists under both branches with separate registers: 4 below QUEStionable and 3 below
    // OPERation. The branch therefore has to be decided before the bit.
    if (ques)
        return bit12 ? 4 : 0;
    if (bit11)
        return 2;
    if (bit12)
        return 3;
    return 1;
}

// The last node of a fetch header in its short form ("FLUX", "SIGM", "TIM", ...).
std::string FetchItem(const std::vector<std::string>& nodes)
{
    // Lists just the items whose long form differs from the short one. FLUX, VLM, NMRS, FFTB, FIT,
    // IFR and REL have a single spelling and fall through to the return at the end.
    static const std::pair<const char*, const char*> longToShort[] = {
        {"SIGMA", "SIGM"}, {"UNIFORMITY", "UNIF"}, {"CHANNEL", "CHAN"}, {"TIME", "TIM"}, {"STATUS", "STAT"},
        {"SPECTRUM", "SPEC"}, {"RFFREQUENCY", "RFFR"}, {"SPROGRESS", "SPR"},
    };
    const std::string& last = nodes.back();
    for (const auto& entry : longToShort)
    {
        if (last == entry.first)
            return entry.second;
    }
    return last;
}
} // namespace

// ---- Construction and control --------------------------------------------------------------

KVBSimMainUnit::KVBSimMainUnit(const KVBSimMainUnitConfig& config)
    : KVBSimDevice(config.Resources, config.Serial, config.Alias), m_config(config)
{
    // Both clocks are read together: the steady one measures run times and drift, and the wall
    // clock value is the base to which l_ComputeResult adds elapsed milliseconds for time stamps.
    // A later change of the system time therefore doesn't make the stamps jump.
    m_benchStart = Clock::now();
    m_benchStartMs = KVBSimNowMs();
    m_field = std::make_unique<KVBSimFieldModel>(config.Field, config.ProbeArray.ProbeCount);
    m_faults = config.Faults;
    // Needs m_faults in place, since it compiles the patterns from there.
    l_CompileFaults();
    m_probeArrayAttached = config.HasProbeArray;
    // An empty image in the configuration means that one is built from the other probe array
    // settings.
    m_image = config.ProbeArray.Image.empty() ? KVBSimRomImage::Build(config.ProbeArray) : config.ProbeArray.Image;
    m_normalization = config.ProbeArray.NormalizationTableHz;
    m_periodMs = config.AcquisitionPeriodMs;
    m_widthMs = config.PulseWidthMs;
    l_ResetSettings();
    if (!config.Plugged)
        l_Unplug();
}

KVBSimMainUnit::~KVBSimMainUnit() = default;

// Has to run whenever m_faults is replaced: l_PatternHit pairs patterns and expressions by index,
// so the lists must keep the same order and length. Matching ignores case. std::regex throws
// std::regex_error on a malformed pattern, which passes on to the caller. The plug faults are set
// anew as well, so their time counts from this call.
void KVBSimMainUnit::l_CompileFaults()
{
    auto compile = [](const std::vector<KVBSimFaultConfig::Pattern>& patterns, std::vector<std::regex>& out) {
        out.clear();
        for (const auto& pattern : patterns)
            out.emplace_back(pattern.Regex, std::regex::ECMAScript | std::regex::icase);
    };
    compile(m_faults.Rejects, m_rejectRegexes);
    compile(m_faults.NeverComplete, m_neverCompleteRegexes);
    m_hasShortWriteRegex = !m_faults.ShortWritePattern.empty();
    if (m_hasShortWriteRegex)
        m_shortWriteRegex = std::regex(m_faults.ShortWritePattern, std::regex::ECMAScript | std::regex::icase);
    l_SetPlugFaults(m_faults.UnplugAtMs, m_faults.ReplugAfterMs, m_faults.UnplugAfterExchanges);
}

void KVBSimMainUnit::SetFaults(const KVBSimFaultConfig& faults)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_faults = faults;
    l_CompileFaults();
}

// The new model starts its random sequence again from the seed in `field`. The bench start stays
// as it was, so drift goes on counting from there and the frequency already includes the hours
// that have passed.
void KVBSimMainUnit::SetField(const KVBSimFieldConfig& field)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_field = std::make_unique<KVBSimFieldModel>(field, m_config.ProbeArray.ProbeCount);
}

// Negative periods become 0. A run under way keeps its pace, because l_StartRun fixes the cycle
// length; the new period applies from the next run, and "*RST" returns to the configured one.
void KVBSimMainUnit::SetAcquisitionPeriodMs(double periodMs)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_periodMs = std::max(0.0, periodMs);
}

// Catches up with the clock first, so that an acquisition that ended before the press is computed
// before the press is latched. The event stays set until it is read or cleared, even if no client
// is looking at that moment.
void KVBSimMainUnit::PressRemoteStart()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    l_Advance(Clock::now());
    l_LatchEvent(kOperBit12, 0x80);
}

// Has no effect on a unit configured without a probe array. Detaching ends the run without a
// result for the unfinished cycle and drops both condition bits that l_StartRun may have set
// (0x400 and 0x008). Attaching again doesn't restart it.
void KVBSimMainUnit::SetProbeArrayAttached(bool attached)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_config.HasProbeArray)
        return;
    m_probeArrayAttached = attached;
    if (!attached)
    {
        m_running = false;
        l_SetCondition(kOper, 0x408, false);
    }
}

std::vector<std::uint8_t> KVBSimMainUnit::MemoryImage()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_image;
}

void KVBSimMainUnit::SetMemoryImage(const std::vector<std::uint8_t>& image)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_image = image;
}

std::vector<float> KVBSimMainUnit::NormalizationTable()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_normalization;
}

void KVBSimMainUnit::SetNormalizationTable(const std::vector<float>& table)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_normalization = table;
}

// `probe` counts from 1 here, the field model from 0.
double KVBSimMainUnit::TrueFrequencyMHz(int probe)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_field->TrueFrequencyMHz(probe - 1, l_Hours(Clock::now()));
}

// What a fetch would return without noise: unlike TrueFrequencyMHz it includes the probe's error
// and its normalization entry, so tests can compare readings against it.
double KVBSimMainUnit::ExpectedReadingMHz(int probe)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return l_ProbeReadingMHz(probe - 1, l_Hours(Clock::now()));
}

void KVBSimMainUnit::l_OnUnplug()
{
    // Power goes with the cable: volatile state is lost, the ROM stays.
    m_input.clear();
    m_output.clear();
    m_outputOffset = 0;
    m_wedged = false;
    m_heldInput.clear();
    m_errors.clear();
    m_running = false;
    m_continuous = false;
    m_hasResult = false;
    for (Register& reg : m_registers)
        reg = Register();
    m_esr = m_ese = m_sre = 0;
    m_normalization = m_config.ProbeArray.NormalizationTableHz;
    l_ResetSettings();
}

void KVBSimMainUnit::l_OnReplug()
{
}

// Shared by construction, "*RST" and power loss. The error queue, status registers, stored result
// and memory image are not touched here, so a caller that wants them cleared does that itself.
void KVBSimMainUnit::l_ResetSettings()
{
    m_selection.clear();
    if (m_config.HasProbeArray)
        m_selection.push_back(m_config.ProbeArray.Address);
    m_limitedList = false;
    m_averaging = false;
    m_averagingKind = 1;
    m_averagingCount = 1;
    m_pulseMode = 0;
    m_searchMode = 0;
    // These two go back to their own defaults and keep their limits, while the three frequency
    // ranges below are rebuilt from the probe array's configuration.
    m_level.Val = m_level.Def;
    m_fstep.Val = m_fstep.Def;
    const KVBSimProbeArrayConfig& pa = m_config.ProbeArray;
    // The fields are the current value, minimum, maximum and default. The allowed span of 1 to
    // 1000 MHz is wider than the probes' own range, which l_ComputeResult checks separately.
    m_high = Range{pa.FreqMaxMHz, 1, 1000, pa.FreqMaxMHz};
    m_low = Range{pa.FreqMinMHz, 1, 1000, pa.FreqMinMHz};
    m_value = Range{pa.FreqCentralMHz, 1, 1000, pa.FreqCentralMHz};
    m_unit = "MAHZ";
    m_formatReal = false;
}

// ---- Time ----------------------------------------------------------------------------------

double KVBSimMainUnit::l_Hours(Clock::time_point at) const
{
    return std::chrono::duration<double, std::ratio<3600>>(at - m_benchStart).count();
}

// Brings a run up to `now`. With a cycle of 100 ms and 350 ms elapsed, three cycles are complete;
// a continuous run jumps to the third and computes one result, stamped 300 ms after the start.
// Skipped cycles leave no result and draw no random numbers. Calling it again within the same
// cycle changes nothing, so it may be called as often as needed.
void KVBSimMainUnit::l_Advance(Clock::time_point now)
{
    if (!l_RunPlugTimers(now) || !m_running)
        return;
    const double elapsedMs = std::chrono::duration<double, std::milli>(now - m_runStart).count();
    long long completed = static_cast<long long>(std::floor(elapsedMs / m_cycleMs));
    if (completed <= m_cyclesDone)
        return;
    // A single run ends after its first cycle however late this call comes: after 350 ms the
    // result is still stamped at 100 ms.
    if (!m_continuous)
        completed = m_cyclesDone + 1;
    // The result gets the time at which the cycle ended, not the time of this call, so drift and
    // time stamps don't depend on how often the client polls.
    const auto at = m_runStart + std::chrono::microseconds(static_cast<long long>(completed * m_cycleMs * 1000));
    m_cyclesDone = completed;
    l_ComputeResult(at);
    l_LatchEvent(kOper, 0x200);
    if (!m_continuous)
    {
        // Clearing the condition bits after the event is latched lets a client see the result
        // event together with an idle unit.
        m_running = false;
        l_SetCondition(kOper, 0x408, false);
    }
}

// ---- I/O -----------------------------------------------------------------------------------

ViStatus KVBSimMainUnit::l_Write(std::unique_lock<std::mutex>&, const KVBSimIo& io, const ViByte* data,
                                 ViUInt32 count, ViUInt32& written)
{
    const std::string text(reinterpret_cast<const char*>(data), count);
    if (!l_CountExchange())
        return VI_ERROR_CONN_LOST;
    // A shortened write still returns success and just reports fewer bytes: with 3 missing, 10
    // bytes report 7 and 2 bytes report 0. The text goes to the log but not to m_input, so none of
    // it is executed. At least one byte is reported missing, whatever the configuration says.
    if (m_faults.ShortWrites > 0 && (!m_hasShortWriteRegex || std::regex_search(text, m_shortWriteRegex)))
    {
        --m_faults.ShortWrites;
        l_AppendLog("short-write", text);
        const ViUInt32 missing = static_cast<ViUInt32>(std::max(1, m_faults.ShortWriteMissing));
        written = count > missing ? count - missing : 0;
        return VI_SUCCESS;
    }
    l_AppendLog("write", text);
    written = count;
    // A wedged unit goes on accepting bytes but executes none of them, so the client sees
    // successful writes followed by read timeouts. l_Clear and l_OnUnplug end this state.
    if (m_wedged)
    {
        m_heldInput += text;
        return VI_SUCCESS;
    }
    m_input += text;
    // A message ends with the END indicator or a newline. Without either, the text stays in
    // m_input and the next write continues it: "*ID" without END and then "N?" with END run as one
    // query.
    if (io.SendEnd || (!m_input.empty() && m_input.back() == '\n'))
    {
        l_ProcessInput();
        // Wakes readers that are waiting in l_Read for output.
        m_cv.notify_all();
    }
    return VI_SUCCESS;
}

ViStatus KVBSimMainUnit::l_Read(std::unique_lock<std::mutex>& lock, const KVBSimIo& io, ViByte* data,
                                ViUInt32 count, ViUInt32& read)
{
    if (count == 0)
        return VI_SUCCESS_MAX_CNT;
    // The wait gives up the mutex, so the device may be unplugged or the session closed meanwhile.
    // The predicate covers both cases to end the wait early, and the connection must be checked
    // again before the output is touched.
    l_WaitFor(lock, io.TimeoutMs, [&] { return !l_IsConnected(io) || !m_output.empty(); });
    if (!l_IsConnected(io))
        return l_NotConnectedStatus(io);
    if (m_output.empty())
    {
        // Reading with nothing to send is a query error in SCPI. It is queued besides the VISA
        // timeout, so a later :SYSTem:ERRor? shows it.
        l_PushError(-420);
        return VI_ERROR_TMO;
    }
    // A reference into the queue, valid until pop_front below. m_outputOffset remembers how far
    // earlier reads got: a message of 10 bytes read with a count of 4 arrives as 4, 4 and 2 bytes.
    const std::string& message = m_output.front();
    ViUInt32 n = 0;
    bool termChar = false;
    while (n < count && m_outputOffset < message.size())
    {
        const char c = message[m_outputOffset++];
        data[n++] = static_cast<ViByte>(c);
        if (io.TermCharEnabled && static_cast<ViUInt8>(c) == io.TermChar)
        {
            termChar = true;
            break;
        }
    }
    read = n;
    // The end of the message outranks the other two reasons to stop. If the last byte is also the
    // termination character, or fills the buffer exactly, the result is still VI_SUCCESS; the
    // other codes tell the client that more is waiting.
    if (m_outputOffset >= message.size())
    {
        m_output.pop_front();
        m_outputOffset = 0;
        return VI_SUCCESS;
    }
    return termChar ? VI_SUCCESS_TERM_CHAR : VI_SUCCESS_MAX_CNT;
}

ViStatus KVBSimMainUnit::l_ReadStb(const KVBSimIo&, ViUInt16& stb)
{
    // Each injected failure uses up one count and returns the configured status; after that the
    // real status byte is reported again.
    if (m_faults.StbFailures > 0)
    {
        --m_faults.StbFailures;
        stb = 0;
        return m_faults.StbFailureStatus;
    }
    stb = l_StatusByte();
    return VI_SUCCESS;
}

// Empties the message buffers in both directions and ends a wedge. A running acquisition, the
// error queue and the status registers carry on unchanged.
ViStatus KVBSimMainUnit::l_Clear(const KVBSimIo&)
{
    m_input.clear();
    m_output.clear();
    m_outputOffset = 0;
    m_wedged = false;
    m_heldInput.clear();
    return VI_SUCCESS;
}

// Computes the byte afresh from the queues and registers on each call, so there is no stored copy
// to keep in step. Reading it clears nothing.
std::uint16_t KVBSimMainUnit::l_StatusByte() const
{
    std::uint16_t stb = 0;
    if (!m_errors.empty() || m_faults.StickyErrorBit)
        stb |= 0x04;
    if (m_registers[kQues].Event & m_registers[kQues].Enable)
        stb |= 0x08;
    if (!m_output.empty())
        stb |= 0x10;
    if (m_esr & m_ese)
        stb |= 0x20;
    if (m_registers[kOper].Event & m_registers[kOper].Enable)
        stb |= 0x80;
    // The summary bit comes last because it depends on the others. With an error queued (0x04) and
    // m_sre at 0x04 the byte becomes 0x44. The mask 0xBF keeps bit 0x40 from enabling itself.
    if (stb & m_sre & 0xBF)
        stb |= 0x40;
    return stb;
}

// Records an error twice, as a bit in the event status register by its class and as an entry in
// the queue. The classes are SCPI's: -1xx command, -2xx execution, -3xx device, -4xx query; other
// codes count as device errors. For -222 the bit is 0x10. An empty `text` takes the standard
// wording.
void KVBSimMainUnit::l_PushError(int code, const std::string& text)
{
    if (code <= -100 && code > -200)
        m_esr |= 0x20;
    else if (code <= -200 && code > -300)
        m_esr |= 0x10;
    else if (code <= -300 && code > -400)
        m_esr |= 0x08;
    else if (code <= -400 && code > -500)
        m_esr |= 0x04;
    else
        m_esr |= 0x08;
    const std::string message = text.empty() ? KVBScpiErrorText(code) : text;
    // SCPI's overflow rule: the oldest errors are kept and the newest entry turns into -350. The
    // event bit for the lost error has already been set above.
    if (m_errors.size() >= kErrorQueueLength)
    {
        m_errors.back() = {-350, KVBScpiErrorText(-350)};
        return;
    }
    m_errors.emplace_back(code, message);
}

// Finds the first pattern that still has hits left and matches. Times counts them down: 2 lets two
// matches through and then sits at 0, which disables the pattern, while a negative value never
// runs out. Since a hit is consumed here, the method must be called once per unit or message.
// `hit` may be null when the caller needs just the yes or no.
bool KVBSimMainUnit::l_PatternHit(std::vector<KVBSimFaultConfig::Pattern>& patterns, std::vector<std::regex>& regexes,
                                  const std::string& text, KVBSimFaultConfig::Pattern* hit)
{
    for (std::size_t i = 0; i < patterns.size() && i < regexes.size(); ++i)
    {
        if (patterns[i].Times == 0 || !std::regex_search(text, regexes[i]))
            continue;
        if (patterns[i].Times > 0)
            --patterns[i].Times;
        if (hit)
            *hit = patterns[i];
        return true;
    }
    return false;
}

// Executes what has gathered in m_input, which may hold several messages. Each message starts with
// an empty header path and ends in finishMessage, which turns its replies into one output entry.
// Errors don't leave this method: they go to the queue, and their class decides whether the rest
// of the message still runs.
void KVBSimMainUnit::l_ProcessInput()
{
    std::string input;
    // Takes the text out at once, so m_input is empty for the next write whichever way this method
    // returns.
    input.swap(m_input);
    if (!m_output.empty())
    {
        // A new message before the previous reply was read: IEEE 488.2 discards the reply.
        m_output.clear();
        m_outputOffset = 0;
        l_PushError(-410);
    }
    KVBScpiParser parser(input);
    std::vector<std::string> path;
    std::vector<std::string> replies;
    std::size_t messageStart = 0;
    bool messageOpen = false;
    // Closes the message that ends at `end` and resets the state for the next one. The result is
    // true when a fault pattern wedges the unit at this message; the caller must then stop, since
    // the remaining input has been moved to m_heldInput.
    auto finishMessage = [&](std::size_t end) {
        const std::string messageText = input.substr(messageStart, end - messageStart);
        const bool wedge = l_PatternHit(m_faults.NeverComplete, m_neverCompleteRegexes, messageText, nullptr);
        // The replies of a message are joined by semicolons and end in one newline, so
        // "*ESE?;*SRE?" gives "0;0" while both masks are 0. On a wedge the commands have run but
        // their reply is dropped.
        if (!replies.empty() && !wedge)
        {
            std::string reply;
            for (std::size_t i = 0; i < replies.size(); ++i)
            {
                if (i)
                    reply += ';';
                reply += replies[i];
            }
            reply += '\n';
            m_output.push_back(std::move(reply));
        }
        replies.clear();
        path.clear();
        messageOpen = false;
        messageStart = end;
        if (wedge)
        {
            m_wedged = true;
            m_heldInput = input.substr(end);
        }
        return wedge;
    };
    for (;;)
    {
        KVBScpiUnit unit;
        KVBScpiError error;
        // The position before the unit is the start of the message if none is open. finishMessage
        // cuts the whole message text from there, because the wedge patterns are matched against
        // messages and not against units.
        const std::size_t before = parser.Position();
        if (!messageOpen)
            messageStart = before;
        if (!parser.Next(unit, error))
        {
            // Next returns false for two reasons: a syntax error, which carries a code, and the
            // end of the input, which leaves the code at 0. After an error, the replies gathered
            // so far in this message are still sent.
            if (error.Code != 0)
            {
                l_PushError(error.Code, error.Text);
                if (finishMessage(parser.Position()))
                    return;
                continue;
            }
            if (messageOpen)
                finishMessage(parser.Position());
            return;
        }
        messageOpen = true;
        KVBSimFaultConfig::Pattern hit;
        bool abortMessage = false;
        // An injected rejection replaces the execution, so the command has no effect, and it then
        // follows the same rule for the rest of the message as a real error.
        if (l_PatternHit(m_faults.Rejects, m_rejectRegexes, unit.Text, &hit))
        {
            l_PushError(hit.Code, hit.Text);
            abortMessage = hit.Code <= -100 && hit.Code > -200;
        }
        else
        {
            try
            {
                l_ExecuteUnit(unit, path, replies);
            }
            catch (const KVBScpiError& scpiError)
            {
                l_PushError(scpiError.Code, scpiError.Text);
                abortMessage = scpiError.Code <= -100 && scpiError.Code > -200;
            }
        }
        // A command error (-1xx) drops the rest of its message, while after an execution error
        // such as -222 the following units still run. SkipMessage must not be called when the unit
        // was the last of its message: it would swallow the next one, so that case goes to the
        // ordinary end below.
        if (abortMessage && !unit.EndsMessage)
        {
            parser.SkipMessage();
            if (finishMessage(parser.Position()))
                return;
            continue;
        }
        if (unit.EndsMessage && finishMessage(parser.Position()))
            return;
    }
}

// Resolves the header, finds the command and runs it. A relative header continues where the
// previous one stood: after ":CONF:SEAR:LOW 1" the path is CONF, SEAR, so ";HIGH 2" becomes CONF,
// SEAR, HIGH. A handler that throws leaves no entry in `replies`.
void KVBSimMainUnit::l_ExecuteUnit(const KVBScpiUnit& unit, std::vector<std::string>& path,
                                   std::vector<std::string>& replies)
{
    std::vector<std::string> nodes;
    if (!unit.Common && !unit.Absolute)
        nodes = path;
    nodes.insert(nodes.end(), unit.Nodes.begin(), unit.Nodes.end());
    const CommandDef* found = nullptr;
    for (const CommandDef& def : Commands())
    {
        if (def.Query == unit.Query && MatchNodes(def.Nodes, 0, nodes, 0))
        {
            found = &def;
            break;
        }
    }
    // The path is all but the last node, so it needs at least one node here. Common commands leave
    // it alone, so a "*OPC?" in between doesn't break a chain of relative headers.
    if (!unit.Common)
        path.assign(nodes.begin(), nodes.end() - 1);
    if (!found)
        Fail(-113);
    // The handler gets a copy with the full path in its nodes. The handlers shared by several
    // headers depend on this: with a relative header the unit itself may hold no more than the
    // last word.
    KVBScpiUnit resolved = unit;
    resolved.Nodes = nodes;
    std::string reply;
    (this->*(found->Run))(resolved, reply);
    if (unit.Query)
        replies.push_back(std::move(reply));
}

// ---- Parameter helpers ---------------------------------------------------------------------

void KVBSimMainUnit::l_NoParams(const KVBScpiUnit& unit)
{
    if (!unit.Params.empty())
        Fail(-108);
}

// `count` is the largest number of parameters the command takes and `index` the one wanted. Too
// many are reported (-108) before a missing one (-109). The reference points into `unit` and lives
// as long as that does.
const KVBScpiParam& KVBSimMainUnit::l_Param(const KVBScpiUnit& unit, std::size_t index, std::size_t count)
{
    if (unit.Params.size() > count)
        Fail(-108);
    if (index >= unit.Params.size())
        Fail(-109);
    return unit.Params[index];
}

// Reads a number or one of its words. MIN, MAX and DEF work only with a `range`; without one they
// fail with -141. The result can be NaN or infinite, so callers have to test it in a way that NaN
// fails, as in !(value >= low && value <= high).
double KVBSimMainUnit::l_Number(const KVBScpiParam& param, const Range* range)
{
    if (param.Type == KVBScpiParam::kNumeric)
    {
        double value = 0;
        bool outOfRange = false;
        if (!KVBScpiFormat::ParseDouble(param.Text, value, &outOfRange))
            Fail(outOfRange ? -123 : -120);
        return value;
    }
    if (param.Type != KVBScpiParam::kCharacter)
        Fail(-104);
    const std::string word = Upper(param.Text);
    if (word == "NAN")
        return kNaN;
    if (word == "INF")
        return std::numeric_limits<double>::infinity();
    if (word == "NINF")
        return -std::numeric_limits<double>::infinity();
    if (range != nullptr)
    {
        if (word == "MIN" || word == "MINIMUM")
            return range->Min;
        if (word == "MAX" || word == "MAXIMUM")
            return range->Max;
        if (word == "DEF" || word == "DEFAULT")
            return range->Def;
    }
    Fail(-141);
}

// Numbers are rounded first, then anything but zero is true: 0.4 is off, 0.5 and -1 are on.
bool KVBSimMainUnit::l_Bool(const KVBScpiParam& param)
{
    if (param.Type == KVBScpiParam::kNumeric)
    {
        double value = 0;
        if (!KVBScpiFormat::ParseDouble(param.Text, value))
            Fail(-120);
        return std::lround(value) != 0;
    }
    if (param.Type != KVBScpiParam::kCharacter)
        Fail(-104);
    const std::string word = Upper(param.Text);
    if (word == "ON")
        return true;
    if (word == "OFF")
        return false;
    Fail(-224);
}

// Returns the position in `choices`, accepting the short or long form. That position is stored in
// members and compared elsewhere, for example 1 for REPeat in m_averagingKind, so changing the
// order of a list changes the meaning of the setting.
int KVBSimMainUnit::l_Choice(const KVBScpiParam& param, std::initializer_list<const char*> choices)
{
    if (param.Type != KVBScpiParam::kCharacter)
        Fail(-104);
    const std::string word = Upper(param.Text);
    int index = 0;
    for (const char* choice : choices)
    {
        const std::vector<Node> node = ParsePattern(choice);
        if (word == node[0].Short || word == node[0].Long)
            return index;
        ++index;
    }
    Fail(-224);
}

// Parses "(@0!1,2)" into {0, 1} and {2}: '!' separates the parts of an address and ',' the
// addresses. "(@)" is valid and gives an empty list. Malformed text fails with -171 and a part
// above 255 with -222.
std::vector<std::vector<std::uint8_t>> KVBSimMainUnit::l_ChannelList(const KVBScpiParam& param)
{
    if (param.Type != KVBScpiParam::kExpression)
        Fail(-104);
    const std::string& text = param.Text;
    if (text.size() < 3 || text.compare(0, 2, "(@") != 0 || text.back() != ')')
        Fail(-171);
    std::vector<std::vector<std::uint8_t>> channels;
    const std::string body = text.substr(2, text.size() - 3);
    if (body.empty())
        return channels;
    std::vector<std::uint8_t> channel;
    unsigned value = 0;
    bool digits = false;
    for (std::size_t i = 0; i <= body.size(); ++i)
    {
        // One step past the end acts as a final comma, so the last channel is stored by the same
        // branch as the others.
        const char c = i < body.size() ? body[i] : ',';
        if (c >= '0' && c <= '9')
        {
            value = value * 10 + static_cast<unsigned>(c - '0');
            digits = true;
            // Checked after each digit, which also keeps a long row of digits from overflowing
            // `value`.
            if (value > 255)
                Fail(-222);
        }
        else if (c == '!' || c == ',')
        {
            if (!digits)
                Fail(-171);
            channel.push_back(static_cast<std::uint8_t>(value));
            value = 0;
            digits = false;
            if (c == ',')
            {
                channels.push_back(channel);
                channel.clear();
            }
        }
        else if (c != ' ')
        {
            Fail(-171);
        }
    }
    return channels;
}

std::string KVBSimMainUnit::l_ChannelListText(const std::vector<std::vector<std::uint8_t>>& channels)
{
    std::string text = "(@";
    for (std::size_t i = 0; i < channels.size(); ++i)
    {
        if (i)
            text += ',';
        for (std::size_t j = 0; j < channels[i].size(); ++j)
        {
            if (j)
                text += '!';
            text += std::to_string(channels[i][j]);
        }
    }
    return text + ")";
}

// True for the address of the array as a whole, not for a single probe in it, and false while the
// array is detached.
bool KVBSimMainUnit::l_IsProbeArrayChannel(const std::vector<std::uint8_t>& channel) const
{
    return m_config.HasProbeArray && m_probeArrayAttached && channel == m_config.ProbeArray.Address;
}

// Serves settings with limits. A query returns the current value, or a limit if MIN, MAX or DEF
// follows. A set stores the number after the check; on failure it throws first, so `range` keeps
// its old value.
void KVBSimMainUnit::l_RangeCommand(const KVBScpiUnit& unit, std::string& reply, Range& range, bool allowNan)
{
    if (unit.Query)
    {
        if (unit.Params.empty())
        {
            reply = KVBScpiFormat::Double(range.Val);
            return;
        }
        const KVBScpiParam& which = l_Param(unit, 0, 1);
        switch (l_Choice(which, {"MINimum", "MAXimum", "DEFault"}))
        {
        case 0: reply = KVBScpiFormat::Double(range.Min); break;
        case 1: reply = KVBScpiFormat::Double(range.Max); break;
        default: reply = KVBScpiFormat::Double(range.Def); break;
        }
        return;
    }
    const double value = l_Number(l_Param(unit, 0, 1), &range);
    // NaN needs its own branch, because both comparisons below are false for it and it would pass
    // as in range. Infinities fail there with -222.
    if (std::isnan(value))
    {
        if (!allowNan)
            Fail(-224);
    }
    else if (value < range.Min || value > range.Max)
    {
        Fail(-222);
    }
    range.Val = value;
}

void KVBSimMainUnit::l_BoolCommand(const KVBScpiUnit& unit, std::string& reply, bool& setting)
{
    if (unit.Query)
    {
        l_NoParams(unit);
        reply = setting ? "1" : "0";
        return;
    }
    setting = l_Bool(l_Param(unit, 0, 1));
}

// ---- Common commands -----------------------------------------------------------------------

void KVBSimMainUnit::c_Idn(const KVBScpiUnit& unit, std::string& reply)
{
    l_NoParams(unit);
    reply = m_config.Manufacturer + "," + m_config.Model + "," + m_config.Serial + "," + m_config.Firmware;
}

// Clears what has been recorded: errors and events. Conditions, enable masks and waiting output
// stay.
void KVBSimMainUnit::c_Cls(const KVBScpiUnit& unit, std::string&)
{
    l_NoParams(unit);
    m_errors.clear();
    m_esr = 0;
    for (Register& reg : m_registers)
        reg.Event = 0;
}

void KVBSimMainUnit::c_Opc(const KVBScpiUnit& unit, std::string&)
{
    l_NoParams(unit);
    m_esr |= 0x01;
}

// Answers at once, also while an acquisition is running; completion shows in the operation
// register instead.
void KVBSimMainUnit::c_OpcQ(const KVBScpiUnit& unit, std::string& reply)
{
    l_NoParams(unit);
    reply = "1";
}

// Stops the run and restores the settings. The period and width are set here because
// l_ResetSettings leaves them out.
void KVBSimMainUnit::c_Rst(const KVBScpiUnit& unit, std::string&)
{
    l_NoParams(unit);
    m_running = false;
    m_continuous = false;
    l_SetCondition(kOper, 0x408, false);
    m_periodMs = m_config.AcquisitionPeriodMs;
    m_widthMs = m_config.PulseWidthMs;
    l_ResetSettings();
}

void KVBSimMainUnit::c_EsrQ(const KVBScpiUnit& unit, std::string& reply)
{
    l_NoParams(unit);
    reply = std::to_string(m_esr);
    m_esr = 0;
}

void KVBSimMainUnit::c_Ese(const KVBScpiUnit& unit, std::string& reply)
{
    if (unit.Query)
    {
        l_NoParams(unit);
        reply = std::to_string(m_ese);
        return;
    }
    const double value = l_Number(l_Param(unit, 0, 1), nullptr);
    // Written as a negated test so that the NaN which l_Number may return is refused too.
    if (!(value >= 0 && value <= 255))
        Fail(-222);
    m_ese = static_cast<std::uint8_t>(std::lround(value));
}

void KVBSimMainUnit::c_Sre(const KVBScpiUnit& unit, std::string& reply)
{
    if (unit.Query)
    {
        l_NoParams(unit);
        reply = std::to_string(m_sre);
        return;
    }
    const double value = l_Number(l_Param(unit, 0, 1), nullptr);
    if (!(value >= 0 && value <= 255))
        Fail(-222);
    // Bit 0x40 is the summary itself and can't be enabled: 255 is stored as 191.
    m_sre = static_cast<std::uint8_t>(std::lround(value)) & 0xBF;
}

void KVBSimMainUnit::c_StbQ(const KVBScpiUnit& unit, std::string& reply)
{
    l_NoParams(unit);
    reply = std::to_string(l_StatusByte());
}

void KVBSimMainUnit::c_TstQ(const KVBScpiUnit& unit, std::string& reply)
{
    l_NoParams(unit);
    reply = "0";
}

void KVBSimMainUnit::c_Wai(const KVBScpiUnit& unit, std::string&)
{
    l_NoParams(unit);
}

// ---- :SYSTem -------------------------------------------------------------------------------

void KVBSimMainUnit::c_SystErr(const KVBScpiUnit& unit, std::string& reply)
{
    l_NoParams(unit);
    if (m_errors.empty())
    {
        reply = "0,\"No error\"";
        return;
    }
    // Errors come out oldest first, and each query removes the one it returns.
    reply = std::to_string(m_errors.front().first) + ",\"" + m_errors.front().second + "\"";
    m_errors.pop_front();
}

void KVBSimMainUnit::c_SystErrCount(const KVBScpiUnit& unit, std::string& reply)
{
    l_NoParams(unit);
    reply = std::to_string(m_errors.size());
}

void KVBSimMainUnit::c_SystLockRel(const KVBScpiUnit& unit, std::string&)
{
    l_NoParams(unit);
}

void KVBSimMainUnit::c_SystLockReq(const KVBScpiUnit& unit, std::string& reply)
{
    l_NoParams(unit);
    reply = "1";
}

void KVBSimMainUnit::c_SystMdat(const KVBScpiUnit& unit, std::string& reply)
{
    l_NoParams(unit);
    reply = m_config.ManufacturingDate;
}

void KVBSimMainUnit::c_SystCdat(const KVBScpiUnit& unit, std::string& reply)
{
    l_NoParams(unit);
    reply = m_config.CalibrationDate;
}

void KVBSimMainUnit::c_SystVers(const KVBScpiUnit& unit, std::string& reply)
{
    l_NoParams(unit);
    reply = "1999.0";
}

// ---- Acquisition control -------------------------------------------------------------------

void KVBSimMainUnit::l_SetCondition(RegisterSet set, std::uint16_t bits, bool on)
{
    // Changes condition bits and latches those that went from 0 to 1. With 0x400 already set,
    // switching on 0x408 adds just 0x008 to the events. Bits that are cleared leave the event
    // register alone.
    Register& reg = m_registers[set];
    const std::uint16_t before = reg.Condition;
    reg.Condition = on ? static_cast<std::uint16_t>(before | bits) : static_cast<std::uint16_t>(before & ~bits);
    // Rising condition bits are latched in the event register.
    reg.Event |= static_cast<std::uint16_t>(reg.Condition & ~before);
}

// For things that happen at a moment and have no lasting condition, such as a finished result or a
// button press.
void KVBSimMainUnit::l_LatchEvent(RegisterSet set, std::uint16_t bits)
{
    m_registers[set].Event |= bits;
}

// Expands the selection into one item per reading. If the array sits at 0!2 and measures probes 1
// and 2, selecting 0!2 gives 0!2!1 and 0!2!2 with indexes 0 and 1. Selecting 0!2!5 gives that
// probe alone with index 4. Other modules get index -1, which stands for the centre of the field.
std::vector<KVBSimMainUnit::Item> KVBSimMainUnit::l_MeasuredItems() const
{
    std::vector<Item> items;
    const KVBSimProbeArrayConfig& pa = m_config.ProbeArray;
    for (const auto& channel : m_selection)
    {
        if (l_IsProbeArrayChannel(channel))
        {
            for (std::uint8_t probe : m_limitedList ? pa.SearchProbes : pa.MeasureProbes)
            {
                Item item;
                item.Channel = channel;
                item.Channel.push_back(probe);
                item.ProbeIndex = probe - 1;
                items.push_back(item);
            }
        }
        else if (m_config.HasProbeArray && m_probeArrayAttached && channel.size() == pa.Address.size() + 1 &&
                 std::equal(pa.Address.begin(), pa.Address.end(), channel.begin()))
        {
            items.push_back(Item{channel, channel.back() - 1});
        }
        else
        {
            items.push_back(Item{channel, -1});
        }
    }
    return items;
}

// Begins a run or fails with -221 when nothing is selected; that check comes first so that a
// failed start leaves the run state as it was. Whether the run is a search is decided here by
// m_limitedList.
void KVBSimMainUnit::l_StartRun()
{
    if (l_MeasuredItems().empty())
        Fail(-221);
    m_running = true;
    m_runIsSearch = m_limitedList;
    m_runStart = Clock::now();
    m_cyclesDone = 0;
    // Repeat averaging lengthens the cycle: a 200 ms period with a count of 4 gives 800 ms.
    // Exponential averaging keeps the plain period and reduces the noise instead.
    const double repeat = m_averaging && m_averagingKind == 1 ? m_averagingCount : 1;
    // The lower limit of 1 ms also keeps l_Advance and c_FetchProgress from dividing by zero when
    // the period is 0.
    m_cycleMs = std::max(1.0, m_runIsSearch ? m_config.SearchDurationMs : m_periodMs * repeat);
    l_SetCondition(kOper, 0x400, true);
    // Passing the flag as the state also clears the search bit when an ordinary run starts.
    l_SetCondition(kOper, 0x008, m_runIsSearch);
}

void KVBSimMainUnit::c_Init(const KVBScpiUnit& unit, std::string&)
{
    l_NoParams(unit);
    if (m_running)
        Fail(-213);
    l_StartRun();
}

void KVBSimMainUnit::c_InitCont(const KVBScpiUnit& unit, std::string& reply)
{
    if (unit.Query)
    {
        l_NoParams(unit);
        reply = m_continuous ? "1" : "0";
        return;
    }
    // Switching continuous mode off doesn't stop the unit: the run finishes its next cycle in
    // l_Advance and ends there like a single one. Switching it on during a run just lets that run
    // go on.
    m_continuous = l_Bool(l_Param(unit, 0, 1));
    if (m_continuous && !m_running)
        l_StartRun();
}

void KVBSimMainUnit::c_Abort(const KVBScpiUnit& unit, std::string&)
{
    l_NoParams(unit);
    m_running = false;
    // The bits must drop before the restart. l_SetCondition latches rising bits, so without this
    // step a restarted run would raise no new event.
    l_SetCondition(kOper, 0x408, false);
    if (m_continuous)
        l_StartRun();
}

// ---- :ROUTe --------------------------------------------------------------------------------

void KVBSimMainUnit::c_RoutEscan(const KVBScpiUnit& unit, std::string& reply)
{
    l_NoParams(unit);
    struct Group
    {
        std::vector<std::uint8_t> Address;
        std::string Text;
    };
    std::vector<Group> groups;
    auto addressText = [](const std::vector<std::uint8_t>& address) {
        std::string text;
        for (std::size_t i = 0; i < address.size(); ++i)
        {
            if (i)
                text += '!';
            text += std::to_string(address[i]);
        }
        return text;
    };
    const KVBSimProbeArrayConfig& pa = m_config.ProbeArray;
    if (m_config.HasProbeArray && m_probeArrayAttached)
    {
        groups.push_back(Group{pa.Address, "(" + addressText(pa.Address) + ",CameraPulsed," + std::to_string(pa.Model) +
                                               "," + std::to_string(pa.Serial) + "," +
                                               std::to_string(pa.ProbeCount & 0xFF) + ",1)"});
    }
    for (const KVBSimChannelConfig& channel : m_config.Channels)
    {
        groups.push_back(Group{channel.Address, "(" + addressText(channel.Address) + "," + channel.Module + "," +
                                                    std::to_string(channel.Value1) + "," +
                                                    std::to_string(channel.Value2) + "," +
                                                    std::to_string(channel.Value3) + "," +
                                                    (channel.Flag ? "1" : "0") + ")"});
    }
    // Lists the groups by address, wherever the configuration put the probe array among the other
    // modules. Addresses compare part by part, so {0, 2} comes before {0, 2, 1}.
    std::stable_sort(groups.begin(), groups.end(),
                     [](const Group& a, const Group& b) { return a.Address < b.Address; });
    if (groups.empty())
    {
        reply = "()";
        return;
    }
    for (std::size_t i = 0; i < groups.size(); ++i)
    {
        if (i)
            reply += ',';
        reply += groups[i].Text;
    }
}

// Sets or returns the selected channels. An empty list is accepted and selects nothing, after
// which l_StartRun refuses to start.
void KVBSimMainUnit::c_RoutClose(const KVBScpiUnit& unit, std::string& reply)
{
    if (unit.Query)
    {
        l_NoParams(unit);
        reply = l_ChannelListText(m_selection);
        return;
    }
    const auto channels = l_ChannelList(l_Param(unit, 0, 1));
    const KVBSimProbeArrayConfig& pa = m_config.ProbeArray;
    // The whole list is checked before m_selection changes, so one unknown channel leaves the old
    // selection in force. Known are the array as a whole, a probe of it from 1 to ProbeCount, and
    // the configured modules.
    for (const auto& channel : channels)
    {
        bool known = l_IsProbeArrayChannel(channel);
        if (!known && m_config.HasProbeArray && m_probeArrayAttached && channel.size() == pa.Address.size() + 1 &&
            std::equal(pa.Address.begin(), pa.Address.end(), channel.begin()))
            known = channel.back() >= 1 && channel.back() <= pa.ProbeCount;
        for (const KVBSimChannelConfig& other : m_config.Channels)
            known = known || other.Address == channel;
        if (!known)
            Fail(-222);
    }
    m_selection = channels;
}

void KVBSimMainUnit::c_RoutLlist(const KVBScpiUnit& unit, std::string& reply)
{
    l_BoolCommand(unit, reply, m_limitedList);
}

void KVBSimMainUnit::c_RoutMemData(const KVBScpiUnit& unit, std::string& reply)
{
    // The query takes the channel alone, the set form the channel and a data block; l_Param
    // refuses surplus parameters accordingly.
    const auto channels = l_ChannelList(l_Param(unit, 0, unit.Query ? 1 : 2));
    if (channels.size() != 1)
        Fail(-222);
    // The memory belongs to the array, so a detached one gives an error here even though the image
    // is still held.
    if (!l_IsProbeArrayChannel(channels[0]))
        Fail(-241);
    if (unit.Query)
    {
        reply = KVBScpiFormat::Block(std::string(m_image.begin(), m_image.end()));
        return;
    }
    const KVBScpiParam& block = l_Param(unit, 1, 2);
    if (block.Type != KVBScpiParam::kBlock)
        Fail(-104);
    if (block.Text.size() > kMaxImageSize)
        Fail(-222);
    // Replaces the image completely, so a shorter block also shortens it. The bytes are stored
    // without looking at their content.
    m_image.assign(block.Text.begin(), block.Text.end());
}

void KVBSimMainUnit::c_RoutMemNorm(const KVBScpiUnit& unit, std::string& reply)
{
    const auto channels = l_ChannelList(l_Param(unit, 0, unit.Query ? 1 : 2));
    if (channels.size() != 1)
        Fail(-222);
    if (!l_IsProbeArrayChannel(channels[0]))
        Fail(-241);
    if (unit.Query)
    {
        std::string data;
        for (float value : m_normalization)
            KVBScpiFormat::AppendFloat(data, value);
        reply = KVBScpiFormat::Block(data);
        return;
    }
    const KVBScpiParam& block = l_Param(unit, 1, 2);
    if (block.Type != KVBScpiParam::kBlock)
        Fail(-104);
    // The block is a row of 4-byte floats, at most 255 of them, or 1020 bytes. An empty block
    // passes and clears the table, after which readings get no normalization.
    if (block.Text.size() % 4 != 0 || block.Text.size() / 4 > 255)
        Fail(-222);
    std::vector<float> table;
    const auto* bytes = reinterpret_cast<const unsigned char*>(block.Text.data());
    for (std::size_t i = 0; i + 4 <= block.Text.size(); i += 4)
        table.push_back(KVBScpiFormat::ReadFloat(bytes + i));
    // The entries count in the next computed result, where l_ProbeReadingMHz adds them in Hz; a
    // stored result stays as it is.
    m_normalization = std::move(table);
}

// ---- Averaging, pulse, search, units, format -----------------------------------------------

void KVBSimMainUnit::c_AverState(const KVBScpiUnit& unit, std::string& reply)
{
    l_BoolCommand(unit, reply, m_averaging);
}

void KVBSimMainUnit::c_AverTcon(const KVBScpiUnit& unit, std::string& reply)
{
    if (unit.Query)
    {
        l_NoParams(unit);
        reply = m_averagingKind == 0 ? "EXP" : "REP";
        return;
    }
    m_averagingKind = l_Choice(l_Param(unit, 0, 1), {"EXPonential", "REPeat"});
}

void KVBSimMainUnit::c_AverCount(const KVBScpiUnit& unit, std::string& reply)
{
    static const Range range{1, 1, 1000, 1};
    if (unit.Query)
    {
        l_NoParams(unit);
        reply = std::to_string(m_averagingCount);
        return;
    }
    const double value = l_Number(l_Param(unit, 0, 1), &range);
    // The fixed range supplies MIN, MAX and DEF to l_Number, but l_Number doesn't check limits
    // itself, hence the test here.
    if (!(value >= range.Min && value <= range.Max))
        Fail(-222);
    m_averagingCount = static_cast<int>(std::lround(value));
}

void KVBSimMainUnit::c_PulsMode(const KVBScpiUnit& unit, std::string& reply)
{
    if (unit.Query)
    {
        l_NoParams(unit);
        reply = m_pulseMode == 0 ? "AUTO" : "MANual";
        return;
    }
    m_pulseMode = l_Choice(l_Param(unit, 0, 1), {"AUTO", "MANual"});
}

void KVBSimMainUnit::c_PulsPeriod(const KVBScpiUnit& unit, std::string& reply)
{
    // The client works in seconds and the member holds milliseconds, so a temporary range is
    // filled, handed to l_RangeCommand and converted back: 0.2 becomes 200 ms. If the value is
    // refused, the exception skips the last line and the period stays.
    Range range{m_periodMs / 1000.0, 0.0, 10.0, m_config.AcquisitionPeriodMs / 1000.0};
    l_RangeCommand(unit, reply, range, false);
    m_periodMs = range.Val * 1000.0;
}

void KVBSimMainUnit::c_PulsWidth(const KVBScpiUnit& unit, std::string& reply)
{
    Range range{m_widthMs / 1000.0, 1e-6, 0.1, m_config.PulseWidthMs / 1000.0};
    l_RangeCommand(unit, reply, range, false);
    m_widthMs = range.Val * 1000.0;
}

void KVBSimMainUnit::c_SearMode(const KVBScpiUnit& unit, std::string& reply)
{
    if (unit.Query)
    {
        l_NoParams(unit);
        static const char* const names[] = {"AUTO", "CUSTom", "MANual"};
        reply = names[m_searchMode];
        return;
    }
    m_searchMode = l_Choice(l_Param(unit, 0, 1), {"AUTO", "CUSTom", "MANual"});
}

void KVBSimMainUnit::c_SearLevel(const KVBScpiUnit& unit, std::string& reply)
{
    l_RangeCommand(unit, reply, m_level, false);
}

void KVBSimMainUnit::c_SearFstep(const KVBScpiUnit& unit, std::string& reply)
{
    l_RangeCommand(unit, reply, m_fstep, false);
}

void KVBSimMainUnit::c_SearHigh(const KVBScpiUnit& unit, std::string& reply)
{
    // NaN is allowed for this and the lower limit and means no limit: l_ComputeResult then skips
    // that comparison, and c_FetchProgress uses the probe array's own bound.
    l_RangeCommand(unit, reply, m_high, true);
}

void KVBSimMainUnit::c_SearLow(const KVBScpiUnit& unit, std::string& reply)
{
    l_RangeCommand(unit, reply, m_low, true);
}

void KVBSimMainUnit::c_SearValue(const KVBScpiUnit& unit, std::string& reply)
{
    // With NaN the centre frequency from the configuration takes over wherever this value serves
    // as a reference.
    l_RangeCommand(unit, reply, m_value, true);
}

void KVBSimMainUnit::c_Unit(const KVBScpiUnit& unit, std::string& reply)
{
    if (unit.Query)
    {
        l_NoParams(unit);
        reply = m_unit;
        return;
    }
    const KVBScpiParam& param = l_Param(unit, 0, 1);
    if (param.Type != KVBScpiParam::kCharacter)
        Fail(-104);
    const std::string word = Upper(param.Text);
    // These words are matched whole, with no second form. l_ConvertFlux compares m_unit with the
    // same strings, so a unit added here needs a branch there, or its values come out in MHz.
    for (const char* mnemonic : {"T", "MT", "GAUS", "KGAU", "PPM", "MAHZP", "MAHZ"})
    {
        if (word == mnemonic)
        {
            m_unit = word;
            return;
        }
    }
    Fail(-224);
}

void KVBSimMainUnit::c_Format(const KVBScpiUnit& unit, std::string& reply)
{
    if (unit.Query)
    {
        l_NoParams(unit);
        reply = m_formatReal ? "REAL" : "ASC";
        return;
    }
    m_formatReal = l_Choice(l_Param(unit, 0, 1), {"ASCii", "REAL"}) == 1;
}

// ---- Results -------------------------------------------------------------------------------

std::pair<double, double> KVBSimMainUnit::l_ProbeRange(int index) const
{
    const KVBSimProbeArrayConfig& pa = m_config.ProbeArray;
    // A probe without a range of its own, and index -1 for other modules, fall back to the range
    // of the whole array.
    if (index >= 0 && index < static_cast<int>(pa.ProbeRangesMHz.size()))
        return pa.ProbeRangesMHz[static_cast<std::size_t>(index)];
    return {pa.FreqMinMHz, pa.FreqMaxMHz};
}

// The reading before noise. Configured error and normalization are in Hz and add up: an error of
// 30 Hz and an entry of -30 Hz cancel out. Probes beyond the end of either list get nothing from
// it. Index -1 reads the field at the centre without corrections.
double KVBSimMainUnit::l_ProbeReadingMHz(int index, double hours) const
{
    if (index < 0)
        return m_field->CentralFrequencyMHz(hours);
    double offsetHz = 0;
    const KVBSimProbeArrayConfig& pa = m_config.ProbeArray;
    if (index < static_cast<int>(pa.ProbeErrorsHz.size()))
        offsetHz += pa.ProbeErrorsHz[static_cast<std::size_t>(index)];
    if (index < static_cast<int>(m_normalization.size()))
        offsetHz += m_normalization[static_cast<std::size_t>(index)];
    return m_field->TrueFrequencyMHz(index, hours) + offsetHz * 1e-6;
}

// Fills m_result with one reading per measured item as of the time `at`, then the values over all
// valid readings. The previous result is replaced as a whole, so the fetch handlers see readings
// of a single cycle.
void KVBSimMainUnit::l_ComputeResult(Clock::time_point at)
{
    const double hours = l_Hours(at);
    const std::uint64_t timeMs = static_cast<std::uint64_t>(
        m_benchStartMs + std::chrono::duration_cast<std::chrono::milliseconds>(at - m_benchStart).count());
    const int acquisitions = m_averaging && m_averagingKind == 1 ? m_averagingCount : 1;
    // Exponential averaging is modelled as less noise rather than more samples: a count of 4
    // halves it.
    const double noiseScale = m_averaging && m_averagingKind == 0 ? 1.0 / std::sqrt(m_averagingCount) : 1.0;
    m_result.clear();
    double sum = 0;
    double sumSquares = 0;
    int valid = 0;
    for (const Item& item : l_MeasuredItems())
    {
        Reading reading;
        reading.Channel = item.Channel;
        reading.TimeMs = timeMs;
        const double frequency = l_ProbeReadingMHz(item.ProbeIndex, hours);
        const auto range = l_ProbeRange(item.ProbeIndex);
        // A reading has to lie within the client's search limits, unless these are NaN, and also
        // within the probe's own range.
        const bool inLimits = (std::isnan(m_low.Val) || frequency >= m_low.Val) &&
                              (std::isnan(m_high.Val) || frequency <= m_high.Val) && frequency >= range.first &&
                              frequency <= range.second;
        // Both draws are made even if the frequency is out of limits, so moving a limit doesn't by
        // itself shift these draws for later probes.
        const bool dropout = m_field->Dropout();
        const bool fewValid = m_field->FewValid();
        const int goodAcquisitions = !inLimits || dropout ? 0 : (fewValid ? 1 : acquisitions);
        double mean = 0;
        double squares = 0;
        for (int i = 0; i < goodAcquisitions; ++i)
        {
            // Mean and spread are updated sample by sample, which avoids subtracting large, nearly
            // equal sums. For samples 10 and 12 the mean goes 10, 11 and `squares` 0, 2, so the
            // deviation is the root of 2/1.
            const double sample = frequency * (1.0 + m_field->NoiseFraction() * noiseScale);
            const double delta = sample - mean;
            mean += delta / (i + 1);
            squares += delta * (sample - mean);
        }
        reading.Valid = goodAcquisitions;
        if (goodAcquisitions == 0)
        {
            reading.FluxMHz = kNaN;
            reading.SigmaPpm = std::numeric_limits<float>::quiet_NaN();
            reading.Uniformity = std::numeric_limits<float>::quiet_NaN();
            // Out of limits outranks a dropout: 1 stands for the former, 2 for the latter and 0
            // for a valid reading.
            reading.Status = inLimits ? 2 : 1;
        }
        else
        {
            reading.FluxMHz = mean;
            // One sample has no spread to compute, and dividing by zero is avoided, so the
            // configured noise is reported.
            reading.SigmaPpm = goodAcquisitions > 1
                                   ? static_cast<float>(std::sqrt(squares / (goodAcquisitions - 1)) / mean * 1e6)
                                   : static_cast<float>(m_field->Config().NoisePpm * noiseScale);
            reading.Uniformity = static_cast<float>(0.97 + 0.02 * m_field->Uniform01());
            reading.Status = 0;
            sum += mean;
            sumSquares += mean * mean;
            ++valid;
        }
        m_result.push_back(std::move(reading));
    }
    // The mean over the valid probes; without one it is NaN rather than 0, so it can't be taken
    // for a measurement.
    m_resultIfr = valid ? sum / valid : kNaN;
    // The spread between probes relative to their mean, in ppm. Means of 99 and 101 give sums of
    // 200 and 20002, so 20002 - 20000 = 2, a deviation of 1.414 and about 14142 ppm. Rounding can
    // push that difference slightly below zero, hence the max before the root.
    m_resultRel = valid > 1 ? static_cast<float>(std::sqrt(std::max(0.0, (sumSquares - sum * sum / valid) / (valid - 1))) /
                                                 m_resultIfr * 1e6)
                            : std::numeric_limits<float>::quiet_NaN();
    // Has to be read before the search result overwrites m_value below, so it reports the
    // frequency this run started from.
    m_resultRffr = std::isnan(m_value.Val) ? m_config.ProbeArray.FreqCentralMHz : m_value.Val;
    m_hasResult = true;
    m_resultIsSearch = m_runIsSearch;
    // A successful search hands its mean to the following measurements as their reference. Without
    // a valid probe the old value stays.
    if (m_runIsSearch && valid)
        m_value.Val = m_resultIfr;
}

// An entry for the item decides first, then the one for "*", then the client's :FORMat setting. A
// forced form other than "binary" gives text even when the client asked for REAL.
bool KVBSimMainUnit::l_Binary(const std::string& item) const
{
    const auto form = m_faults.ReplyForms.find(item);
    if (form != m_faults.ReplyForms.end())
        return form->second == "binary";
    const auto fallback = m_faults.ReplyForms.find("*");
    if (fallback != m_faults.ReplyForms.end())
        return fallback->second == "binary";
    return m_formatReal;
}

// How many values to leave off the end of a reply, by item or by "*"; negative settings count as
// 0.
int KVBSimMainUnit::l_Fewer(const std::string& item) const
{
    auto found = m_faults.FewerValues.find(item);
    if (found == m_faults.FewerValues.end())
        found = m_faults.FewerValues.find("*");
    return found == m_faults.FewerValues.end() ? 0 : std::max(0, found->second);
}

// At 42.57747892 MHz the result is 1 T, 1000 mT, 10000 gauss or 10 kilogauss. In PPM, 100.001 MHz
// against a reference of 100 MHz gives 10. Units without a branch return MHz. A NaN reading stays
// NaN in each of them.
double KVBSimMainUnit::l_ConvertFlux(double mhz) const
{
    const double gamma = KVBSimFieldModel::kGammaProtonMHzPerT;
    if (m_unit == "T")
        return mhz / gamma;
    if (m_unit == "MT")
        return mhz / gamma * 1e3;
    if (m_unit == "GAUS")
        return mhz / gamma * 1e4;
    if (m_unit == "KGAU")
        return mhz / gamma * 10.0;
    if (m_unit == "PPM")
    {
        const double reference = std::isnan(m_value.Val) ? m_config.ProbeArray.FreqCentralMHz : m_value.Val;
        return (mhz - reference) / reference * 1e6;
    }
    return mhz;
}

// Formats one item of the stored result for all probes, or a synthetic curve for the four point
// items, as a binary block or as text. It doesn't wait for a run: while one is under way it
// returns the last finished result, and -230 if there has been none.
void KVBSimMainUnit::c_FetchArray(const KVBScpiUnit& unit, std::string& reply)
{
    const std::string item = FetchItem(unit.Nodes);
    int requested = -1;
    if (!unit.Params.empty())
    {
        const double value = l_Number(l_Param(unit, 0, 1), nullptr);
        if (!(value >= 0 && value <= 65535))
            Fail(-222);
        requested = static_cast<int>(std::lround(value));
    }
    if (!m_hasResult)
        Fail(-230);
    const bool binary = l_Binary(item);
    std::vector<std::string> texts;
    std::string data;
    const bool pointArray = item == "NMRS" || item == "FFTB" || item == "SPEC" || item == "FIT";
    if (pointArray)
    {
        // Signal, FFT, spectrum and fit curve of the first probe, `requested` points.
        const int points = requested < 0 ? 64 : requested;
        // The curve is still computed over `points`, so leaving values off cuts its end instead of
        // squeezing the shape.
        const int available = std::max(0, points - l_Fewer(item));
        std::vector<float> head;
        if (item == "NMRS")
            head = {static_cast<float>(m_widthMs * 1000.0 / 64.0)};
        else if (item == "FFTB")
            head = {static_cast<float>(1e3 / std::max(1e-3, m_widthMs))};
        else if (item == "SPEC")
            head = {static_cast<float>(m_resultRffr - 0.01), static_cast<float>(0.02 / std::max(1, points))};
        else
            head = {0.995f};
        std::vector<float> values;
        for (int i = 0; i < available; ++i)
        {
            const double x = static_cast<double>(i) / std::max(1, points);
            double y = 0;
            if (item == "NMRS")
                y = std::exp(-4 * x) * std::cos(40 * x);
            else if (item == "FFTB" || item == "SPEC")
                y = 1.0 / (1.0 + 400 * (x - 0.5) * (x - 0.5));
            else
                y = 1.0 / (1.0 + 400 * (x - 0.5) * (x - 0.5)) * 0.99;
            values.push_back(static_cast<float>(y));
        }
        if (binary)
        {
            for (float value : head)
                KVBScpiFormat::AppendFloat(data, value);
            for (float value : values)
                KVBScpiFormat::AppendFloat(data, value);
            reply = KVBScpiFormat::Block(data);
            return;
        }
        // Binary replies put the head in front of the curve for these four items; in text form,
        // FIT alone sends it.
        if (item == "FIT")
            texts.push_back(KVBScpiFormat::Float(head[0]));
        for (float value : values)
            texts.push_back(KVBScpiFormat::Float(value));
    }
    else
    {
        const int size = static_cast<int>(m_result.size());
        // A request for more readings than exist is cut to what is there, then the fault reduction
        // applies: 10 requested, 5 present and 1 fewer gives 4. The result doesn't go below 0.
        const int count = std::max(0, (requested < 0 ? size : std::min(requested, size)) - l_Fewer(item));
        for (int i = 0; i < count; ++i)
        {
            const Reading& r = m_result[static_cast<std::size_t>(i)];
            if (item == "FLUX")
            {
                const double flux = l_ConvertFlux(r.FluxMHz);
                binary ? KVBScpiFormat::AppendDouble(data, flux) : texts.push_back(KVBScpiFormat::Double(flux));
            }
            else if (item == "SIGM")
                binary ? KVBScpiFormat::AppendFloat(data, r.SigmaPpm) : texts.push_back(KVBScpiFormat::Float(r.SigmaPpm));
            else if (item == "UNIF")
                binary ? KVBScpiFormat::AppendFloat(data, r.Uniformity)
                       : texts.push_back(KVBScpiFormat::Float(r.Uniformity));
            else if (item == "CHAN")
            {
                if (binary)
                {
                    // In binary, a channel is its address bytes followed by a zero byte as
                    // separator: 0!2!5 becomes 0, 2, 5, 0.
                    for (std::uint8_t element : r.Channel)
                        data.push_back(static_cast<char>(element));
                    data.push_back('\0');
                }
            }
            else if (item == "TIM")
                binary ? KVBScpiFormat::AppendUInt64(data, r.TimeMs) : texts.push_back(std::to_string(r.TimeMs));
            else if (item == "STAT")
                binary ? data.push_back(static_cast<char>(r.Status)) : texts.push_back(std::to_string(r.Status));
            else if (item == "VLM")
                binary ? KVBScpiFormat::AppendInt32(data, r.Valid) : texts.push_back(std::to_string(r.Valid));
        }
        // The text form is one channel list in the syntax l_ChannelList reads, not a row of
        // separate values, so it is built here from the same number of readings.
        if (item == "CHAN" && !binary)
        {
            std::vector<std::vector<std::uint8_t>> channels;
            for (int i = 0; i < count; ++i)
                channels.push_back(m_result[static_cast<std::size_t>(i)].Channel);
            reply = l_ChannelListText(channels);
            return;
        }
        if (binary)
        {
            reply = KVBScpiFormat::Block(data);
            return;
        }
    }
    for (std::size_t i = 0; i < texts.size(); ++i)
    {
        if (i)
            reply += ',';
        reply += texts[i];
    }
}

void KVBSimMainUnit::c_FetchScalar(const KVBScpiUnit& unit, std::string& reply)
{
    l_NoParams(unit);
    if (!m_hasResult)
        Fail(-230);
    const std::string item = FetchItem(unit.Nodes);
    const bool binary = l_Binary(item);
    std::string data;
    if (item == "REL")
    {
        if (!binary)
        {
            reply = KVBScpiFormat::Float(m_resultRel);
            return;
        }
        KVBScpiFormat::AppendFloat(data, m_resultRel);
    }
    else
    {
        // Only the mean follows the selected unit; the reference frequency is sent in MHz whatever
        // :UNIT says.
        const double value = item == "IFR" ? l_ConvertFlux(m_resultIfr) : m_resultRffr;
        if (!binary)
        {
            reply = KVBScpiFormat::Double(value);
            return;
        }
        KVBScpiFormat::AppendDouble(data, value);
    }
    reply = KVBScpiFormat::Block(data);
}

// Reports how far a search has got and the frequency that corresponds to it. Outside a search the
// figure is 100 if the last result came from one, otherwise 0.
void KVBSimMainUnit::c_FetchProgress(const KVBScpiUnit& unit, std::string& reply)
{
    l_NoParams(unit);
    int percent = 0;
    if (m_running && m_runIsSearch)
    {
        const double elapsedMs = std::chrono::duration<double, std::milli>(Clock::now() - m_runStart).count();
        // Finished cycles are taken off, so in continuous mode the figure starts again with each
        // search. It is held at 99 at most, because 100 is left to a search whose result is
        // stored.
        const double inCycle = elapsedMs - m_cyclesDone * m_cycleMs;
        percent = std::clamp(static_cast<int>(inCycle / m_cycleMs * 100.0), 0, 99);
    }
    else if (m_hasResult && m_resultIsSearch)
    {
        percent = 100;
    }
    const double low = std::isnan(m_low.Val) ? m_config.ProbeArray.FreqMinMHz : m_low.Val;
    const double high = std::isnan(m_high.Val) ? m_config.ProbeArray.FreqMaxMHz : m_high.Val;
    // A straight line from the lower to the upper limit: with limits of 100 and 200 MHz, 25
    // percent gives 125 MHz.
    const double value = low + (high - low) * percent / 100.0;
    if (l_Binary("SPR"))
    {
        std::string data(1, static_cast<char>(percent));
        KVBScpiFormat::AppendDouble(data, value);
        reply = KVBScpiFormat::Block(data);
        return;
    }
    reply = std::to_string(percent) + "," + KVBScpiFormat::Double(value);
}

// ---- :STATus -------------------------------------------------------------------------------

void KVBSimMainUnit::c_StatEvent(const KVBScpiUnit& unit, std::string& reply)
{
    // Reading hands the events over and clears them, so two clients polling the same register take
    // events from each other. The condition query below has no such effect.
    l_NoParams(unit);
    Register& reg = m_registers[RegisterSetOf(unit.Nodes)];
    reply = std::to_string(reg.Event);
    reg.Event = 0;
}

void KVBSimMainUnit::c_StatCondition(const KVBScpiUnit& unit, std::string& reply)
{
    l_NoParams(unit);
    reply = std::to_string(m_registers[RegisterSetOf(unit.Nodes)].Condition);
}

void KVBSimMainUnit::c_StatEnable(const KVBScpiUnit& unit, std::string& reply)
{
    Register& reg = m_registers[RegisterSetOf(unit.Nodes)];
    if (unit.Query)
    {
        l_NoParams(unit);
        reply = std::to_string(reg.Enable);
        return;
    }
    const double value = l_Number(l_Param(unit, 0, 1), nullptr);
    // Accepts 16 bits and refuses NaN by the negated test. Setting a mask doesn't touch latched
    // events, so one that is already set can raise the status byte at once.
    if (!(value >= 0 && value <= 65535))
        Fail(-222);
    reg.Enable = static_cast<std::uint16_t>(std::lround(value));
}

void KVBSimMainUnit::c_StatPreset(const KVBScpiUnit& unit, std::string&)
{
    l_NoParams(unit);
    // Resets just the enable masks; events and conditions remain and can still be queried.
    for (Register& reg : m_registers)
        reg.Enable = 0;
}

} // namespace KVBSim
