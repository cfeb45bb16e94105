// Probe-array detection and configuration scripts of CKVBController: the probe-array tick that
// reports remote starts, watches the main unit's channels and reads the probe array's memory
// image when they change, and the script that configures the main unit for that probe array.
#include "CKVBController.h"

#include "CException.h"
#include "CRQ7310PeripheralROM.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace VQL {

namespace {

using Instrument::CRQ7310PeripheralROM;

// Remote start latched by the main unit in its :STAT:OPER:BIT12 event register.
constexpr std::uint16_t kRemoteStartBit = 0x80;

// The script of one probe array: model code (at least 4 digits), "_", serial number (at least 8
// digits), ".scs". Both are numbers, so the name can never leave the script folder.
std::string ScriptFileName(std::uint16_t modelCode, std::uint32_t serialNumber)
{
    char name[64];
    std::snprintf(name, sizeof name, "%04u_%08lu.scs", static_cast<unsigned>(modelCode),
                  static_cast<unsigned long>(serialNumber));
    return name;
}

// Folder and file name joined with '/'. An empty folder names no custom script at all (it must
// not become the file system's root).
std::string JoinPath(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return std::string();
    if (folder.back() == '/' || folder.back() == '\\')
        return folder + name;
    return folder + '/' + name;
}

// The lines of a script, in order: a line ends at a line feed, and a carriage return right before
// it is dropped; the last line needs no line end. Empty lines are lines too.
std::vector<std::string> ScriptLines(std::istream& stream)
{
    const std::string content((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < content.size())
    {
        std::size_t end = content.find('\n', start);
        if (end == std::string::npos)
        {
            lines.push_back(content.substr(start));
            break;
        }
        std::size_t lineEnd = end;
        if (lineEnd > start && content[lineEnd - 1] == '\r')
            --lineEnd;
        lines.push_back(content.substr(start, lineEnd - start));
        start = end + 1;
    }
    return lines;
}

// Everything one probe-array detection reads from the memory image.
struct sProbeArrayImage
{
    Instrument::sROMIdentity Identity;
    Instrument::sROMNormalization Normalization;
    std::vector<std::uint8_t> SearchProbes;
    std::vector<std::uint8_t> MeasurementProbes;
    Instrument::sROMProbeTable ProbeTable;
    CRQ7310PeripheralROM::sPwPhysicalInformationSet PhysicalInformation;
    Instrument::sROMTextSection Texts;
};

// Reads the image in the order the detection needs it; false when the image, its identity or one
// of the six sections is missing or unreadable, or when a probe names a physical record that the
// image does not hold.
bool ReadProbeArrayImage(const std::vector<std::uint8_t>& bytes, sProbeArrayImage& image)
{
    CRQ7310PeripheralROM rom(bytes);
    std::uint16_t offset = 0;
    if (!rom.Parse() || !rom.GetIdentity(image.Identity))
        return false;
    if (!rom.FindSection(CRQ7310PeripheralROM::kNormalizationSection, offset) ||
        !rom.ReadNormalizationSection(offset, image.Normalization))
        return false;
    if (!rom.FindSection(CRQ7310PeripheralROM::kSearchProbesSection, offset) ||
        !rom.ReadByteListSection(offset, image.SearchProbes))
        return false;
    if (!rom.FindSection(CRQ7310PeripheralROM::kMeasurementProbesSection, offset) ||
        !rom.ReadByteListSection(offset, image.MeasurementProbes))
        return false;
    if (!rom.FindSection(CRQ7310PeripheralROM::kProbeTableSection, offset) ||
        !rom.ReadProbeTableSection(offset, image.ProbeTable))
        return false;
    if (!rom.FindSection(CRQ7310PeripheralROM::kPhysicalInformationSection, offset) ||
        !rom.ReadPhysicalInformationSet(offset, image.PhysicalInformation))
        return false;
    if (!rom.FindSection(CRQ7310PeripheralROM::kTextSection, offset) || !rom.ReadTextSection(offset, image.Texts))
        return false;
    for (const Instrument::sROMProbeEntry& entry : image.ProbeTable.Entries)
    {
        if (entry.PhysicalIndex >= image.PhysicalInformation.Records.size())
            return false;
    }
    return true;
}

bool IsDefault(const CInstrumentCatalog::sProbeArrayInformation& info)
{
    return info.Type == CInstrumentCatalog::kNoProbeArray && info.SerialNumber.empty() && info.Description.empty() &&
           info.NormalizationDate.empty() && info.ProbeList.empty();
}

} // namespace

void CKVBController::l_ScanPA()
{
    l_Trace("VQL::CKVBController::l_ScanPA", VQL_LOCATION);

    // Only a probe array that was published is withdrawn: a main unit without one publishes
    // nothing at every further change of its channels.
    auto withdrawProbeArray = [this] {
        if (IsDefault(m_PAInformation))
            return;
        m_PAInformation = CInstrumentCatalog::sProbeArrayInformation();
        m_PAInfoControl.Set(CKVBManagerCatalog::sControllerPAInfo(m_PAInformation, Instrument::tChannel()));
    };

    // A tick that got through, asked for after a failed run: kScanPA once more says that the
    // unit answers again.
    auto confirm = [this] {
        if (!m_ConfirmPending.exchange(false))
            return;
        l_SetState(CKVBManagerCatalog::kScanPA);
    };

    bool channelsCompared = false;
    try
    {
        if (m_Instrument == nullptr)
            throw sControllerError(CKVBManagerCatalog::kSoftwareError, "Given instrument pointer is null", VQL_LOCATION);

        std::uint16_t events = 0;
        if (!m_Instrument->StatusGet(Instrument::sStatusRegister{Instrument::kStatusOperationBit12, Instrument::kStatusEvent},
                                     events))
            throw sControllerError(CKVBManagerCatalog::kPAError, "Could not read OPER:BIT12 event register", VQL_LOCATION);
        if ((events & kRemoteStartBit) != 0)
            m_RBStartControl.Set(true);

        std::vector<Instrument::sChannelInformation> channels;
        if (!m_Instrument->ChannelsGetList(channels))
            throw sControllerError(CKVBManagerCatalog::kPAError, "Could not retrieve channel list", VQL_LOCATION);
        channelsCompared = true;
        if (channels == m_ChannelList)
        {
            confirm();
            return;
        }

        // The next search or measurement configures the main unit again.
        m_LastAppliedState = l_IdleState();
        m_PAChannel = Instrument::sChannelInformation();
        m_SearchProbeCount = 0;
        m_MeasurementProbeCount = 0;
        m_ConfiguredProbeCount = 0;
        m_ChannelList = channels;

        const Instrument::sChannelInformation* camera = nullptr;
        for (const Instrument::sChannelInformation& channel : m_ChannelList)
        {
            if (channel.ModuleType == Instrument::kCameraPulsed)
            {
                camera = &channel;
                break;
            }
        }
        if (camera == nullptr)
        {
            withdrawProbeArray();
            confirm();
            return;
        }
        m_PAChannel = *camera;

        if (!m_Instrument->ChannelsSelect(Instrument::tChannelList{m_PAChannel.Address}))
            throw sControllerError(CKVBManagerCatalog::kPAError, "Could not select camera", VQL_LOCATION);
        if (!m_Instrument->ParmUnitsSet(m_WorkingUnit))
            throw sControllerError(CKVBManagerCatalog::kPAError, "Could not set units", VQL_LOCATION);
        Instrument::sSearchParms searchParms;
        if (!m_Instrument->ParmSearchGet(searchParms))
            throw sControllerError(CKVBManagerCatalog::kPAError, "Could not retrieve search parms", VQL_LOCATION);

        std::vector<std::uint8_t> bytes;
        if (!m_Instrument->DeviceROMRead(m_PAChannel.Address, bytes))
            throw sControllerError(CKVBManagerCatalog::kPAError, "Could not retrieve PA ROM content", VQL_LOCATION);
        sProbeArrayImage image;
        if (!ReadProbeArrayImage(bytes, image))
            throw sControllerError(CKVBManagerCatalog::kPAError, "Could not parse PA ROM content", VQL_LOCATION);

        sControllerError scriptError;
        if (!l_ExecuteConfigurationScript(image.Identity.Model, image.Identity.SerialNumber, scriptError))
            throw scriptError;

        m_SearchProbeCount = static_cast<std::uint8_t>(image.SearchProbes.size());
        m_MeasurementProbeCount = static_cast<std::uint8_t>(image.MeasurementProbes.size());

        CInstrumentCatalog::sProbeArrayInformation info;
        info.Type = CRQ7310PeripheralROM::ProbeArrayType(image.Identity.Model);
        info.SerialNumber = std::to_string(image.Identity.SerialNumber);
        info.Description = image.Texts.Description;
        info.NormalizationDate = image.Normalization.Date;
        info.FreqMin = image.Normalization.Value[0] / 1000000.0;
        info.FreqCentral = image.Normalization.Value[1] / 1000000.0;
        info.FreqMax = image.Normalization.Value[2] / 1000000.0;
        info.GyroRatio = image.Normalization.Value[3] / 1000000.0;
        info.ProbeList.clear();
        for (std::size_t k = 0; k < image.ProbeTable.Entries.size(); ++k)
        {
            const Instrument::sPwPhysicalInformation& record =
                image.PhysicalInformation.Records[image.ProbeTable.Entries[k].PhysicalIndex];
            CInstrumentCatalog::sProbeInformation probe;
            probe.ProbeNumber = static_cast<std::uint8_t>(k + 1);
            probe.FreqMin = record.Values[0] / 1000000.0;
            probe.FreqMax = record.Values[1] / 1000000.0;
            info.ProbeList.push_back(probe);
        }
        m_PAInformation = info;
        m_PAInfoControl.Set(CKVBManagerCatalog::sControllerPAInfo(m_PAInformation, m_PAChannel.Address));
        confirm();
    }
    catch (const sControllerError& error)
    {
        sControllerError published = error;
        if (error.Code >= CKVBManagerCatalog::kPAError)
        {
            std::string identification;
            if (m_Instrument == nullptr || !m_Instrument->GetIdentification(identification))
            {
                published = sControllerError(CKVBManagerCatalog::kInstrumentError, kNotResponding, VQL_LOCATION);
                m_UnitSilent = true;
            }
        }
        // A failure before the channels were compared says nothing about them: the next tick that
        // gets through reads the probe array again (it is withdrawn below). A probe array whose
        // reading failed is read again only when the channels change, and is not offered for a
        // run in the meantime.
        if (!channelsCompared)
            m_ChannelList.clear();
        m_PAChannel = Instrument::sChannelInformation();
        m_SearchProbeCount = 0;
        m_MeasurementProbeCount = 0;
        m_ConfiguredProbeCount = 0;
        l_SendError(published);
        withdrawProbeArray();
    }
}

bool CKVBController::l_ExecuteConfigurationScript(std::uint16_t modelCode, std::uint32_t serialNumber,
                                                  sControllerError& error)
{
    l_Trace("VQL::CKVBController::l_ExecuteConfigurationScript", VQL_LOCATION);
    try
    {
        const std::string customPath = JoinPath(m_CustomScriptFolder, ScriptFileName(modelCode, serialNumber));
        std::ifstream file;
        if (!customPath.empty())
            file.open(customPath, std::ios::in | std::ios::binary);
        if (file.is_open())
        {
            l_SendLogMessage(CInstrumentCatalog::kLogInfo, "Custom command script file loaded: " + customPath, VQL_LOCATION);
        }
        else
        {
            if (!m_DefaultScriptPath.empty())
                file.open(m_DefaultScriptPath, std::ios::in | std::ios::binary);
            if (!file.is_open())
                throw sControllerError(CKVBManagerCatalog::kInstrumentError, "Could not open Command Script File", VQL_LOCATION);
            l_SendLogMessage(CInstrumentCatalog::kLogInfo, "Default command script file loaded: " + m_DefaultScriptPath,
                             VQL_LOCATION);
        }
        const std::vector<std::string> lines = ScriptLines(file);
        file.close();

        // Every line is one command as it stands; the empty ones too.
        for (const std::string& line : lines)
        {
            if (!m_Instrument->SendCommand(line))
                throw sControllerError(CKVBManagerCatalog::kInstrumentError, "Could not write command from script", VQL_LOCATION);
        }
        return true;
    }
    catch (const sControllerError& failure)
    {
        l_SendLogMessage(CInstrumentCatalog::kLogWarning,
                         "Command script file could be (or not entirely) run. Some instrument parameters may not be set.",
                         VQL_LOCATION);
        error = failure;
        return false;
    }
}

} // namespace VQL
