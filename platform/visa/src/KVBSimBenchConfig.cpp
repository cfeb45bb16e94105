/*
 * Turns bench descriptions in JSON into configuration objects, checking them strictly on the way.
 * FromJson parses the text, lays the bench's field values over the default ones and passes that
 * field to the parser of each main unit, which can override it again. The parsers refuse unknown
 * keys and read values over the defaults already in their structs. Those for main units and remote
 * boxes also record an identity text and end with Complete, which fills in resource names and
 * probe lists left empty. Input that a check refuses is reported through Bad as
 * std::invalid_argument.
 */
#include "KVBSimBenchConfig.h"

#include <nlohmann/json.hpp>

#include <regex>
#include <stdexcept>

namespace KVBSim
{

namespace
{
using nlohmann::json;

// Serves both as the default bench and as the source for top-level sections missing from other
// benches. FromJson reads all three sections from it without testing that they exist, so none of
// them may be removed. It also has to satisfy the same key and range checks as user input.
const char* const kDefaultBench = R"({
  "mainUnits": [
    {
      "serial": "73100042",
      "manufacturingDate": "190523",
      "calibrationDate": "191231",
      "acquisitionPeriodMs": 300,
      "searchDurationMs": 1500,
      "probeArray": {
        "address": [1],
        "model": 8230,
        "serial": 1234,
        "probeCount": 32,
        "freqMinMHz": 59.6,
        "freqCentralMHz": 63.866,
        "freqMaxMHz": 68.1
      }
    }
  ],
  "remoteBoxes": [
    { "serial": "29400007" }
  ],
  "field": {
    "centralFieldT": 1.5,
    "gradientPpmPerProbe": 0.15,
    "driftPpmPerHour": 0.5,
    "noisePpm": 0.02
  }
})";

// Being noreturn lets value-returning functions such as StatusFrom and Parse end in a call to it
// without a return statement.
[[noreturn]] void Bad(const std::string& what)
{
    throw std::invalid_argument("bench: " + what);
}

// Runs before the values are read, so a misspelled key is reported and does not silently leave a
// default in place. It also establishes that the value is an object, which the lookups after it
// rely on.
void CheckKeys(const json& object, std::initializer_list<const char*> keys, const std::string& where)
{
    if (!object.is_object())
        Bad(where + " must be an object");
    for (auto it = object.begin(); it != object.end(); ++it)
    {
        bool known = false;
        for (const char* key : keys)
            known = known || it.key() == key;
        if (!known)
            Bad("unknown key \"" + it.key() + "\" in " + where);
    }
}

// A missing key and an explicit null both leave the value as it was. This is what lets a struct's
// defaults survive and lets field settings be layered. Sections that callers fetch with contains()
// do not get this treatment, so a null there reaches the section's own parser.
template <typename T>
void Get(const json& object, const char* key, T& value, const std::string& where)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return;
    try
    {
        value = it->get<T>();
    }
    catch (const json::exception&)
    {
        Bad(std::string("wrong type of \"") + key + "\" in " + where);
    }
}

std::vector<std::uint8_t> ByteList(const json& value, const std::string& where)
{
    std::vector<std::uint8_t> bytes;
    if (!value.is_array())
        Bad(where + " must be an array");
    for (const json& element : value)
    {
        // The integer test comes first because get would throw the library's own exception on a
        // string or an object. The range is tested on the wide type, before the narrowing cast, so
        // 256 is refused and does not turn into 0.
        if (!element.is_number_integer() || element.get<long long>() < 0 || element.get<long long>() > 255)
            Bad(where + " holds a value that is not a byte");
        bytes.push_back(static_cast<std::uint8_t>(element.get<int>()));
    }
    return bytes;
}

// Compiles the pattern and discards the result, so that a bad expression fails while the JSON is
// being read and the message can name the place it came from.
void CheckRegex(const std::string& pattern, const std::string& where)
{
    try
    {
        std::regex check(pattern, std::regex::ECMAScript | std::regex::icase);
    }
    catch (const std::regex_error&)
    {
        Bad("invalid regular expression \"" + pattern + "\" in " + where);
    }
}

