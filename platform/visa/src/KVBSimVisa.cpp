/*
 * Implements the VISA calls over simulated devices. Each handle maps to a shared Session, which is
 * a resource manager, a find list or an instrument; a call looks up the handle, checks the kind
 * and its arguments, takes a snapshot of the session's I/O settings and passes it to the device.
 * m_mutex guards the handle table and each session's Mutex guards its own changing state. A
 * resource manager must be opened first, and closing it closes the sessions opened through it.
 * Events can be enabled and waited for, but none is ever delivered.
 */
#include "KVBSimVisa.h"

#include "KVBSimBenchRegistry.h"
#include "KVBVisaExpression.h"
#include "KVBVisaResourceName.h"
#include "KVBVisaStatusText.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace KVBSim
{

namespace
{
constexpr ViUInt32 kSpecVersion = 0x00500800;  // VISA 5.8
// VISA packs versions as 12 bits major, 12 bits minor and 8 bits sub-minor, so this value reads as
// 1.2.0.
constexpr ViUInt32 kImplVersion = 0x00100200;
constexpr ViUInt16 kManufacturerId = 0x7E51;
const char* const kManufacturerName = "KVBTool simulated bench";

// Copies at most VI_FIND_BUFLEN - 1 characters and always ends the text, so a caller's buffer must
// have room for the text up to VI_FIND_BUFLEN bytes. A null target is skipped, which lets callers
// leave out results they do not want; ParseRsrc relies on this.
void CopyText(ViChar* out, const std::string& text)
{
    if (out == nullptr)
        return;
    const std::size_t n = std::min<std::size_t>(text.size(), VI_FIND_BUFLEN - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

// Hex id token of a USB resource string (index 1 manufacturer, 2 model code).
ViUInt16 UsbId(const std::string& name, int which)
{
    // Steps over as many separators as the index says: in USB0::0x1234::0x0021::A1::INSTR index 1
    // lands on 0x1234 and index 2 on 0x0021. A name with too few parts gives 0.
    std::size_t start = 0;
    for (int i = 0; i < which; ++i)
    {
        start = name.find("::", start);
        if (start == std::string::npos)
            return 0;
        start += 2;
    }
    // Base 0 lets strtoul take the 0x prefix, and it stops at the colon that follows.
    return static_cast<ViUInt16>(std::strtoul(name.c_str() + start, nullptr, 0));
}

// The serial number is the fourth part, after three separators. It runs to the next separator or,
// if there is none, to the end of the name; a name with fewer parts gives an empty text.
std::string UsbSerial(const std::string& name)
{
    std::size_t start = 0;
    for (int i = 0; i < 3; ++i)
    {
        start = name.find("::", start);
        if (start == std::string::npos)
            return std::string();
        start += 2;
    }
    const std::size_t end = name.find("::", start);
    return name.substr(start, end == std::string::npos ? std::string::npos : end - start);
}
} // namespace

// One type serves the three kinds of handle, so that a single table can hold them all. Found and
// Next belong to find lists; the device, the names, the attributes and the events belong to
// instruments. Device, ResourceName and Parsed are filled in before the session enters the table
// and do not change afterwards, which is why they are read without the Mutex.
struct KVBSimVisa::Session
{
    enum Kind
    {
        kResourceManager,
        kFindList,
        kInstrument,
    };
    Kind Type = kResourceManager;
    ViObject Handle = 0;
    // Stays 0 for a resource manager. Close uses it to find the sessions that must go when their
    // manager is closed.
    ViObject Owner = 0;  // resource manager of a find list or instrument session

    std::mutex Mutex;  // guards the attributes and the find list's position
    ViUInt32 TimeoutMs = 2000;
    ViUInt8 TermChar = '\n';
    bool TermCharEnabled = false;
    bool SendEnd = true;

    std::vector<std::string> Found;
    std::size_t Next = 0;

    bool FileAppend = false;
    // Also guarded by Mutex, as is Closed: a waiting thread tests both under that lock.
    std::set<ViEventType> QueuedEvents;  // event types enabled for the queue mechanism
    bool Closed = false;
    std::condition_variable EventsChanged;  // a wait on the event queue ends early when this fires

    std::shared_ptr<KVBSimDevice> Device;
    // Filled in by the device when it is opened and sent back with each I/O request, so the device
    // can compare it with its own state.
    std::uint64_t Generation = 0;
    std::string ResourceName;
    KVBVisaResourceName Parsed;

    // Copies the settings under the lock, so a transfer works with one consistent set even if
    // another thread changes an attribute meanwhile. Mutex is not recursive, so this must not be
    // called while it is held.
    KVBSimIo Io()
    {
        std::lock_guard<std::mutex> lock(Mutex);
        KVBSimIo io;
        io.Session = Handle;
        io.Generation = Generation;
        io.TimeoutMs = TimeoutMs;
        io.TermCharEnabled = TermCharEnabled;
        io.TermChar = TermChar;
        io.SendEnd = SendEnd;
        return io;
    }
};

KVBSimVisa& KVBSimVisa::Instance()
{
    // Never destroyed: objects of the application that close their sessions from their own
    // destructors may run after this library's static objects are gone.
    static KVBSimVisa* const visa = new KVBSimVisa;
    return *visa;
}

// Hands out shared ownership, so a session that another thread closes stays in memory until the
// calls still using it return.
std::shared_ptr<KVBSimVisa::Session> KVBSimVisa::l_Get(ViObject vi)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_sessions.find(vi);
    return it == m_sessions.end() ? nullptr : it->second;
}

// Looks up a handle that must be an instrument. The status is set on each path, so callers can
// return it unchanged when they get null: VI_ERROR_INV_OBJECT for an unknown handle,
// VI_ERROR_NSUP_OPER for a resource manager or find list.
std::shared_ptr<KVBSimVisa::Session> KVBSimVisa::l_Instrument(ViObject vi, ViStatus& status)
{
    auto session = l_Get(vi);
    if (!session)
    {
        status = VI_ERROR_INV_OBJECT;
        return nullptr;
    }
    if (session->Type != Session::kInstrument)
    {
        status = VI_ERROR_NSUP_OPER;
        return nullptr;
    }
    status = VI_SUCCESS;
    return session;
}

// The instrument session of a transfer to or from a file, with the returned count cleared; null
// with the status set when the session or the file name is unusable.
std::shared_ptr<KVBSimVisa::Session> KVBSimVisa::l_FileTransfer(ViObject vi, ViConstString filename, ViPUInt32 retCnt,
                                                              ViStatus& status)
{
    // Cleared before the checks, so a call that fails early does not leave an old count with the
    // caller.
    if (retCnt != nullptr)
        *retCnt = 0;
    auto session = l_Instrument(vi, status);
    if (session && filename == nullptr)
    {
        status = VI_ERROR_FILE_ACCESS;
        return nullptr;
    }
    return session;
}

ViObject KVBSimVisa::l_Add(const std::shared_ptr<Session>& session)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ViObject handle = m_nextHandle++;
    // Zero is VI_NULL and must not be given out as a handle, so the counter jumps over it when it
    // wraps.
    if (m_nextHandle == 0)
        m_nextHandle = 0x1001;
    session->Handle = handle;
    m_sessions[handle] = session;
    return handle;
}

ViStatus KVBSimVisa::OpenDefaultRM(ViPSession vi)
{
    if (vi == nullptr)
        return VI_ERROR_INV_PARAMETER;
    KVBSimBenchRegistry::Instance().CheckFile();
    auto session = std::make_shared<Session>();
    session->Type = Session::kResourceManager;
    *vi = l_Add(session);
    return VI_SUCCESS;
}

// Collects the resources of plugged devices that match the expression, returns the first one at
// once and keeps the full list behind a find list handle for FindNext. A device with several
// resources can appear several times. Without a handle pointer no list is kept, and the caller
// gets just the count and the first name.
ViStatus KVBSimVisa::FindRsrc(ViSession sesn, ViConstString expr, ViPFindList vi, ViPUInt32 retCnt, ViChar desc[])
{
    if (vi != nullptr)
        *vi = VI_NULL;
    if (retCnt != nullptr)
        *retCnt = 0;
    auto rm = l_Get(sesn);
    if (!rm)
        return VI_ERROR_INV_OBJECT;
    if (rm->Type != Session::kResourceManager)
        return VI_ERROR_NSUP_OPER;
    KVBVisaExpression expression;
    if (expr == nullptr || !expression.Compile(expr))
        return VI_ERROR_INV_EXPR;
    KVBSimBenchRegistry& registry = KVBSimBenchRegistry::Instance();
    registry.CheckFile();
    std::vector<std::string> found;
    for (const auto& device : registry.Devices())
    {
        if (!device->IsPlugged())
            continue;
        for (const std::string& resource : device->Resources())
        {
            if (expression.Matches(resource))
                found.push_back(resource);
        }
    }
    if (found.empty())
        return VI_ERROR_RSRC_NFOUND;
    // The count covers all matches, including the first one returned here.
    if (retCnt != nullptr)
        *retCnt = static_cast<ViUInt32>(found.size());
    CopyText(desc, found.front());
    if (vi != nullptr)
    {
        auto list = std::make_shared<Session>();
        list->Type = Session::kFindList;
        list->Owner = sesn;
        list->Found = std::move(found);
        // Entry 0 has already gone out through desc, so FindNext goes on with entry 1.
        list->Next = 1;
        *vi = l_Add(list);
    }
    return VI_SUCCESS;
}

ViStatus KVBSimVisa::FindNext(ViFindList vi, ViChar desc[])
{
    auto list = l_Get(vi);
    if (!list)
        return VI_ERROR_INV_OBJECT;
    if (list->Type != Session::kFindList)
        return VI_ERROR_NSUP_OPER;
    std::lock_guard<std::mutex> lock(list->Mutex);
    // The position does not move at the end of the list, so further calls give the same answer.
    if (list->Next >= list->Found.size())
        return VI_ERROR_RSRC_NFOUND;
    CopyText(desc, list->Found[list->Next++]);
    return VI_SUCCESS;
}

// Accepts a full resource name or an alias. The device does not have to be plugged in, and a
// well-formed name that no device has still succeeds, with an empty alias.
ViStatus KVBSimVisa::ParseRsrcEx(ViSession rmSesn, ViConstRsrc rsrcName, ViPUInt16 intfType, ViPUInt16 intfNum,
                                 ViChar rsrcClass[], ViChar expandedUnaliasedName[], ViChar aliasIfExists[])
{
    auto rm = l_Get(rmSesn);
    if (!rm)
        return VI_ERROR_INV_OBJECT;
    if (rm->Type != Session::kResourceManager)
        return VI_ERROR_NSUP_OPER;
    if (rsrcName == nullptr)
        return VI_ERROR_INV_RSRC_NAME;
    const std::string name = rsrcName;
    KVBVisaResourceName parsed;
    std::string alias;
    if (!parsed.Parse(name))
    {
        // A name that does not parse can still be an alias, but not when it is empty or contains a
        // colon; such text counts as a malformed resource name.
        if (name.empty() || name.find(':') != std::string::npos)
            return VI_ERROR_INV_RSRC_NAME;
        auto device = KVBSimBenchRegistry::Instance().FindByResource(std::string(), name);
        // An alias stands for the first resource of its device.
        if (!device || device->Resources().empty() || !parsed.Parse(device->Resources().front()))
            return VI_ERROR_RSRC_NFOUND;
        alias = device->Alias();
    }
    else
    {
        auto device = KVBSimBenchRegistry::Instance().FindByResource(parsed.Key(), std::string());
        if (device)
            alias = device->Alias();
    }
    if (intfType != nullptr)
        *intfType = parsed.InterfaceType();
    if (intfNum != nullptr)
        *intfNum = parsed.InterfaceNumber();
    CopyText(rsrcClass, parsed.ResourceClass());
    CopyText(expandedUnaliasedName, parsed.ExpandedName());
    CopyText(aliasIfExists, alias);
    return VI_SUCCESS;
}

// Resolves the name to a device, enters a session in the table and then opens the device with the
// new handle. If the device refuses, the entry is taken out again and the caller's handle stays
// VI_NULL.
ViStatus KVBSimVisa::Open(ViSession sesn, ViConstRsrc name, ViAccessMode mode, ViUInt32 timeout, ViPSession vi)
{
    if (vi != nullptr)
        *vi = VI_NULL;
    auto rm = l_Get(sesn);
    if (!rm)
        return VI_ERROR_INV_OBJECT;
    if (rm->Type != Session::kResourceManager)
        return VI_ERROR_NSUP_OPER;
    if (vi == nullptr)
        return VI_ERROR_INV_PARAMETER;
    if (name == nullptr)
        return VI_ERROR_INV_RSRC_NAME;
    // Only the exclusive lock and load configuration bits are accepted; another bit, such as the
    // one for a shared lock, is refused.
    if (mode & ~static_cast<ViAccessMode>(VI_EXCLUSIVE_LOCK | VI_LOAD_CONFIG))
        return VI_ERROR_INV_ACC_MODE;
    KVBSimBenchRegistry& registry = KVBSimBenchRegistry::Instance();
    registry.CheckFile();
    KVBVisaResourceName parsed;
    std::shared_ptr<KVBSimDevice> device;
    // Names are compared by key and not as text, so different spellings with the same key reach
    // the same device.
    if (parsed.Parse(name))
        device = registry.FindByResource(parsed.Key(), std::string());
    else if (std::strchr(name, ':') != nullptr || name[0] == '\0')
        return VI_ERROR_INV_RSRC_NAME;
    else
    {
        device = registry.FindByResource(std::string(), name);
        if (device)
            parsed.Parse(device->Resources().front());
    }
    if (!device)
        return VI_ERROR_RSRC_NFOUND;
    auto session = std::make_shared<Session>();
    session->Type = Session::kInstrument;
    session->Owner = sesn;
    session->Device = device;
    session->Parsed = parsed;
    // The resource string as the device lists it, the one the search returned.
    session->ResourceName = parsed.ExpandedName();
    for (const std::string& resource : device->Resources())
    {
        KVBVisaResourceName candidate;
        if (candidate.Parse(resource) && candidate.Key() == parsed.Key())
            session->ResourceName = resource;
    }
    // The session is added first because the device needs its handle to know who opens it.
    const ViObject handle = l_Add(session);
    std::uint64_t generation = 0;
    const ViStatus status = device->Open(handle, mode, timeout, generation);
    // VISA errors are negative, while warnings and other completion codes are positive, so those
    // keep the session.
    if (status < VI_SUCCESS)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_sessions.erase(handle);
        return status;
    }
    {
        std::lock_guard<std::mutex> lock(session->Mutex);
        session->Generation = generation;
    }
    *vi = handle;
    return VI_SUCCESS;
}

