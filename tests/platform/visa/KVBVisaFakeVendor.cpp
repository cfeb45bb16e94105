// A stand-in for a vendor VISA library, loaded by the forwarding test: it answers with fixed
// values that the simulated bench never gives, and lacks the USB control calls.
#include <visa.h>

#include <cstring>
#include <string>

namespace
{
std::string g_lastWrite;
}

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
    g_lastWrite.assign(reinterpret_cast<const char*>(buf), cnt);
    *retCnt = cnt;
    return VI_SUCCESS;
}

ViStatus viRead(ViSession, ViPBuf buf, ViUInt32 cnt, ViPUInt32 retCnt)
{
    const std::string reply = "vendor:" + g_lastWrite;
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

} // extern "C"
