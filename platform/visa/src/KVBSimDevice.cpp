/*
 * Gives simulated VISA devices their plug state, session locks, log and the frame around each I/O
 * call. A public I/O call takes the mutex, runs l_Advance so that due changes happen first, checks
 * connection and locks, and only then enters the matching l_ method. The l_ methods expect the
 * mutex to be held. Plugging and unplugging each raise m_generation, whose value Open hands to the
 * session, and changes that can end a wait notify m_cv.
 */
#include "KVBSimDevice.h"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace KVBSim
{

namespace
{
// Shared by all devices and atomic, because each device logs under its own mutex; it orders
// entries of different devices that carry the same millisecond.
std::atomic<std::uint64_t> g_logSequence{0};
// Process-wide, so that generated lock keys do not repeat between devices.
std::atomic<std::uint64_t> g_keySequence{0};

bool EqualsNoCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        // The casts matter: toupper is undefined for negative char values.
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

} // namespace

// Wall-clock time for log entries; the plug timers run on Clock.
std::int64_t KVBSimNowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The bytes 0x01 and 0xAB give "01 AB"; a count of zero gives an empty string.
std::string KVBSimHex(const ViByte* data, std::size_t count)
{
    std::string text;
    char buffer[4];
    for (std::size_t i = 0; i < count; ++i)
    {
        std::snprintf(buffer, sizeof buffer, "%02X", data[i]);
        if (i)
            text += ' ';
        text += buffer;
    }
    return text;
}

KVBSimDevice::KVBSimDevice(std::vector<std::string> resources, std::string serial, std::string alias)
    : m_resources(std::move(resources)), m_serial(std::move(serial)), m_alias(std::move(alias))
{
}

KVBSimDevice::~KVBSimDevice() = default;

// The serial must match exactly, while alias and resource strings ignore case. An empty name
// matches nothing, even a device with an empty serial.
bool KVBSimDevice::IsNamed(const std::string& name) const
{
    if (name.empty())
        return false;
    if (name == m_serial || (!m_alias.empty() && EqualsNoCase(name, m_alias)))
        return true;
    for (const std::string& resource : m_resources)
    {
        if (EqualsNoCase(resource, name))
            return true;
    }
    return false;
}

bool KVBSimDevice::IsPlugged()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A timer that is already due may change the answer, so it runs first.
    l_Advance(Clock::now());
    return m_plugged;
}

void KVBSimDevice::Unplug()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    l_Unplug();
}

void KVBSimDevice::Replug()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    l_Replug();
}

// Does nothing when already unplugged, so the generation rises once per real transition. All locks
// end with the connection, whatever their nesting depth.
void KVBSimDevice::l_Unplug()
{
    if (!m_plugged)
        return;
    m_plugged = false;
    ++m_generation;
    m_exclusiveOwner = 0;
    m_exclusiveCount = 0;
    m_sharedCounts.clear();
    m_sharedKey.clear();
    // Only an unplug caused by a fault schedules a return; after a plain Unplug the device stays
    // away until Replug. The delay keeps fractions of a millisecond: 1.5 becomes 1500
    // microseconds. The flag has to be read here, before it is cleared below.
    if (m_faultUnplug && m_replugAfterMs >= 0)
    {
        m_replugPending = true;
        m_replugAt = Clock::now() + std::chrono::microseconds(static_cast<long long>(m_replugAfterMs * 1000));
    }
    m_faultUnplug = false;
    l_OnUnplug();
    // Threads waiting in Lock wake up, find the connection gone and return instead of sitting out
    // their timeout.
    m_cv.notify_all();
}

void KVBSimDevice::l_Replug()
{
    if (m_plugged)
        return;
    m_plugged = true;
    ++m_generation;
    // A manual replug also cancels a timed one that is still pending.
    m_replugPending = false;
    l_OnReplug();
    m_cv.notify_all();
}

// Negative values switch a fault off; m_unplugAt is then set but not used. Each call restarts the
// unplug time and the exchange count from now.
void KVBSimDevice::l_SetPlugFaults(double unplugAtMs, double replugAfterMs, long long exchanges)
{
    const Clock::time_point now = Clock::now();
    m_unplugAtPending = unplugAtMs >= 0;
    m_unplugAt = now + std::chrono::microseconds(static_cast<long long>(unplugAtMs * 1000));
    m_replugAfterMs = replugAfterMs;
    m_replugPending = false;
    m_exchangeLimit = exchanges;
    m_exchanges = 0;
}

