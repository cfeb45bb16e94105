/*
 * Wraps the VISA calls on one session so that each runs under the instrument's mutex, leaves its
 * status in m_LastStatus and reports success as a bool, with exceptions turned into false. A
 * session handle of 0 means closed; Open fills it from the resource manager's session, and the I/O
 * calls pass it on without checking it, so Open has to come first. Reads into a CVISABuffer take
 * the buffer's mutex as well and set its valid length directly.
 */
#include "CVISAInstrument.h"

#include "CLockGuard.h"

#include <chrono>
#include <thread>

namespace VQL {
namespace Instrument {

using Guard = Synchronization::CLockGuard<std::recursive_mutex>;

namespace {

// Stopping at the termination character or at a full buffer is also a good read. After
// VI_SUCCESS_MAX_CNT the rest of the reply may still be waiting for another read.
bool IsReadSuccess(ViStatus status) {
    return status == VI_SUCCESS || status == VI_SUCCESS_TERM_CHAR || status == VI_SUCCESS_MAX_CNT;
}

// VISA answers with the nested codes when a lock is taken again, or when an unlock leaves an outer
// lock in place; both count as success.
bool IsLockSuccess(ViStatus status) {
    return status == VI_SUCCESS || status == VI_SUCCESS_NESTED_EXCLUSIVE ||
           status == VI_SUCCESS_NESTED_SHARED;
}

constexpr ViUInt32 kStbTimeoutMs = 10;
constexpr int kStbAttempts = 5;
constexpr auto kStbRetryPause = std::chrono::milliseconds(10);

}  // namespace

CVISAInstrument::CVISAInstrument(CVISAResourceManager& resourceManager, std::string resourceName)
    : m_ResourceManager(resourceManager), m_ResourceName(std::move(resourceName)) {}

CVISAInstrument::~CVISAInstrument() {
    try {
        Close();
    } catch (...) {
    }
}

bool CVISAInstrument::Open(ViAccessMode accessMode, std::uint32_t openTimeoutMs) {
    try {
        Guard guard(&m_Mutex);
        if (m_Session != 0) {
            return true;
        }
        ViSession session = 0;
        // GetSession takes the resource manager's mutex while this instrument's is held, so that
        // is the lock order to keep. The manager must have been initialized, or viOpen gets
        // session 0 and fails.
        m_LastStatus = viOpen(m_ResourceManager.GetSession(), m_ResourceName.c_str(), accessMode,
                              openTimeoutMs, &session);
        if (m_LastStatus != VI_SUCCESS) {
            return false;
        }
        m_Session = session;
        return true;
    } catch (...) {
        return false;
    }
}

void CVISAInstrument::Close() {
    try {
        Guard guard(&m_Mutex);
        if (m_Session != 0) {
            m_LastStatus = viClose(m_Session);
            // Cleared whatever viClose returned, so a second Close does nothing and Open can start
            // a new session.
            m_Session = 0;
        }
    } catch (...) {
    }
}

bool CVISAInstrument::Clear() {
    try {
        Guard guard(&m_Mutex);
        m_LastStatus = viClear(m_Session);
        return m_LastStatus == VI_SUCCESS;
    } catch (...) {
        return false;
    }
}

bool CVISAInstrument::LockExclusive(std::uint32_t timeoutMs) {
    try {
        Guard guard(&m_Mutex);
        m_LastStatus = viLock(m_Session, VI_EXCLUSIVE_LOCK, timeoutMs, VI_NULL, VI_NULL);
        return IsLockSuccess(m_LastStatus);
    } catch (...) {
        return false;
    }
}

bool CVISAInstrument::Unlock() {
    try {
        Guard guard(&m_Mutex);
        m_LastStatus = viUnlock(m_Session);
        return IsLockSuccess(m_LastStatus);
    } catch (...) {
        return false;
    }
}

bool CVISAInstrument::Write(const void* data, std::uint32_t length) {
    try {
        Guard guard(&m_Mutex);
        ViUInt32 written = 0;
        m_LastStatus = viWrite(m_Session, static_cast<ViConstBuf>(data), length, &written);
        // A short write counts as failure even when the status is VI_SUCCESS; m_LastStatus alone
        // does not show that case.
        return m_LastStatus == VI_SUCCESS && written == length;
    } catch (...) {
        return false;
    }
}

bool CVISAInstrument::Write(const char* text) {
    try {
        Guard guard(&m_Mutex);
        const std::size_t length = std::char_traits<char>::length(text);
        // viWrite takes a 32-bit count, so a longer text is refused instead of being cut by the
        // cast below. m_LastStatus stays unchanged then.
        if (length > 0xFFFFFFFFU) {
            return false;
        }
        return Write(text, static_cast<std::uint32_t>(length));
    } catch (...) {
        return false;
    }
}

bool CVISAInstrument::Read(CVISABuffer& buffer, bool append) {
    try {
        Guard guard(&m_Mutex);
        Guard bufferGuard(&buffer.m_Mutex);
        // With 1024 bytes of storage and 100 valid ones, an append read starts at offset 100 with
        // room for 924 bytes; a plain read starts at 0 with room for 1024.
        const std::size_t start = append ? buffer.m_Used : 0;
        const std::size_t room = buffer.m_Storage.size() - start;
        const auto count = static_cast<ViUInt32>(room > 0xFFFFFFFFU ? 0xFFFFFFFFU : room);
        ViUInt32 returned = 0;
        m_LastStatus = viRead(m_Session, buffer.m_Storage.data() + start, count, &returned);
        // A library reporting more than it was asked for must not move the valid length
        // behind the storage.
        buffer.m_Used = start + (returned > count ? count : returned);
        return IsReadSuccess(m_LastStatus);
    } catch (...) {
        return false;
    }
}

bool CVISAInstrument::Read(std::uint8_t* data, std::uint32_t count, std::uint32_t& returned) {
    try {
        Guard guard(&m_Mutex);
        ViUInt32 got = 0;
        m_LastStatus = viRead(m_Session, data, count, &got);
        // Set before the status is judged, so a read that fails partway still tells the caller how
        // many bytes arrived.
        returned = got;
        return IsReadSuccess(m_LastStatus);
    } catch (...) {
        return false;
    }
}

bool CVISAInstrument::ReadSTB(std::uint16_t& statusByte) {
    try {
        Guard guard(&m_Mutex);
        // Wide enough for a library that writes the attribute as a 64-bit state.
        ViAttrState kept = 0;
        m_LastStatus = viGetAttribute(m_Session, VI_ATTR_TMO_VALUE, &kept);
        if (m_LastStatus != VI_SUCCESS) {
            return false;
        }
        // The time-out attribute is a 32-bit value, so only the low half is kept for writing back.
        const ViAttrState keptTimeout = kept & 0xFFFFFFFFULL;
        m_LastStatus = viSetAttribute(m_Session, VI_ATTR_TMO_VALUE, kStbTimeoutMs);
        if (m_LastStatus != VI_SUCCESS) {
            return false;
        }
        bool read = false;
        // If every poll runs into its time-out, this takes about 5 x (10 + 10) = 100 ms. The mutex
        // is held throughout, so other threads' calls on this instrument wait that long.
        for (int attempt = 0; attempt < kStbAttempts && !read; ++attempt) {
            ViUInt16 stb = 0;
            m_LastStatus = viReadSTB(m_Session, &stb);
            if (m_LastStatus == VI_SUCCESS) {
                statusByte = stb;
                read = true;
            } else {
                std::this_thread::sleep_for(kStbRetryPause);
            }
        }
        // Runs after failed polls too; otherwise later reads and writes would be left with the 10
        // ms time-out.
        const ViStatus restore = viSetAttribute(m_Session, VI_ATTR_TMO_VALUE, keptTimeout);
        // After failed polls m_LastStatus keeps the last viReadSTB error instead of the restore's
        // result. When the poll worked but the restore failed, the method returns false although
        // statusByte is already set.
        if (read) {
            m_LastStatus = restore;
        }
        return read && restore == VI_SUCCESS;
    } catch (...) {
        return false;
    }
}

bool CVISAInstrument::SetTimeout(std::uint32_t timeoutMs) {
    try {
        Guard guard(&m_Mutex);
        // The attribute belongs to the VISA session, so it has to be set again after a Close and a
        // new Open.
        m_LastStatus = viSetAttribute(m_Session, VI_ATTR_TMO_VALUE, timeoutMs);
        return m_LastStatus == VI_SUCCESS;
    } catch (...) {
        return false;
    }
}

bool CVISAInstrument::UsbControlIn(std::int16_t requestType, std::int16_t request,
                                   std::uint16_t value, std::uint16_t index, std::uint16_t length,
                                   std::uint8_t* buffer, std::uint16_t& returned) {
    try {
        Guard guard(&m_Mutex);
        ViUInt16 got = 0;
        m_LastStatus =
            viUsbControlIn(m_Session, requestType, request, value, index, length, buffer, &got);
        returned = got;
        return m_LastStatus == VI_SUCCESS;
    } catch (...) {
        return false;
    }
}

bool CVISAInstrument::UsbControlOut(std::int16_t requestType, std::int16_t request,
                                    std::uint16_t value, std::uint16_t index,
                                    std::uint16_t length, const std::uint8_t* buffer) {
    try {
        Guard guard(&m_Mutex);
        m_LastStatus =
            viUsbControlOut(m_Session, requestType, request, value, index, length, buffer);
        return m_LastStatus == VI_SUCCESS;
    } catch (...) {
        return false;
    }
}

ViStatus CVISAInstrument::GetLastStatus() const {
    Guard guard(&m_Mutex);
    // This is the status of the latest call from any thread. To pair it with one particular
    // operation, a derived class must hold m_Mutex across both.
    return m_LastStatus;
}

ViSession CVISAInstrument::GetSession() const {
    Guard guard(&m_Mutex);
    return m_Session;
}

}  // namespace Instrument
}  // namespace VQL
