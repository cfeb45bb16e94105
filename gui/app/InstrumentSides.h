#pragma once

class CInstrumentSupervisor;

namespace VQL {
class CKVBManager;
} // namespace VQL

// Starts the exchange between the user interface's supervisor and the instrument manager over
// their shared catalog. Both sides write their initial values before anybody subscribes, so none
// of those writes notifies; the first notifications come from the scan that the manager's
// Operate starts. GUI thread; returns Operate's result (false when the manager could not start).
bool startInstrumentSides(CInstrumentSupervisor& supervisor, VQL::CKVBManager& manager);
