#ifndef KVBTOOL_KVBSIMREMOTEBOX_H
#define KVBTOOL_KVBSIMREMOTEBOX_H

#include "KVBSimBenchConfig.h"
#include "KVBSimDevice.h"

#include <deque>
#include <string>

namespace KVBSim
{

// The simulated USB remote box (raw USB resource). It answers the vendor control-in request
// 0xC0/0xFF (value 0x370B) with one byte, starts on the control-out request 0x41/2 with value
// 2, and then answers every 4-byte state word (little-endian) with a 4-byte flag word: the
// events since the last exchange (0x2 remote start pressed) and any sticky flags.
class KVBSimRemoteBox : public KVBSimDevice
{
public:
    explicit KVBSimRemoteBox(const KVBSimRemoteBoxConfig& config);

    const KVBSimRemoteBoxConfig& Config() const { return m_config; }
    std::string ManufacturerName() const override { return "Vorquell"; }
    std::string ModelName() const override { return "USB remote box"; }

    void SetFaults(const KVBSimFaultConfig& faults);
    void PressRemoteStart();
    void SetFlags(std::uint32_t flags, bool sticky);
    std::uint32_t State();

protected:
    ViStatus l_Write(std::unique_lock<std::mutex>& lock, const KVBSimIo& io, const ViByte* data, ViUInt32 count,
                     ViUInt32& written) override;
    ViStatus l_Read(std::unique_lock<std::mutex>& lock, const KVBSimIo& io, ViByte* data, ViUInt32 count,
                    ViUInt32& read) override;
    ViStatus l_ControlIn(const KVBSimIo& io, ViInt16 requestType, ViInt16 request, ViUInt16 value, ViUInt16 index,
                         ViUInt16 length, ViByte* data, ViUInt16& received) override;
    ViStatus l_ControlOut(const KVBSimIo& io, ViInt16 requestType, ViInt16 request, ViUInt16 value, ViUInt16 index,
                          ViUInt16 length, const ViByte* data) override;
    void l_Advance(Clock::time_point now) override;
    void l_OnUnplug() override;

private:
    const KVBSimRemoteBoxConfig m_config;
    KVBSimFaultConfig m_faults;
    bool m_started = false;
    std::uint32_t m_state = 0;
    std::uint32_t m_pendingFlags = 0;
    std::uint32_t m_stickyFlags = 0;
    std::deque<std::string> m_replies;
    std::size_t m_replyOffset = 0;
};

} // namespace KVBSim

#endif