// Accepts a status either as an integer, which is taken over without comparing it to the table, or
// as one of the listed names, spelled exactly. Other strings and other types fall through to the
// error.
ViStatus StatusFrom(const json& value)
{
    if (value.is_number_integer())
        return static_cast<ViStatus>(value.get<long long>());
    static const std::pair<const char*, ViStatus> names[] = {
        {"VI_ERROR_IO", VI_ERROR_IO}, {"VI_ERROR_TMO", VI_ERROR_TMO}, {"VI_ERROR_CONN_LOST", VI_ERROR_CONN_LOST},
        {"VI_ERROR_SYSTEM_ERROR", VI_ERROR_SYSTEM_ERROR}, {"VI_ERROR_RSRC_BUSY", VI_ERROR_RSRC_BUSY},
    };
    if (value.is_string())
    {
        for (const auto& name : names)
        {
            if (value.get<std::string>() == name.first)
                return name.second;
        }
    }
    Bad("unknown status in \"stbFailureStatus\"");
}

// Accepts a boolean or an array whose entries are plain pattern strings or objects. For example,
// ["CONF", {"pattern": "READ", "times": 2}] gives two patterns, the first keeping the struct's
// defaults for all but its expression.
std::vector<KVBSimFaultConfig::Pattern> Patterns(const json& value, const std::string& where, bool withError)
{
    std::vector<KVBSimFaultConfig::Pattern> patterns;
    if (value.is_boolean())
    {
        // True becomes a single pattern whose expression matches any text holding at least one
        // ordinary character. False gives an empty list, the same as an empty array.
        if (value.get<bool>())
            patterns.push_back(KVBSimFaultConfig::Pattern{".", -200, std::string(), -1});
        return patterns;
    }
    if (!value.is_array())
        Bad(where + " must be an array");
    for (const json& entry : value)
    {
        KVBSimFaultConfig::Pattern pattern;
        if (entry.is_string())
        {
            pattern.Regex = entry.get<std::string>();
        }
        else
        {
            // Only a caller that passes withError may use "error" and "text". Without it those
            // keys are refused here, so the reads of them below find nothing and the defaults
            // stay.
            if (withError)
                CheckKeys(entry, {"pattern", "error", "text", "times"}, where);
            else
                CheckKeys(entry, {"pattern", "times"}, where);
            Get(entry, "pattern", pattern.Regex, where);
            Get(entry, "error", pattern.Code, where);
            Get(entry, "text", pattern.Text, where);
            Get(entry, "times", pattern.Times, where);
        }
        // Covers both entry forms: an empty string in the array and an object with no "pattern"
        // key or an empty one.
        if (pattern.Regex.empty())
            Bad(where + " needs a \"pattern\"");
        CheckRegex(pattern.Regex, where);
        patterns.push_back(pattern);
    }
    return patterns;
}

// Starts from a default fault set and changes only what the JSON names, so the result does not
// depend on faults set earlier.
KVBSimFaultConfig ParseFaults(const json& object)
{
    const std::string where = "\"faults\"";
    CheckKeys(object, {"reject", "neverComplete", "stickyErrorBit", "stbFailures", "stbFailureStatus", "shortWrites",
                       "shortWriteMissing", "shortWritePattern", "unplugAfterExchanges", "unplugAtMs",
                       "replugAfterMs", "replyForms", "fewerValues", "failControlIn", "failControlOut"},
              where);
    KVBSimFaultConfig faults;
    if (object.contains("reject"))
        faults.Rejects = Patterns(object["reject"], "\"reject\"", true);
    if (object.contains("neverComplete"))
        faults.NeverComplete = Patterns(object["neverComplete"], "\"neverComplete\"", false);
    Get(object, "stickyErrorBit", faults.StickyErrorBit, where);
    Get(object, "stbFailures", faults.StbFailures, where);
    if (object.contains("stbFailureStatus"))
        faults.StbFailureStatus = StatusFrom(object["stbFailureStatus"]);
    Get(object, "shortWrites", faults.ShortWrites, where);
    Get(object, "shortWriteMissing", faults.ShortWriteMissing, where);
    Get(object, "shortWritePattern", faults.ShortWritePattern, where);
    // An empty expression means that no pattern was given, so there is nothing to compile.
    if (!faults.ShortWritePattern.empty())
        CheckRegex(faults.ShortWritePattern, where);
    Get(object, "unplugAfterExchanges", faults.UnplugAfterExchanges, where);
    Get(object, "unplugAtMs", faults.UnplugAtMs, where);
    Get(object, "replugAfterMs", faults.ReplugAfterMs, where);
    // A single string is stored under the key "*", while an object supplies one entry per key. So
    // "text" becomes {"*": "text"}, and {"A": "binary"} is stored as it stands.
    if (object.contains("replyForms"))
    {
        const json& forms = object["replyForms"];
        if (forms.is_string())
        {
            faults.ReplyForms["*"] = forms.get<std::string>();
        }
        else
        {
            if (!forms.is_object())
                Bad("\"replyForms\" must be an object");
            for (auto it = forms.begin(); it != forms.end(); ++it)
            {
                if (!it->is_string())
                    Bad("\"replyForms\" values must be \"text\" or \"binary\"");
                faults.ReplyForms[it.key()] = it->get<std::string>();
            }
        }
        // Checks the stored map and not the JSON, so the single string and the object form pass
        // through the same test.
        for (const auto& form : faults.ReplyForms)
        {
            if (form.second != "text" && form.second != "binary")
                Bad("\"replyForms\" values must be \"text\" or \"binary\"");
        }
    }
    // Follows the scheme of "replyForms": the integer 2 is stored as {"*": 2}, and an object gives
    // one count per key.
    if (object.contains("fewerValues"))
    {
        const json& fewer = object["fewerValues"];
        if (fewer.is_number_integer())
            faults.FewerValues["*"] = fewer.get<int>();
        else if (fewer.is_object())
        {
            for (auto it = fewer.begin(); it != fewer.end(); ++it)
            {
                if (!it->is_number_integer())
                    Bad("\"fewerValues\" values must be integers");
                faults.FewerValues[it.key()] = it->get<int>();
            }
        }
        else
            Bad("\"fewerValues\" must be an integer or an object");
    }
    Get(object, "failControlIn", faults.FailControlIn, where);
    Get(object, "failControlOut", faults.FailControlOut, where);
    return faults;
}

