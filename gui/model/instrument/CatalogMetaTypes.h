#pragma once

#include "CAsyncNotification.h"
#include "CInstrumentCatalog.h"

#include <QMetaType>

// The instrument catalog's records as Qt meta-types, so that they can travel through queued
// connections, QVariant and QSignalSpy. registerCatalogMetaTypes() registers them at run time
// (idempotent; the catalog endpoint calls it when it is built).
Q_DECLARE_METATYPE(VQL::InstrumentCatalogInterface::CAsyncNotification*)
Q_DECLARE_METATYPE(VQL::CInstrumentCatalog::tInstrumentList)
Q_DECLARE_METATYPE(VQL::CInstrumentCatalog::sInstrumentConnection)
Q_DECLARE_METATYPE(VQL::CInstrumentCatalog::sInstrumentInformation)
Q_DECLARE_METATYPE(VQL::CInstrumentCatalog::sInstrumentConfiguration)
Q_DECLARE_METATYPE(VQL::CInstrumentCatalog::sProbeArrayInformation)
Q_DECLARE_METATYPE(VQL::CInstrumentCatalog::sProbeArrayAngle)
Q_DECLARE_METATYPE(VQL::CInstrumentCatalog::sInstrumentStatus)
Q_DECLARE_METATYPE(VQL::CInstrumentCatalog::eRemoteBoxTrigger)
Q_DECLARE_METATYPE(VQL::CInstrumentCatalog::sSearchResult)
Q_DECLARE_METATYPE(VQL::CInstrumentCatalog::sMeasurementResults)
Q_DECLARE_METATYPE(VQL::CInstrumentCatalog::sNormalization)
Q_DECLARE_METATYPE(VQL::CInstrumentCatalog::sError)
Q_DECLARE_METATYPE(VQL::CInstrumentCatalog::sLogMessage)

inline void registerCatalogMetaTypes()
{
    // The names are those moc writes in signal signatures, so queued connections find them.
    qRegisterMetaType<VQL::InstrumentCatalogInterface::CAsyncNotification*>("CAsyncNotification*");
    qRegisterMetaType<VQL::InstrumentCatalogInterface::CAsyncNotification*>();
    qRegisterMetaType<VQL::CInstrumentCatalog::tInstrumentList>("CInstrumentCatalog::tInstrumentList");
    qRegisterMetaType<VQL::CInstrumentCatalog::tInstrumentList>();
    qRegisterMetaType<VQL::CInstrumentCatalog::sInstrumentConnection>();
    qRegisterMetaType<VQL::CInstrumentCatalog::sInstrumentInformation>();
    qRegisterMetaType<VQL::CInstrumentCatalog::sInstrumentConfiguration>();
    qRegisterMetaType<VQL::CInstrumentCatalog::sProbeArrayInformation>();
    qRegisterMetaType<VQL::CInstrumentCatalog::sProbeArrayAngle>();
    qRegisterMetaType<VQL::CInstrumentCatalog::sInstrumentStatus>();
    qRegisterMetaType<VQL::CInstrumentCatalog::eRemoteBoxTrigger>();
    qRegisterMetaType<VQL::CInstrumentCatalog::sSearchResult>();
    qRegisterMetaType<VQL::CInstrumentCatalog::sMeasurementResults>();
    qRegisterMetaType<VQL::CInstrumentCatalog::sNormalization>();
    qRegisterMetaType<VQL::CInstrumentCatalog::sError>();
    qRegisterMetaType<VQL::CInstrumentCatalog::sLogMessage>();
}
