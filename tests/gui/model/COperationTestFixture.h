#pragma once

#include "CInstrumentSideStandIn.h"
#include "ModelTestEnvironment.h"

#include "instrument/CGUICatalogInterfaceManager.h"
#include "instrument/CInstrument.h"
#include "instrument/CInstrumentProperties.h"
#include "results/CMeasurement.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

// The real catalog, endpoint and instrument model, with the instrument side played by
// CInstrumentSideStandIn on its own thread. Operations under test are made by the test.
class COperationTestFixture
{
public:
    static constexpr int kWait = 5000;

    COperationTestFixture()
    {
        Catalog = std::make_unique<VQL::CInstrumentCatalog>();
        Endpoint = std::make_unique<CGUICatalogInterfaceManager>(*Catalog);
        Instrument = std::make_unique<CInstrument>(Endpoint.get(), nullptr);
        Endpoint->syncControls();
        Endpoint->syncObservers();
        Endpoint->subscribe();
        Side = std::make_unique<CInstrumentSideStandIn>(*Catalog);
    }
    ~COperationTestFixture()
    {
        // Deferred deletions of replaced operations and released tables.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Answers still queued on the instrument side would notify a destroyed endpoint.
        Side->setAnswering(false);
        Side->run([] {});
        Instrument.reset();
        Endpoint.reset();
        Side.reset();
        Catalog.reset();
    }

    // Publishes a main unit with a probe array of that many probes, Ready, and waits until the
    // instrument model has taken it over.
    bool connect(int probes)
    {
        Side->publishConnected(probes);
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < kWait)
        {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            if (Instrument->InstrumentProperties()->ProbesCount() == probes && Instrument->Status() == CInstrument::kReady)
                return true;
        }
        return false;
    }
    // Processes events until the condition holds or the time-out passes.
    template <typename F>
    static bool waitFor(F condition, int timeout = kWait)
    {
        QElapsedTimer timer;
        timer.start();
        while (!condition())
        {
            if (timer.elapsed() > timeout)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }
    // Waits until the instrument side has recorded that many state writes in all.
    bool waitForStates(int count) const
    {
        return waitFor([&] { return Side->states().size() >= count; });
    }
    // Publishes a measurement and waits until the instrument model has emitted it.
    bool measure(std::uint64_t timestamp, const std::vector<std::pair<int, double>>& probes)
    {
        QSignalSpy spy(Instrument.get(), &CInstrument::newMeasResults);
        Side->publishMeasurement(timestamp, probes);
        return spy.count() > 0 || spy.wait(kWait);
    }
    bool error(std::int32_t code)
    {
        QSignalSpy spy(Instrument.get(), &CInstrument::newError);
        Side->publishError(code);
        return spy.count() > 0 || spy.wait(kWait);
    }
    bool remoteStart()
    {
        QSignalSpy spy(Instrument.get(), &CInstrument::remoteTriggered);
        Side->publishRemoteStart();
        return spy.count() > 0 || spy.wait(kWait);
    }

    std::unique_ptr<VQL::CInstrumentCatalog> Catalog;
    std::unique_ptr<CGUICatalogInterfaceManager> Endpoint;
    std::unique_ptr<CInstrument> Instrument;
    std::unique_ptr<CInstrumentSideStandIn> Side;
};
