#pragma once

#include "CManagerStandIn.h"

#include "instrument/CInstrumentSupervisor.h"

#include <QObject>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

// Base of the tests that run the supervisor between the real catalog endpoint and a manager
// stand-in on its own thread. The test's init() calls startSupervisor, its cleanup()
// stopSupervisor.
class CSupervisorTestBase : public QObject
{
protected:
    using Catalog = VQL::CInstrumentCatalog;
    static constexpr int kWait = 5000;

    std::unique_ptr<Catalog> m_Catalog;
    std::unique_ptr<CInstrumentSupervisor> m_Supervisor;
    std::unique_ptr<CManagerStandIn> m_Manager;

    // A fresh catalog and supervisor, synchronized and subscribed (and operating when asked),
    // and the stand-in writing the manager's side.
    void startSupervisor(bool operate)
    {
        m_Catalog = std::make_unique<Catalog>();
        m_Supervisor = std::make_unique<CInstrumentSupervisor>(*m_Catalog);
        m_Supervisor->sync();
        m_Supervisor->subscribe();
        if (operate)
            m_Supervisor->operate();
        m_Manager = std::make_unique<CManagerStandIn>(*m_Catalog);
    }
    // The stand-in's thread ends before the supervisor and the catalog it writes go.
    void stopSupervisor()
    {
        m_Manager.reset();
        m_Supervisor.reset();
        m_Catalog.reset();
    }

    // Publishes a list and waits until the supervisor handled it.
    void publish(const Catalog::tInstrumentList& list)
    {
        QSignalSpy handled(m_Supervisor.get(), &CInstrumentSupervisor::newInstrumentList);
        m_Manager->run([this, list] { m_Manager->InstrumentList.Set(list); });
        QVERIFY(handled.wait(kWait));
    }
    // The connection the supervisor asks the manager for.
    Catalog::sInstrumentConnection current() const { return CManagerStandIn::read(m_Catalog->InstrumentCurrent); }
};
