/*
 * Holds the process's simulated devices and swaps them as the bench description changes. The
 * constructor builds them from the file named in the environment or from the default bench; later
 * CheckFile polls that file and passes changed content to Update, which keeps devices of equal
 * identity, while Load replaces everything. Lookups hand out shared pointers, so a device dropped
 * from the bench lives on, unplugged, for callers still holding it. The l_ methods expect m_mutex
 * to be held, except in the constructor, when no other thread can reach the object yet.
 */
#include "KVBSimBenchRegistry.h"

#include "KVBVisaResourceName.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace KVBSim
{

namespace
{
// Only the open is checked: an empty file succeeds with empty text, and a failed open leaves text
// untouched.
bool ReadFile(const std::string& path, std::string& text)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    std::ostringstream contents;
    contents << file.rdbuf();
    text = contents.str();
    return true;
}

// Steady time, so that setting the system clock can neither stall nor rush the file check.
long long SteadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

KVBSimBenchRegistry& KVBSimBenchRegistry::Instance()
{
    // Never destroyed, like the session table: VISA calls may come from static destructors.
    static KVBSimBenchRegistry* const registry = new KVBSimBenchRegistry;
    return *registry;
}

KVBSimBenchRegistry::KVBSimBenchRegistry()
{
    const char* file = std::getenv("KVBTOOL_SIM_BENCH");
    if (file != nullptr && file[0] != '\0')
    {
        m_file = file;
        std::string text;
        // Stamped before the content is read: an edit made in between leaves an old stamp here,
        // and CheckFile loads the file again.
        l_FileStamp(m_fileStamp);
        try
        {
            // Caught just below, so an unreadable file falls back to the default bench the same
            // way as a malformed one.
            if (!ReadFile(m_file, text))
                throw std::invalid_argument("cannot read the file");
            l_Load(KVBSimBenchConfig::FromJson(text));
            m_origin = "bench file " + m_file;
            return;
        }
        catch (const std::exception& error)
        {
            // m_file stays set, so CheckFile keeps watching and a corrected file still takes over
            // from the default bench.
            std::fprintf(stderr, "KVBVisa: bench file %s not used (%s); serving the default bench\n", m_file.c_str(),
                         error.what());
        }
    }
    l_Load(KVBSimBenchConfig::Default());
    m_origin = "default bench";
}

std::string KVBSimBenchRegistry::Origin()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_origin;
}

// The old devices are unplugged before they are dropped, which wakes threads waiting for a lock on
// them. Units are built before the box presses, because l_UnitOfBox searches m_units.
void KVBSimBenchRegistry::l_Load(const KVBSimBenchConfig& config)
{
    for (const auto& unit : m_units)
        unit->Unplug();
    for (const auto& box : m_boxes)
        box->Unplug();
    m_units.clear();
    m_boxes.clear();
    for (const auto& unitConfig : config.MainUnits)
    {
        auto unit = std::make_shared<KVBSimMainUnit>(unitConfig);
        // Records the configured total, from which Update later works out how many presses are
        // new.
        unit->SetPressCount(unitConfig.RemoteStartPresses);
        for (int i = 0; i < unitConfig.RemoteStartPresses; ++i)
            unit->PressRemoteStart();
        m_units.push_back(unit);
    }
    for (const auto& boxConfig : config.RemoteBoxes)
        m_boxes.push_back(std::make_shared<KVBSimRemoteBox>(boxConfig));
    // A box's presses reach its unit as well: a unit with 1 press of its own and a box with 2 gets
    // 3.
    for (const auto& box : m_boxes)
    {
        box->SetPressCount(box->Config().RemoteStartPresses);
        for (int i = 0; i < box->Config().RemoteStartPresses; ++i)
            l_Press(l_UnitOfBox(*box), box);
    }
}

void KVBSimBenchRegistry::Load(const KVBSimBenchConfig& config)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    l_Load(config);
    m_origin = "bench set by the control interface";
}

