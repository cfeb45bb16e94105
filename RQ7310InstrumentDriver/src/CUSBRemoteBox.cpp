#include "CUSBRemoteBox.h"

#include "CLockGuard.h"

#include <utility>

namespace VQL {
namespace Instrument {

using Guard = Synchronization::CLockGuard<std::recursive_mutex>;

namespace {

// Start-up requests of the box: a vendor read of one byte (whose value we do not use), then a
// vendor write without data that starts the exchange of state and flag words.
constexpr std::int16_t kStartInRequestType = 0xC0;
constexpr std::int16_t kStartInRequest = 0xFF;
constexpr std::uint16_t kStartInValue = 0x370B;
constexpr std::uint16_t kStartInLength = 1;
constexpr std::int16_t kStartOutRequestType = 0x41;
constexpr std::int16_t kStartOutRequest = 2;
constexpr std::uint16_t kStartOutValue = 2;

}  // namespace

CUSBRemoteBox::CUSBRemoteBox(CVISAResourceManager& resourceManager, std::string resourceName)
    : CVISAInstrument(resourceManager, std::move(resourceName)) {}

CUSBRemoteBox::~CUSBRemoteBox() {
    Disconnect();
}

bool CUSBRemoteBox::Connect() {
    try {
        Guard guard(&m_Mutex);
        std::uint8_t reply[kStartInLength] = {0};
        std::uint16_t returned = 0;
        const bool ok = Open(VI_EXCLUSIVE_LOCK, m_TimeoutMs) && SetTimeout(m_TimeoutMs) &&
                        UsbControlIn(kStartInRequestType, kStartInRequest, kStartInValue, 0,
                                     kStartInLength, reply, returned) &&
                        UsbControlOut(kStartOutRequestType, kStartOutRequest, kStartOutValue, 0, 0,
                                      nullptr);
        if (!ok) Disconnect();
        return ok;
    } catch (...) {
        Disconnect();
        return false;
    }
}

void CUSBRemoteBox::Disconnect() {
    try {
        Guard guard(&m_Mutex);
        Close();
    } catch (...) {
    }
}

bool CUSBRemoteBox::UpdateState(std::uint32_t state, std::uint32_t& flags) {
    flags = 0;
    try {
        Guard guard(&m_Mutex);
        const std::uint8_t out[4] = {
            static_cast<std::uint8_t>(state), static_cast<std::uint8_t>(state >> 8),
            static_cast<std::uint8_t>(state >> 16), static_cast<std::uint8_t>(state >> 24)};
        if (!Write(out, sizeof out)) return false;
        // The count read is not checked: bytes the box did not send stay 0.
        std::uint8_t in[4] = {0, 0, 0, 0};
        std::uint32_t returned = 0;
        if (!Read(in, sizeof in, returned)) return false;
        flags = static_cast<std::uint32_t>(in[0]) | static_cast<std::uint32_t>(in[1]) << 8 |
                static_cast<std::uint32_t>(in[2]) << 16 | static_cast<std::uint32_t>(in[3]) << 24;
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace Instrument
}  // namespace VQL
