#ifndef KVBTOOL_CRQ7310PERIPHERALROM_H
#define KVBTOOL_CRQ7310PERIPHERALROM_H

#include "CInstrumentCatalog.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace VQL {
namespace Instrument {

// Identity block of a version-1 header. Only Model and SerialNumber mean anything to us; the
// other fields are carried through unchanged when an image is rebuilt.
struct sROMIdentity {
    std::uint16_t Field0 = 0;
    std::uint8_t Field1 = 0;
    std::uint16_t Model = 0;         // 8230 or 8330 for the known probe arrays
    std::uint32_t SerialNumber = 0;  // 24 bits used
    std::uint32_t Field4 = 0;
};

// Version-1 header (29 bytes) as read.
struct sROMHeader {
    std::uint16_t Version = 0;
    std::uint16_t Field2 = 0;
    std::uint16_t Length = 0;
    std::string Date;  // the 10 stored bytes, "YYYY-MM-DD" when we wrote them
    sROMIdentity Identity;
    std::uint8_t Checksum = 0;
};

// Version-2 header (17 bytes) as read: no identity.
struct sROMHeaderV2 {
    std::uint16_t Version = 0;
    std::uint16_t Field2 = 0;
    std::uint16_t Length = 0;
    std::string Date;
    std::uint8_t Checksum = 0;
};

// Section 0.
struct sROMTextSection {
    std::string Text;
    std::string Description;  // the probe array's description
};

// One probe of section 1; entry k of the table describes probe k + 1.
struct sROMProbeEntry {
    std::array<std::uint8_t, 2> Raw{};  // carried unchanged, in stored order
    std::uint8_t PhysicalIndex = 0;     // index of the probe's record in section 5
};

// Section 1.
struct sROMProbeTable {
    std::uint16_t Version = 2;
    std::uint16_t Value = 0;  // carried unchanged
    std::vector<sROMProbeEntry> Entries;
};

// Section 4. Values are kept as stored, i.e. multiplied by 1e6.
struct sROMNormalization {
    std::uint16_t Version = 2;
    // [0] minimum, [1] central, [2] maximum frequency, [3] gyromagnetic ratio, all x 1e6
    std::array<double, 4> Value{};
    std::string Date;          // "YYYY-MM-DD" when we write it
    std::vector<float> Table;  // one normalization value per probe, x 1e6
};

// One record of section 5. Values[0] and Values[1] are the probe's minimum and maximum
// frequency x 1e6; everything else is carried unchanged.
struct sPwPhysicalInformation {
    std::array<double, 9> Values{};
    std::uint8_t Byte = 0;
    std::array<std::vector<std::int16_t>, 5> Lists;  // at most kMaxPhysicalListSize values each
};

// Codec of a probe array's memory image: parses an image in place and reads its sections into
// records, and builds a new version-1 image from records. The image is big-endian throughout.
// A codec object examines one image on one thread; Build needs no object and is thread-safe.
class CRQ7310PeripheralROM {
public:
    // Section 5 as read. Owns its records by value; readers append to it, so pass a fresh set.
    struct sPwPhysicalInformationSet {
        sPwPhysicalInformationSet() = default;
        sPwPhysicalInformationSet(const sPwPhysicalInformationSet&) = default;
        sPwPhysicalInformationSet(sPwPhysicalInformationSet&&) = default;
        sPwPhysicalInformationSet& operator=(const sPwPhysicalInformationSet&) = default;
        sPwPhysicalInformationSet& operator=(sPwPhysicalInformationSet&&) = default;
        virtual ~sPwPhysicalInformationSet() = default;

        std::vector<sPwPhysicalInformation> Records;
    };

    // Source of the current time for Build's header date; an empty function means the system clock.
    using tClock = std::function<std::chrono::system_clock::time_point()>;

    static constexpr std::uint8_t kTextSection = 0;
    static constexpr std::uint8_t kProbeTableSection = 1;
    static constexpr std::uint8_t kSearchProbesSection = 2;
    static constexpr std::uint8_t kMeasurementProbesSection = 3;
    static constexpr std::uint8_t kNormalizationSection = 4;
    static constexpr std::uint8_t kPhysicalInformationSection = 5;

    static constexpr std::size_t kHeaderV1Size = 29;
    static constexpr std::size_t kHeaderV2Size = 17;
    // A section-5 list with more values than this is refused by the reader (and so by Build).
    static constexpr std::size_t kMaxPhysicalListSize = 128;
    // The largest image that can be read back: the main unit returns it as a definite-length
    // block ("#5", five length digits, the data) followed by ";1\n", and the driver's reply
    // buffer holds 65535 bytes. Build and the driver's write refuse anything larger, which could
    // be written but never read again.
    static constexpr std::size_t kMaxImageSize = 65535 - 7 - 3;

