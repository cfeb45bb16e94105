/*
 * Serialises a probe array configuration into one byte image. The six sections are built first,
 * each in its own Writer, because the header needs the total length and the directory needs the
 * offset of each section. Header, directory and sections are then joined in that order. The
 * directory stores offsets and no lengths, and the header ends with a check byte, so the field
 * widths and the constants for the header and directory lengths must be changed together.
 */
#include "KVBSimRomImage.h"

#include <cstring>
#include <string>

namespace KVBSim
{

namespace
{
// Appends values in big-endian order whatever the byte order of the host, since it works with
// shifts and not with memory layout. Values wider than the field lose their upper bits.
class Writer
{
public:
    void U8(unsigned value) { m_bytes.push_back(static_cast<std::uint8_t>(value)); }
    void U16(unsigned value)
    {
        U8((value >> 8) & 0xFF);
        U8(value & 0xFF);
    }
    void U24(std::uint32_t value)
    {
        U8((value >> 16) & 0xFF);
        U8((value >> 8) & 0xFF);
        U8(value & 0xFF);
    }
    void U32(std::uint32_t value)
    {
        U16(value >> 16);
        U16(value & 0xFFFF);
    }
    void F64(double value)
    {
        // The bits are copied with memcpy because reading a double through an integer pointer is
        // undefined behaviour in C++.
        std::uint64_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        U32(static_cast<std::uint32_t>(bits >> 32));
        U32(static_cast<std::uint32_t>(bits));
    }
    void F32(float value)
    {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        U32(bits);
    }
    void Text(const std::string& text) { m_bytes.insert(m_bytes.end(), text.begin(), text.end()); }
    std::vector<std::uint8_t>& Bytes() { return m_bytes; }

private:
    std::vector<std::uint8_t> m_bytes;
};

// Gives exactly ten characters, since the header has a fixed length: longer text is cut, 8
// characters get two trailing spaces, and empty text becomes ten spaces.
std::string TenCharDate(const std::string& date)
{
    std::string text = date.substr(0, 10);
    text.resize(10, ' ');
    return text;
}
} // namespace

std::vector<std::uint8_t> KVBSimRomImage::Build(const KVBSimProbeArrayConfig& pa)
{
    const int probes = pa.ProbeCount;
    std::vector<std::vector<std::uint8_t>> sections(6);

    {  // 0: texts
        Writer w;
        w.U16(static_cast<unsigned>(pa.Text.size()));
        w.Text(pa.Text);
        w.U16(static_cast<unsigned>(pa.Description.size()));
        w.Text(pa.Description);
        // Bytes() returns a reference, so the content is moved out and not copied; the writer is
        // not used afterwards.
        sections[0] = std::move(w.Bytes());
    }
    {  // 1: probe table, probe k+1 -> physical record k
        Writer w;
        w.U16(2);
        w.U16(0x0101);
        w.U8(static_cast<unsigned>(probes));
        for (int k = 0; k < probes; ++k)
        {
            // Eight probes form a row: k = 10 gives row 1, place 2, record 10.
            w.U8(static_cast<unsigned>(k / 8));       // row of the probe in the camera
            w.U8(static_cast<unsigned>(k % 8));       // place in the row
            w.U8(static_cast<unsigned>(k));
        }
        sections[1] = std::move(w.Bytes());
    }
    {  // 2 and 3: probes of the search and of the measurement
        Writer search;
        search.U8(static_cast<unsigned>(pa.SearchProbes.size()));
        for (std::uint8_t probe : pa.SearchProbes)
            search.U8(probe);
        sections[2] = std::move(search.Bytes());
        Writer measure;
        measure.U8(static_cast<unsigned>(pa.MeasureProbes.size()));
        for (std::uint8_t probe : pa.MeasureProbes)
            measure.U8(probe);
        sections[3] = std::move(measure.Bytes());
    }
    {  // 4: normalization
        Writer w;
        // Frequencies are configured in MHz and stored in Hz, hence the factor 1e6.
        w.U16(2);
        w.F64(pa.FreqMinMHz * 1e6);
        w.F64(pa.FreqCentralMHz * 1e6);
        w.F64(pa.FreqMaxMHz * 1e6);
        w.F64(pa.GyroRatioMHzPerT * 1e6);
        w.U8(static_cast<unsigned>(pa.NormalizationDate.size()));
        w.Text(pa.NormalizationDate);
        w.U8(static_cast<unsigned>(pa.NormalizationTableHz.size()));
        for (float value : pa.NormalizationTableHz)
            w.F32(value);
        sections[4] = std::move(w.Bytes());
    }
    {  // 5: physical records
        Writer w;
        w.U8(static_cast<unsigned>(probes));
        for (int k = 0; k < probes; ++k)
        {
            // A probe without a range of its own gets the limits of the whole array, so a short or
            // empty range list is allowed.
            const auto range = k < static_cast<int>(pa.ProbeRangesMHz.size())
                                   ? pa.ProbeRangesMHz[static_cast<std::size_t>(k)]
                                   : std::make_pair(pa.FreqMinMHz, pa.FreqMaxMHz);
            w.U16(1);
            w.F64(range.first * 1e6);
            w.F64(range.second * 1e6);
            // Coil and matching constants of the probe, carried unchanged by the system.
            w.F64(1.0 + 0.001 * k);
            w.F64(0.0);
            w.F64(-2.5e-3 * (k % 4));
            w.F64(50.0);
            w.F64(0.0);
            w.F64(1e-6 * (k + 1));
            w.F64(0.0);
            w.U8(static_cast<unsigned>(k % 3));
            for (int list = 0; list < 5; ++list)
            {
                w.U16(3);
                w.U16(0);
                // Negative numbers go out in two's complement: k = 3 and list = 2 give -5, stored
                // as 0xFFFB, and the next field holds 256 * 2 + 3 = 515.
                w.U16(static_cast<unsigned>(static_cast<std::uint16_t>(static_cast<std::int16_t>(-k - list))));
                w.U16(static_cast<unsigned>(256 * list + k));
            }
        }
        sections[5] = std::move(w.Bytes());
    }

    // Any version other than 2 is built as version 1.
    const bool v1 = pa.ImageVersion != 2;
    // Both lengths include the check byte. Three 16-bit fields, the ten-character date and the
    // check byte make 17; the identity block of version 1 adds 2 + 1 + 2 + 3 + 4 = 12, which gives
    // 29.
    const unsigned headerLength = v1 ? 29 : 17;
    const unsigned directoryLength = 2 + 6 * 3;
    std::size_t total = headerLength + directoryLength;
    for (const auto& section : sections)
        total += section.size();

    Writer header;
    header.U16(v1 ? 1 : 2);
    header.U16(8192);
    header.U16(static_cast<unsigned>(total));
    header.Text(TenCharDate(pa.ImageDate));
    if (v1)
    {
        header.U16(0x0102);
        header.U8(1);
        header.U16(pa.Model);
        header.U24(pa.Serial & 0xFFFFFF);
        header.U32(0);
    }
    // XOR of the header bytes before it, so XOR over the complete header gives 0.
    std::uint8_t check = 0;
    for (std::uint8_t b : header.Bytes())
        check ^= b;
    header.U8(check);

    Writer directory;
    directory.U16(6);
    // Offsets count from the start of the image. The directory takes 20 bytes, so section 0 begins
    // at 49 in version 1 and at 37 in version 2. Offsets and total length have 16 bits, so an
    // image must stay below 65536 bytes.
    unsigned offset = headerLength + directoryLength;
    for (unsigned id = 0; id < 6; ++id)
    {
        directory.U8(id);
        directory.U16(offset & 0xFFFF);
        offset += static_cast<unsigned>(sections[id].size());
    }

    std::vector<std::uint8_t> image = std::move(header.Bytes());
    image.insert(image.end(), directory.Bytes().begin(), directory.Bytes().end());
    for (const auto& section : sections)
        image.insert(image.end(), section.begin(), section.end());
    return image;
}

} // namespace KVBSim
