/*
 * Provides the VISA entry points as C functions acting on one mutex-guarded state, so that calls
 * meant for an instrument are answered from a script. viWrite records a message and appends its
 * reply to the pending bytes, viRead drains those bytes in pieces, and viReadSTB works out the
 * status byte from what is still pending or queued as an error. The setters bend this path before
 * the calls under test, and the counters are read back afterwards. The state lives as long as the
 * process, so call Reset before each test; it also installs the default responder, which viWrite
 * needs for ordinary messages.
 */
#include "CScriptedVisa.h"

#include <visa.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

// The two handles differ, so a manager session passed where a unit session belongs is rejected,
// and the reverse.
constexpr ViSession kRmSession = 100;
constexpr ViSession kSession = 1;

// Reset restores these fields one by one, so a new field needs a line there too, or its value
// leaks into the next test.
struct sState {
    std::mutex Mutex;
    CScriptedVisa::Responder Responder;
    // Reply bytes not read yet. A second write before a read appends behind the first reply
    // instead of replacing it.
    std::string Pending;
    // Raw answers, line end included, since viWrite hands out the front entry unchanged.
    std::deque<std::string> Errors;
    std::vector<std::string> Written;
    int LockDepth = 0;
    int ErrorQueries = 0;
    ViUInt32 Timeout = 2000;
    bool Endless = false;
    bool EmptyReads = false;
    bool StickyError = false;
    bool LockFailure = false;
    int UnlockCalls = 0;
};

// Built on first use, which C++ makes thread-safe, so no initialization order between source files
// matters.
sState& State() {
    static sState state;
    return state;
}

// Leaves the error queue alone, so a message answered here does not raise the error bit.
std::string DefaultReply(const std::string& message, std::deque<std::string>&) {
    return message == "*IDN?" ? "Scripted,Unit,1,1\n" : "1\n";
}

}  // namespace

void CScriptedVisa::Reset() {
    sState& s = State();
    std::lock_guard<std::mutex> lock(s.Mutex);
    s.Responder = DefaultReply;
    s.Pending.clear();
    s.Errors.clear();
    s.Written.clear();
    s.LockDepth = 0;
    s.ErrorQueries = 0;
    s.Timeout = 2000;
    s.Endless = false;
    s.EmptyReads = false;
    s.StickyError = false;
    s.LockFailure = false;
    s.UnlockCalls = 0;
}

// The responder later runs inside viWrite with the mutex held. It must not call back into this
// class or into the locking VISA functions, because std::mutex is not recursive.
void CScriptedVisa::SetResponder(Responder responder) {
    std::lock_guard<std::mutex> lock(State().Mutex);
    State().Responder = std::move(responder);
}

void CScriptedVisa::SetEndlessOutput(bool endless) {
    std::lock_guard<std::mutex> lock(State().Mutex);
    State().Endless = endless;
}

void CScriptedVisa::SetEmptyReads(bool empty) {
    std::lock_guard<std::mutex> lock(State().Mutex);
    State().EmptyReads = empty;
}

void CScriptedVisa::SetStickyErrorBit(bool sticky) {
    std::lock_guard<std::mutex> lock(State().Mutex);
    State().StickyError = sticky;
}

void CScriptedVisa::SetLockFailure(bool fail) {
    std::lock_guard<std::mutex> lock(State().Mutex);
    State().LockFailure = fail;
}

int CScriptedVisa::UnlockCalls() {
    std::lock_guard<std::mutex> lock(State().Mutex);
    return State().UnlockCalls;
}

// Returns a copy made under the lock, so the caller can walk it while further writes arrive.
std::vector<std::string> CScriptedVisa::Written() {
    std::lock_guard<std::mutex> lock(State().Mutex);
    return State().Written;
}

int CScriptedVisa::LockDepth() {
    std::lock_guard<std::mutex> lock(State().Mutex);
    return State().LockDepth;
}

