// Normalization requests of CKVBManager: the per-probe corrections read from and written to the
// main unit's working memory (RAM) and the probe array's memory image (ROM, section 4).
//
// The user interface's values are in MHz; the main unit and the memory image hold them in Hz.
// Both conversions are made in single precision, as the values are stored.
#include "CKVBManager.h"

#include "CException.h"
#include "CRQ7310PeripheralROM.h"

#include <chrono>
#include <cstring>

namespace VQL {

namespace {

using Instrument::CRQ7310PeripheralROM;

constexpr float kToStored = 1000000.0F;
constexpr float kFromStored = 0.000001F;

std::vector<float> Scaled(const std::vector<float>& values, float factor)
{
    std::vector<float> scaled;
    scaled.reserve(values.size());
    for (float value : values)
        scaled.push_back(value * factor);
    return scaled;
}

template <typename T>
bool SameBits(const T& a, const T& b)
{
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

template <typename T>
bool SameBits(const std::vector<T>& a, const std::vector<T>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        if (!SameBits(a[i], b[i]))
            return false;
    }
    return true;
}

// Every record of one memory image, as the section readers give them.
struct sImageRecords
{
    Instrument::sROMIdentity Identity;
    Instrument::sROMTextSection Texts;
    Instrument::sROMProbeTable ProbeTable;
    std::vector<std::uint8_t> SearchProbes;
    std::vector<std::uint8_t> MeasurementProbes;
    Instrument::sROMNormalization Normalization;
    CRQ7310PeripheralROM::sPwPhysicalInformationSet PhysicalInformation;
};

// The identity and sections 0 to 5 of a parsed image, in this order; false at the first one that
// is missing or unreadable (a version-2 header has no identity).
bool ReadRecords(const CRQ7310PeripheralROM& rom, sImageRecords& records)
{
    std::uint16_t offset = 0;
    return rom.GetIdentity(records.Identity) &&
           rom.FindSection(CRQ7310PeripheralROM::kTextSection, offset) && rom.ReadTextSection(offset, records.Texts) &&
           rom.FindSection(CRQ7310PeripheralROM::kProbeTableSection, offset) &&
           rom.ReadProbeTableSection(offset, records.ProbeTable) &&
           rom.FindSection(CRQ7310PeripheralROM::kSearchProbesSection, offset) &&
           rom.ReadByteListSection(offset, records.SearchProbes) &&
           rom.FindSection(CRQ7310PeripheralROM::kMeasurementProbesSection, offset) &&
           rom.ReadByteListSection(offset, records.MeasurementProbes) &&
           rom.FindSection(CRQ7310PeripheralROM::kNormalizationSection, offset) &&
           rom.ReadNormalizationSection(offset, records.Normalization) &&
           rom.FindSection(CRQ7310PeripheralROM::kPhysicalInformationSection, offset) &&
           rom.ReadPhysicalInformationSet(offset, records.PhysicalInformation);
}

// Field by field, numbers bit for bit (a NaN stored in the image reads back as the same NaN).
bool SameRecords(const sImageRecords& a, const sImageRecords& b)
{
    const auto& ia = a.Identity;
    const auto& ib = b.Identity;
    if (ia.Field0 != ib.Field0 || ia.Field1 != ib.Field1 || ia.Model != ib.Model || ia.SerialNumber != ib.SerialNumber ||
        ia.Field4 != ib.Field4)
        return false;
    if (a.Texts.Text != b.Texts.Text || a.Texts.Description != b.Texts.Description)
        return false;
    if (a.ProbeTable.Version != b.ProbeTable.Version || a.ProbeTable.Value != b.ProbeTable.Value ||
        a.ProbeTable.Entries.size() != b.ProbeTable.Entries.size())
        return false;
    for (std::size_t i = 0; i < a.ProbeTable.Entries.size(); ++i)
    {
        if (a.ProbeTable.Entries[i].Raw != b.ProbeTable.Entries[i].Raw ||
            a.ProbeTable.Entries[i].PhysicalIndex != b.ProbeTable.Entries[i].PhysicalIndex)
            return false;
    }
    if (a.SearchProbes != b.SearchProbes || a.MeasurementProbes != b.MeasurementProbes)
        return false;
    const auto& na = a.Normalization;
    const auto& nb = b.Normalization;
    if (na.Version != nb.Version || na.Date != nb.Date || !SameBits(na.Table, nb.Table))
        return false;
    for (std::size_t i = 0; i < na.Value.size(); ++i)
    {
        if (!SameBits(na.Value[i], nb.Value[i]))
            return false;
    }
    const auto& pa = a.PhysicalInformation.Records;
    const auto& pb = b.PhysicalInformation.Records;
    if (pa.size() != pb.size())
        return false;
    for (std::size_t i = 0; i < pa.size(); ++i)
    {
        if (pa[i].Byte != pb[i].Byte || pa[i].Lists != pb[i].Lists)
            return false;
        for (std::size_t j = 0; j < pa[i].Values.size(); ++j)
        {
            if (!SameBits(pa[i].Values[j], pb[i].Values[j]))
                return false;
        }
    }
    return true;
}

} // namespace

void CKVBManager::l_NewNormalizationRequest(const sNormalization& request)
{
    l_Trace("VQL::CKVBManager::l_NewNormalizationRequest", VQL_LOCATION);
    l_TraceText(CInstrumentCatalog::NormalizationToString(request), VQL_LOCATION);
    // With the controller's thread joined this thread is the driver object's only user.
    l_StopController();
    try
    {
        if (!m_Instrument)
            throw CException<CKVBManager>("No device connected", VQL_LOCATION);
        const Instrument::tChannel channel = m_PAChannelAddress;
        auto publish = [this](std::int32_t access, const std::vector<float>& values) {
            sNormalization result;
            result.Access = access;
            result.Values = values;
            m_NormalizationResult.Set(result);
        };
        auto readImage = [this, &channel] {
            std::vector<std::uint8_t> image;
            if (!m_Instrument->DeviceROMRead(channel, image))
                throw CException<CKVBManager>("Cannot retrieve device ROM", VQL_LOCATION);
            return image;
        };

        switch (request.Access)
        {
        case CInstrumentCatalog::kReadRAM:
        {
            std::vector<float> stored;
            if (!m_Instrument->NormalizationGet(channel, stored))
                throw CException<CKVBManager>("Cannot retrieve normalization table", VQL_LOCATION);
            publish(CInstrumentCatalog::kReadRAM, Scaled(stored, kFromStored));
            break;
        }
        case CInstrumentCatalog::kReadROM:
        {
            const std::vector<std::uint8_t> image = readImage();
            CRQ7310PeripheralROM rom(image);
            if (!rom.Parse())
                throw CException<CKVBManager>("Cannot parse device ROM", VQL_LOCATION);
            std::uint16_t offset = 0;
            Instrument::sROMNormalization normalization;
            if (!rom.FindSection(CRQ7310PeripheralROM::kNormalizationSection, offset) ||
                !rom.ReadNormalizationSection(offset, normalization))
                throw CException<CKVBManager>("Invalid device ROM", VQL_LOCATION);
            publish(CInstrumentCatalog::kReadROM, Scaled(normalization.Table, kFromStored));
            break;
        }
        case CInstrumentCatalog::kWriteRAM:
        {
            if (!m_Instrument->NormalizationSet(channel, Scaled(request.Values, kToStored)))
                throw CException<CKVBManager>("Cannot set normalization table in RAM", VQL_LOCATION);
            // The acknowledgement tells the user interface that the table is committed.
            publish(CInstrumentCatalog::kWriteRAM, request.Values);
            break;
        }
        case CInstrumentCatalog::kWriteROM:
        {
            const std::vector<std::uint8_t> image = readImage();
            CRQ7310PeripheralROM rom(image);
            if (!rom.Parse())
                throw CException<CKVBManager>("Cannot parse device ROM", VQL_LOCATION);
            sImageRecords records;
            if (!ReadRecords(rom, records))
                throw CException<CKVBManager>("Invalid device ROM", VQL_LOCATION);

            // One time for the section's date and the header's, even across midnight.
            const auto now = std::chrono::system_clock::now();
            records.Normalization.Date = CRQ7310PeripheralROM::FormatDate(now);
            records.Normalization.Table = Scaled(request.Values, kToStored);

            std::vector<std::uint8_t> rebuilt;
            if (!CRQ7310PeripheralROM::Build(rebuilt, records.Identity, records.Texts, records.ProbeTable,
                                             records.SearchProbes, records.MeasurementProbes, records.Normalization,
                                             records.PhysicalInformation, [now] { return now; }))
                throw CException<CKVBManager>("Cannot write device ROM", VQL_LOCATION);

            // The probe array keeps what is written here; an image that does not read back to the
            // very records it was built from is never written.
            CRQ7310PeripheralROM check(rebuilt);
            sImageRecords readBack;
            if (!check.Parse() || !ReadRecords(check, readBack) || !SameRecords(records, readBack))
                throw CException<CKVBManager>("Cannot write device ROM", VQL_LOCATION);

            if (!m_Instrument->DeviceROMWrite(channel, rebuilt))
                throw CException<CKVBManager>("Cannot write device ROM", VQL_LOCATION);
            publish(CInstrumentCatalog::kWriteROM, request.Values);
            break;
        }
        default:
            throw CException<CKVBManager>("Software error. Unhandled case", VQL_LOCATION);
        }
    }
    catch (const CException<CKVBManager>& e)
    {
        l_SendError(-1, e.Message(), e.Location());
    }
    // With the same driver object the probe array is read again only when its channels change.
    l_ControllerScanPA();
}

} // namespace VQL
