// A plug-in library for the bridge's tests, built against the public plug-in header only. It
// records every call; variants leave out IsTerminated or answer IsInitialized with false.
#define KVBTOOL_PLUGIN_BUILD
#include "KVBToolPlugin.h"

#include "CTestPluginJournal.h"

#include <type_traits>
#include <utility>

// Compares the exported functions with the header's pointer types at compile time, because a
// function resolved by name at run time gets no type check.
static_assert(std::is_same<decltype(&NewInstrumentInformation), KVBToolPlugin::tNewInstrumentInformation>::value,
              "NewInstrumentInformation has the type the host calls");
static_assert(std::is_same<decltype(&NewMeasurements), KVBToolPlugin::tNewMeasurements>::value,
              "NewMeasurements has the type the host calls");

namespace
{
// One journal per loaded library image, so each plug-in variant keeps its own record, and its
// address stays valid until the library is unloaded.
CTestPluginJournal journal;

sTestPluginCall call(const char* name)
{
    sTestPluginCall entry;
    entry.Name = name;
    // Taken on the calling thread, which lets the tests tell direct calls from those made on
    // another thread.
    entry.Thread = std::this_thread::get_id();
    return entry;
}
} // namespace

KVBTOOL_PLUGIN_EXPORT CTestPluginJournal* TestPluginJournal()
{
    return &journal;
}

KVBTOOL_PLUGIN_EXPORT void Initialize()
{
    journal.record(call("Initialize"));
}

KVBTOOL_PLUGIN_EXPORT bool IsInitialized()
{
    // The call is recorded in both variants, so only the answer differs.
    journal.record(call("IsInitialized"));
#if defined(TEST_PLUGIN_NOT_INITIALIZED)
    return false;
#else
    return true;
#endif
}

KVBTOOL_PLUGIN_EXPORT void NewInstrumentInformation(KVBToolPlugin::sInstrumentInformation information,
                                                    KVBToolPlugin::sProbeArrayInformation probeArray)
{
    // The gate comes before the record, so a held notification shows up in Inside but not yet in
    // the journal; its entry is appended once the gate lets it go.
    journal.passGate();
    sTestPluginCall entry = call("NewInstrumentInformation");
    entry.Information = std::move(information);
    entry.ProbeArray = std::move(probeArray);
    journal.record(std::move(entry));
}

KVBTOOL_PLUGIN_EXPORT void NewInstrumentStatus(KVBToolPlugin::sInstrumentStatus status)
{
    journal.passGate();
    sTestPluginCall entry = call("NewInstrumentStatus");
    entry.Status = status;
    journal.record(std::move(entry));
}

KVBTOOL_PLUGIN_EXPORT void NewMeasurements(float angle, KVBToolPlugin::sMeasurementResults results)
{
    journal.passGate();
    sTestPluginCall entry = call("NewMeasurements");
    entry.Angle = angle;
    entry.Results = std::move(results);
    journal.record(std::move(entry));
}

KVBTOOL_PLUGIN_EXPORT void Terminate()
{
    journal.record(call("Terminate"));
}

#if !defined(TEST_PLUGIN_WITHOUT_IS_TERMINATED)
KVBTOOL_PLUGIN_EXPORT bool IsTerminated()
{
    journal.record(call("IsTerminated"));
    return true;
}
#endif