// Writes into the caller's struct and leaves fields without a key alone. Calling it repeatedly on
// one struct therefore layers the settings, with the last call winning.
void ParseField(const json& object, KVBSimFieldConfig& field)
{
    const std::string where = "\"field\"";
    CheckKeys(object, {"centralFieldT", "gradientPpmPerProbe", "probeOffsetsPpm", "driftPpmPerHour", "noisePpm",
                       "dropoutProbability", "fewValidProbability", "seed"},
              where);
    Get(object, "centralFieldT", field.CentralFieldT, where);
    Get(object, "gradientPpmPerProbe", field.GradientPpmPerProbe, where);
    Get(object, "probeOffsetsPpm", field.ProbeOffsetsPpm, where);
    Get(object, "driftPpmPerHour", field.DriftPpmPerHour, where);
    Get(object, "noisePpm", field.NoisePpm, where);
    Get(object, "dropoutProbability", field.DropoutProbability, where);
    Get(object, "fewValidProbability", field.FewValidProbability, where);
    Get(object, "seed", field.Seed, where);
}

// Joins hex digits in pairs, the first digit of a pair being the high half. "0A f3" gives 10 and
// 243. Spaces, tabs and newlines are skipped wherever they occur, even between the two digits of a
// byte.
std::vector<std::uint8_t> FromHex(const std::string& text)
{
    std::vector<std::uint8_t> bytes;
    // Holds the first digit of an unfinished pair, or -1 when no digit is waiting. A value left
    // over after the loop reveals an odd number of digits.
    int high = -1;
    for (char c : text)
    {
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else if (c == ' ' || c == '\n' || c == '\t')
            continue;
        else
            Bad("\"imageHex\" holds a character that is not a hex digit");
        if (high < 0)
            high = digit;
        else
        {
            bytes.push_back(static_cast<std::uint8_t>(high * 16 + digit));
            high = -1;
        }
    }
    if (high >= 0)
        Bad("\"imageHex\" has an odd number of digits");
    return bytes;
}

