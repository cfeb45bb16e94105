#ifndef KVBTOOL_KVBSIMVISA_H
#define KVBTOOL_KVBSIMVISA_H

#include <visa.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace KVBSim
{

// The VISA calls as served by the simulated bench: resource-manager sessions, find lists and
// instrument sessions with their attributes, over the devices of KVBSimBenchRegistry.
// Thread-safe: the session table has its own mutex, held only to look sessions up.
// The bench raises no events: an event queue can be enabled, waited on (until the time-out)
// and discarded, but it stays empty; handlers cannot be installed.
class KVBSimVisa
{
public:
    static KVBSimVisa& Instance();

    ViStatus OpenDefaultRM(ViPSession vi);
    ViStatus FindRsrc(ViSession sesn, ViConstString expr, ViPFindList vi, ViPUInt32 retCnt, ViChar desc[]);
    ViStatus FindNext(ViFindList vi, ViChar desc[]);
    ViStatus ParseRsrcEx(ViSession rmSesn, ViConstRsrc rsrcName, ViPUInt16 intfType, ViPUInt16 intfNum,
                         ViChar rsrcClass[], ViChar expandedUnaliasedName[], ViChar aliasIfExists[]);
    ViStatus Open(ViSession sesn, ViConstRsrc name, ViAccessMode mode, ViUInt32 timeout, ViPSession vi);
    ViStatus Close(ViObject vi);
    ViStatus SetAttribute(ViObject vi, ViAttr attrName, ViAttrState attrValue);
    ViStatus GetAttribute(ViObject vi, ViAttr attrName, void* attrValue);
    ViStatus StatusDesc(ViObject vi, ViStatus status, ViChar desc[]);
    ViStatus Lock(ViSession vi, ViAccessMode lockType, ViUInt32 timeout, ViConstKeyId requestedKey,
                  ViChar accessKey[]);
    ViStatus Unlock(ViSession vi);
    ViStatus Clear(ViSession vi);
    ViStatus Read(ViSession vi, ViPBuf buf, ViUInt32 cnt, ViPUInt32 retCnt);
    ViStatus Write(ViSession vi, ViConstBuf buf, ViUInt32 cnt, ViPUInt32 retCnt);
    ViStatus ReadSTB(ViSession vi, ViPUInt16 status);
    ViStatus UsbControlOut(ViSession vi, ViInt16 bmRequestType, ViInt16 bRequest, ViUInt16 wValue, ViUInt16 wIndex,
                           ViUInt16 wLength, ViConstBuf buf);
    ViStatus UsbControlIn(ViSession vi, ViInt16 bmRequestType, ViInt16 bRequest, ViUInt16 wValue, ViUInt16 wIndex,
                          ViUInt16 wLength, ViPBuf buf, ViPUInt16 retCnt);

    ViStatus ParseRsrc(ViSession rmSesn, ViConstRsrc rsrcName, ViPUInt16 intfType, ViPUInt16 intfNum);
    ViStatus EnableEvent(ViSession vi, ViEventType eventType, ViUInt16 mechanism, ViEventFilter context);
    ViStatus DisableEvent(ViSession vi, ViEventType eventType, ViUInt16 mechanism);
    ViStatus DiscardEvents(ViSession vi, ViEventType eventType, ViUInt16 mechanism);
    ViStatus WaitOnEvent(ViSession vi, ViEventType inEventType, ViUInt32 timeout, ViPEventType outEventType,
                         ViPEvent outContext);
    ViStatus Flush(ViSession vi, ViUInt16 mask);
    ViStatus SetBuf(ViSession vi, ViUInt16 mask, ViUInt32 size);
    ViStatus AssertTrigger(ViSession vi, ViUInt16 protocol);
    ViStatus ReadToFile(ViSession vi, ViConstString filename, ViUInt32 cnt, ViPUInt32 retCnt);
    ViStatus WriteFromFile(ViSession vi, ViConstString filename, ViUInt32 cnt, ViPUInt32 retCnt);

    struct Session;

private:
    KVBSimVisa() = default;
    std::shared_ptr<Session> l_Get(ViObject vi);
    std::shared_ptr<Session> l_Instrument(ViObject vi, ViStatus& status);
    std::shared_ptr<Session> l_FileTransfer(ViObject vi, ViConstString filename, ViPUInt32 retCnt, ViStatus& status);
    ViObject l_Add(const std::shared_ptr<Session>& session);

    std::mutex m_mutex;
    std::map<ViObject, std::shared_ptr<Session>> m_sessions;
    ViObject m_nextHandle = 0x1001;
};

} // namespace KVBSim

#endif
