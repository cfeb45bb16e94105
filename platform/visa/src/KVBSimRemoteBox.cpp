/*
 * Simulates a USB box that trades fixed 4-byte words with its host. A control-out request starts
 * it; from then on each accepted write stores the host's state word and queues one flag word,
 * which a read hands out in as many pieces as the caller's buffer needs. Flags set by the bench
 * gather between exchanges and leave with the next reply. The bench calls lock m_mutex themselves,
 * while the l_ overrides take no lock of their own.
 */
#include "KVBSimRemoteBox.h"

namespace KVBSim
{

KVBSimRemoteBox::KVBSimRemoteBox(const KVBSimRemoteBoxConfig& config)
    : KVBSimDevice({config.Resource}, config.Serial, config.Alias), m_config(config), m_faults(config.Faults)
{
    l_SetPlugFaults(m_faults.UnplugAtMs, m_faults.ReplugAfterMs, m_faults.UnplugAfterExchanges);
    if (!config.Plugged)
        l_Unplug();
}

void KVBSimRemoteBox::SetFaults(const KVBSimFaultConfig& faults)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_faults = faults;
    l_SetPlugFaults(m_faults.UnplugAtMs, m_faults.ReplugAfterMs, m_faults.UnplugAfterExchanges);
}

void KVBSimRemoteBox::PressRemoteStart()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Flags are combined with OR, so two presses before the next exchange reach the host as one.
    m_pendingFlags |= 0x2;
}

void KVBSimRemoteBox::SetFlags(std::uint32_t flags, bool sticky)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Sticky flags are replaced as a whole, so passing 0 clears them; one-time flags add to those
    // still waiting.
    if (sticky)
        m_stickyFlags = flags;
    else
        m_pendingFlags |= flags;
}

std::uint32_t KVBSimRemoteBox::State()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_state;
}

void KVBSimRemoteBox::l_Advance(Clock::time_point now)
{
    l_RunPlugTimers(now);
}

void KVBSimRemoteBox::l_OnUnplug()
{
    // The box must be started again after a replug. The sticky flags and the last state word
    // survive.
    m_started = false;
    m_replies.clear();
    m_replyOffset = 0;
    m_pendingFlags = 0;
}

ViStatus KVBSimRemoteBox::l_Write(std::unique_lock<std::mutex>&, const KVBSimIo&, const ViByte* data,
                                  ViUInt32 count, ViUInt32& written)
{
    // Counted before the length check, so a write of the wrong size also uses up an exchange and
    // appears in the log.
    if (!l_CountExchange())
        return VI_ERROR_CONN_LOST;
    l_AppendLog("write", std::string(reinterpret_cast<const char*>(data), count));
    if (count != 4)
        return VI_ERROR_IO;
    written = count;
    m_state = static_cast<std::uint32_t>(data[0]) | (static_cast<std::uint32_t>(data[1]) << 8) |
              (static_cast<std::uint32_t>(data[2]) << 16) | (static_cast<std::uint32_t>(data[3]) << 24);
    if (!m_started)
        return VI_SUCCESS;  // not started: the box takes the word but sends nothing back
    const std::uint32_t flags = m_pendingFlags | m_stickyFlags;
    // The one-time flags are cleared only here, after the started check, so flags raised before
    // the start wait for the first reply.
    m_pendingFlags = 0;
    std::string reply;
    for (int i = 0; i < 4; ++i)
        reply.push_back(static_cast<char>((flags >> (8 * i)) & 0xFF));
    m_replies.push_back(reply);
    m_cv.notify_all();
    return VI_SUCCESS;
}

ViStatus KVBSimRemoteBox::l_Read(std::unique_lock<std::mutex>& lock, const KVBSimIo& io, ViByte* data,
                                 ViUInt32 count, ViUInt32& read)
{
    if (count == 0)
        return VI_SUCCESS_MAX_CNT;
    l_WaitFor(lock, io.TimeoutMs, [&] { return !l_IsConnected(io) || !m_replies.empty(); });
    // The wait also ends when the connection goes away, and unplugging empties the queue, so this
    // is tested before an empty queue is reported as a time-out.
    if (!l_IsConnected(io))
        return l_NotConnectedStatus(io);
    if (m_replies.empty())
        return VI_ERROR_TMO;
    const std::string& reply = m_replies.front();
    ViUInt32 n = 0;
    while (n < count && m_replyOffset < reply.size())
        data[n++] = static_cast<ViByte>(reply[m_replyOffset++]);
    read = n;
    // A 4-byte reply read with a count of 3 gives three bytes with VI_SUCCESS_MAX_CNT, then one
    // byte with VI_SUCCESS. The reference into the queue is dead after the pop.
    if (m_replyOffset >= reply.size())
    {
        m_replies.pop_front();
        m_replyOffset = 0;
        return VI_SUCCESS;
    }
    return VI_SUCCESS_MAX_CNT;
}

ViStatus KVBSimRemoteBox::l_ControlIn(const KVBSimIo&, ViInt16 requestType, ViInt16 request, ViUInt16 value,
                                      ViUInt16 index, ViUInt16 length, ViByte* data, ViUInt16& received)
{
    received = 0;
    if (m_faults.FailControlIn)
        return VI_ERROR_IO;
    if ((requestType & 0xFF) != 0xC0 || (request & 0xFF) != 0xFF || value != 0x370B || index != 0 || length < 1 ||
        data == nullptr)
        return VI_ERROR_IO;  // the box stalls unknown requests
    data[0] = m_config.ControlInByte;
    received = 1;
    return VI_SUCCESS;
}

ViStatus KVBSimRemoteBox::l_ControlOut(const KVBSimIo&, ViInt16 requestType, ViInt16 request, ViUInt16 value,
                                       ViUInt16 index, ViUInt16 length, const ViByte*)
{
    if (m_faults.FailControlOut)
        return VI_ERROR_IO;
    if ((requestType & 0xFF) != 0x41 || request != 2 || index != 0 || length != 0 || (value != 2 && value != 0))
        return VI_ERROR_IO;
    // Value 2 starts and value 0 stops. Stopping drops unread replies, so a later start does not
    // deliver old ones, but flags not yet sent are kept.
    m_started = value == 2;
    if (!m_started)
    {
        m_replies.clear();
        m_replyOffset = 0;
    }
    return VI_SUCCESS;
}

} // namespace KVBSim