// Takes the sessions out of the table under m_mutex and shuts them down after releasing it. New
// calls can no longer find the handle by then, and a device call that takes time does not hold up
// the other sessions.
ViStatus KVBSimVisa::Close(ViObject vi)
{
    std::vector<std::shared_ptr<Session>> closed;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_sessions.find(vi);
        if (it == m_sessions.end())
            return VI_ERROR_INV_OBJECT;
        closed.push_back(it->second);
        m_sessions.erase(it);
        // Closing a resource manager also closes the find lists and instruments opened through it;
        // erase returns the next entry, so the loop stays valid while it removes.
        if (closed.front()->Type == Session::kResourceManager)
        {
            for (auto child = m_sessions.begin(); child != m_sessions.end();)
            {
                if (child->second->Owner == vi)
                {
                    closed.push_back(child->second);
                    child = m_sessions.erase(child);
                }
                else
                    ++child;
            }
        }
    }
    for (const auto& session : closed)
    {
        {
            std::lock_guard<std::mutex> lock(session->Mutex);
            // Set under the session's lock so that a thread in WaitOnEvent cannot miss the change
            // between its test and its sleep.
            session->Closed = true;
        }
        session->EventsChanged.notify_all();
        if (session->Type == Session::kInstrument && session->Device)
            session->Device->Close(session->Handle);
    }
    return VI_SUCCESS;
}