// The replug delay starts when the unplug is carried out, not when it was due, because l_Unplug
// reads the clock itself. An unplug due at 100 ms but noticed at 250 ms, with a delay of 50 ms,
// ends at about 300 ms.
bool KVBSimDevice::l_RunPlugTimers(Clock::time_point now)
{
    if (m_plugged && m_unplugAtPending && now >= m_unplugAt)
    {
        m_unplugAtPending = false;
        m_faultUnplug = true;
        l_Unplug();
    }
    if (!m_plugged && m_replugPending && now >= m_replugAt)
        l_Replug();
    return m_plugged;
}

// Counts before the exchange takes place: with a limit of 3 three calls pass and the fourth
// unplugs the device and returns false; with 0 the first call does.
bool KVBSimDevice::l_CountExchange()
{
    if (m_exchangeLimit >= 0 && m_exchanges >= m_exchangeLimit)
    {
        // One fault unplug per setting: after a replug the device stays.
        m_exchangeLimit = -1;
        m_faultUnplug = true;
        l_Unplug();
        return false;
    }
    ++m_exchanges;
    return true;
}

void KVBSimDevice::Poll()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    l_Advance(Clock::now());
}

// No timed changes by default; plug timers take effect only where an implementation calls
// l_RunPlugTimers.
void KVBSimDevice::l_Advance(Clock::time_point)
{
}

void KVBSimDevice::l_AppendLog(const std::string& kind, const std::string& data)
{
    KVBSimLogEntry entry;
    entry.TimeMs = KVBSimNowMs();
    entry.Sequence = ++g_logSequence;
    entry.Kind = kind;
    entry.Data = data;
    m_log.push_back(std::move(entry));
    // One entry goes in per call, so dropping one keeps the log at its limit, with the oldest lost
    // first.
    if (m_log.size() > kMaxLogEntries)
        m_log.pop_front();
}

std::vector<KVBSimLogEntry> KVBSimDevice::Log()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::vector<KVBSimLogEntry>(m_log.begin(), m_log.end());
}

void KVBSimDevice::ClearLog()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_log.clear();
}

// ---- Sessions and locks --------------------------------------------------------------------

bool KVBSimDevice::l_CanLock(std::uint64_t session, ViAccessMode type, const std::string& key) const
{
    // Another session's exclusive lock blocks both lock types.
    if (m_exclusiveCount > 0 && m_exclusiveOwner != session)
        return false;
    if (type == VI_EXCLUSIVE_LOCK)
    {
        // The session's own shared lock does not stand in the way of its exclusive one; a shared
        // lock of any other session does.
        for (const auto& shared : m_sharedCounts)
        {
            if (shared.first != session && shared.second > 0)
                return false;
        }
        return true;
    }
    // A shared lock can join existing ones only with their key.
    return m_sharedCounts.empty() || key == m_sharedKey;
}

// The session is registered before the optional exclusive lock is taken and removed again when
// that fails, so a failed open leaves no trace.
ViStatus KVBSimDevice::Open(std::uint64_t session, ViAccessMode mode, ViUInt32 timeoutMs, std::uint64_t& generation)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    l_Advance(Clock::now());
    if (!m_plugged)
        return VI_ERROR_RSRC_NFOUND;
    generation = m_generation;
    m_openSessions.insert(session);
    if (mode & VI_EXCLUSIVE_LOCK)
    {
        KVBSimIo io;
        io.Session = session;
        io.Generation = m_generation;
        // Lock takes m_mutex itself and the mutex is not recursive, so it must be released around
        // the call.
        lock.unlock();
        const ViStatus status = Lock(io, VI_EXCLUSIVE_LOCK, timeoutMs, nullptr, nullptr);
        lock.lock();
        if (status < VI_SUCCESS)
        {
            m_openSessions.erase(session);
            // For an open, a lock timeout means that the resource is locked by someone else.
            return status == VI_ERROR_TMO ? VI_ERROR_RSRC_LOCKED : status;
        }
    }
    l_AppendLog("open", std::string());
    return VI_SUCCESS;
}

// Releases the session's locks at once, however deeply nested, and wakes waiters that can now
// proceed. The shared key is forgotten with its last holder.
void KVBSimDevice::Close(std::uint64_t session)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_openSessions.erase(session);
    if (m_exclusiveOwner == session)
    {
        m_exclusiveOwner = 0;
        m_exclusiveCount = 0;
    }
    m_sharedCounts.erase(session);
    if (m_sharedCounts.empty())
        m_sharedKey.clear();
    if (m_plugged)
        l_AppendLog("close", std::string());
    m_cv.notify_all();
}

