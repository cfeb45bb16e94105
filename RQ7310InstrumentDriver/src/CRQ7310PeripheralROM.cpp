/*
 * Reads and writes a probe array's memory image: a checksummed header, a directory mapping section
 * ids to 16-bit offsets from the image's start, and the sections themselves. Parse must succeed
 * before the section lookups give anything, because it fills the directory that FindSection
 * consults; each reader then starts its own bounds-checked cursor at the offset it is given.
 * Failure in a cursor is sticky, so readers can decode several fields in a row and test once
 * before handing over the result. Build goes the opposite way: it checks every size, encodes the
 * sections, and only then writes the header and directory that depend on their lengths.
 */
#include "CRQ7310PeripheralROM.h"

#include <date/date.h>

#include <cstring>
#include <limits>

namespace VQL {
namespace Instrument {

namespace {

constexpr std::uint16_t kHeaderVersion1 = 1;
constexpr std::uint16_t kHeaderVersion2 = 2;
// Build writes this value into the header's second field; Parse stores whatever it finds there
// without comparing it.
constexpr std::uint16_t kBuiltField2 = 8192;
constexpr std::uint16_t kProbeTableVersion = 2;
constexpr std::uint16_t kNormalizationVersion = 2;
constexpr std::uint16_t kPhysicalRecordVersion = 1;
constexpr std::size_t kDateSize = 10;
constexpr std::size_t kSectionCount = 6;
constexpr std::size_t kDirectoryEntrySize = 3;
// The largest counts that 1-byte and 2-byte length fields can hold, 255 and 65535. Build compares
// sizes with them before narrowing, since a cast of 256 to one byte would store 0.
constexpr std::size_t kMaxCount8 = std::numeric_limits<std::uint8_t>::max();
constexpr std::size_t kMaxCount16 = std::numeric_limits<std::uint16_t>::max();
// The serial number occupies three bytes in the header, so 16777215 is the largest value that
// survives encoding.
constexpr std::uint32_t kMaxSerialNumber = 0xFFFFFF;

// Bounds-checked big-endian reader over [begin, end). Every read either succeeds completely or
// fails and leaves the reader failed; nothing is read past the end.
class CCursor {
public:
    // An offset equal to the size is accepted and fails only at the first read of a byte; a larger
    // one fails at once. The initializer of m_Ok uses m_Size, so m_Size must stay declared before
    // it.
    CCursor(const std::uint8_t* begin, const std::uint8_t* end, std::size_t offset)
        : m_Begin(begin), m_Size(static_cast<std::size_t>(end - begin)), m_Pos(offset),
          m_Ok(offset <= m_Size) {}

    bool Ok() const { return m_Ok; }

    // Hands out a pointer into the image, not a copy. While the cursor is good, m_Pos never
    // exceeds m_Size, so the subtraction cannot wrap around; writing the test as m_Pos + n would
    // lose that protection. Once failed, even a request for zero bytes fails.
    bool Take(std::size_t n, const std::uint8_t*& p) {
        if (!m_Ok || m_Size - m_Pos < n) {
            m_Ok = false;
            return false;
        }
        p = m_Begin + m_Pos;
        m_Pos += n;
        return true;
    }