    // The image [begin, end) is not copied: it must outlive the codec.
    CRQ7310PeripheralROM(const std::uint8_t* begin, const std::uint8_t* end);
    explicit CRQ7310PeripheralROM(const std::vector<std::uint8_t>& image);
    CRQ7310PeripheralROM(std::vector<std::uint8_t>&&) = delete;  // would dangle
    CRQ7310PeripheralROM(const CRQ7310PeripheralROM&) = delete;
    CRQ7310PeripheralROM& operator=(const CRQ7310PeripheralROM&) = delete;

    // ---- Header and directory -------------------------------------------------------------
    // Reads the header and the directory. False for an image shorter than 2 bytes, a version-1
    // or version-2 header that is truncated or whose check byte is wrong, or a directory that
    // does not fit. Any other version parses as true with version 0 and an empty directory.
    bool Parse();
    // 0 (none or unknown), 1 or 2, as found by the last Parse.
    int HeaderVersion() const { return m_Version; }
    const sROMHeader& HeaderV1() const { return m_HeaderV1; }
    const sROMHeaderV2& HeaderV2() const { return m_HeaderV2; }
    // The version-1 header's identity; false for any other version.
    bool GetIdentity(sROMIdentity& identity) const;
    // The directory's offset of the section; false and offset 0 when the id is absent.
    bool FindSection(std::uint8_t sectionId, std::uint16_t& offset) const;

    // ---- Section readers -------------------------------------------------------------------
    // Each reads at an offset that FindSection gave and fails on anything that does not fit in
    // the image. On failure the output is left as it was (except for the set, see below).
    bool ReadTextSection(std::uint16_t offset, sROMTextSection& section) const;
    // Fails unless the version is 2, and when an entry's PhysicalIndex does not name a record of
    // the image's section 5 (also when the directory has no section 5).
    bool ReadProbeTableSection(std::uint16_t offset, sROMProbeTable& table) const;
    // Sections 2 and 3: the list is replaced.
    bool ReadByteListSection(std::uint16_t offset, std::vector<std::uint8_t>& bytes) const;
    // Fails unless the version is 2.
    bool ReadNormalizationSection(std::uint16_t offset, sROMNormalization& normalization) const;
    // Appends the records; fails on the first record whose version is not 1, that does not fit
    // or that has a list over kMaxPhysicalListSize. That record is dropped, earlier ones stay.
    bool ReadPhysicalInformationSet(std::uint16_t offset, sPwPhysicalInformationSet& set) const;

    // ---- Building --------------------------------------------------------------------------
    // Builds a complete version-1 image (sections 0 to 5, Field2 8192, today's UTC date from
    // the clock). Refuses, returning false with an empty image, whatever the format cannot hold
    // or a reader would reject: a 1-byte count over 255, a text over 65535 bytes, a section-5
    // list over kMaxPhysicalListSize, a PhysicalIndex beyond the records, an image over
    // kMaxImageSize bytes. The versions stored in the records are ignored: sections 1 and 4 are written with
    // version 2, section-5 records with version 1.
    static bool Build(std::vector<std::uint8_t>& image, const sROMIdentity& identity,
                      const sROMTextSection& texts, const sROMProbeTable& probeTable,
                      const std::vector<std::uint8_t>& searchProbes,
                      const std::vector<std::uint8_t>& measurementProbes,
                      const sROMNormalization& normalization,
                      const sPwPhysicalInformationSet& physicalInformation,
                      const tClock& clock = tClock());

    // The probe-array type of an identity's model code: 8230 KVB8230, 8330 KVB8330, any other
    // code none (kNoProbeArray).
    static CInstrumentCatalog::eProbeArrayType ProbeArrayType(std::uint16_t model);

    // The UTC date of a time point in the "%F" form (YYYY-MM-DD), as the image stores dates.
    static std::string FormatDate(std::chrono::system_clock::time_point when);

private:
    const std::uint8_t* m_Begin;
    const std::uint8_t* m_End;
    std::map<std::uint8_t, std::uint16_t> m_Directory;
    int m_Version = 0;
    sROMHeader m_HeaderV1;
    sROMHeaderV2 m_HeaderV2;
};

}  // namespace Instrument
}  // namespace VQL

#endif