// Checks the kind of session before the value, so a resource manager gets VI_ERROR_NSUP_ATTR for
// the I/O settings even when the value is out of range. A refused value leaves the old setting in
// place.
ViStatus KVBSimVisa::SetAttribute(ViObject vi, ViAttr attrName, ViAttrState attrValue)
{
    auto session = l_Get(vi);
    if (!session)
        return VI_ERROR_INV_OBJECT;
    const bool instrument = session->Type == Session::kInstrument;
    std::lock_guard<std::mutex> lock(session->Mutex);
    switch (attrName)
    {
    case VI_ATTR_TMO_VALUE:
        if (!instrument)
            return VI_ERROR_NSUP_ATTR;
        // The state type can be 64 bits wide while a time-out has 32. The largest value,
        // 0xFFFFFFFF, is VI_TMO_INFINITE and is accepted.
        if (attrValue > 0xFFFFFFFFULL)
            return VI_ERROR_NSUP_ATTR_STATE;
        session->TimeoutMs = static_cast<ViUInt32>(attrValue);
        return VI_SUCCESS;
    case VI_ATTR_TERMCHAR:
        if (!instrument)
            return VI_ERROR_NSUP_ATTR;
        if (attrValue > 0xFF)
            return VI_ERROR_NSUP_ATTR_STATE;
        session->TermChar = static_cast<ViUInt8>(attrValue);
        return VI_SUCCESS;
    case VI_ATTR_TERMCHAR_EN:
    case VI_ATTR_SEND_END_EN:
    case VI_ATTR_FILE_APPEND_EN:
    {
        if (!instrument)
            return VI_ERROR_NSUP_ATTR;
        // Only 0 and 1 are taken; 2 is refused and not read as true.
        if (attrValue != VI_TRUE && attrValue != VI_FALSE)
            return VI_ERROR_NSUP_ATTR_STATE;
        bool& flag = attrName == VI_ATTR_TERMCHAR_EN ? session->TermCharEnabled
                     : attrName == VI_ATTR_SEND_END_EN ? session->SendEnd
                                                        : session->FileAppend;
        flag = attrValue == VI_TRUE;
        return VI_SUCCESS;
    }
    // These attributes are known but cannot be set, so the caller learns that and is not told that
    // they do not exist.
    case VI_ATTR_RSRC_CLASS:
    case VI_ATTR_RSRC_NAME:
    case VI_ATTR_RSRC_IMPL_VERSION:
    case VI_ATTR_RSRC_LOCK_STATE:
    case VI_ATTR_RSRC_SPEC_VERSION:
    case VI_ATTR_INTF_TYPE:
    case VI_ATTR_INTF_NUM:
    case VI_ATTR_RSRC_MANF_NAME:
    case VI_ATTR_RSRC_MANF_ID:
    case VI_ATTR_MANF_ID:
    case VI_ATTR_MODEL_CODE:
    case VI_ATTR_MANF_NAME:
    case VI_ATTR_MODEL_NAME:
    case VI_ATTR_USB_SERIAL_NUM:
    case VI_ATTR_USB_INTFC_NUM:
        return VI_ERROR_ATTR_READONLY;
    default:
        return VI_ERROR_NSUP_ATTR;
    }
}

