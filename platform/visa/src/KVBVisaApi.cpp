// The exported VISA C interface: every call goes to the vendor library named by
// KVBTOOL_VISA_LIBRARY when one is named, else to the simulated bench.
#include "KVBSimBenchRegistry.h"
#include "KVBSimVisa.h"
#include "KVBVisaForwarder.h"

#include <visa.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace
{
using KVBSim::KVBSimVisa;
using KVBSim::KVBVisaForwarder;

// Each exported call takes one of three routes. kSimulated goes to the KVBSimVisa singleton,
// kVendor goes through a function pointer held in Dispatch::Vendor, and kVendorMissing ends in
// Forward with an error. Keeping kVendorMissing apart from kSimulated means that a library which
// was named but did not load cannot pass for the bench.
enum class Backend
{
    kSimulated,
    kVendor,
    kVendorMissing,
};

// Holds the process-wide choice together with the vendor entry points it relies on. Both are
// filled in under the once flag in Current() and only read afterwards in this file, so the
// exported functions need no lock to use them.
struct Dispatch
{
    // The initial value is provisional: Current() settles it before handing out the reference.
    Backend Kind = Backend::kSimulated;
    KVBVisaForwarder Vendor;
};

// Chosen once, at the first VISA call of the process; the choice is logged once.
Dispatch& Current()
{
    static Dispatch& dispatch = *new Dispatch;  // never destroyed (calls from static destructors)
    static std::once_flag once;
    // Concurrent first callers block here until the choice is complete, so none of them sees a
    // half-loaded Vendor. The lambda needs no capture because dispatch has static storage. Nothing
    // it calls may make a VISA call through these exports, as that would re-enter call_once on the
    // same flag.
    std::call_once(once, [] {
        // The variable is read during the first call only; changing it later in the process has no
        // effect. A variable that is set but empty counts as not set and selects the bench.
        const char* path = std::getenv("KVBTOOL_VISA_LIBRARY");
        if (path != nullptr && path[0] != '\0')
        {
            std::string message;
            if (dispatch.Vendor.Load(path, message))
            {
                dispatch.Kind = Backend::kVendor;
                std::fprintf(stderr, "KVBVisa: forwarding VISA calls to %s\n", path);
            }
            else
            {
                // A failed load is not retried. The state stays for the life of the process, and
                // message supplies the reason for the log line.
                dispatch.Kind = Backend::kVendorMissing;
                std::fprintf(stderr, "KVBVisa: cannot load the VISA library %s (%s); VISA calls fail\n", path,
                             message.c_str());
            }
            // Leaves before the simulated branch below, which would otherwise overwrite the kind
            // just chosen.
            return;
        }
        dispatch.Kind = Backend::kSimulated;
        std::fprintf(stderr, "KVBVisa: serving the simulated bench (%s)\n",
                     KVBSim::KVBSimBenchRegistry::Instance().Origin().c_str());
    });
    return dispatch;
}

// Calls one vendor entry point with the arguments in the order given. Fn and Args are deduced
// separately, so the arguments are converted to the entry point's parameter types only at the call
// itself. When an error is returned from here, no output parameter has been written.
template <typename Fn, typename... Args>
ViStatus Forward(Fn fn, Args... args)
{
    // Tested before fn, so a failed load reports the library as not found whatever the entry
    // pointers hold. Example: with a path that cannot be loaded, viRead finds Vendor() true,
    // enters Forward and returns VI_ERROR_LIBRARY_NFOUND, leaving buf and retCnt untouched.
    if (Current().Kind == Backend::kVendorMissing)
        return VI_ERROR_LIBRARY_NFOUND;
    // The library is loaded but this one entry is null; only this operation fails, and the others
    // still work.
    if (fn == nullptr)
        return VI_ERROR_NSUP_OPER;
    return fn(args...);
}

// True for kVendorMissing as well as kVendor, so that a failed load is routed to Forward and its
// error rather than to the bench.
bool Vendor()
{
    return Current().Kind != Backend::kSimulated;
}
} // namespace