void ParseProbeArray(const json& object, KVBSimProbeArrayConfig& pa)
{
    const std::string where = "\"probeArray\"";
    CheckKeys(object, {"address", "model", "serial", "probeCount", "searchProbes", "measureProbes", "freqMinMHz",
                       "freqCentralMHz", "freqMaxMHz", "gyroRatioMHzPerT", "probeRangesMHz", "text", "description",
                       "imageDate", "normalizationDate", "normalizationTableHz", "probeErrorsHz", "imageVersion",
                       "imageHex"},
              where);
    if (object.contains("address"))
        pa.Address = ByteList(object["address"], "\"address\"");
    // Tested outside the branch above, so an explicit empty array is refused as well as an address
    // that was never given and has no default.
    if (pa.Address.empty())
        Bad("the probe array needs a non-empty \"address\"");
    Get(object, "model", pa.Model, where);
    Get(object, "serial", pa.Serial, where);
    Get(object, "probeCount", pa.ProbeCount, where);
    // Probe numbers are stored in single bytes and count from 1, which limits an array to 255
    // probes. The check has to precede the probe lists, whose entries are compared with this
    // count.
    if (pa.ProbeCount < 1 || pa.ProbeCount > 255)
        Bad("\"probeCount\" must be 1 to 255");
    if (object.contains("searchProbes"))
        pa.SearchProbes = ByteList(object["searchProbes"], "\"searchProbes\"");
    if (object.contains("measureProbes"))
        pa.MeasureProbes = ByteList(object["measureProbes"], "\"measureProbes\"");
    // Probes are numbered from 1, so 0 is refused. Empty lists pass, and Complete fills them
    // later.
    for (const auto* list : {&pa.SearchProbes, &pa.MeasureProbes})
    {
        for (std::uint8_t probe : *list)
        {
            if (probe < 1 || probe > pa.ProbeCount)
                Bad("probe lists name probes 1 to \"probeCount\"");
        }
    }
    Get(object, "freqMinMHz", pa.FreqMinMHz, where);
    Get(object, "freqCentralMHz", pa.FreqCentralMHz, where);
    Get(object, "freqMaxMHz", pa.FreqMaxMHz, where);
    Get(object, "gyroRatioMHzPerT", pa.GyroRatioMHzPerT, where);
    Get(object, "probeRangesMHz", pa.ProbeRangesMHz, where);
    Get(object, "text", pa.Text, where);
    Get(object, "description", pa.Description, where);
    Get(object, "imageDate", pa.ImageDate, where);
    Get(object, "normalizationDate", pa.NormalizationDate, where);
    Get(object, "normalizationTableHz", pa.NormalizationTableHz, where);
    Get(object, "probeErrorsHz", pa.ProbeErrorsHz, where);
    Get(object, "imageVersion", pa.ImageVersion, where);
    if (pa.ImageVersion != 1 && pa.ImageVersion != 2)
        Bad("\"imageVersion\" must be 1 or 2");
    // Goes through a temporary string so that a missing or empty "imageHex" leaves the image of
    // the struct untouched.
    std::string hex;
    Get(object, "imageHex", hex, where);
    if (!hex.empty())
        pa.Image = FromHex(hex);
}

// Builds a text from the settings that remain once the listed keys are removed. Taking the object
// by value keeps the caller's JSON intact, and erasing an absent key does nothing. The library
// sorts object keys, so {"serial": "1", "plugged": false} and {"plugged": true, "serial": "1"}
// both give {"serial":"1"}. Only top-level keys are removed.
std::string IdentityOf(json object)
{
    for (const char* live : {"faults", "field", "plugged", "remoteStartPresses", "acquisitionPeriodMs"})
        object.erase(live);
    return object.dump();
}

