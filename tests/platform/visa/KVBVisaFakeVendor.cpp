// A stand-in for a vendor VISA library, loaded by the forwarding test: it answers with fixed
// values that the simulated bench never gives, and lacks the USB control calls. The calls
// beyond message I/O note their arguments, which the next viRead returns.
#include <visa.h>

#include <cstring>
#include <string>

namespace
{
// This is the only state the fake keeps: viWrite replaces it with the bytes sent, Note and the
// calls that use it replace it with a call record, and viRead answers from it. A test must
// therefore read a record before it makes another call that replaces it.
std::string g_lastWrite;

// Replaces the stored text with the call name followed by each argument in decimal, separated by
// spaces. Only numbers fit, because std::to_string takes no strings, so callers append names and
// file paths themselves. For example, Note("viFlush", 105, 3) leaves "viFlush 105 3".
template <typename... Args>
void Note(const char* call, Args... args)
{
    // The assignment must come before the appends, as it drops the text of the previous call.
    g_lastWrite = call;
    ((g_lastWrite += " " + std::to_string(args)), ...);
}
} // namespace

extern "C" {

ViStatus viOpenDefaultRM(ViPSession vi)
{
    *vi = 77;
    return VI_SUCCESS;
}

ViStatus viFindRsrc(ViSession, ViConstString expr, ViPFindList vi, ViPUInt32 retCnt, ViChar desc[])
{
    *vi = 78;
    *retCnt = 1;
    // The expression is copied into the result, so a search for "?*" gives "VENDOR::?*" and the
    // test can see that its argument arrived. The caller's buffer must hold the prefix, the
    // expression and the terminating null.
    std::strcpy(desc, ("VENDOR::" + std::string(expr)).c_str());
    return VI_SUCCESS;
}

ViStatus viFindNext(ViFindList, ViChar*)
{
    return VI_ERROR_RSRC_NFOUND;
}

ViStatus viParseRsrcEx(ViSession, ViConstRsrc, ViPUInt16 intfType, ViPUInt16 intfNum, ViChar rsrcClass[],
                       ViChar expanded[], ViChar alias[])
{
    *intfType = 42;
    *intfNum = 3;
    std::strcpy(rsrcClass, "VENDOR");
    std::strcpy(expanded, "VENDOR0::INSTR");
    std::strcpy(alias, "vendor");
    return VI_SUCCESS;
}

// The session number is built from the timeout, so a timeout of 5 gives session 105. A caller that
// sees 105 knows that its timeout was passed through and the new session handed back.
ViStatus viOpen(ViSession, ViConstRsrc, ViAccessMode, ViUInt32 timeout, ViPSession vi)
{
    *vi = 100 + timeout;
    return VI_SUCCESS;
}

ViStatus viClose(ViObject)
{
    return VI_SUCCESS_EVENT_DIS;
}

ViStatus viSetAttribute(ViObject, ViAttr, ViAttrState)
{
    return VI_SUCCESS;
}

ViStatus viGetAttribute(ViObject, ViAttr, void* value)
{
    // Four bytes are written whatever attribute is asked for, so the caller's variable must be at
    // least as large as a ViUInt32.
    const ViUInt32 timeout = 4321;
    std::memcpy(value, &timeout, sizeof timeout);
    return VI_SUCCESS;
}

ViStatus viStatusDesc(ViObject, ViStatus, ViChar desc[])
{
    std::strcpy(desc, "vendor text");
    return VI_SUCCESS;
}

ViStatus viLock(ViSession, ViAccessMode, ViUInt32, ViConstKeyId, ViChar*)
{
    return VI_SUCCESS_NESTED_SHARED;
}

ViStatus viUnlock(ViSession)
{
    return VI_SUCCESS_NESTED_EXCLUSIVE;
}

ViStatus viClear(ViSession)
{
    return VI_ERROR_IO;
}

ViStatus viWrite(ViSession, ViConstBuf buf, ViUInt32 cnt, ViPUInt32 retCnt)
{
    // The count sets the length, as the buffer need not end with a null.
    g_lastWrite.assign(reinterpret_cast<const char*>(buf), cnt);
    *retCnt = cnt;
    return VI_SUCCESS;
}

ViStatus viRead(ViSession, ViPBuf buf, ViUInt32 cnt, ViPUInt32 retCnt)
{
    // The stored text isn't consumed, so another read without a new write or noted call starts
    // again with the same reply.
    const std::string reply = "vendor:" + g_lastWrite;
    // A reply longer than the buffer is cut to cnt bytes and the rest isn't kept for a later read.
    // No terminating null is added, so callers must use the returned count: 12 for "vendor:*IDN?".
    const ViUInt32 n = reply.size() < cnt ? static_cast<ViUInt32>(reply.size()) : cnt;
    std::memcpy(buf, reply.data(), n);
    *retCnt = n;
    return VI_SUCCESS_TERM_CHAR;
}

ViStatus viReadSTB(ViSession, ViPUInt16 status)
{
    *status = 0x5A;
    return VI_SUCCESS;
}

ViStatus viParseRsrc(ViSession rm, ViConstRsrc name, ViPUInt16 intfType, ViPUInt16 intfNum)
{
    Note("viParseRsrc", rm);
    // The name is appended after Note, which would otherwise overwrite it, giving a record such as
    // "viParseRsrc 77 y".
    g_lastWrite += std::string(" ") + name;
    *intfType = 43;
    *intfNum = 4;
    return VI_SUCCESS;
}

ViStatus viEnableEvent(ViSession vi, ViEventType type, ViUInt16 mechanism, ViEventFilter context)
{
    Note("viEnableEvent", vi, type, mechanism, context);
    return VI_SUCCESS_EVENT_EN;
}

ViStatus viDisableEvent(ViSession vi, ViEventType type, ViUInt16 mechanism)
{
    Note("viDisableEvent", vi, type, mechanism);
    return VI_SUCCESS_EVENT_DIS;
}

ViStatus viDiscardEvents(ViSession vi, ViEventType type, ViUInt16 mechanism)
{
    Note("viDiscardEvents", vi, type, mechanism);
    return VI_SUCCESS_QUEUE_EMPTY;
}

ViStatus viWaitOnEvent(ViSession vi, ViEventType type, ViUInt32 timeout, ViPEventType outType, ViPEvent outContext)
{
    Note("viWaitOnEvent", vi, type, timeout);
    *outType = type;
    *outContext = 99;
    return VI_SUCCESS;
}

ViStatus viFlush(ViSession vi, ViUInt16 mask)
{
    Note("viFlush", vi, mask);
    return VI_ERROR_INV_MASK;
}

ViStatus viSetBuf(ViSession vi, ViUInt16 mask, ViUInt32 size)
{
    Note("viSetBuf", vi, mask, size);
    return VI_WARN_NSUP_BUF;
}

ViStatus viAssertTrigger(ViSession vi, ViUInt16 protocol)
{
    Note("viAssertTrigger", vi, protocol);
    return VI_ERROR_INV_PROT;
}

ViStatus viReadToFile(ViSession vi, ViConstString file, ViUInt32 cnt, ViPUInt32 retCnt)
{
    Note("viReadToFile", vi, cnt);
    g_lastWrite += std::string(" ") + file;
    *retCnt = cnt / 2;
    // An error is returned although a count was stored, so a caller can check that both come back:
    // a request for 10 gives 5 here.
    return VI_ERROR_FILE_IO;
}

ViStatus viWriteFromFile(ViSession vi, ViConstString file, ViUInt32 cnt, ViPUInt32 retCnt)
{
    Note("viWriteFromFile", vi, cnt);
    g_lastWrite += std::string(" ") + file;
    *retCnt = cnt / 4;
    return VI_ERROR_FILE_ACCESS;
}

} // extern "C"
