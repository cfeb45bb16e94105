#pragma once

#include "CVISABuffer.h"
#include "CVISAResourceManager.h"

#include <visa.h>

#include <cstdint>
#include <mutex>
#include <string>

namespace VQL {
namespace Instrument {

// One VISA instrument session: open, close, clear, lock, read, write, status byte, time-out and
// USB control transfers. Every operation takes the object's recursive mutex for its VISA call
// and stores the call's status; derived drivers hold the same mutex across a whole exchange.
// Nothing throws. Any thread may call.
class CVISAInstrument {
public:
    // The resource manager is not owned and must outlive the instrument.
    CVISAInstrument(CVISAResourceManager& resourceManager, std::string resourceName);
    // Closes the session.
    virtual ~CVISAInstrument();

    CVISAInstrument(const CVISAInstrument&) = delete;
    CVISAInstrument& operator=(const CVISAInstrument&) = delete;

    // viOpen with the access mode (VI_EXCLUSIVE_LOCK, ...) and the open time-out in ms. An open
    // session succeeds at once, whatever the arguments.
    bool Open(ViAccessMode accessMode, std::uint32_t openTimeoutMs);
    void Close();
    // Device clear.
    bool Clear();
    // Exclusive VISA lock, waiting up to timeoutMs; nested locks of the session succeed.
    bool LockExclusive(std::uint32_t timeoutMs);
    bool Unlock();
    // Writes exactly `length` bytes (zero bytes included); true only if all were written.
    bool Write(const void* data, std::uint32_t length);
    // A zero-terminated text, without its terminator.
    bool Write(const char* text);
    // Reads into the buffer: behind its valid bytes (append) or from its start. The valid
    // length follows the returned count, also on failure; the buffer is never grown.
    bool Read(CVISABuffer& buffer, bool append);
    bool Read(std::uint8_t* data, std::uint32_t count, std::uint32_t& returned);
    // The IEEE 488.2 status byte, polled with a 10 ms time-out and up to 5 attempts; the I/O
    // time-out is restored afterwards.
    bool ReadSTB(std::uint16_t& statusByte);
    // The I/O time-out in ms.
    bool SetTimeout(std::uint32_t timeoutMs);
    bool UsbControlIn(std::int16_t requestType, std::int16_t request, std::uint16_t value,
                      std::uint16_t index, std::uint16_t length, std::uint8_t* buffer,
                      std::uint16_t& returned);
    bool UsbControlOut(std::int16_t requestType, std::int16_t request, std::uint16_t value,
                       std::uint16_t index, std::uint16_t length, const std::uint8_t* buffer);

    ViStatus GetLastStatus() const;
    ViSession GetSession() const;
    const std::string& GetResourceName() const { return m_ResourceName; }

protected:
    // Held by derived drivers across a whole exchange; every operation here takes it again.
    mutable std::recursive_mutex m_Mutex;

private:
    CVISAResourceManager& m_ResourceManager;
    const std::string m_ResourceName;
    ViSession m_Session = 0;
    ViStatus m_LastStatus = VI_SUCCESS;
};

}  // namespace Instrument
}  // namespace VQL
