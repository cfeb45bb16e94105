/*
 * Owns the default VISA resource manager session, which instruments use to open theirs, and
 * searches it for resources. Initialize must succeed before a search or an Open can work. Both
 * public searches empty the caller's list and share l_Find, which holds the mutex for the whole
 * walk through the matches; the destructor closes the session.
 */
#include "CVISAResourceManager.h"

#include "CLockGuard.h"

namespace VQL {
namespace Instrument {

using Guard = Synchronization::CLockGuard<std::mutex>;

namespace {

// VISA asks for 256-character buffers; one spare zero byte guards against a library that
// fills all of them.
constexpr std::size_t kTextBuffer = VI_FIND_BUFLEN + 1;

std::string FromBuffer(const ViChar* text) {
    std::size_t n = 0;
    // The bound comes first, so text that fills the buffer without a terminator ends after
    // VI_FIND_BUFLEN characters.
    while (n < VI_FIND_BUFLEN && text[n] != '\0') {
        ++n;
    }
    return std::string(text, n);
}

}  // namespace

CVISAResourceManager::CVISAResourceManager() = default;

CVISAResourceManager::~CVISAResourceManager() {
    try {
        Guard guard(&m_Mutex);
        if (m_Session != 0) {
            m_LastStatus = viClose(m_Session);
            m_Session = 0;
        }
    } catch (...) {
    }
}

bool CVISAResourceManager::Initialize() {
    try {
        Guard guard(&m_Mutex);
        if (m_Session != 0) {
            // Unlike CVISAInstrument::Open, a repeated call gives false; the open session and
            // m_LastStatus stay as they are.
            return false;
        }
        ViSession session = 0;
        m_LastStatus = viOpenDefaultRM(&session);
        if (m_LastStatus != VI_SUCCESS) {
            m_Session = 0;
            return false;
        }
        m_Session = session;
        return true;
    } catch (...) {
        return false;
    }
}

bool CVISAResourceManager::FindResources(CParsedResourceList& resources,
                                         const std::string& expression) {
    try {
        resources.clear();
        return l_Find(expression, &resources, nullptr);
    } catch (...) {
        return false;
    }
}

bool CVISAResourceManager::FindResourceNames(std::vector<std::string>& names,
                                             const std::string& expression) {
    try {
        names.clear();
        return l_Find(expression, nullptr, &names);
    } catch (...) {
        return false;
    }
}

// Callers pass exactly one non-null list, and that choice decides whether matches are parsed or
// only named. Entries stored before a failure stay in the list, so a false result can come with a
// partial one.
bool CVISAResourceManager::l_Find(const std::string& expression, CParsedResourceList* resources,
                                  std::vector<std::string>* names) {
    Guard guard(&m_Mutex);
    ViFindList findList = 0;
    ViUInt32 count = 0;
    ViChar current[kTextBuffer] = {};
    m_LastStatus = viFindRsrc(m_Session, expression.c_str(), &findList, &count, current);
    // No match is a valid answer: true with an empty list.
    if (m_LastStatus == VI_ERROR_RSRC_NFOUND) {
        return true;
    }
    if (m_LastStatus != VI_SUCCESS) {
        return false;
    }

    bool result = true;
    // The count bounds the loop: a library that keeps answering viFindNext cannot hold the
    // mutex for ever.
    while (count > 0 && m_LastStatus == VI_SUCCESS) {
        const std::string name = FromBuffer(current);
        if (resources != nullptr) {
            ViUInt16 type = 0;
            ViUInt16 number = 0;
            ViChar resourceClass[kTextBuffer] = {};
            ViChar expanded[kTextBuffer] = {};
            ViChar alias[kTextBuffer] = {};
            m_LastStatus = viParseRsrcEx(m_Session, current, &type, &number, resourceClass,
                                         expanded, alias);
            // Ends the search early but still as a success, with the entries gathered so far.
            if (m_LastStatus == VI_ERROR_RSRC_NFOUND) {
                break;
            }
            if (m_LastStatus != VI_SUCCESS) {
                result = false;
                break;
            }
            resources->emplace_back(name, static_cast<std::int32_t>(type),
                                    static_cast<std::int32_t>(number), FromBuffer(resourceClass),
                                    FromBuffer(expanded), FromBuffer(alias));
        } else {
            names->push_back(name);
        }
        --count;
        // viFindRsrc already delivered the first match, so each pass stores one and fetches the
        // next. With 3 matches the third fetch reports VI_ERROR_RSRC_NFOUND, which is the normal
        // end and remains in m_LastStatus after a successful search.
        m_LastStatus = viFindNext(findList, current);
        if (m_LastStatus == VI_ERROR_RSRC_NFOUND) {
            break;
        }
        if (m_LastStatus != VI_SUCCESS) {
            result = false;
            break;
        }
    }
    if (findList != 0) {
        // The close status is not stored, so m_LastStatus still tells how the search ended.
        viClose(findList);
    }
    return result;
}

ViSession CVISAResourceManager::GetSession() {
    Guard guard(&m_Mutex);
    return m_Session;
}

ViStatus CVISAResourceManager::GetLastStatus() {
    Guard guard(&m_Mutex);
    return m_LastStatus;
}

std::string CVISAResourceManager::StatusDescription(ViSession session, ViStatus status) {
    try {
        ViChar text[kTextBuffer] = {};
        // VISA errors are negative and warnings positive, so text that comes with a warning is
        // still returned. This status stays out of m_LastStatus, and the mutex is not needed
        // because no member is touched.
        if (viStatusDesc(session, status, text) < VI_SUCCESS) {
            return {};
        }
        return FromBuffer(text);
    } catch (...) {
        return {};
    }
}

}  // namespace Instrument
}  // namespace VQL