// Answers in two steps: the first switch holds the attributes that each kind of session has, the
// second those of instruments. The caller's pointer carries no type, so each attribute must be
// written with the width that VISA gives it; a wider write would run past the caller's variable.
ViStatus KVBSimVisa::GetAttribute(ViObject vi, ViAttr attrName, void* attrValue)
{
    auto session = l_Get(vi);
    if (!session)
        return VI_ERROR_INV_OBJECT;
    if (attrValue == nullptr)
        return VI_ERROR_USER_BUF;
    const bool instrument = session->Type == Session::kInstrument;
    const bool usb = instrument && session->Parsed.InterfaceType() == VI_INTF_USB;
    // Copying bytes also works when the caller's buffer is not aligned for the type.
    auto put16 = [&](ViUInt16 value) { std::memcpy(attrValue, &value, sizeof value); };
    auto put32 = [&](ViUInt32 value) { std::memcpy(attrValue, &value, sizeof value); };
    switch (attrName)
    {
    case VI_ATTR_RSRC_IMPL_VERSION:
        put32(kImplVersion);
        return VI_SUCCESS;
    case VI_ATTR_RSRC_SPEC_VERSION:
        put32(kSpecVersion);
        return VI_SUCCESS;
    case VI_ATTR_RSRC_MANF_NAME:
        CopyText(static_cast<ViChar*>(attrValue), kManufacturerName);
        return VI_SUCCESS;
    case VI_ATTR_RSRC_MANF_ID:
        put16(kManufacturerId);
        return VI_SUCCESS;
    default:
        break;
    }
    if (!instrument)
        return VI_ERROR_NSUP_ATTR;
    std::lock_guard<std::mutex> lock(session->Mutex);
    switch (attrName)
    {
    case VI_ATTR_TMO_VALUE:
        put32(session->TimeoutMs);
        return VI_SUCCESS;
    case VI_ATTR_TERMCHAR:
        *static_cast<ViUInt8*>(attrValue) = session->TermChar;
        return VI_SUCCESS;
    case VI_ATTR_TERMCHAR_EN:
        put16(session->TermCharEnabled ? VI_TRUE : VI_FALSE);
        return VI_SUCCESS;
    case VI_ATTR_SEND_END_EN:
        put16(session->SendEnd ? VI_TRUE : VI_FALSE);
        return VI_SUCCESS;
    case VI_ATTR_FILE_APPEND_EN:
        put16(session->FileAppend ? VI_TRUE : VI_FALSE);
        return VI_SUCCESS;
    case VI_ATTR_MANF_NAME:
        CopyText(static_cast<ViChar*>(attrValue), session->Device->ManufacturerName());
        return VI_SUCCESS;
    case VI_ATTR_MODEL_NAME:
        CopyText(static_cast<ViChar*>(attrValue), session->Device->ModelName());
        return VI_SUCCESS;
    case VI_ATTR_RSRC_CLASS:
        CopyText(static_cast<ViChar*>(attrValue), session->Parsed.ResourceClass());
        return VI_SUCCESS;
    case VI_ATTR_RSRC_NAME:
        CopyText(static_cast<ViChar*>(attrValue), session->ResourceName);
        return VI_SUCCESS;
    case VI_ATTR_INTF_TYPE:
        put16(session->Parsed.InterfaceType());
        return VI_SUCCESS;
    case VI_ATTR_INTF_NUM:
        put16(session->Parsed.InterfaceNumber());
        return VI_SUCCESS;
    case VI_ATTR_RSRC_LOCK_STATE:
        // The device is asked while the session's Mutex is held, so the device must not call back
        // into something that needs this Mutex.
        put32(session->Device->LockState(session->Handle));
        return VI_SUCCESS;
    case VI_ATTR_MANF_ID:
        if (!usb)
            return VI_ERROR_NSUP_ATTR;
        // The identifiers are taken from the resource string, so they agree with the name that the
        // session reports. Sessions on other interfaces do not have these attributes.
        put16(UsbId(session->ResourceName, 1));
        return VI_SUCCESS;
    case VI_ATTR_MODEL_CODE:
        if (!usb)
            return VI_ERROR_NSUP_ATTR;
        put16(UsbId(session->ResourceName, 2));
        return VI_SUCCESS;
    case VI_ATTR_USB_SERIAL_NUM:
        if (!usb)
            return VI_ERROR_NSUP_ATTR;
        CopyText(static_cast<ViChar*>(attrValue), UsbSerial(session->ResourceName));
        return VI_SUCCESS;
    case VI_ATTR_USB_INTFC_NUM:
        if (!usb)
            return VI_ERROR_NSUP_ATTR;
        put16(session->Parsed.UsbInterfaceNumber());
        return VI_SUCCESS;
    default:
        return VI_ERROR_NSUP_ATTR;
    }
}

