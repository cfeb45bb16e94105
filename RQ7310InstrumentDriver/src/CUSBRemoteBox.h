#pragma once

#include "CVISAInstrument.h"
#include "CVISAResourceManager.h"

#include <cstdint>
#include <string>

namespace VQL {
namespace Instrument {

// The optional USB remote box, a raw VISA USB resource: opened exclusively and started with two
// USB control requests, it then trades a 4-byte state word for a 4-byte flag word at every poll.
// Every call runs under the instrument's recursive mutex, so any thread may call; the remote-box
// controller uses it from its own thread and once more, for the final state word, from the thread
// that destroys the controller.
class CUSBRemoteBox : public CVISAInstrument {
public:
    // Bits of the state word.
    static constexpr std::uint32_t kStateConnected = 0x1;  // the application is connected
    static constexpr std::uint32_t kStateOperating = 0x2;  // the instrument is operating
    // The two bits of the flag word that report the box's events.
    static constexpr std::uint32_t kFlagEvent1 = 0x2;
    static constexpr std::uint32_t kFlagEvent3 = 0x8;

    // The resource manager is not owned and must outlive the box.
    CUSBRemoteBox(CVISAResourceManager& resourceManager, std::string resourceName);
    // Closes the session.
    ~CUSBRemoteBox() override;

    // Opens the box exclusively (skipped when already open), sets the I/O time-out and sends the
    // two start-up control requests. Any failing step closes the session and gives false.
    bool Connect();
    // Closes the session; harmless when closed.
    void Disconnect();
    // Sends the state word (little-endian) and reads the flag word (little-endian). The flags
    // are cleared first, so after a failed or short read no bit of an earlier word remains.
    bool UpdateState(std::uint32_t state, std::uint32_t& flags);

private:
    // Open time-out and I/O time-out, ms.
    std::uint32_t m_TimeoutMs = 2000;
};

}  // namespace Instrument
}  // namespace VQL