ViStatus KVBSimDevice::Lock(const KVBSimIo& io, ViAccessMode type, ViUInt32 timeoutMs, const char* requestedKey,
                            char* accessKey)
{
    if (type != VI_EXCLUSIVE_LOCK && type != VI_SHARED_LOCK)
        return VI_ERROR_INV_LOCK_TYPE;
    std::unique_lock<std::mutex> lock(m_mutex);
    l_Advance(Clock::now());
    if (!l_IsConnected(io))
        return l_NotConnectedStatus(io);
    std::string key;
    if (type == VI_SHARED_LOCK)
    {
        if (requestedKey != nullptr && requestedKey[0] != '\0')
        {
            // Cut to what the access key buffer can hold with its terminator, so the key handed
            // back is the one compared later.
            key.assign(requestedKey, strnlen(requestedKey, VI_FIND_BUFLEN - 1));
        }
        else
        {
            // Without a requested key, a session that already shares the lock nests under the
            // current key. Another gets a fresh key, which cannot match, so it waits until the
            // shared locks are gone.
            auto own = m_sharedCounts.find(io.Session);
            key = own != m_sharedCounts.end() ? m_sharedKey
                                               : "KVBSIM" + std::to_string(++g_keySequence);
        }
    }
    // A lost connection also ends the wait, hence the second check below before anything is
    // granted.
    if (!l_WaitFor(lock, timeoutMs, [&] { return !l_IsConnected(io) || l_CanLock(io.Session, type, key); }))
        return VI_ERROR_TMO;
    if (!l_IsConnected(io))
        return l_NotConnectedStatus(io);
    if (type == VI_EXCLUSIVE_LOCK)
    {
        m_exclusiveOwner = io.Session;
        ++m_exclusiveCount;
        return m_exclusiveCount > 1 ? VI_SUCCESS_NESTED_EXCLUSIVE : VI_SUCCESS;
    }
    m_sharedKey = key;
    unsigned& count = ++m_sharedCounts[io.Session];
    if (accessKey != nullptr)
    {
        std::strncpy(accessKey, key.c_str(), VI_FIND_BUFLEN - 1);
        accessKey[VI_FIND_BUFLEN - 1] = '\0';
    }
    return count > 1 ? VI_SUCCESS_NESTED_SHARED : VI_SUCCESS;
}

// Undoes one level, the exclusive lock before the shared one. After one shared and then one
// exclusive lock, the first call returns VI_SUCCESS_NESTED_SHARED and the second VI_SUCCESS.
ViStatus KVBSimDevice::Unlock(const KVBSimIo& io)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    l_Advance(Clock::now());
    if (!l_IsConnected(io))
        return l_NotConnectedStatus(io);
    auto shared = m_sharedCounts.find(io.Session);
    if (m_exclusiveCount > 0 && m_exclusiveOwner == io.Session)
    {
        if (--m_exclusiveCount == 0)
            m_exclusiveOwner = 0;
    }
    else if (shared != m_sharedCounts.end())
    {
        if (--shared->second == 0)
        {
            m_sharedCounts.erase(shared);
            if (m_sharedCounts.empty())
                m_sharedKey.clear();
        }
    }
    else
    {
        return VI_ERROR_SESN_NLOCKED;
    }
    m_cv.notify_all();
    if (m_exclusiveCount > 0 && m_exclusiveOwner == io.Session)
        return VI_SUCCESS_NESTED_EXCLUSIVE;
    if (m_sharedCounts.count(io.Session))
        return VI_SUCCESS_NESTED_SHARED;
    return VI_SUCCESS;
}

ViAccessMode KVBSimDevice::LockState(std::uint64_t session)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_exclusiveCount > 0 && m_exclusiveOwner == session)
        return VI_EXCLUSIVE_LOCK;
    if (m_sharedCounts.count(session))
        return VI_SHARED_LOCK;
    return VI_NO_LOCK;
}

ViStatus KVBSimDevice::l_CheckAccess(const KVBSimIo& io) const
{
    if (!l_IsConnected(io))
        return l_NotConnectedStatus(io);
    if (m_exclusiveCount > 0 && m_exclusiveOwner != io.Session)
        return VI_ERROR_RSRC_LOCKED;
    // Shared locks shut out sessions that hold none, unless the caller owns the exclusive lock.
    if (m_exclusiveOwner != io.Session && !m_sharedCounts.empty() && !m_sharedCounts.count(io.Session))
        return VI_ERROR_RSRC_LOCKED;
    return VI_SUCCESS;
}