// Builds the new lists beside the old ones, reusing devices by Identity so that their open
// sessions survive. Whatever stays in the old lists is unplugged, and presses come last.
void KVBSimBenchRegistry::Update(const KVBSimBenchConfig& config)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::shared_ptr<KVBSimMainUnit>> units;
    std::vector<std::shared_ptr<KVBSimRemoteBox>> boxes;
    std::vector<std::pair<std::shared_ptr<KVBSimMainUnit>, int>> unitPresses;
    for (const auto& unitConfig : config.MainUnits)
    {
        std::shared_ptr<KVBSimMainUnit> kept;
        for (auto& old : m_units)
        {
            if (old && old->Config().Identity == unitConfig.Identity)
            {
                kept = old;
                // Emptying the slot claims the device: a second entry with the same Identity gets
                // its own, and the slots still filled afterwards are the devices to unplug.
                old.reset();
                break;
            }
        }
        if (kept)
        {
            kept->SetFaults(unitConfig.Faults);
            kept->SetField(unitConfig.Field);
            kept->SetAcquisitionPeriodMs(unitConfig.AcquisitionPeriodMs);
            unitConfig.Plugged ? kept->Replug() : kept->Unplug();
            // Only the increase is pressed: going from 2 to 5 gives 3 presses, while an equal or
            // lower number gives none. This must be computed before SetPressCount overwrites the
            // old total.
            unitPresses.emplace_back(kept, unitConfig.RemoteStartPresses - kept->PressCount());
            kept->SetPressCount(unitConfig.RemoteStartPresses);
        }
        else
        {
            kept = std::make_shared<KVBSimMainUnit>(unitConfig);
            unitPresses.emplace_back(kept, unitConfig.RemoteStartPresses);
            kept->SetPressCount(unitConfig.RemoteStartPresses);
        }
        units.push_back(kept);
    }
    std::vector<std::pair<std::shared_ptr<KVBSimRemoteBox>, int>> boxPresses;
    for (const auto& boxConfig : config.RemoteBoxes)
    {
        std::shared_ptr<KVBSimRemoteBox> kept;
        for (auto& old : m_boxes)
        {
            if (old && old->Config().Identity == boxConfig.Identity)
            {
                kept = old;
                old.reset();
                break;
            }
        }
        if (kept)
        {
            kept->SetFaults(boxConfig.Faults);
            boxConfig.Plugged ? kept->Replug() : kept->Unplug();
            boxPresses.emplace_back(kept, boxConfig.RemoteStartPresses - kept->PressCount());
        }
        else
        {
            kept = std::make_shared<KVBSimRemoteBox>(boxConfig);
            boxPresses.emplace_back(kept, boxConfig.RemoteStartPresses);
        }
        kept->SetPressCount(boxConfig.RemoteStartPresses);
        boxes.push_back(kept);
    }
    for (const auto& old : m_units)
    {
        if (old)
            old->Unplug();
    }
    for (const auto& old : m_boxes)
    {
        if (old)
            old->Unplug();
    }
    m_units = std::move(units);
    m_boxes = std::move(boxes);
    // Presses wait until the new lists are in place, since l_UnitOfBox would otherwise search the
    // old m_units with its emptied slots.
    for (const auto& press : unitPresses)
    {
        for (int i = 0; i < press.second; ++i)
            press.first->PressRemoteStart();
    }
    for (const auto& press : boxPresses)
    {
        for (int i = 0; i < press.second; ++i)
            l_Press(l_UnitOfBox(*press.first), press.first);
    }
}

// The copy lets callers walk the devices without holding the registry mutex.
std::vector<std::shared_ptr<KVBSimDevice>> KVBSimBenchRegistry::Devices()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::shared_ptr<KVBSimDevice>> devices(m_units.begin(), m_units.end());
    devices.insert(devices.end(), m_boxes.begin(), m_boxes.end());
    return devices;
}

// Walks a snapshot in search order and tries the alias before the resources of each device.
// Resource strings that do not parse are skipped; no match gives null.
std::shared_ptr<KVBSimDevice> KVBSimBenchRegistry::FindByResource(const std::string& expandedKey,
                                                                   const std::string& alias)
{
    for (const auto& device : Devices())
    {
        if (!alias.empty() && !device->Alias().empty() && device->IsNamed(alias))
            return device;
        if (expandedKey.empty())
            continue;
        for (const std::string& resource : device->Resources())
        {
            KVBVisaResourceName parsed;
            if (parsed.Parse(resource) && parsed.Key() == expandedKey)
                return device;
        }
    }
    return nullptr;
}

