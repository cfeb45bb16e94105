#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace VQL {
namespace Instrument {

// A reply buffer for VISA reads: fixed storage whose first Size() bytes are valid. Reads never
// grow it. Its lock is taken after the owning instrument's lock, never the other way round.
class CVISABuffer {
public:
    explicit CVISABuffer(std::size_t capacity);
    virtual ~CVISABuffer();

    CVISABuffer(const CVISABuffer&) = delete;
    CVISABuffer& operator=(const CVISABuffer&) = delete;

    // The valid bytes as characters, for the reply parsers: [Begin, End).
    const char* Begin() const;
    const char* End() const;
    // The first byte of the storage, for VISA reads.
    std::uint8_t* Data();
    const std::uint8_t* Data() const;

    std::size_t Size() const;
    std::size_t Capacity() const;
    // Grows the storage to at least n bytes (new bytes are zero); never shrinks it.
    void Reserve(std::size_t n);
    // Grows the storage when shorter than n, then makes the first n bytes the valid ones.
    void Resize(std::size_t n);

private:
    // Reads fill the storage under the buffer's own lock.
    friend class CVISAInstrument;

    mutable std::recursive_mutex m_Mutex;
    std::vector<std::uint8_t> m_Storage;
    std::size_t m_Used = 0;
};

}  // namespace Instrument
}  // namespace VQL
