#pragma once

#include "CInstrumentCatalog.h"
#include "CVariable.h"
#include "ParsedResource.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace VQL {

// The 12 variables between the instrument manager and its two controllers. A member of the
// manager, shared by reference with the controllers; the controllers' events reach the manager
// as snapshot notifications, the manager tells the remote-box controller whether the instrument
// is operating.
class CKVBManagerCatalog
{
public:
    enum eControllerState : std::int32_t
    {
        kIdle = 0,           // stopped; no work thread runs
        kScanResources = 1,  // scanning the VISA resources for instruments
        kScanPA = 2,         // connected, scanning for a probe array
        kSearch = 3,         // running a field search
        kMeasure = 4         // running a measurement
    };

    // Codes of sControllerError.
    enum eControllerErrorCode : std::int32_t
    {
        kSoftwareError = 1,    // a precondition or software error
        kInstrumentError = 2,  // instrument communication or script
        kPAError = 3           // probe-array memory
    };

    // What the controller found on the probe array.
    struct sControllerPAInfo
    {
        CInstrumentCatalog::sProbeArrayInformation Info;
        std::vector<std::uint8_t> ChannelAddress;  // address bytes of the main-unit channel of the array

        sControllerPAInfo() = default;
        sControllerPAInfo(CInstrumentCatalog::sProbeArrayInformation info, std::vector<std::uint8_t> channelAddress)
            : Info(std::move(info)), ChannelAddress(std::move(channelAddress))
        {
        }
    };

    // A failure of the controller; also thrown and caught as an exception inside its handlers.
    struct sControllerError
    {
        std::int32_t Code = kInstrumentError;  // eControllerErrorCode
        std::string Message;
        std::string Location;  // source path, ':' and line number

        sControllerError() = default;
        sControllerError(std::int32_t code, std::string message, std::string location)
            : Code(code), Message(std::move(message)), Location(std::move(location))
        {
        }
    };

    template <typename T>
    using CVariable = InstrumentCatalogInterface::CVariable<T>;

    CVariable<eControllerState> ControllerState;                          //  1 controller -> manager
    CVariable<Instrument::CParsedResourceList> ResourceList;              //  2 controller -> manager
    CVariable<sControllerPAInfo> PAInfo;                                  //  3 controller -> manager
    CVariable<std::uint8_t> SearchProgress;                               //  4 controller -> manager, percent
    CVariable<CInstrumentCatalog::sSearchResult> SearchResult;            //  5 controller -> manager
    CVariable<CInstrumentCatalog::sMeasurementResults> MeasurementResults;//  6 controller -> manager
    CVariable<sControllerError> ControllerError;                          //  7 controller -> manager
    CVariable<CInstrumentCatalog::sLogMessage> LogMessage;                //  8 controller -> manager
    CVariable<bool> RBStart;                                              //  9 controller -> manager
    CVariable<bool> InstrumentOperating;                                  // 10 manager -> remote-box controller
    CVariable<bool> RemoteBoxEvent1;                                      // 11 remote box flag 0x2; nobody subscribes
    CVariable<bool> RemoteBoxEvent3;                                      // 12 remote box flag 0x8; nobody subscribes

    CKVBManagerCatalog() = default;
    CKVBManagerCatalog(const CKVBManagerCatalog&) = delete;
    CKVBManagerCatalog& operator=(const CKVBManagerCatalog&) = delete;
};

} // namespace VQL