KVBSimMainUnitConfig ParseMainUnit(const json& object, const KVBSimFieldConfig& benchField)
{
    const std::string where = "a main unit";
    CheckKeys(object, {"serial", "resources", "alias", "manufacturer", "model", "firmware", "manufacturingDate",
                       "calibrationDate", "acquisitionPeriodMs", "pulseWidthMs", "searchDurationMs", "channels",
                       "probeArray", "field", "faults", "plugged", "remoteStartPresses"},
              where);
    KVBSimMainUnitConfig unit;
    // Must come before the unit's own "field" is read, since that read overrides only the keys it
    // names and leaves the bench's values for the others.
    unit.Field = benchField;
    Get(object, "serial", unit.Serial, where);
    if (unit.Serial.empty())
        Bad("a main unit needs a \"serial\"");
    Get(object, "resources", unit.Resources, where);
    Get(object, "alias", unit.Alias, where);
    Get(object, "manufacturer", unit.Manufacturer, where);
    Get(object, "model", unit.Model, where);
    Get(object, "firmware", unit.Firmware, where);
    Get(object, "manufacturingDate", unit.ManufacturingDate, where);
    Get(object, "calibrationDate", unit.CalibrationDate, where);
    Get(object, "acquisitionPeriodMs", unit.AcquisitionPeriodMs, where);
    Get(object, "pulseWidthMs", unit.PulseWidthMs, where);
    Get(object, "searchDurationMs", unit.SearchDurationMs, where);
    if (unit.AcquisitionPeriodMs < 0 || unit.SearchDurationMs < 0)
        Bad("durations must not be negative");
    if (object.contains("channels"))
    {
        if (!object["channels"].is_array())
            Bad("\"channels\" must be an array");
        for (const json& entry : object["channels"])
        {
            CheckKeys(entry, {"address", "module", "values", "flag"}, "a channel");
            KVBSimChannelConfig channel;
            if (entry.contains("address"))
                channel.Address = ByteList(entry["address"], "\"address\"");
            if (channel.Address.empty())
                Bad("a channel needs a non-empty \"address\"");
            Get(entry, "module", channel.Module, "a channel");
            static const char* const modules[] = {"SingleContinuous", "SinglePulsed", "Multiplexer",
                                                  "SwitchedContinuous", "SwitchedPulsed", "CameraPulsed"};
            bool knownModule = false;
            for (const char* module : modules)
                knownModule = knownModule || channel.Module == module;
            // The test also runs when "module" was left out, so the default module of
            // KVBSimChannelConfig has to be one of the listed names.
            if (!knownModule)
                Bad("unknown module \"" + channel.Module + "\"");
            std::vector<std::uint32_t> values;
            Get(entry, "values", values, "a channel");
            // An empty or missing list keeps the channel's default values. Any other length than
            // three is refused, so a partial list cannot set only some of them.
            if (!values.empty() && values.size() != 3)
                Bad("channel \"values\" takes three numbers");
            if (values.size() == 3)
            {
                channel.Value1 = values[0];
                channel.Value2 = values[1];
                channel.Value3 = static_cast<std::uint8_t>(values[2]);
            }
            Get(entry, "flag", channel.Flag, "a channel");
            unit.Channels.push_back(channel);
        }
    }
    if (object.contains("probeArray"))
    {
        // An explicit null means a main unit without a probe array. Leaving the key out is
        // different: the default probe array settings of the struct then stay.
        if (object["probeArray"].is_null())
            unit.HasProbeArray = false;
        else
            ParseProbeArray(object["probeArray"], unit.ProbeArray);
    }
    if (object.contains("field"))
        ParseField(object["field"], unit.Field);
    if (object.contains("faults"))
        unit.Faults = ParseFaults(object["faults"]);
    Get(object, "plugged", unit.Plugged, where);
    Get(object, "remoteStartPresses", unit.RemoteStartPresses, where);
    // Taken from the JSON as written, before Complete adds derived values. Spelling out a default
    // therefore gives a different identity from leaving it out.
    unit.Identity = IdentityOf(object);
    KVBSimBenchConfig::Complete(unit);
    return unit;
}

// Works like ParseMainUnit on a smaller set of keys. The serial number is required because
// Complete builds the resource name from it when none is given.
KVBSimRemoteBoxConfig ParseRemoteBox(const json& object)
{
    const std::string where = "a remote box";
    CheckKeys(object, {"serial", "resource", "alias", "mainUnit", "controlInByte", "faults", "plugged",
                       "remoteStartPresses"},
              where);
    KVBSimRemoteBoxConfig box;
    Get(object, "serial", box.Serial, where);
    if (box.Serial.empty())
        Bad("a remote box needs a \"serial\"");
    Get(object, "resource", box.Resource, where);
    Get(object, "alias", box.Alias, where);
    Get(object, "mainUnit", box.MainUnit, where);
    Get(object, "controlInByte", box.ControlInByte, where);
    if (object.contains("faults"))
        box.Faults = ParseFaults(object["faults"]);
    Get(object, "plugged", box.Plugged, where);
    Get(object, "remoteStartPresses", box.RemoteStartPresses, where);
    box.Identity = IdentityOf(object);
    KVBSimBenchConfig::Complete(box);
    return box;
}

// Turns the library's parse error into the exception type used by the other checks, keeping its
// message, so callers have one type to catch.
json Parse(const std::string& text)
{
    try
    {
        return json::parse(text);
    }
    catch (const json::parse_error& error)
    {
        Bad(std::string("malformed JSON: ") + error.what());
    }
}
} // namespace

