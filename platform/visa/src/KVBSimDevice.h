#ifndef KVBTOOL_KVBSIMDEVICE_H
#define KVBTOOL_KVBSIMDEVICE_H

#include <KVBSimBench.h>
#include <visa.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <cstdint>
#include <map>
#include <set>
#include <mutex>
#include <string>
#include <vector>

namespace KVBSim
{

// The session-side parameters of one I/O call.
struct KVBSimIo
{
    std::uint64_t Session = 0;
    std::uint64_t Generation = 0;
    ViUInt32 TimeoutMs = 2000;
    bool TermCharEnabled = false;
    ViUInt8 TermChar = '\n';
    bool SendEnd = true;
};

// Base of the simulated devices: plug state, VISA locks of the sessions on it, the command
// log, and the frame of every I/O call (connection and lock checks under the device mutex).
// Derived devices implement the l_ operations, which run with the device mutex held.
class KVBSimDevice
{
public:
    using Clock = std::chrono::steady_clock;

    KVBSimDevice(std::vector<std::string> resources, std::string serial, std::string alias);
    virtual ~KVBSimDevice();
    KVBSimDevice(const KVBSimDevice&) = delete;
    KVBSimDevice& operator=(const KVBSimDevice&) = delete;

    // Fixed at construction.
    const std::vector<std::string>& Resources() const { return m_resources; }
    const std::string& Serial() const { return m_serial; }
    const std::string& Alias() const { return m_alias; }
    // What the device reports as its maker and model (VI_ATTR_MANF_NAME, VI_ATTR_MODEL_NAME).
    virtual std::string ManufacturerName() const = 0;
    virtual std::string ModelName() const = 0;
    // True when `name` is one of the resource strings (case-insensitive), the alias or the serial.
    bool IsNamed(const std::string& name) const;

    bool IsPlugged();
    void Unplug();
    void Replug();

    // Session handling. Open takes the exclusive lock for VI_EXCLUSIVE_LOCK.
    ViStatus Open(std::uint64_t session, ViAccessMode mode, ViUInt32 timeoutMs, std::uint64_t& generation);
    void Close(std::uint64_t session);
    ViStatus Lock(const KVBSimIo& io, ViAccessMode type, ViUInt32 timeoutMs, const char* requestedKey,
                  char* accessKey);
    ViStatus Unlock(const KVBSimIo& io);
    ViAccessMode LockState(std::uint64_t session);

    ViStatus Write(const KVBSimIo& io, const ViByte* data, ViUInt32 count, ViUInt32& written);
    ViStatus Read(const KVBSimIo& io, ViByte* data, ViUInt32 count, ViUInt32& read);
    ViStatus ReadStb(const KVBSimIo& io, ViUInt16& stb);
    ViStatus Clear(const KVBSimIo& io);
    ViStatus ControlIn(const KVBSimIo& io, ViInt16 requestType, ViInt16 request, ViUInt16 value,
                       ViUInt16 index, ViUInt16 length, ViByte* data, ViUInt16& received);
    ViStatus ControlOut(const KVBSimIo& io, ViInt16 requestType, ViInt16 request, ViUInt16 value,
                        ViUInt16 index, ViUInt16 length, const ViByte* data);

    // The most recent kMaxLogEntries entries, oldest first.
    std::vector<KVBSimLogEntry> Log();
    void ClearLog();
    // A unit polled for a day would otherwise keep millions of entries.
    static constexpr std::size_t kMaxLogEntries = 50000;

    // Remote-start presses a bench file has asked for so far (a bench file counts them up).
    int PressCount() const { return m_pressCount.load(); }
    void SetPressCount(int count) { m_pressCount.store(count); }