// Needs no valid session. For an unknown code the text that Describe left is still copied and the
// result is a warning, not an error.
ViStatus KVBSimVisa::StatusDesc(ViObject, ViStatus status, ViChar desc[])
{
    if (desc == nullptr)
        return VI_ERROR_USER_BUF;
    std::string text;
    const bool known = KVBVisaStatusText::Describe(status, text);
    CopyText(desc, text);
    return known ? VI_SUCCESS : VI_WARN_UNKNOWN_STATUS;
}

ViStatus KVBSimVisa::Lock(ViSession vi, ViAccessMode lockType, ViUInt32 timeout, ViConstKeyId requestedKey,
                          ViChar accessKey[])
{
    ViStatus status = VI_SUCCESS;
    auto session = l_Instrument(vi, status);
    // The status already says whether the handle was unknown or of the wrong kind.
    if (!session)
        return status;
    return session->Device->Lock(session->Io(), lockType, timeout, requestedKey, accessKey);
}

ViStatus KVBSimVisa::Unlock(ViSession vi)
{
    ViStatus status = VI_SUCCESS;
    auto session = l_Instrument(vi, status);
    if (!session)
        return status;
    return session->Device->Unlock(session->Io());
}

ViStatus KVBSimVisa::Clear(ViSession vi)
{
    ViStatus status = VI_SUCCESS;
    auto session = l_Instrument(vi, status);
    if (!session)
        return status;
    return session->Device->Clear(session->Io());
}

ViStatus KVBSimVisa::Read(ViSession vi, ViPBuf buf, ViUInt32 cnt, ViPUInt32 retCnt)
{
    if (retCnt != nullptr)
        *retCnt = 0;
    ViStatus status = VI_SUCCESS;
    auto session = l_Instrument(vi, status);
    if (!session)
        return status;
    // A null buffer is accepted together with a count of 0, since nothing is to be stored.
    if (buf == nullptr && cnt > 0)
        return VI_ERROR_USER_BUF;
    ViUInt32 read = 0;
    status = session->Device->Read(session->Io(), buf, cnt, read);
    // The count is passed on whatever the status is, so a caller can see how much arrived before a
    // time-out or failure.
    if (retCnt != nullptr)
        *retCnt = read;
    return status;
}

