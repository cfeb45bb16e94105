/*
 * Opens a vendor VISA library at run time and looks up its entry points by their C names. Load
 * stores the handle first and then fills the function pointers one by one through Resolve. Only a
 * failed dlopen makes Load fail; a missing symbol just leaves its pointer null.
 */
#include "KVBVisaForwarder.h"

#include <dlfcn.h>

namespace KVBSim
{

namespace
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kDeepBind = 0;  // the sanitizers' interceptors do not work with RTLD_DEEPBIND
#else
constexpr int kDeepBind = RTLD_DEEPBIND;
#endif

// Fn is deduced from the field passed in, so the untyped address from dlsym takes that field's
// signature. Nothing checks that the library's function really has it, so the alias in the header
// must be right.
template <typename Fn>
void Resolve(void* handle, const char* name, Fn& fn)
{
    fn = reinterpret_cast<Fn>(dlsym(handle, name));
}
} // namespace

bool KVBVisaForwarder::Load(const std::string& path, std::string& message)
{
    // The vendor library's own calls between its entry points must reach itself, not the
    // entry points of this library that the process has already bound: hence deep binding.
    m_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | kDeepBind);
    if (m_handle == nullptr)
    {
        // dlerror clears the pending error as it returns it, so it is called once and its result
        // kept. It may return null, which must not be assigned to a std::string.
        const char* error = dlerror();
        message = error != nullptr ? error : "unknown dlopen failure";
        return false;
    }
    Resolve(m_handle, "viOpenDefaultRM", OpenDefaultRM);
    Resolve(m_handle, "viFindRsrc", FindRsrc);
    Resolve(m_handle, "viFindNext", FindNext);
    Resolve(m_handle, "viParseRsrcEx", ParseRsrcEx);
    Resolve(m_handle, "viOpen", Open);
    Resolve(m_handle, "viClose", Close);
    Resolve(m_handle, "viSetAttribute", SetAttribute);
    Resolve(m_handle, "viGetAttribute", GetAttribute);
    Resolve(m_handle, "viStatusDesc", StatusDesc);
    Resolve(m_handle, "viLock", Lock);
    Resolve(m_handle, "viUnlock", Unlock);
    Resolve(m_handle, "viClear", Clear);
    Resolve(m_handle, "viRead", Read);
    Resolve(m_handle, "viWrite", Write);
    Resolve(m_handle, "viReadSTB", ReadSTB);
    Resolve(m_handle, "viUsbControlOut", UsbControlOut);
    Resolve(m_handle, "viUsbControlIn", UsbControlIn);
    Resolve(m_handle, "viParseRsrc", ParseRsrc);
    Resolve(m_handle, "viEnableEvent", EnableEvent);
    Resolve(m_handle, "viDisableEvent", DisableEvent);
    Resolve(m_handle, "viDiscardEvents", DiscardEvents);
    Resolve(m_handle, "viWaitOnEvent", WaitOnEvent);
    Resolve(m_handle, "viFlush", Flush);
    Resolve(m_handle, "viSetBuf", SetBuf);
    Resolve(m_handle, "viAssertTrigger", AssertTrigger);
    Resolve(m_handle, "viReadToFile", ReadToFile);
    Resolve(m_handle, "viWriteFromFile", WriteFromFile);
    return true;
}

} // namespace KVBSim