// Fills only what is empty, so values from the JSON are kept. The steps depend on their order, and
// the probe count must already have been checked: the loops run up to it and cast probe numbers to
// bytes. With serial 73100042 the resource name becomes USB0::0x7E51::0x1C8E::73100042::INSTR.
void KVBSimBenchConfig::Complete(KVBSimMainUnitConfig& unit)
{
    if (unit.Resources.empty())
        unit.Resources.push_back("USB0::0x7E51::0x1C8E::" + unit.Serial + "::INSTR");
    KVBSimProbeArrayConfig& pa = unit.ProbeArray;
    const int n = pa.ProbeCount;
    if (pa.MeasureProbes.empty())
    {
        for (int k = 1; k <= n; ++k)
            pa.MeasureProbes.push_back(static_cast<std::uint8_t>(k));
    }
    // For 32 probes this gives 1, 5, 9 and so on up to 29, eight in all. Even an array of one
    // probe gets an entry, because the count starts at 1.
    if (pa.SearchProbes.empty())
    {
        // The search uses every fourth probe of the array.
        for (int k = 1; k <= n; k += 4)
            pa.SearchProbes.push_back(static_cast<std::uint8_t>(k));
    }
    // Gives fixed, repeatable errors between -7.5 and 7.5 Hz that differ from probe to probe: the
    // first three are -7.5, 3 and -3. The sequence repeats after 11 probes.
    if (pa.ProbeErrorsHz.empty())
    {
        for (int k = 0; k < n; ++k)
            pa.ProbeErrorsHz.push_back(((k * 7) % 11 - 5) * 1.5);
    }
    // Has to follow the step above, because it negates those errors. An error of -7.5 Hz gets a
    // table entry of 7.5.
    if (pa.NormalizationTableHz.empty())
    {
        // Factory normalization: cancels the probes' own errors.
        for (int k = 0; k < n; ++k)
            pa.NormalizationTableHz.push_back(static_cast<float>(-pa.ProbeErrorsHz[static_cast<std::size_t>(k)]));
    }
    // Narrows the array's range slightly so that neighbouring probes differ. With limits of 59.6
    // and 68.1 MHz the first three probes get 59.6 to 68.1, 59.61 to 68.09 and 59.62 to 68.1.
    if (pa.ProbeRangesMHz.empty())
    {
        for (int k = 0; k < n; ++k)
            pa.ProbeRangesMHz.emplace_back(pa.FreqMinMHz + 0.01 * (k % 3), pa.FreqMaxMHz - 0.01 * (k % 2));
    }
}

// Keeps a resource name that was given. Otherwise serial 29400007 leads to
// USB0::0x7E51::0x2B94::29400007::RAW.
void KVBSimBenchConfig::Complete(KVBSimRemoteBoxConfig& box)
{
    if (box.Resource.empty())
        box.Resource = "USB0::0x7E51::0x2B94::" + box.Serial + "::RAW";
}

std::string KVBSimBenchConfig::DefaultJson()
{
    return kDefaultBench;
}

KVBSimBenchConfig KVBSimBenchConfig::Default()
{
    return FromJson(kDefaultBench);
}

// Sections missing from the text come from the default bench, so "{}" yields the default bench
// itself. An empty array counts as given: "mainUnits": [] makes a bench without main units.
KVBSimBenchConfig KVBSimBenchConfig::FromJson(const std::string& text)
{
    const json bench = Parse(text);
    CheckKeys(bench, {"mainUnits", "remoteBoxes", "field"}, "the bench");
    const json defaults = json::parse(kDefaultBench);
    // Default values go in first and the bench's own on top. A bench that sets only "noisePpm"
    // keeps the default central field of 1.5 T.
    KVBSimFieldConfig field;
    ParseField(defaults["field"], field);
    if (bench.contains("field"))
        ParseField(bench["field"], field);
    KVBSimBenchConfig config;
    // The contains() test is needed because indexing a const object requires the key to exist. The
    // references point into bench or defaults, so both must stay alive until the loops are done.
    const json& units = bench.contains("mainUnits") ? bench["mainUnits"] : defaults["mainUnits"];
    const json& boxes = bench.contains("remoteBoxes") ? bench["remoteBoxes"] : defaults["remoteBoxes"];
    if (!units.is_array() || !boxes.is_array())
        Bad("\"mainUnits\" and \"remoteBoxes\" must be arrays");
    // Main units taken from the default bench also receive the field given in the text.
    for (const json& unit : units)
        config.MainUnits.push_back(ParseMainUnit(unit, field));
    for (const json& box : boxes)
        config.RemoteBoxes.push_back(ParseRemoteBox(box));
    return config;
}

// Expects the faults object itself, not an object with a "faults" key around it.
KVBSimFaultConfig KVBSimBenchConfig::FaultsFromJson(const std::string& text)
{
    return ParseFaults(Parse(text));
}

KVBSimFieldConfig KVBSimBenchConfig::FieldFromJson(const std::string& text)
{
    // Starts from the struct's own defaults. The field section of the default bench is not applied
    // here, unlike in FromJson.
    KVBSimFieldConfig field;
    ParseField(Parse(text), field);
    return field;
}

} // namespace KVBSim