    // Returns 0 on failure, so a caller must consult Ok() before trusting a zero. The first byte
    // ends up most significant: 20 00 hex gives 8192. More than eight bytes would push the leading
    // ones out of the result.
    std::uint64_t Unsigned(std::size_t n) {
        const std::uint8_t* p = nullptr;
        if (!Take(n, p)) return 0;
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < n; ++i) v = (v << 8) | p[i];
        return v;
    }
    std::uint8_t U8() { return static_cast<std::uint8_t>(Unsigned(1)); }
    std::uint16_t U16() { return static_cast<std::uint16_t>(Unsigned(2)); }
    // Reinterprets the 16 bits as two's complement: FF FE hex reads as 65534 and becomes -2.
    std::int16_t I16() { return static_cast<std::int16_t>(U16()); }
    // The shifts in Unsigned already give the integer its right value on any host, so copying its
    // bits into the double needs no byte swap. The copy avoids the undefined behaviour of a
    // pointer cast.
    double F64() {
        const std::uint64_t bits = Unsigned(8);
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    float F32() {
        const std::uint32_t bits = static_cast<std::uint32_t>(Unsigned(4));
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    // The length may come straight from another read, as in Text(U16()): if that read fails it
    // yields 0, and Take still refuses because the cursor has failed.
    std::string Text(std::size_t n) {
        const std::uint8_t* p = nullptr;
        if (!Take(n, p)) return std::string();
        return std::string(reinterpret_cast<const char*>(p), n);
    }

private:
    const std::uint8_t* m_Begin;
    std::size_t m_Size;
    std::size_t m_Pos;
    bool m_Ok;
};

// Big-endian writer; range checks are the caller's (Build checks every count before encoding).
class CWriter {
public:
    // Gives mutable access so that Build can measure, reserve and finally move out the bytes.
    std::vector<std::uint8_t>& Bytes() { return m_Bytes; }
    // Emits the n low bytes of v, highest first, and silently drops anything above them: 8192 with
    // n = 2 gives 20 00 hex. The decrement inside the condition lets the unsigned index reach 0
    // without wrapping.
    void Unsigned(std::uint64_t v, std::size_t n) {
        for (std::size_t i = n; i-- > 0;) m_Bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void U8(std::uint8_t v) { m_Bytes.push_back(v); }
    void U16(std::uint16_t v) { Unsigned(v, 2); }
    void I16(std::int16_t v) { Unsigned(static_cast<std::uint16_t>(v), 2); }
    void F64(double d) {
        std::uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        Unsigned(bits, 8);
    }
    void F32(float f) {
        std::uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        Unsigned(bits, 4);
    }
    void Text(const std::string& s) { m_Bytes.insert(m_Bytes.end(), s.begin(), s.end()); }
    void Append(const std::vector<std::uint8_t>& b) { m_Bytes.insert(m_Bytes.end(), b.begin(), b.end()); }

private:
    std::vector<std::uint8_t> m_Bytes;
};

// Over a header that includes its own check byte the result is 0 when the header is intact, since
// the check byte equals the XOR of the bytes before it.
std::uint8_t XorOf(const std::uint8_t* p, std::size_t n) {
    std::uint8_t x = 0;
    for (std::size_t i = 0; i < n; ++i) x ^= p[i];
    return x;
}

}  // namespace

// A null begin or a reversed range becomes an empty one, for which Parse returns false at its
// first read.
CRQ7310PeripheralROM::CRQ7310PeripheralROM(const std::uint8_t* begin, const std::uint8_t* end)
    : m_Begin(begin), m_End(begin && end > begin ? end : begin) {}

CRQ7310PeripheralROM::CRQ7310PeripheralROM(const std::vector<std::uint8_t>& image)
    : CRQ7310PeripheralROM(image.data(), image.data() + image.size()) {}

// ---- Header and directory -----------------------------------------------------------------

bool CRQ7310PeripheralROM::Parse() {
    // State from an earlier call is cleared first, so a failed Parse leaves version 0, default
    // headers and no sections.
    m_Directory.clear();
    m_Version = 0;
    m_HeaderV1 = sROMHeader();
    m_HeaderV2 = sROMHeaderV2();

    const std::size_t size = static_cast<std::size_t>(m_End - m_Begin);
    CCursor header(m_Begin, m_End, 0);
    const std::uint16_t version = header.U16();
    if (!header.Ok()) return false;

    std::size_t directoryOffset = 0;
    if (version == kHeaderVersion1) {
        // The size test must come first: XorOf has no bounds of its own and would otherwise read
        // past a short image.
        if (size < kHeaderV1Size || XorOf(m_Begin, kHeaderV1Size) != 0) return false;
        sROMHeader h;
        // The fields are read in stored order from a cursor already past the version. Their
        // widths, 2+2+2+10+2+1+2+3+4+1, add up to the 29 bytes that locate the directory.
        h.Version = version;
        h.Field2 = header.U16();
        h.Length = header.U16();
        h.Date = header.Text(kDateSize);
        h.Identity.Field0 = header.U16();
        h.Identity.Field1 = header.U8();
        h.Identity.Model = header.U16();
        h.Identity.SerialNumber = static_cast<std::uint32_t>(header.Unsigned(3));
        h.Identity.Field4 = static_cast<std::uint32_t>(header.Unsigned(4));
        h.Checksum = header.U8();
        m_HeaderV1 = h;
        directoryOffset = kHeaderV1Size;
    } else if (version == kHeaderVersion2) {
        if (size < kHeaderV2Size || XorOf(m_Begin, kHeaderV2Size) != 0) return false;
        sROMHeaderV2 h;
        h.Version = version;
        h.Field2 = header.U16();
        h.Length = header.U16();
        h.Date = header.Text(kDateSize);
        h.Checksum = header.U8();
        m_HeaderV2 = h;
        directoryOffset = kHeaderV2Size;
    } else {
        // An unknown layout: nothing in it can be located, so every section lookup fails.
        return true;
    }

    CCursor directory(m_Begin, m_End, directoryOffset);
    const std::uint16_t count = directory.U16();
    std::map<std::uint8_t, std::uint16_t> entries;
    // Stops at the first entry that does not fit, so a large count in a short image does not keep
    // looping. Filling a local map keeps a partial directory out of the object; if an id occurs
    // twice, the later offset wins.
    for (std::uint16_t i = 0; i < count && directory.Ok(); ++i) {
        const std::uint8_t id = directory.U8();
        const std::uint16_t offset = directory.U16();
        if (directory.Ok()) entries[id] = offset;
    }
    // The header was stored before the directory was read, so it has to be withdrawn here.
    if (!directory.Ok()) {
        m_HeaderV1 = sROMHeader();
        m_HeaderV2 = sROMHeaderV2();
        return false;
    }
    m_Directory = std::move(entries);
    // Set last, so a nonzero version tells GetIdentity and HeaderVersion that both header and
    // directory were read.
    m_Version = version;
    return true;
}

bool CRQ7310PeripheralROM::GetIdentity(sROMIdentity& identity) const {
    if (m_Version != kHeaderVersion1) return false;
    identity = m_HeaderV1.Identity;
    return true;
}

// The offset is returned as stored, without a check against the image size; the cursor of the
// section reader rejects one that lies beyond the end.
bool CRQ7310PeripheralROM::FindSection(std::uint8_t sectionId, std::uint16_t& offset) const {
    const auto it = m_Directory.find(sectionId);
    if (it == m_Directory.end()) {
        offset = 0;
        return false;
    }
    offset = it->second;
    return true;
}

// ---- Section readers ----------------------------------------------------------------------

bool CRQ7310PeripheralROM::ReadTextSection(std::uint16_t offset, sROMTextSection& section) const {
    CCursor in(m_Begin, m_End, offset);
    sROMTextSection s;
    s.Text = in.Text(in.U16());
    s.Description = in.Text(in.U16());
    if (!in.Ok()) return false;
    section = std::move(s);
    return true;
}

bool CRQ7310PeripheralROM::ReadProbeTableSection(std::uint16_t offset, sROMProbeTable& table) const {
    CCursor in(m_Begin, m_End, offset);
    sROMProbeTable t;
    t.Version = in.U16();
    // The version is tested before anything else is decoded, because the layout that follows holds
    // for version 2 only.
    if (!in.Ok() || t.Version != kProbeTableVersion) return false;
    t.Value = in.U16();
    const std::uint8_t count = in.U8();
    for (std::uint8_t i = 0; i < count && in.Ok(); ++i) {
        sROMProbeEntry e;
        e.Raw[0] = in.U8();
        e.Raw[1] = in.U8();
        e.PhysicalIndex = in.U8();
        t.Entries.push_back(e);
    }
    if (!in.Ok()) return false;

    // Every probe must name an existing physical record: the controller looks up the probe's
    // frequency range by this index.
    std::uint16_t physicalOffset = 0;
    // This lookup uses the directory, so the table cannot be read before a successful Parse, even
    // with a correct offset. Only the record count is taken from section 5; its records are not
    // decoded here.
    if (!FindSection(kPhysicalInformationSection, physicalOffset)) return false;
    CCursor physical(m_Begin, m_End, physicalOffset);
    const std::uint8_t records = physical.U8();
    if (!physical.Ok()) return false;
    for (const sROMProbeEntry& e : t.Entries) {
        // Indexes start at 0: with 3 records, 2 is accepted and 3 refused.
        if (e.PhysicalIndex >= records) return false;
    }
    table = std::move(t);
    return true;
}

bool CRQ7310PeripheralROM::ReadByteListSection(std::uint16_t offset,
                                               std::vector<std::uint8_t>& bytes) const {
    CCursor in(m_Begin, m_End, offset);
    const std::uint8_t length = in.U8();
    const std::uint8_t* p = nullptr;
    // Covers both failures, a missing length byte and a list running past the end. A length of 0
    // is valid and empties the output.
    if (!in.Take(length, p)) return false;
    bytes.assign(p, p + length);
    return true;
}

bool CRQ7310PeripheralROM::ReadNormalizationSection(std::uint16_t offset,
                                                    sROMNormalization& normalization) const {
    CCursor in(m_Begin, m_End, offset);
    sROMNormalization n;
    n.Version = in.U16();
    if (!in.Ok() || n.Version != kNormalizationVersion) return false;
    for (double& v : n.Value) v = in.F64();
    n.Date = in.Text(in.U8());
    const std::uint8_t count = in.U8();
    // The count is one byte and so is the index, which works because the loop ends when the index
    // equals the count, at most 255.
    for (std::uint8_t i = 0; i < count && in.Ok(); ++i) n.Table.push_back(in.F32());
    if (!in.Ok()) return false;
    normalization = std::move(n);
    return true;
}

bool CRQ7310PeripheralROM::ReadPhysicalInformationSet(std::uint16_t offset,
                                                      sPwPhysicalInformationSet& set) const {
    CCursor in(m_Begin, m_End, offset);
    const std::uint8_t count = in.U8();
    if (!in.Ok()) return false;
    for (std::uint8_t r = 0; r < count; ++r) {
        sPwPhysicalInformation record;
        // A failed read returns 0, which already differs from version 1.
        if (in.U16() != kPhysicalRecordVersion || !in.Ok()) return false;
        for (double& v : record.Values) v = in.F64();
        record.Byte = in.U8();
        for (std::vector<std::int16_t>& list : record.Lists) {
            const std::uint16_t n = in.U16();
            // The limit is checked before reserve, so a corrupt length cannot cause a large
            // allocation.
            if (!in.Ok() || n > kMaxPhysicalListSize) return false;
            list.reserve(n);
            for (std::uint16_t i = 0; i < n && in.Ok(); ++i) list.push_back(in.I16());
        }
        if (!in.Ok()) return false;
        // Records are added one at a time once complete: if the second of three is bad, the set
        // has gained one record and the call returns false.
        set.Records.push_back(std::move(record));
    }
    return true;
}

// ---- Building -----------------------------------------------------------------------------

bool CRQ7310PeripheralROM::Build(std::vector<std::uint8_t>& image, const sROMIdentity& identity,
                                 const sROMTextSection& texts, const sROMProbeTable& probeTable,
                                 const std::vector<std::uint8_t>& searchProbes,
                                 const std::vector<std::uint8_t>& measurementProbes,
                                 const sROMNormalization& normalization,
                                 const sPwPhysicalInformationSet& physicalInformation,
                                 const tClock& clock) {
    // Cleared before the inputs are used, so image must not be the same vector as either probe
    // list.
    image.clear();

    // Refuse anything the counts and lengths cannot hold, or that the readers would reject:
    // a truncated count would write an image that no longer describes the probe array.
    const auto& records = physicalInformation.Records;
    if (identity.SerialNumber > kMaxSerialNumber) return false;
    if (texts.Text.size() > kMaxCount16 || texts.Description.size() > kMaxCount16) return false;
    if (probeTable.Entries.size() > kMaxCount8) return false;
    if (searchProbes.size() > kMaxCount8 || measurementProbes.size() > kMaxCount8) return false;
    if (normalization.Date.size() > kMaxCount8 || normalization.Table.size() > kMaxCount8) return false;
    if (records.size() > kMaxCount8) return false;
    for (const sROMProbeEntry& e : probeTable.Entries) {
        if (e.PhysicalIndex >= records.size()) return false;
    }
    for (const sPwPhysicalInformation& r : records) {
        for (const auto& list : r.Lists) {
            if (list.size() > kMaxPhysicalListSize) return false;
        }
    }

    // Encoded ahead of the header, whose length field and directory need the section sizes. The
    // array index is the section id, which the directory loop relies on.
    std::array<CWriter, kSectionCount> sections;
    {
        CWriter& s = sections[kTextSection];
        s.U16(static_cast<std::uint16_t>(texts.Text.size()));
        s.Text(texts.Text);
        s.U16(static_cast<std::uint16_t>(texts.Description.size()));
        s.Text(texts.Description);
    }
    {
        CWriter& s = sections[kProbeTableSection];
        s.U16(kProbeTableVersion);
        s.U16(probeTable.Value);
        s.U8(static_cast<std::uint8_t>(probeTable.Entries.size()));
        for (const sROMProbeEntry& e : probeTable.Entries) {
            s.U8(e.Raw[0]);
            s.U8(e.Raw[1]);
            s.U8(e.PhysicalIndex);
        }
    }
    sections[kSearchProbesSection].U8(static_cast<std::uint8_t>(searchProbes.size()));
    sections[kSearchProbesSection].Append(searchProbes);
    sections[kMeasurementProbesSection].U8(static_cast<std::uint8_t>(measurementProbes.size()));
    sections[kMeasurementProbesSection].Append(measurementProbes);
    {
        CWriter& s = sections[kNormalizationSection];
        s.U16(kNormalizationVersion);
        for (double v : normalization.Value) s.F64(v);
        s.U8(static_cast<std::uint8_t>(normalization.Date.size()));
        s.Text(normalization.Date);
        s.U8(static_cast<std::uint8_t>(normalization.Table.size()));
        for (float v : normalization.Table) s.F32(v);
    }
    {
        CWriter& s = sections[kPhysicalInformationSection];
        s.U8(static_cast<std::uint8_t>(records.size()));
        for (const sPwPhysicalInformation& r : records) {
            s.U16(kPhysicalRecordVersion);
            for (double v : r.Values) s.F64(v);
            s.U8(r.Byte);
            for (const auto& list : r.Lists) {
                s.U16(static_cast<std::uint16_t>(list.size()));
                for (std::int16_t v : list) s.I16(v);
            }
        }
    }

    // A 2-byte count and six 3-byte entries make 20 bytes, so the first section starts at 29 + 20
    // = 49.
    const std::size_t directorySize = 2 + kSectionCount * kDirectoryEntrySize;
    std::size_t total = kHeaderV1Size + directorySize;
    for (CWriter& s : sections) total += s.Bytes().size();
    // Length and every directory offset are 16-bit, and the image must fit a read reply.
    static_assert(kMaxImageSize <= kMaxCount16, "the image's length field is 16-bit");
    // Checked before total and the offsets are narrowed to 16 bits; each offset is at most total,
    // so none can be truncated.
    if (total > kMaxImageSize) return false;

    std::string date = FormatDate(clock ? clock() : std::chrono::system_clock::now());
    // Forces exactly 10 characters, whatever the clock's year, because a different length would
    // shift every later header field.
    date.resize(kDateSize, ' ');

    CWriter out;
    out.Bytes().reserve(total);
    out.U16(kHeaderVersion1);
    out.U16(kBuiltField2);
    out.U16(static_cast<std::uint16_t>(total));
    out.Text(date);
    out.U16(identity.Field0);
    out.U8(identity.Field1);
    out.U16(identity.Model);
    out.Unsigned(identity.SerialNumber, 3);
    out.Unsigned(identity.Field4, 4);
    // The argument is computed before the byte is appended, so it covers the 28 bytes written so
    // far. Nothing may be added to the header after it, and no field before it may change.
    out.U8(XorOf(out.Bytes().data(), out.Bytes().size()));

    out.U16(static_cast<std::uint16_t>(kSectionCount));
    std::size_t offset = kHeaderV1Size + directorySize;
    // Each offset is the previous one plus that section's size: texts of 5 and 3 bytes take
    // 2+5+2+3 = 12 bytes, putting section 1 at 61.
    for (std::size_t id = 0; id < kSectionCount; ++id) {
        out.U8(static_cast<std::uint8_t>(id));
        out.U16(static_cast<std::uint16_t>(offset));
        offset += sections[id].Bytes().size();
    }
    // Must follow the same order as the directory loop, or the offsets would point into the wrong
    // sections.
    for (CWriter& s : sections) out.Append(s.Bytes());

    image = std::move(out.Bytes());
    return true;
}

CInstrumentCatalog::eProbeArrayType CRQ7310PeripheralROM::ProbeArrayType(std::uint16_t model) {
    switch (model) {
        case 8230:
            return CInstrumentCatalog::kKVB8230;
        case 8330:
            return CInstrumentCatalog::kKVB8330;
        default:
            return CInstrumentCatalog::kNoProbeArray;
    }
}

std::string CRQ7310PeripheralROM::FormatDate(std::chrono::system_clock::time_point when) {
    // Flooring to whole days drops the time of day and also places times before 1970 on the
    // correct day, where truncation toward zero would give the next one.
    return date::format("%F", date::floor<date::days>(when));
}

}  // namespace Instrument
}  // namespace VQL
