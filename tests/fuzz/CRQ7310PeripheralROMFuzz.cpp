// Fuzzes the probe-array memory image codec: parsing and every section reader on arbitrary bytes
// (ASan reports any read outside the image), and the round trip of whatever reads completely:
// the image built from the records read must read back to records that build the same image.
#include "CRQ7310PeripheralROM.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

using VQL::Instrument::CRQ7310PeripheralROM;
using Bytes = std::vector<std::uint8_t>;

namespace {

std::chrono::system_clock::time_point FixedNow() {
    return std::chrono::system_clock::time_point(std::chrono::hours(24 * 20000));
}

struct Contents {
    VQL::Instrument::sROMIdentity identity;
    VQL::Instrument::sROMTextSection texts;
    VQL::Instrument::sROMProbeTable table;
    Bytes search, measurement;
    VQL::Instrument::sROMNormalization normalization;
    CRQ7310PeripheralROM::sPwPhysicalInformationSet physical;
};

// Reads what a normalization write reads; false unless all of it is there.
bool ReadAll(const Bytes& image, Contents& c) {
    CRQ7310PeripheralROM rom(image);
    std::uint16_t off[6];
    if (!rom.Parse() || !rom.GetIdentity(c.identity)) return false;
    for (std::uint8_t id = 0; id < 6; ++id) {
        if (!rom.FindSection(id, off[id])) return false;
    }
    return rom.ReadTextSection(off[0], c.texts) && rom.ReadProbeTableSection(off[1], c.table) &&
           rom.ReadByteListSection(off[2], c.search) && rom.ReadByteListSection(off[3], c.measurement) &&
           rom.ReadNormalizationSection(off[4], c.normalization) &&
           rom.ReadPhysicalInformationSet(off[5], c.physical);
}

bool Build(const Contents& c, Bytes& image) {
    return CRQ7310PeripheralROM::Build(image, c.identity, c.texts, c.table, c.search, c.measurement,
                                       c.normalization, c.physical, FixedNow);
}

void Examine(const Bytes& image) {
    CRQ7310PeripheralROM rom(image);
    if (rom.Parse()) {
        // Every reader at every offset the directory names, whatever section it claims to be.
        for (int id = 0; id < 256; ++id) {
            std::uint16_t offset = 0;
            if (!rom.FindSection(static_cast<std::uint8_t>(id), offset)) continue;
            VQL::Instrument::sROMTextSection texts;
            VQL::Instrument::sROMProbeTable table;
            Bytes list;
            VQL::Instrument::sROMNormalization normalization;
            CRQ7310PeripheralROM::sPwPhysicalInformationSet set;
            rom.ReadTextSection(offset, texts);
            rom.ReadProbeTableSection(offset, table);
            rom.ReadByteListSection(offset, list);
            rom.ReadNormalizationSection(offset, normalization);
            rom.ReadPhysicalInformationSet(offset, set);
        }
    }

    Contents read;
    Bytes built;
    if (!ReadAll(image, read) || !Build(read, built)) return;
    Contents again;
    Bytes rebuilt;
    if (!ReadAll(built, again) || !Build(again, rebuilt) || rebuilt != built) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Bytes image(data, data + size);
    Examine(image);

    // The same bytes with the header's check byte made right, so that mutations reach the
    // directory and the sections instead of stopping at the header.
    if (size >= 2 && image[0] == 0 && (image[1] == 1 || image[1] == 2)) {
        const std::size_t headerSize = image[1] == 1 ? CRQ7310PeripheralROM::kHeaderV1Size
                                                      : CRQ7310PeripheralROM::kHeaderV2Size;
        if (size >= headerSize) {
            Bytes fixed = image;
            std::uint8_t x = 0;
            for (std::size_t i = 0; i + 1 < headerSize; ++i) x ^= fixed[i];
            fixed[headerSize - 1] = x;
            if (fixed != image) Examine(fixed);
        }
    }
    return 0;
}