// An empty name picks the first main unit, or the first box when there are no units; an empty
// bench throws.
std::shared_ptr<KVBSimDevice> KVBSimBenchRegistry::Device(const std::string& name)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (name.empty())
    {
        if (!m_units.empty())
            return m_units.front();
        if (!m_boxes.empty())
            return m_boxes.front();
    }
    for (const auto& unit : m_units)
    {
        if (unit->IsNamed(name))
            return unit;
    }
    for (const auto& box : m_boxes)
    {
        if (box->IsNamed(name))
            return box;
    }
    throw std::invalid_argument("bench: no device named \"" + name + "\"");
}

std::shared_ptr<KVBSimMainUnit> KVBSimBenchRegistry::MainUnit(const std::string& name)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& unit : m_units)
    {
        if (name.empty() || unit->IsNamed(name))
            return unit;
    }
    throw std::invalid_argument("bench: no main unit named \"" + name + "\"");
}

std::shared_ptr<KVBSimRemoteBox> KVBSimBenchRegistry::RemoteBox(const std::string& name)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& box : m_boxes)
    {
        if (name.empty() || box->IsNamed(name))
            return box;
    }
    throw std::invalid_argument("bench: no remote box named \"" + name + "\"");
}

// Returns null when the box names a unit that is not on the bench; l_Press accepts that and
// presses the box alone.
std::shared_ptr<KVBSimMainUnit> KVBSimBenchRegistry::l_UnitOfBox(const KVBSimRemoteBox& box)
{
    for (const auto& unit : m_units)
    {
        if (box.Config().MainUnit.empty() || unit->IsNamed(box.Config().MainUnit))
            return unit;
    }
    return nullptr;
}

void KVBSimBenchRegistry::l_Press(const std::shared_ptr<KVBSimMainUnit>& unit,
                                  const std::shared_ptr<KVBSimRemoteBox>& box)
{
    if (unit)
        unit->PressRemoteStart();
    if (box)
        box->PressRemoteStart();
}

// A box's name presses that box and its unit, but not other boxes on the same unit. A unit's name,
// or an empty one for the first unit, presses the unit once and each box wired to it.
void KVBSimBenchRegistry::PressRemoteStart(const std::string& name)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& box : m_boxes)
    {
        if (!name.empty() && box->IsNamed(name))
        {
            l_Press(l_UnitOfBox(*box), box);
            return;
        }
    }
    for (const auto& unit : m_units)
    {
        if (name.empty() || unit->IsNamed(name))
        {
            unit->PressRemoteStart();
            for (const auto& box : m_boxes)
            {
                if (l_UnitOfBox(*box) == unit)
                    box->PressRemoteStart();
            }
            return;
        }
    }
    throw std::invalid_argument("bench: no device named \"" + name + "\"");
}

// Size and inode join the nanosecond time, so replacing the file by a rename also counts as a
// change. On failure stamp is left as it was.
bool KVBSimBenchRegistry::l_FileStamp(std::string& stamp)
{
    struct stat info;
    if (::stat(m_file.c_str(), &info) != 0)
        return false;
    stamp = std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec) + "/" +
            std::to_string(info.st_size) + "/" + std::to_string(info.st_ino);
    return true;
}

void KVBSimBenchRegistry::CheckFile()
{
    if (m_file.empty())
        return;
    const long long now = SteadyMs();
    long long next = m_nextFileCheck.load();
    // The exchange lets one thread through per interval: at 1000 with next at 900, the winner
    // moves next to 1200 and the others return.
    if (now < next || !m_nextFileCheck.compare_exchange_strong(next, now + 200))
        return;
    std::string stamp;
    std::string text;
    {
        // The scope ends before Update, which locks the same non-recursive mutex.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!l_FileStamp(stamp) || stamp == m_fileStamp)
            return;
        // Stored before parsing, so a malformed file is reported once per change rather than at
        // each check. The running bench stays, as FromJson throws before Update starts.
        m_fileStamp = stamp;
    }
    if (!ReadFile(m_file, text))
        return;
    try
    {
        Update(KVBSimBenchConfig::FromJson(text));
    }
    catch (const std::exception& error)
    {
        std::fprintf(stderr, "KVBVisa: changed bench file %s not used (%s)\n", m_file.c_str(), error.what());
    }
}

} // namespace KVBSim