// ---- I/O frame -----------------------------------------------------------------------------

ViStatus KVBSimDevice::Write(const KVBSimIo& io, const ViByte* data, ViUInt32 count, ViUInt32& written)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // Zeroed before the checks, so a refused call reports no bytes.
    written = 0;
    l_Advance(Clock::now());
    const ViStatus access = l_CheckAccess(io);
    if (access != VI_SUCCESS)
        return access;
    // The lock object goes along so that the device can release the mutex while it waits.
    return l_Write(lock, io, data, count, written);
}

ViStatus KVBSimDevice::Read(const KVBSimIo& io, ViByte* data, ViUInt32 count, ViUInt32& read)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    read = 0;
    l_Advance(Clock::now());
    const ViStatus access = l_CheckAccess(io);
    if (access != VI_SUCCESS)
        return access;
    return l_Read(lock, io, data, count, read);
}

ViStatus KVBSimDevice::ReadStb(const KVBSimIo& io, ViUInt16& stb)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    l_Advance(Clock::now());
    const ViStatus access = l_CheckAccess(io);
    if (access != VI_SUCCESS)
        return access;
    return l_ReadStb(io, stb);
}

ViStatus KVBSimDevice::Clear(const KVBSimIo& io)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    l_Advance(Clock::now());
    const ViStatus access = l_CheckAccess(io);
    if (access != VI_SUCCESS)
        return access;
    // Logged only once access is granted; refused calls leave no entry.
    l_AppendLog("clear", std::string());
    const ViStatus status = l_Clear(io);
    m_cv.notify_all();
    return status;
}

ViStatus KVBSimDevice::ControlIn(const KVBSimIo& io, ViInt16 requestType, ViInt16 request, ViUInt16 value,
                                 ViUInt16 index, ViUInt16 length, ViByte* data, ViUInt16& received)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    received = 0;
    l_Advance(Clock::now());
    const ViStatus access = l_CheckAccess(io);
    if (access != VI_SUCCESS)
        return access;
    char text[64];
    // Only the low byte of the two request fields is shown. Type 0xA1, request 2, value 3, index 0
    // and length 64 give "A1 02 0003 0000 0040".
    std::snprintf(text, sizeof text, "%02X %02X %04X %04X %04X", static_cast<unsigned>(requestType & 0xFF),
                  static_cast<unsigned>(request & 0xFF), value, index, length);
    l_AppendLog("control-in", text);
    return l_ControlIn(io, requestType, request, value, index, length, data, received);
}

ViStatus KVBSimDevice::ControlOut(const KVBSimIo& io, ViInt16 requestType, ViInt16 request, ViUInt16 value,
                                  ViUInt16 index, ViUInt16 length, const ViByte* data)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    l_Advance(Clock::now());
    const ViStatus access = l_CheckAccess(io);
    if (access != VI_SUCCESS)
        return access;
    char text[64];
    std::snprintf(text, sizeof text, "%02X %02X %04X %04X %04X", static_cast<unsigned>(requestType & 0xFF),
                  static_cast<unsigned>(request & 0xFF), value, index, length);
    std::string logged = text;
    // The payload follows the setup fields when there is one.
    if (length > 0 && data != nullptr)
        logged += " " + KVBSimHex(data, length);
    l_AppendLog("control-out", logged);
    return l_ControlOut(io, requestType, request, value, index, length, data);
}

// Fallback for devices without a status byte: stb is zeroed and the operation reported as
// unsupported.
ViStatus KVBSimDevice::l_ReadStb(const KVBSimIo&, ViUInt16& stb)
{
    stb = 0;
    return VI_ERROR_NSUP_OPER;
}

ViStatus KVBSimDevice::l_Clear(const KVBSimIo&)
{
    return VI_SUCCESS;
}

// Without its own handling, a device fails control requests in both directions with an I/O error.
ViStatus KVBSimDevice::l_ControlIn(const KVBSimIo&, ViInt16, ViInt16, ViUInt16, ViUInt16, ViUInt16, ViByte*,
                                   ViUInt16& received)
{
    received = 0;
    return VI_ERROR_IO;
}

ViStatus KVBSimDevice::l_ControlOut(const KVBSimIo&, ViInt16, ViInt16, ViUInt16, ViUInt16, ViUInt16, const ViByte*)
{
    return VI_ERROR_IO;
}

} // namespace KVBSim
