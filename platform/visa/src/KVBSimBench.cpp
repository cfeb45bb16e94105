/*
 * Hands bench operations on to the shared device registry and keeps no state of its own here. JSON
 * arguments are turned into configuration objects first, so text that fails to parse or to pass
 * the checks throws before the registry or a device is changed. Calls that name a device look it
 * up by that string each time, as a generic device, a main unit or a remote box, and then act on
 * the object found.
 */
#include <KVBSimBench.h>

#include "KVBSimBenchConfig.h"
#include "KVBSimBenchRegistry.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace KVBSim
{

namespace
{
KVBSimBenchRegistry& Registry()
{
    return KVBSimBenchRegistry::Instance();
}
} // namespace

void KVBSimBench::LoadJson(const std::string& json)
{
    Registry().Load(KVBSimBenchConfig::FromJson(json));
}

// The whole file is collected in memory and passed to LoadJson, so files and strings go through
// the same checks. An empty file opens without an error and then fails there as malformed JSON.
void KVBSimBench::LoadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::invalid_argument("bench: cannot read " + path);
    std::ostringstream text;
    text << file.rdbuf();
    LoadJson(text.str());
}

// Takes the same JSON form as LoadJson. A section left out of the text is filled from the default
// bench before the registry sees the configuration.
void KVBSimBench::UpdateJson(const std::string& json)
{
    Registry().Update(KVBSimBenchConfig::FromJson(json));
}

void KVBSimBench::ResetToDefault()
{
    Registry().Load(KVBSimBenchConfig::Default());
}

std::string KVBSimBench::DefaultBenchJson()
{
    return KVBSimBenchConfig::DefaultJson();
}

// The faults are parsed before the lookup, so bad JSON throws without touching the device. Parsing
// starts from default values, so a key left out reaches the device as its default.
void KVBSimBench::SetFaults(const std::string& device, const std::string& faultsJson)
{
    const KVBSimFaultConfig faults = KVBSimBenchConfig::FaultsFromJson(faultsJson);
    auto found = Registry().Device(device);
    if (auto unit = std::dynamic_pointer_cast<KVBSimMainUnit>(found))
        unit->SetFaults(faults);
    else if (auto box = std::dynamic_pointer_cast<KVBSimRemoteBox>(found))
        box->SetFaults(faults);
}

// Keys left out arrive at the main unit as the defaults of KVBSimFieldConfig, not as the field
// values it has at present.
void KVBSimBench::SetField(const std::string& device, const std::string& fieldJson)
{
    const KVBSimFieldConfig field = KVBSimBenchConfig::FieldFromJson(fieldJson);
    Registry().MainUnit(device)->SetField(field);
}

void KVBSimBench::SetAcquisitionPeriodMs(const std::string& device, double periodMs)
{
    Registry().MainUnit(device)->SetAcquisitionPeriodMs(periodMs);
}

void KVBSimBench::PressRemoteStart(const std::string& device)
{
    Registry().PressRemoteStart(device);
}

void KVBSimBench::SetRemoteBoxFlags(const std::string& device, std::uint32_t flags, bool sticky)
{
    Registry().RemoteBox(device)->SetFlags(flags, sticky);
}

std::uint32_t KVBSimBench::RemoteBoxState(const std::string& device)
{
    return Registry().RemoteBox(device)->State();
}

void KVBSimBench::Unplug(const std::string& device)
{
    Registry().Device(device)->Unplug();
}

void KVBSimBench::Replug(const std::string& device)
{
    Registry().Device(device)->Replug();
}

bool KVBSimBench::IsPlugged(const std::string& device)
{
    return Registry().Device(device)->IsPlugged();
}

void KVBSimBench::SetProbeArrayAttached(const std::string& device, bool attached)
{
    Registry().MainUnit(device)->SetProbeArrayAttached(attached);
}

std::vector<std::string> KVBSimBench::Resources()
{
    std::vector<std::string> resources;
    for (const auto& device : Registry().Devices())
    {
        // A device that reports itself unplugged is left out with all its resource names.
        if (!device->IsPlugged())
            continue;
        resources.insert(resources.end(), device->Resources().begin(), device->Resources().end());
    }
    return resources;
}

std::vector<KVBSimLogEntry> KVBSimBench::CommandLog(const std::string& device)
{
    return Registry().Device(device)->Log();
}

// Filters the command log by entry kind, so the messages keep the order of the log.
std::vector<std::string> KVBSimBench::ReceivedMessages(const std::string& device)
{
    std::vector<std::string> messages;
    for (const KVBSimLogEntry& entry : CommandLog(device))
    {
        if (entry.Kind == "write")
            messages.push_back(entry.Data);
    }
    return messages;
}

void KVBSimBench::ClearCommandLog(const std::string& device)
{
    Registry().Device(device)->ClearLog();
}

std::vector<std::uint8_t> KVBSimBench::MemoryImage(const std::string& device)
{
    return Registry().MainUnit(device)->MemoryImage();
}

void KVBSimBench::SetMemoryImage(const std::string& device, const std::vector<std::uint8_t>& image)
{
    Registry().MainUnit(device)->SetMemoryImage(image);
}

std::vector<float> KVBSimBench::NormalizationTable(const std::string& device)
{
    return Registry().MainUnit(device)->NormalizationTable();
}

void KVBSimBench::SetNormalizationTable(const std::string& device, const std::vector<float>& table)
{
    Registry().MainUnit(device)->SetNormalizationTable(table);
}

double KVBSimBench::TrueFrequencyMHz(const std::string& device, int probe)
{
    return Registry().MainUnit(device)->TrueFrequencyMHz(probe);
}

double KVBSimBench::ExpectedReadingMHz(const std::string& device, int probe)
{
    return Registry().MainUnit(device)->ExpectedReadingMHz(probe);
}

} // namespace KVBSim
