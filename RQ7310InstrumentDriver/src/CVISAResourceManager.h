#pragma once

#include "ParsedResource.h"

#include <visa.h>

#include <mutex>
#include <string>
#include <vector>

namespace VQL {
namespace Instrument {

// The default VISA resource-manager session and the resource search. Shared by the instrument
// manager, its controller and the remote-box controller: every operation runs under one plain
// mutex, so searches from different threads run one after the other. Nothing throws.
class CVISAResourceManager {
public:
    CVISAResourceManager();
    virtual ~CVISAResourceManager();

    CVISAResourceManager(const CVISAResourceManager&) = delete;
    CVISAResourceManager& operator=(const CVISAResourceManager&) = delete;

    // Opens the default resource manager; false (no VISA call) when it is already open.
    bool Initialize();

    // Resources matching a VISA expression ("?*" for all), each parsed with viParseRsrcEx.
    // Nothing found is a success with an empty list; the list is emptied in every case and
    // keeps the records found so far on failure.
    bool FindResources(CParsedResourceList& resources, const std::string& expression);
    // The same search, resource strings only.
    bool FindResourceNames(std::vector<std::string>& names, const std::string& expression);

    ViSession GetSession();
    ViStatus GetLastStatus();

    // VISA's text for a status (empty when VISA has none).
    static std::string StatusDescription(ViSession session, ViStatus status);

private:
    bool l_Find(const std::string& expression, CParsedResourceList* resources,
                std::vector<std::string>* names);

    std::mutex m_Mutex;
    ViSession m_Session = 0;
    ViStatus m_LastStatus = VI_SUCCESS;
};

}  // namespace Instrument
}  // namespace VQL
