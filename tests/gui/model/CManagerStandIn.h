#pragma once

#include "CControl.h"
#include "CInstrumentCatalog.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <functional>

// Stands in for the instrument manager: writes the manager's catalog variables from its own
// thread, as the manager's mailbox thread does, so that the user interface's notifications take
// the real cross-thread path. Reads of the user interface's variables go straight to the catalog.
class CManagerStandIn
{
public:
    using Catalog = VQL::CInstrumentCatalog;
    template <typename T>
    using CControl = VQL::InstrumentCatalogInterface::CControl<T>;

    explicit CManagerStandIn(Catalog& catalog)
        : m_Catalog(catalog),
          InstrumentList(catalog.InstrumentList),
          InstrumentInformation(catalog.InstrumentInformation),
          InstrumentConfiguration(catalog.InstrumentConfiguration),
          PAInformation(catalog.PAInformation),
          InstrumentStatus(catalog.InstrumentStatus),
          RemoteBoxTrigger(catalog.RemoteBoxTrigger),
          SearchResult(catalog.SearchResult),
          MeasurementResults(catalog.MeasurementResults),
          NormalizationResult(catalog.NormalizationResult),
          Error(catalog.Error),
          LogMessage(catalog.LogMessage)
    {
        m_Thread.start();
        m_Context.moveToThread(&m_Thread);
    }
    ~CManagerStandIn()
    {
        m_Thread.quit();
        m_Thread.wait();
    }

    // Runs the writes in the manager's thread and returns when they are done (the user
    // interface's signals then still wait in the GUI thread's event queue).
    void run(const std::function<void()>& writes)
    {
        QMetaObject::invokeMethod(&m_Context, writes, Qt::BlockingQueuedConnection);
    }

    template <typename T>
    static T read(const VQL::InstrumentCatalogInterface::CVariable<T>& variable)
    {
        T value;
        variable.Get(value);
        return value;
    }

    Catalog& m_Catalog;
    CControl<Catalog::tInstrumentList> InstrumentList;
    CControl<Catalog::sInstrumentInformation> InstrumentInformation;
    CControl<Catalog::sInstrumentConfiguration> InstrumentConfiguration;
    CControl<Catalog::sProbeArrayInformation> PAInformation;
    CControl<Catalog::sInstrumentStatus> InstrumentStatus;
    CControl<Catalog::eRemoteBoxTrigger> RemoteBoxTrigger;
    CControl<Catalog::sSearchResult> SearchResult;
    CControl<Catalog::sMeasurementResults> MeasurementResults;
    CControl<Catalog::sNormalization> NormalizationResult;
    CControl<Catalog::sError> Error;
    CControl<Catalog::sLogMessage> LogMessage;

private:
    QThread m_Thread;
    QObject m_Context;
};
