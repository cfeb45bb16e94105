#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

// A scripted stand-in for the VISA library, linked into one test executable in place of the
// simulated bench: it answers each written message with the bytes a test chooses, so that the
// driver can be fed replies no well-behaved unit sends (broken blocks, wrong token counts) and
// transports that misbehave (endless output, empty reads). One session, one unit.
class CScriptedVisa {
public:
    // Given the message as written, returns the raw reply bytes (completion answer included)
    // and may push raw ":SYST:ERR?" answers onto the error queue.
    using Responder =
        std::function<std::string(const std::string& message, std::deque<std::string>& errors)>;

    // Back to a unit that answers every message with ";1\n"-style completion only.
    static void Reset();
    static void SetResponder(Responder responder);
    // Every read returns a full buffer and the status byte keeps reporting a message.
    static void SetEndlessOutput(bool endless);
    // The status byte reports a message, but reads return no byte.
    static void SetEmptyReads(bool empty);
    // The status byte keeps its error bit, and ":SYST:ERR?" answers "0,\"No error\"".
    static void SetStickyErrorBit(bool sticky);

    // viLock fails with a time-out (another client holds the lock).
    static void SetLockFailure(bool fail);

    static std::vector<std::string> Written();
    static int UnlockCalls();
    static int LockDepth();
    static int ErrorQueries();
};
