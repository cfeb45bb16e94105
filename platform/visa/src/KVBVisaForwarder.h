/*
 * Keeps a table of typed function pointers into a VISA library that is loaded at run time,
 * together with the library's handle. Load fills the table, after which callers call through the
 * public fields directly. The fields do no checking of their own, so a caller has to test Loaded()
 * and then the single pointer for null before using it, and choose the error status itself.
 */
#ifndef KVBTOOL_KVBVISAFORWARDER_H
#define KVBTOOL_KVBVISAFORWARDER_H

#include <visa.h>

#include <string>

namespace KVBSim
{

// The vendor VISA library named by KVBTOOL_VISA_LIBRARY, loaded once; its entry points are
// called in place of the simulated bench. A call whose entry point the library lacks returns
// VI_ERROR_NSUP_OPER; every call returns VI_ERROR_LIBRARY_NFOUND when the library could not be
// loaded.
class KVBVisaForwarder
{
public:
    using OpenDefaultRMFn = ViStatus (*)(ViPSession);
    using FindRsrcFn = ViStatus (*)(ViSession, ViConstString, ViPFindList, ViPUInt32, ViChar*);
    using FindNextFn = ViStatus (*)(ViFindList, ViChar*);
    using ParseRsrcExFn = ViStatus (*)(ViSession, ViConstRsrc, ViPUInt16, ViPUInt16, ViChar*, ViChar*, ViChar*);
    using OpenFn = ViStatus (*)(ViSession, ViConstRsrc, ViAccessMode, ViUInt32, ViPSession);
    using CloseFn = ViStatus (*)(ViObject);
    using SetAttributeFn = ViStatus (*)(ViObject, ViAttr, ViAttrState);
    using GetAttributeFn = ViStatus (*)(ViObject, ViAttr, void*);
    using StatusDescFn = ViStatus (*)(ViObject, ViStatus, ViChar*);
    using LockFn = ViStatus (*)(ViSession, ViAccessMode, ViUInt32, ViConstKeyId, ViChar*);
    using SessionFn = ViStatus (*)(ViSession);
    using ReadFn = ViStatus (*)(ViSession, ViPBuf, ViUInt32, ViPUInt32);
    using WriteFn = ViStatus (*)(ViSession, ViConstBuf, ViUInt32, ViPUInt32);
    using ReadSTBFn = ViStatus (*)(ViSession, ViPUInt16);
    using UsbControlOutFn = ViStatus (*)(ViSession, ViInt16, ViInt16, ViUInt16, ViUInt16, ViUInt16, ViConstBuf);
    using UsbControlInFn = ViStatus (*)(ViSession, ViInt16, ViInt16, ViUInt16, ViUInt16, ViUInt16, ViPBuf,
                                        ViPUInt16);
    using ParseRsrcFn = ViStatus (*)(ViSession, ViConstRsrc, ViPUInt16, ViPUInt16);
    using EnableEventFn = ViStatus (*)(ViSession, ViEventType, ViUInt16, ViEventFilter);
    using EventFn = ViStatus (*)(ViSession, ViEventType, ViUInt16);
    using WaitOnEventFn = ViStatus (*)(ViSession, ViEventType, ViUInt32, ViPEventType, ViPEvent);
    using MaskFn = ViStatus (*)(ViSession, ViUInt16);
    using SetBufFn = ViStatus (*)(ViSession, ViUInt16, ViUInt32);
    using FileFn = ViStatus (*)(ViSession, ViConstString, ViUInt32, ViPUInt32);

    // Loads the library; false (with a message) when it cannot be loaded.
    bool Load(const std::string& path, std::string& message);
    // True does not mean that every pointer below is set, only that the library was opened.
    bool Loaded() const { return m_handle != nullptr; }

    // Null until Load resolves it, and still null afterwards if the library has no such symbol. A
    // further entry point needs a field here with a matching signature and a Resolve line in Load.
    OpenDefaultRMFn OpenDefaultRM = nullptr;
    FindRsrcFn FindRsrc = nullptr;
    FindNextFn FindNext = nullptr;
    ParseRsrcExFn ParseRsrcEx = nullptr;
    OpenFn Open = nullptr;
    CloseFn Close = nullptr;
    SetAttributeFn SetAttribute = nullptr;
    // The attribute decides the type written through the void pointer, so the caller must supply
    // storage of the right size.
    GetAttributeFn GetAttribute = nullptr;
    StatusDescFn StatusDesc = nullptr;
    // The last argument receives the access key of a shared lock.
    LockFn Lock = nullptr;
    SessionFn Unlock = nullptr;
    SessionFn Clear = nullptr;
    ReadFn Read = nullptr;
    WriteFn Write = nullptr;
    ReadSTBFn ReadSTB = nullptr;
    UsbControlOutFn UsbControlOut = nullptr;
    UsbControlInFn UsbControlIn = nullptr;
    ParseRsrcFn ParseRsrc = nullptr;
    EnableEventFn EnableEvent = nullptr;
    // Unlike EnableEvent, these two take no event filter, hence the separate type.
    EventFn DisableEvent = nullptr;
    EventFn DiscardEvents = nullptr;
    WaitOnEventFn WaitOnEvent = nullptr;
    // The 16-bit argument is the buffer mask here and the trigger protocol in AssertTrigger.
    MaskFn Flush = nullptr;
    SetBufFn SetBuf = nullptr;
    MaskFn AssertTrigger = nullptr;
    FileFn ReadToFile = nullptr;
    FileFn WriteFromFile = nullptr;

private:
    // This class does not close the handle; unloading the library would leave the pointers above
    // dangling.
    void* m_handle = nullptr;
};

} // namespace KVBSim

#endif