extern "C" {

// Usually the first VISA call of a program, and then the one that triggers the choice in
// Current(). The session it yields belongs to the chosen backend; since the choice never changes,
// later calls hand it back to the same one.
ViStatus _VI_FUNC viOpenDefaultRM(ViPSession vi)
{
    if (Vendor())
        return Forward(Current().Vendor.OpenDefaultRM, vi);
    return KVBSimVisa::Instance().OpenDefaultRM(vi);
}

ViStatus _VI_FUNC viFindRsrc(ViSession sesn, ViConstString expr, ViPFindList vi, ViPUInt32 retCnt, ViChar desc[])
{
    if (Vendor())
        return Forward(Current().Vendor.FindRsrc, sesn, expr, vi, retCnt, desc);
    return KVBSimVisa::Instance().FindRsrc(sesn, expr, vi, retCnt, desc);
}

ViStatus _VI_FUNC viFindNext(ViFindList vi, ViChar desc[])
{
    if (Vendor())
        return Forward(Current().Vendor.FindNext, vi, desc);
    return KVBSimVisa::Instance().FindNext(vi, desc);
}

ViStatus _VI_FUNC viParseRsrcEx(ViSession rmSesn, ViConstRsrc rsrcName, ViPUInt16 intfType, ViPUInt16 intfNum,
                                ViChar rsrcClass[], ViChar expandedUnaliasedName[], ViChar aliasIfExists[])
{
    if (Vendor())
        return Forward(Current().Vendor.ParseRsrcEx, rmSesn, rsrcName, intfType, intfNum, rsrcClass,
                       expandedUnaliasedName, aliasIfExists);
    return KVBSimVisa::Instance().ParseRsrcEx(rmSesn, rsrcName, intfType, intfNum, rsrcClass, expandedUnaliasedName,
                                              aliasIfExists);
}

ViStatus _VI_FUNC viOpen(ViSession sesn, ViConstRsrc name, ViAccessMode mode, ViUInt32 timeout, ViPSession vi)
{
    if (Vendor())
        return Forward(Current().Vendor.Open, sesn, name, mode, timeout, vi);
    return KVBSimVisa::Instance().Open(sesn, name, mode, timeout, vi);
}

ViStatus _VI_FUNC viClose(ViObject vi)
{
    if (Vendor())
        return Forward(Current().Vendor.Close, vi);
    return KVBSimVisa::Instance().Close(vi);
}

ViStatus _VI_FUNC viSetAttribute(ViObject vi, ViAttr attrName, ViAttrState attrValue)
{
    if (Vendor())
        return Forward(Current().Vendor.SetAttribute, vi, attrName, attrValue);
    return KVBSimVisa::Instance().SetAttribute(vi, attrName, attrValue);
}

// attrValue is untyped: the caller must supply storage of the size that the attribute requires,
// and no check is made here.
ViStatus _VI_FUNC viGetAttribute(ViObject vi, ViAttr attrName, void* attrValue)
{
    if (Vendor())
        return Forward(Current().Vendor.GetAttribute, vi, attrName, attrValue);
    return KVBSimVisa::Instance().GetAttribute(vi, attrName, attrValue);
}

// With kVendorMissing this fails too and leaves desc unwritten, so callers must not print desc
// without checking the returned status.
ViStatus _VI_FUNC viStatusDesc(ViObject vi, ViStatus status, ViChar desc[])
{
    if (Vendor())
        return Forward(Current().Vendor.StatusDesc, vi, status, desc);
    return KVBSimVisa::Instance().StatusDesc(vi, status, desc);
}

ViStatus _VI_FUNC viLock(ViSession vi, ViAccessMode lockType, ViUInt32 timeout, ViConstKeyId requestedKey,
                         ViChar accessKey[])
{
    if (Vendor())
        return Forward(Current().Vendor.Lock, vi, lockType, timeout, requestedKey, accessKey);
    return KVBSimVisa::Instance().Lock(vi, lockType, timeout, requestedKey, accessKey);
}

ViStatus _VI_FUNC viUnlock(ViSession vi)
{
    if (Vendor())
        return Forward(Current().Vendor.Unlock, vi);
    return KVBSimVisa::Instance().Unlock(vi);
}

ViStatus _VI_FUNC viClear(ViSession vi)
{
    if (Vendor())
        return Forward(Current().Vendor.Clear, vi);
    return KVBSimVisa::Instance().Clear(vi);
}

ViStatus _VI_FUNC viRead(ViSession vi, ViPBuf buf, ViUInt32 cnt, ViPUInt32 retCnt)
{
    if (Vendor())
        return Forward(Current().Vendor.Read, vi, buf, cnt, retCnt);
    return KVBSimVisa::Instance().Read(vi, buf, cnt, retCnt);
}

ViStatus _VI_FUNC viWrite(ViSession vi, ViConstBuf buf, ViUInt32 cnt, ViPUInt32 retCnt)
{
    if (Vendor())
        return Forward(Current().Vendor.Write, vi, buf, cnt, retCnt);
    return KVBSimVisa::Instance().Write(vi, buf, cnt, retCnt);
}

ViStatus _VI_FUNC viReadSTB(ViSession vi, ViPUInt16 status)
{
    if (Vendor())
        return Forward(Current().Vendor.ReadSTB, vi, status);
    return KVBSimVisa::Instance().ReadSTB(vi, status);
}

ViStatus _VI_FUNC viUsbControlOut(ViSession vi, ViInt16 bmRequestType, ViInt16 bRequest, ViUInt16 wValue,
                                  ViUInt16 wIndex, ViUInt16 wLength, ViConstBuf buf)
{
    if (Vendor())
        return Forward(Current().Vendor.UsbControlOut, vi, bmRequestType, bRequest, wValue, wIndex, wLength, buf);
    return KVBSimVisa::Instance().UsbControlOut(vi, bmRequestType, bRequest, wValue, wIndex, wLength, buf);
}

// retCnt points to a 16-bit count here, unlike the 32-bit one of viRead, and wLength limits one
// transfer to 65535 bytes.
ViStatus _VI_FUNC viUsbControlIn(ViSession vi, ViInt16 bmRequestType, ViInt16 bRequest, ViUInt16 wValue,
                                 ViUInt16 wIndex, ViUInt16 wLength, ViPBuf buf, ViPUInt16 retCnt)
{
    if (Vendor())
        return Forward(Current().Vendor.UsbControlIn, vi, bmRequestType, bRequest, wValue, wIndex, wLength, buf,
                       retCnt);
    return KVBSimVisa::Instance().UsbControlIn(vi, bmRequestType, bRequest, wValue, wIndex, wLength, buf, retCnt);
}

ViStatus _VI_FUNC viParseRsrc(ViSession rmSesn, ViConstRsrc rsrcName, ViPUInt16 intfType, ViPUInt16 intfNum)
{
    if (Vendor())
        return Forward(Current().Vendor.ParseRsrc, rmSesn, rsrcName, intfType, intfNum);
    return KVBSimVisa::Instance().ParseRsrc(rmSesn, rsrcName, intfType, intfNum);
}

ViStatus _VI_FUNC viEnableEvent(ViSession vi, ViEventType eventType, ViUInt16 mechanism, ViEventFilter context)
{
    if (Vendor())
        return Forward(Current().Vendor.EnableEvent, vi, eventType, mechanism, context);
    return KVBSimVisa::Instance().EnableEvent(vi, eventType, mechanism, context);
}

ViStatus _VI_FUNC viDisableEvent(ViSession vi, ViEventType eventType, ViUInt16 mechanism)
{
    if (Vendor())
        return Forward(Current().Vendor.DisableEvent, vi, eventType, mechanism);
    return KVBSimVisa::Instance().DisableEvent(vi, eventType, mechanism);
}

ViStatus _VI_FUNC viDiscardEvents(ViSession vi, ViEventType eventType, ViUInt16 mechanism)
{
    if (Vendor())
        return Forward(Current().Vendor.DiscardEvents, vi, eventType, mechanism);
    return KVBSimVisa::Instance().DiscardEvents(vi, eventType, mechanism);
}

// With kVendorMissing this returns at once instead of waiting for the time-out, so a loop that
// ignores the status would spin.
ViStatus _VI_FUNC viWaitOnEvent(ViSession vi, ViEventType inEventType, ViUInt32 timeout, ViPEventType outEventType,
                                ViPEvent outContext)
{
    if (Vendor())
        return Forward(Current().Vendor.WaitOnEvent, vi, inEventType, timeout, outEventType, outContext);
    return KVBSimVisa::Instance().WaitOnEvent(vi, inEventType, timeout, outEventType, outContext);
}

ViStatus _VI_FUNC viFlush(ViSession vi, ViUInt16 mask)
{
    if (Vendor())
        return Forward(Current().Vendor.Flush, vi, mask);
    return KVBSimVisa::Instance().Flush(vi, mask);
}

ViStatus _VI_FUNC viSetBuf(ViSession vi, ViUInt16 mask, ViUInt32 size)
{
    if (Vendor())
        return Forward(Current().Vendor.SetBuf, vi, mask, size);
    return KVBSimVisa::Instance().SetBuf(vi, mask, size);
}

ViStatus _VI_FUNC viAssertTrigger(ViSession vi, ViUInt16 protocol)
{
    if (Vendor())
        return Forward(Current().Vendor.AssertTrigger, vi, protocol);
    return KVBSimVisa::Instance().AssertTrigger(vi, protocol);
}

// The file name is passed on unopened; with kVendorMissing no file is touched.
ViStatus _VI_FUNC viReadToFile(ViSession vi, ViConstString filename, ViUInt32 cnt, ViPUInt32 retCnt)
{
    if (Vendor())
        return Forward(Current().Vendor.ReadToFile, vi, filename, cnt, retCnt);
    return KVBSimVisa::Instance().ReadToFile(vi, filename, cnt, retCnt);
}

ViStatus _VI_FUNC viWriteFromFile(ViSession vi, ViConstString filename, ViUInt32 cnt, ViPUInt32 retCnt)
{
    if (Vendor())
        return Forward(Current().Vendor.WriteFromFile, vi, filename, cnt, retCnt);
    return KVBSimVisa::Instance().WriteFromFile(vi, filename, cnt, retCnt);
}

} // extern "C"