int CScriptedVisa::ErrorQueries() {
    std::lock_guard<std::mutex> lock(State().Mutex);
    return State().ErrorQueries;
}

extern "C" {

ViStatus _VI_FUNC viOpenDefaultRM(ViPSession vi) {
    *vi = kRmSession;
    return VI_SUCCESS;
}

ViStatus _VI_FUNC viFindRsrc(ViSession, ViConstString, ViPFindList, ViPUInt32 retCnt, ViChar[]) {
    *retCnt = 0;
    return VI_ERROR_RSRC_NFOUND;
}

ViStatus _VI_FUNC viFindNext(ViFindList, ViChar[]) { return VI_ERROR_RSRC_NFOUND; }

ViStatus _VI_FUNC viParseRsrcEx(ViSession, ViConstRsrc, ViPUInt16, ViPUInt16, ViChar[], ViChar[],
                                ViChar[]) {
    return VI_ERROR_RSRC_NFOUND;
}

ViStatus _VI_FUNC viOpen(ViSession sesn, ViConstRsrc, ViAccessMode, ViUInt32, ViPSession vi) {
    if (sesn != kRmSession) {
        return VI_ERROR_INV_OBJECT;
    }
    *vi = kSession;
    return VI_SUCCESS;
}

ViStatus _VI_FUNC viClose(ViObject) { return VI_SUCCESS; }

ViStatus _VI_FUNC viSetAttribute(ViObject vi, ViAttr attr, ViAttrState value) {
    if (vi != kSession || attr != VI_ATTR_TMO_VALUE) {
        return VI_ERROR_NSUP_ATTR;
    }
    std::lock_guard<std::mutex> lock(State().Mutex);
    State().Timeout = static_cast<ViUInt32>(value);
    return VI_SUCCESS;
}

// The attribute comes back through an untyped pointer, so exactly the size of a ViUInt32 is
// copied; the caller must pass a variable of that type.
ViStatus _VI_FUNC viGetAttribute(ViObject vi, ViAttr attr, void* value) {
    if (vi != kSession || attr != VI_ATTR_TMO_VALUE) {
        return VI_ERROR_NSUP_ATTR;
    }
    std::lock_guard<std::mutex> lock(State().Mutex);
    const ViUInt32 timeout = State().Timeout;
    std::memcpy(value, &timeout, sizeof timeout);
    return VI_SUCCESS;
}

ViStatus _VI_FUNC viStatusDesc(ViObject, ViStatus, ViChar desc[]) {
    std::strcpy(desc, "scripted");
    return VI_SUCCESS;
}

ViStatus _VI_FUNC viLock(ViSession vi, ViAccessMode, ViUInt32, ViConstKeyId, ViChar[]) {
    if (vi != kSession) {
        return VI_ERROR_INV_OBJECT;
    }
    std::lock_guard<std::mutex> lock(State().Mutex);
    // Checked before the depth changes, so a refused lock leaves nothing to unlock.
    if (State().LockFailure) {
        return VI_ERROR_TMO;
    }
    // The first lock takes the depth from 0 to 1 and gives VI_SUCCESS; a second takes it to 2 and
    // reports nesting.
    return ++State().LockDepth > 1 ? VI_SUCCESS_NESTED_EXCLUSIVE : VI_SUCCESS;
}

ViStatus _VI_FUNC viUnlock(ViSession vi) {
    if (vi != kSession) {
        return VI_ERROR_INV_OBJECT;
    }
    std::lock_guard<std::mutex> lock(State().Mutex);
    // Counted before the depth check, so an unlock without a lock shows up in UnlockCalls as well.
    ++State().UnlockCalls;
    if (State().LockDepth == 0) {
        return VI_ERROR_SESN_NLOCKED;
    }
    return --State().LockDepth > 0 ? VI_SUCCESS_NESTED_EXCLUSIVE : VI_SUCCESS;
}

ViStatus _VI_FUNC viClear(ViSession vi) {
    if (vi != kSession) {
        return VI_ERROR_INV_OBJECT;
    }
    std::lock_guard<std::mutex> lock(State().Mutex);
    // Unread reply bytes go, but queued errors and held locks stay.
    State().Pending.clear();
    return VI_SUCCESS;
}

ViStatus _VI_FUNC viWrite(ViSession vi, ViConstBuf buf, ViUInt32 cnt, ViPUInt32 retCnt) {
    if (vi != kSession) {
        return VI_ERROR_INV_OBJECT;
    }
    sState& s = State();
    std::lock_guard<std::mutex> lock(s.Mutex);
    // Built from the count, not from a terminator, so binary data with zero bytes is recorded
    // whole.
    const std::string message(reinterpret_cast<const char*>(buf), cnt);
    s.Written.push_back(message);
    // The match is exact: the query with a line end or inside a longer message goes to the
    // responder and is not counted.
    if (message == ":SYST:ERR?") {
        ++s.ErrorQueries;
        if (s.Errors.empty()) {
            s.Pending += "0,\"No error\"\n";
        } else {
            s.Pending += s.Errors.front();
            s.Errors.pop_front();
        }
    } else {
        s.Pending += s.Responder(message, s.Errors);
    }
    *retCnt = cnt;
    return VI_SUCCESS;
}

ViStatus _VI_FUNC viRead(ViSession vi, ViPBuf buf, ViUInt32 cnt, ViPUInt32 retCnt) {
    if (vi != kSession) {
        return VI_ERROR_INV_OBJECT;
    }
    sState& s = State();
    std::lock_guard<std::mutex> lock(s.Mutex);
    *retCnt = 0;
    // Endless output wins over empty reads, and both leave the pending bytes untouched.
    if (s.Endless) {
        std::memset(buf, 'x', cnt);
        *retCnt = cnt;
        return VI_SUCCESS_MAX_CNT;
    }
    if (s.EmptyReads) {
        return VI_SUCCESS;
    }
    if (s.Pending.empty()) {
        return VI_ERROR_TMO;
    }
    // With "1905\n" pending and room for 4, the first read gives "1905" and VI_SUCCESS_MAX_CNT,
    // the second "\n" and VI_SUCCESS_TERM_CHAR. A reply that fits exactly already ends with the
    // latter.
    const std::size_t n = std::min<std::size_t>(cnt, s.Pending.size());
    std::memcpy(buf, s.Pending.data(), n);
    s.Pending.erase(0, n);
    *retCnt = static_cast<ViUInt32>(n);
    return s.Pending.empty() ? VI_SUCCESS_TERM_CHAR : VI_SUCCESS_MAX_CNT;
}

ViStatus _VI_FUNC viReadSTB(ViSession vi, ViPUInt16 status) {
    if (vi != kSession) {
        return VI_ERROR_INV_OBJECT;
    }
    sState& s = State();
    std::lock_guard<std::mutex> lock(s.Mutex);
    ViUInt16 stb = 0;
    // Bit 0x10 is the message-available bit of IEEE 488.2. It is set for empty reads too, which
    // lures the driver into reads that bring nothing.
    if (!s.Pending.empty() || s.Endless || s.EmptyReads) {
        stb |= 0x10;
    }
    // The sticky flag sets the bit without queueing an error, so draining the queue does not clear
    // it.
    if (!s.Errors.empty() || s.StickyError) {
        stb |= 0x04;
    }
    *status = stb;
    return VI_SUCCESS;
}

ViStatus _VI_FUNC viUsbControlOut(ViSession, ViInt16, ViInt16, ViUInt16, ViUInt16, ViUInt16,
                                  ViConstBuf) {
    return VI_ERROR_NSUP_OPER;
}

ViStatus _VI_FUNC viUsbControlIn(ViSession, ViInt16, ViInt16, ViUInt16, ViUInt16, ViUInt16, ViPBuf,
                                 ViPUInt16) {
    return VI_ERROR_NSUP_OPER;
}

}  // extern "C"