ViStatus KVBSimVisa::Write(ViSession vi, ViConstBuf buf, ViUInt32 cnt, ViPUInt32 retCnt)
{
    if (retCnt != nullptr)
        *retCnt = 0;
    ViStatus status = VI_SUCCESS;
    auto session = l_Instrument(vi, status);
    if (!session)
        return status;
    if (buf == nullptr && cnt > 0)
        return VI_ERROR_USER_BUF;
    // The bench file is checked before the device gets the data, so the check comes ahead of the
    // command; Read has no such step.
    KVBSimBenchRegistry::Instance().CheckFile();
    ViUInt32 written = 0;
    status = session->Device->Write(session->Io(), buf, cnt, written);
    if (retCnt != nullptr)
        *retCnt = written;
    return status;
}

ViStatus KVBSimVisa::ReadSTB(ViSession vi, ViPUInt16 status)
{
    ViStatus result = VI_SUCCESS;
    auto session = l_Instrument(vi, result);
    if (!session)
        return result;
    if (status == nullptr)
        return VI_ERROR_USER_BUF;
    ViUInt16 stb = 0;
    result = session->Device->ReadStb(session->Io(), stb);
    *status = stb;
    return result;
}

ViStatus KVBSimVisa::UsbControlOut(ViSession vi, ViInt16 bmRequestType, ViInt16 bRequest, ViUInt16 wValue,
                                   ViUInt16 wIndex, ViUInt16 wLength, ViConstBuf buf)
{
    ViStatus status = VI_SUCCESS;
    auto session = l_Instrument(vi, status);
    if (!session)
        return status;
    // Control transfers exist on USB alone, so the interface is checked before the buffer.
    if (session->Parsed.InterfaceType() != VI_INTF_USB)
        return VI_ERROR_NSUP_OPER;
    if (buf == nullptr && wLength > 0)
        return VI_ERROR_USER_BUF;
    return session->Device->ControlOut(session->Io(), bmRequestType, bRequest, wValue, wIndex, wLength, buf);
}

ViStatus KVBSimVisa::UsbControlIn(ViSession vi, ViInt16 bmRequestType, ViInt16 bRequest, ViUInt16 wValue,
                                  ViUInt16 wIndex, ViUInt16 wLength, ViPBuf buf, ViPUInt16 retCnt)
{
    if (retCnt != nullptr)
        *retCnt = 0;
    ViStatus status = VI_SUCCESS;
    auto session = l_Instrument(vi, status);
    if (!session)
        return status;
    if (session->Parsed.InterfaceType() != VI_INTF_USB)
        return VI_ERROR_NSUP_OPER;
    if (buf == nullptr && wLength > 0)
        return VI_ERROR_USER_BUF;
    ViUInt16 received = 0;
    status = session->Device->ControlIn(session->Io(), bmRequestType, bRequest, wValue, wIndex, wLength, buf, received);
    if (retCnt != nullptr)
        *retCnt = received;
    return status;
}

ViStatus KVBSimVisa::ParseRsrc(ViSession rmSesn, ViConstRsrc rsrcName, ViPUInt16 intfType, ViPUInt16 intfNum)
{
    // The three null targets drop the texts that only the extended call returns.
    return ParseRsrcEx(rmSesn, rsrcName, intfType, intfNum, nullptr, nullptr, nullptr);
}