    // Lets time-driven behaviour (faults at a time, acquisitions) catch up with the clock.
    void Poll();

protected:
    // All with m_mutex held (`lock` may be used to wait on m_cv).
    virtual ViStatus l_Write(std::unique_lock<std::mutex>& lock, const KVBSimIo& io, const ViByte* data,
                             ViUInt32 count, ViUInt32& written) = 0;
    virtual ViStatus l_Read(std::unique_lock<std::mutex>& lock, const KVBSimIo& io, ViByte* data,
                            ViUInt32 count, ViUInt32& read) = 0;
    virtual ViStatus l_ReadStb(const KVBSimIo& io, ViUInt16& stb);
    virtual ViStatus l_Clear(const KVBSimIo& io);
    virtual ViStatus l_ControlIn(const KVBSimIo& io, ViInt16 requestType, ViInt16 request, ViUInt16 value,
                                 ViUInt16 index, ViUInt16 length, ViByte* data, ViUInt16& received);
    virtual ViStatus l_ControlOut(const KVBSimIo& io, ViInt16 requestType, ViInt16 request, ViUInt16 value,
                                  ViUInt16 index, ViUInt16 length, const ViByte* data);
    // Time-driven behaviour; called before every operation.
    virtual void l_Advance(Clock::time_point now);
    // The device loses its state on unplugging (power goes).
    virtual void l_OnUnplug() {}
    virtual void l_OnReplug() {}

    void l_Unplug();
    void l_Replug();
    // Plug faults: unplug `unplugAtMs` after now (negative: never), come back `replugAfterMs`
    // after any fault unplug (negative: stay away), unplug at the exchange after `exchanges`.
    void l_SetPlugFaults(double unplugAtMs, double replugAfterMs, long long exchanges);
    // Runs the plug timers; false when the device is (now) unplugged.
    bool l_RunPlugTimers(Clock::time_point now);
    // Counts one exchange; false (and unplugged) when the exchange limit is reached.
    bool l_CountExchange();
    void l_AppendLog(const std::string& kind, const std::string& data);
    // The session is open and the device has been plugged in since the session was opened.
    bool l_IsConnected(const KVBSimIo& io) const
    {
        return m_plugged && io.Generation == m_generation && m_openSessions.count(io.Session) != 0;
    }
    // Why l_IsConnected is false: a closed session (closed while a call of it waited) or a lost device.
    ViStatus l_NotConnectedStatus(const KVBSimIo& io) const
    {
        return m_openSessions.count(io.Session) ? VI_ERROR_CONN_LOST : VI_ERROR_INV_OBJECT;
    }
    bool l_Plugged() const { return m_plugged; }
    // Waits, releasing `lock`, until `ready` holds or `timeoutMs` (VI_TMO_INFINITE: no limit)
    // has passed; the result is ready()'s last value.
    template <typename Predicate>
    bool l_WaitFor(std::unique_lock<std::mutex>& lock, ViUInt32 timeoutMs, Predicate ready)
    {
        if (ready())
            return true;
        if (timeoutMs == VI_TMO_INFINITE)
        {
            m_cv.wait(lock, ready);
            return true;
        }
        return m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
    }

    std::mutex m_mutex;
    std::condition_variable m_cv;

private:
    ViStatus l_CheckAccess(const KVBSimIo& io) const;
    bool l_CanLock(std::uint64_t session, ViAccessMode type, const std::string& key) const;

    const std::vector<std::string> m_resources;
    const std::string m_serial;
    const std::string m_alias;

    bool m_plugged = true;
    std::uint64_t m_generation = 1;

    std::set<std::uint64_t> m_openSessions;
    std::uint64_t m_exclusiveOwner = 0;
    unsigned m_exclusiveCount = 0;
    std::map<std::uint64_t, unsigned> m_sharedCounts;
    std::string m_sharedKey;

    std::deque<KVBSimLogEntry> m_log;
    std::atomic<int> m_pressCount{0};

    bool m_unplugAtPending = false;
    Clock::time_point m_unplugAt;
    double m_replugAfterMs = -1;
    bool m_replugPending = false;
    Clock::time_point m_replugAt;
    long long m_exchangeLimit = -1;
    long long m_exchanges = 0;
    bool m_faultUnplug = false;
};

// Milliseconds since 1970 of the wall clock.
std::int64_t KVBSimNowMs();
// Hex text of bytes, separated by blanks.
std::string KVBSimHex(const ViByte* data, std::size_t count);

} // namespace KVBSim

#endif
