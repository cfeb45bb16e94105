/*
 * Keeps reply bytes in a vector beside a separate count of the valid ones, so storage size and
 * valid length change independently. The accessors lock only for their own call: a returned
 * pointer is used outside the lock and goes stale once Reserve or Resize reallocates the storage.
 */
#include "CVISABuffer.h"

#include "CLockGuard.h"

namespace VQL {
namespace Instrument {

using Guard = Synchronization::CLockGuard<std::recursive_mutex>;

CVISABuffer::CVISABuffer(std::size_t capacity) : m_Storage(capacity, 0) {}

CVISABuffer::~CVISABuffer() = default;

const char* CVISABuffer::Begin() const {
    Guard guard(&m_Mutex);
    return reinterpret_cast<const char*>(m_Storage.data());
}

const char* CVISABuffer::End() const {
    Guard guard(&m_Mutex);
    return reinterpret_cast<const char*>(m_Storage.data()) + m_Used;
}

std::uint8_t* CVISABuffer::Data() {
    Guard guard(&m_Mutex);
    return m_Storage.data();
}

const std::uint8_t* CVISABuffer::Data() const {
    Guard guard(&m_Mutex);
    return m_Storage.data();
}

std::size_t CVISABuffer::Size() const {
    Guard guard(&m_Mutex);
    return m_Used;
}

std::size_t CVISABuffer::Capacity() const {
    Guard guard(&m_Mutex);
    return m_Storage.size();
}

void CVISABuffer::Reserve(std::size_t n) {
    Guard guard(&m_Mutex);
    if (n > m_Storage.size()) {
        m_Storage.resize(n, 0);
    }
}

void CVISABuffer::Resize(std::size_t n) {
    Guard guard(&m_Mutex);
    // Locks the same mutex again, which works because it is recursive.
    Reserve(n);
    m_Used = n;
}

}  // namespace Instrument
}  // namespace VQL