namespace
{
constexpr ViUInt16 kMechanisms = VI_QUEUE | VI_HNDLR | VI_SUSPEND_HNDLR;

// The event types an instrument session of this resource can enable.
bool SupportedEvent(const KVBVisaResourceName& parsed, ViEventType type)
{
    switch (type)
    {
    case VI_EVENT_IO_COMPLETION:
    case VI_EVENT_EXCEPTION:
        return true;
    case VI_EVENT_SERVICE_REQ:
        return parsed.ResourceClass() == "INSTR";
    case VI_EVENT_USB_INTR:
        return parsed.InterfaceType() == VI_INTF_USB;
    default:
        return false;
    }
}

// Checks the event type and mechanism of a disable or discard call (VI_ALL_ENABLED_EVENTS and
// VI_ALL_MECH allowed).
ViStatus CheckEventArguments(const KVBVisaResourceName& parsed, ViEventType type, ViUInt16 mechanism)
{
    if (type != VI_ALL_ENABLED_EVENTS && !SupportedEvent(parsed, type))
        return VI_ERROR_INV_EVENT;
    // VI_ALL_MECH is tested first because it has bits outside kMechanisms and would fail the mask
    // test.
    if (mechanism != VI_ALL_MECH && (mechanism == 0 || (mechanism & ~kMechanisms) != 0))
        return VI_ERROR_INV_MECH;
    return VI_SUCCESS;
}

// Lets a unique_ptr own the stream, so each return path closes it. The deleter does not run for
// null, as after a failed fopen.
struct FileCloser
{
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;
} // namespace

ViStatus KVBSimVisa::EnableEvent(ViSession vi, ViEventType eventType, ViUInt16 mechanism, ViEventFilter)
{
    ViStatus status = VI_SUCCESS;
    auto session = l_Instrument(vi, status);
    if (!session)
        return status;
    if (!SupportedEvent(session->Parsed, eventType))
        return VI_ERROR_INV_EVENT;
    // The mechanism bits are 1 for the queue, 2 for a handler and 4 for a suspended handler. The
    // two handler forms exclude each other, so 6 is refused here, while 3 passes this test and
    // fails at the next one without enabling the queue.
    if (mechanism == 0 || (mechanism & ~kMechanisms) != 0 ||
        (mechanism & (VI_HNDLR | VI_SUSPEND_HNDLR)) == (VI_HNDLR | VI_SUSPEND_HNDLR))
        return VI_ERROR_INV_MECH;
    // viInstallHandler is not offered, so no handler can be there to call.
    if (mechanism & (VI_HNDLR | VI_SUSPEND_HNDLR))
        return VI_ERROR_HNDLR_NINSTALLED;
    std::lock_guard<std::mutex> lock(session->Mutex);
    // Enabling a type a second time is no error; the completion code tells the caller that it was
    // already on.
    return session->QueuedEvents.insert(eventType).second ? VI_SUCCESS : VI_SUCCESS_EVENT_EN;
}

ViStatus KVBSimVisa::DisableEvent(ViSession vi, ViEventType eventType, ViUInt16 mechanism)
{
    ViStatus status = VI_SUCCESS;
    auto session = l_Instrument(vi, status);
    if (!session)
        return status;
    status = CheckEventArguments(session->Parsed, eventType, mechanism);
    if (status != VI_SUCCESS)
        return status;
    if ((mechanism & VI_QUEUE) == 0)
        return VI_SUCCESS_EVENT_DIS;  // handlers are never enabled
    bool disabled = false;
    {
        std::lock_guard<std::mutex> lock(session->Mutex);
        if (eventType == VI_ALL_ENABLED_EVENTS)
        {
            disabled = !session->QueuedEvents.empty();
            session->QueuedEvents.clear();
        }
        else
            disabled = session->QueuedEvents.erase(eventType) != 0;
    }
    // Wakes waiting threads after the lock is released. Each tests again whether its own event
    // type is still enabled, so disabling one type does not end a wait for another.
    session->EventsChanged.notify_all();
    return disabled ? VI_SUCCESS : VI_SUCCESS_EVENT_DIS;
}

ViStatus KVBSimVisa::DiscardEvents(ViSession vi, ViEventType eventType, ViUInt16 mechanism)
{
    ViStatus status = VI_SUCCESS;
    auto session = l_Instrument(vi, status);
    if (!session)
        return status;
    status = CheckEventArguments(session->Parsed, eventType, mechanism);
    // Nothing ever enters the queue, so valid arguments always find it empty.
    return status != VI_SUCCESS ? status : VI_SUCCESS_QUEUE_EMPTY;
}

ViStatus KVBSimVisa::WaitOnEvent(ViSession vi, ViEventType inEventType, ViUInt32 timeout, ViPEventType outEventType,
                                 ViPEvent outContext)
{
    if (outEventType != nullptr)
        *outEventType = 0;
    if (outContext != nullptr)
        *outContext = VI_NULL;
    ViStatus status = VI_SUCCESS;
    auto session = l_Instrument(vi, status);
    if (!session)
        return status;
    if (inEventType != VI_ALL_ENABLED_EVENTS && !SupportedEvent(session->Parsed, inEventType))
        return VI_ERROR_INV_EVENT;
    std::unique_lock<std::mutex> lock(session->Mutex);
    auto enabled = [&] {
        return inEventType == VI_ALL_ENABLED_EVENTS ? !session->QueuedEvents.empty()
                                                    : session->QueuedEvents.count(inEventType) != 0;
    };
    // Refused at once, because a wait for something not enabled could end only when the session
    // closes.
    if (!enabled())
        return VI_ERROR_NENABLED;
    // No event ever arrives: the wait lasts the time-out, or until the session is closed or the
    // event disabled.
    auto ended = [&] { return session->Closed || !enabled(); };
    // Infinite is a value of its own: taken as milliseconds it would end after about 49.7 days.
    if (timeout == VI_TMO_INFINITE)
        session->EventsChanged.wait(lock, ended);
    else
        session->EventsChanged.wait_for(lock, std::chrono::milliseconds(timeout), ended);
    // Tested first because a closed session may still have its events enabled. If both the session
    // and the event are still there, the time has run out.
    if (session->Closed)
        return VI_ERROR_INV_OBJECT;
    return enabled() ? VI_ERROR_TMO : VI_ERROR_NENABLED;
}

ViStatus KVBSimVisa::Flush(ViSession vi, ViUInt16 mask)
{
    ViStatus status = VI_SUCCESS;
    auto session = l_Instrument(vi, status);
    if (!session)
        return status;
    // Flushing and discarding the same buffer at once is contradictory.
    auto both = [mask](ViUInt16 a, ViUInt16 b) { return (mask & a) != 0 && (mask & b) != 0; };
    // The eight defined flags fill the low byte, so 0x100 is refused. Mask 5 asks to flush and to
    // discard the read buffer and fails, while 6, writing one buffer and discarding the other,
    // passes.
    if (mask == 0 || (mask & ~0xFFu) != 0 || both(VI_READ_BUF, VI_READ_BUF_DISCARD) ||
        both(VI_WRITE_BUF, VI_WRITE_BUF_DISCARD) || both(VI_IO_IN_BUF, VI_IO_IN_BUF_DISCARD) ||
        both(VI_IO_OUT_BUF, VI_IO_OUT_BUF_DISCARD))
        return VI_ERROR_INV_MASK;
    // Reads and writes go straight to the device: no formatted I/O buffer holds anything.
    return VI_SUCCESS;
}

// Checks the mask and ignores the size, since there is no buffer to resize.
ViStatus KVBSimVisa::SetBuf(ViSession vi, ViUInt16 mask, ViUInt32)
{
    ViStatus status = VI_SUCCESS;
    auto session = l_Instrument(vi, status);
    if (!session)
        return status;
    constexpr ViUInt16 kBuffers = VI_READ_BUF | VI_WRITE_BUF | VI_IO_IN_BUF | VI_IO_OUT_BUF;
    if (mask == 0 || (mask & ~kBuffers) != 0)
        return VI_ERROR_INV_MASK;
    // Low-level I/O buffers exist on serial ports only.
    if ((mask & (VI_IO_IN_BUF | VI_IO_OUT_BUF)) != 0 && session->Parsed.InterfaceType() != VI_INTF_ASRL)
        return VI_WARN_NSUP_BUF;
    return VI_SUCCESS;
}

ViStatus KVBSimVisa::AssertTrigger(ViSession vi, ViUInt16 protocol)
{
    ViStatus status = VI_SUCCESS;
    auto session = l_Instrument(vi, status);
    if (!session)
        return status;
    // A wrong protocol is reported before the missing feature, so the caller learns of a bad
    // argument first.
    if (protocol != VI_TRIG_PROT_DEFAULT)
        return VI_ERROR_INV_PROT;
    // The simulated devices have no trigger input.
    return VI_ERROR_NSUP_OPER;
}

// Copies one device message into a file. The settings are fetched again for each piece, so the
// time-out applies to each piece and not to the whole transfer.
ViStatus KVBSimVisa::ReadToFile(ViSession vi, ViConstString filename, ViUInt32 cnt, ViPUInt32 retCnt)
{
    ViStatus status = VI_SUCCESS;
    auto session = l_FileTransfer(vi, filename, retCnt, status);
    if (!session)
        return status;
    bool append = false;
    {
        std::lock_guard<std::mutex> lock(session->Mutex);
        // Copied under the lock and used after it, so that opening the file does not block other
        // calls on the session.
        append = session->FileAppend;
    }
    File file(std::fopen(filename, append ? "ab" : "wb"));
    if (!file)
        return VI_ERROR_FILE_ACCESS;
    // Read in pieces like viRead would, until the count, an END or a failure.
    std::vector<ViByte> chunk(std::min<ViUInt32>(cnt, 64 * 1024));
    ViUInt32 total = 0;
    // With a count of 0 the loop does not run and this is the result; the file has still been
    // created or, without append, emptied.
    status = VI_SUCCESS_MAX_CNT;
    while (total < cnt)
    {
        // A count of 100000 is read as 65536 and then 34464 bytes at most.
        const ViUInt32 ask = std::min<ViUInt32>(cnt - total, static_cast<ViUInt32>(chunk.size()));
        ViUInt32 got = 0;
        status = session->Device->Read(session->Io(), chunk.data(), ask, got);
        // Bytes that came before a time-out or another error are still written. A failed file
        // write replaces the device's status, which also ends the loop.
        if (got > 0 && std::fwrite(chunk.data(), 1, got, file.get()) != got)
            status = VI_ERROR_FILE_IO;
        total += got;
        // Updated after each piece and counts the bytes received from the device, even if storing
        // them failed.
        if (retCnt != nullptr)
            *retCnt = total;
        if (status != VI_SUCCESS_MAX_CNT)
            break;
    }
    // The stream buffers its output, so a full disk may show up only here. An earlier error is
    // kept because it came first.
    if (std::fflush(file.get()) != 0 && status >= VI_SUCCESS)
        status = VI_ERROR_FILE_IO;
    return status;
}

// Gathers the data in memory before sending. Several writes would each be a message of their own,
// and the device could take the first piece for the whole command.
ViStatus KVBSimVisa::WriteFromFile(ViSession vi, ViConstString filename, ViUInt32 cnt, ViPUInt32 retCnt)
{
    ViStatus status = VI_SUCCESS;
    auto session = l_FileTransfer(vi, filename, retCnt, status);
    if (!session)
        return status;
    File file(std::fopen(filename, "rb"));
    if (!file)
        return VI_ERROR_FILE_ACCESS;
    // The file's first `cnt` bytes (all of a shorter file) go out as one message.
    std::vector<ViByte> data;
    std::vector<ViByte> chunk(64 * 1024);
    while (data.size() < cnt)
    {
        const std::size_t ask = std::min<std::size_t>(chunk.size(), cnt - data.size());
        const std::size_t got = std::fread(chunk.data(), 1, ask, file.get());
        data.insert(data.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got));
        // A short read means the end of the file or an error, and only ferror can tell them apart.
        // A file of 70000 bytes with a count of 100000 gives 65536 and then 4464 of the 34464
        // asked for, and all 70000 are sent.
        if (got < ask)
        {
            // Returns before the device is touched, so a file that cannot be read in full sends
            // nothing.
            if (std::ferror(file.get()))
                return VI_ERROR_FILE_IO;
            break;
        }
    }
    KVBSimBenchRegistry::Instance().CheckFile();
    ViUInt32 written = 0;
    // An empty file or a count of 0 still reaches the device, as a write of zero bytes.
    status = session->Device->Write(session->Io(), data.data(), static_cast<ViUInt32>(data.size()), written);
    if (retCnt != nullptr)
        *retCnt = written;
    return status;
}

} // namespace KVBSim
