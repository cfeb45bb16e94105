#pragma once

// The interface of a KVBTool plug-in library: what KVBTool resolves in it and what it passes.
//
// A plug-in is a shared library named by the system setting ExternalLibrary that exports, with C
// linkage and the platform's standard calling convention, the seven functions below. All seven
// must be present (IsTerminated is resolved but never called). KVBTool calls
//   Initialize, then IsInitialized, once at start-up on its GUI thread;
//   NewInstrumentInformation, NewInstrumentStatus, NewMeasurements on worker threads of a pool,
//     each call by itself, so calls may overlap and arrive in any order (a plug-in must accept
//     concurrent calls) - only while IsInitialized answered true;
//   Terminate once at exit, after every notification still running has returned - only when
//     IsInitialized answered true.
// The records are KVBTool's own catalog records passed by value. They hold std::string and
// std::vector, so a plug-in must be built with the same compiler and standard library as KVBTool,
// against these very headers (include folders: this one and KVBTool's catalog folder).
//
// A plug-in source defines KVBTOOL_PLUGIN_BUILD before including this header to get the
// prototypes, then defines each function with KVBTOOL_PLUGIN_EXPORT, for example
//   KVBTOOL_PLUGIN_EXPORT void NewInstrumentStatus(KVBToolPlugin::sInstrumentStatus status) { ... }

#include "CInstrumentCatalog.h"

#if defined(_WIN32)
#define KVBTOOL_PLUGIN_EXPORT extern "C" __declspec(dllexport)
#else
#define KVBTOOL_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace KVBToolPlugin
{
using sInstrumentConnection = VQL::CInstrumentCatalog::sInstrumentConnection;
using sInstrumentInformation = VQL::CInstrumentCatalog::sInstrumentInformation;
using sProbeInformation = VQL::CInstrumentCatalog::sProbeInformation;
using sProbeArrayInformation = VQL::CInstrumentCatalog::sProbeArrayInformation;
using sInstrumentStatus = VQL::CInstrumentCatalog::sInstrumentStatus;
using sProbeMeasurement = VQL::CInstrumentCatalog::sProbeMeasurement;
using sMeasurementResults = VQL::CInstrumentCatalog::sMeasurementResults;

// The exports' types, in the order KVBTool resolves them.
using tInitialize = void (*)();
using tIsInitialized = bool (*)();
using tNewInstrumentInformation = void (*)(sInstrumentInformation information, sProbeArrayInformation probeArray);
using tNewInstrumentStatus = void (*)(sInstrumentStatus status);
// The angle in degrees (NaN without an angle sensor), then the measurement.
using tNewMeasurements = void (*)(float angle, sMeasurementResults results);
using tTerminate = void (*)();
using tIsTerminated = bool (*)();

// The export names, in the order of resolution.
constexpr const char* kInitialize = "Initialize";
constexpr const char* kIsInitialized = "IsInitialized";
constexpr const char* kNewInstrumentInformation = "NewInstrumentInformation";
constexpr const char* kNewInstrumentStatus = "NewInstrumentStatus";
constexpr const char* kNewMeasurements = "NewMeasurements";
constexpr const char* kTerminate = "Terminate";
constexpr const char* kIsTerminated = "IsTerminated";
} // namespace KVBToolPlugin

#if defined(KVBTOOL_PLUGIN_BUILD)
KVBTOOL_PLUGIN_EXPORT void Initialize();
KVBTOOL_PLUGIN_EXPORT bool IsInitialized();
KVBTOOL_PLUGIN_EXPORT void NewInstrumentInformation(KVBToolPlugin::sInstrumentInformation information,
                                                    KVBToolPlugin::sProbeArrayInformation probeArray);
KVBTOOL_PLUGIN_EXPORT void NewInstrumentStatus(KVBToolPlugin::sInstrumentStatus status);
KVBTOOL_PLUGIN_EXPORT void NewMeasurements(float angle, KVBToolPlugin::sMeasurementResults results);
KVBTOOL_PLUGIN_EXPORT void Terminate();
KVBTOOL_PLUGIN_EXPORT bool IsTerminated();
#endif
