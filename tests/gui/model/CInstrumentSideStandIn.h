/*
 * Turns the user interface's catalog writes into records and, for normalization requests, into
 * replies. Two observers share one notifier, whose callback l_HandOff copies the value into a list
 * and posts each normalization request to m_Context, which lives on m_Thread; l_Answer then
 * publishes the reply there. The publish methods reach the same thread through run(), so replies
 * and publications pass one at a time through a single event queue. Tests read the records from
 * their own thread, which is why m_Mutex guards the lists, the stored table and the answer flags.
 */
#pragma once

#include "CAsyncSnaphsotNotifier.h"
#include "CAsyncSnapshotNotification.h"
#include "CControl.h"
#include "CInstrumentCatalog.h"
#include "CObserver.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QThread>
#include <QVector>

#include <functional>
#include <string>
#include <vector>

// Plays the instrument side for the operation tests on its own thread, through the real catalog:
// records every InstrumentState and NormalizationRequest that the user interface writes, answers
// normalization requests as the instrument manager does (a read publishes the stored table, a
// write is confirmed by publishing the written values with the write's access, or fails with an
// error -1), and publishes information, status, results and errors on request. Construct it after
// the user interface's endpoint has subscribed; destroy it after the endpoint and before the
// catalog (the catalog keeps its subscription).
class CInstrumentSideStandIn
{
public:
    using Catalog = VQL::CInstrumentCatalog;
    template <typename T>
    using CControl = VQL::InstrumentCatalogInterface::CControl<T>;
    template <typename T>
    using CObserver = VQL::InstrumentCatalogInterface::CObserver<T>;
    using CAsyncNotification = VQL::InstrumentCatalogInterface::CAsyncNotification;
    using CSnapshot = VQL::InstrumentCatalogInterface::CAsyncSnapshotNotification;

    explicit CInstrumentSideStandIn(Catalog& catalog)
        : InstrumentInformation(catalog.InstrumentInformation),
          PAInformation(catalog.PAInformation),
          InstrumentStatus(catalog.InstrumentStatus),
          RemoteBoxTrigger(catalog.RemoteBoxTrigger),
          SearchResult(catalog.SearchResult),
          MeasurementResults(catalog.MeasurementResults),
          NormalizationResult(catalog.NormalizationResult),
          Error(catalog.Error),
          m_StateObserver(catalog.InstrumentState),
          m_NormalizationObserver(catalog.NormalizationRequest),
          m_Notifier([this](CAsyncNotification* notification) { l_HandOff(notification); })
    {
        m_Thread.start();
        // Calls invoked on m_Context run in the thread it belongs to, so this move is what puts
        // run() and l_Answer on m_Thread.
        m_Context.moveToThread(&m_Thread);
        // Subscribing comes last because l_HandOff can run from here on, and it needs the mutex,
        // the lists and m_Context in place.
        m_StateObserver.Subscribe(&m_Notifier);
        m_NormalizationObserver.Subscribe(&m_Notifier);
    }
    ~CInstrumentSideStandIn()
    {
        m_Thread.quit();
        // Waits for a running l_Answer to finish before the members it uses are destroyed; a
        // QThread must not be destroyed while it still runs.
        m_Thread.wait();
    }
    // The notifier's callback holds this, and l_HandOff compares observer addresses, so the object
    // has to stay where it was built.
    CInstrumentSideStandIn(const CInstrumentSideStandIn&) = delete;
    CInstrumentSideStandIn& operator=(const CInstrumentSideStandIn&) = delete;

    // Runs the writes on the instrument side's thread and returns when they are done.
    void run(const std::function<void()>& writes)
    {
        // Blocks until the thread has worked through what was queued before, so even an empty
        // function serves as a barrier for pending answers. Never call it from m_Thread itself,
        // which would wait for itself, nor with m_Mutex held, since an earlier l_Answer may need
        // that lock.
        QMetaObject::invokeMethod(&m_Context, writes, Qt::BlockingQueuedConnection);
    }

    // ---- what the user interface wrote ----
    QVector<Catalog::sInstrumentState> states() const
    {
        QMutexLocker lock(&m_Mutex);
        return m_States;
    }
    QVector<Catalog::sNormalization> normalizationRequests() const
    {
        QMutexLocker lock(&m_Mutex);
        return m_Requests;
    }
    Catalog::sInstrumentState lastState() const
    {
        QMutexLocker lock(&m_Mutex);
        // With nothing recorded this gives a default-constructed state; use states() to tell that
        // from a real write.
        return m_States.isEmpty() ? Catalog::sInstrumentState() : m_States.last();
    }
    void clearRecords()
    {
        QMutexLocker lock(&m_Mutex);
        m_States.clear();
        m_Requests.clear();
    }

    // ---- how normalization requests are answered ----
    void setStoredCorrections(const std::vector<float>& values)
    {
        QMutexLocker lock(&m_Mutex);
        m_StoredCorrections = values;
    }
    std::vector<float> storedCorrections() const
    {
        QMutexLocker lock(&m_Mutex);
        return m_StoredCorrections;
    }
    // Writes of this access fail with an error -1 from now on.
    void failWrites(std::int32_t access, bool fail)
    {
        // kWriteRAM selects the RAM flag and every other access value the ROM flag. The flag is
        // read when l_Answer runs, so it also affects requests that are already queued.
        QMutexLocker lock(&m_Mutex);
        (access == Catalog::kWriteRAM ? m_FailRAM : m_FailROM) = fail;
    }
    // Requests are recorded but not answered.
    void setAnswering(bool on)
    {
        QMutexLocker lock(&m_Mutex);
        m_Answering = on;
    }

    // ---- publishing ----
    void publishConnected(int probes, double gyroRatio = 42.576)
    {
        // Capturing by reference is fine here because run() returns only after the lambda has
        // finished. Ready is published last, so the unit and its probe array are already in the
        // catalog when the status changes.
        run([&] {
            Catalog::sInstrumentInformation info;
            info.Connection = Catalog::sInstrumentConnection("RQ7310 SN1234", "USB0::0x1234::0x0001::1234::INSTR", 1);
            info.Type = Catalog::kRQ7310;
            info.SerialNumber = "1234";
            info.Description = "Vorquell,RQ7310,1234,2.1";
            info.CalibrationDate = "150324";
            InstrumentInformation.Set(info);
            PAInformation.Set(probeArray(probes, gyroRatio));
            InstrumentStatus.Set(Catalog::sInstrumentStatus{Catalog::kReady, 0});
        });
    }
    static Catalog::sProbeArrayInformation probeArray(int probes, double gyroRatio = 42.576, const std::string& serial = "777")
    {
        Catalog::sProbeArrayInformation info;
        info.Type = Catalog::kKVB8230;
        info.SerialNumber = serial;
        info.Description = "test array";
        info.NormalizationDate = "2025-11-30";
        info.FreqMin = 40.0;
        info.FreqMax = 90.0;
        info.FreqCentral = 65.0;
        info.GyroRatio = gyroRatio;
        // Probe numbers start at 1: probes = 3 gives 1, 2 and 3, and 0 gives an empty list. The
        // number is stored in 8 bits, so keep the count at 255 or below.
        for (int p = 1; p <= probes; ++p)
        {
            Catalog::sProbeInformation probe;
            probe.ProbeNumber = static_cast<std::uint8_t>(p);
            probe.FreqMin = 40.0;
            probe.FreqMax = 90.0;
            info.ProbeList.push_back(probe);
        }
        return info;
    }
    void publishStatus(std::int32_t state, int progress = 0)
    {
        run([&] { InstrumentStatus.Set(Catalog::sInstrumentStatus{state, static_cast<std::uint8_t>(progress)}); });
    }
    // One result per (probe, frequency) pair.
    void publishMeasurement(std::uint64_t timestamp, const std::vector<std::pair<int, double>>& probes)
    {
        // The results are built in the caller's thread and only Set runs on the instrument side.
        // NbValid and StdDev are the same for each entry, so tests vary just the probe number and
        // the frequency.
        Catalog::sMeasurementResults results;
        results.Timestamp = timestamp;
        for (const auto& probe : probes)
        {
            Catalog::sProbeMeasurement entry;
            entry.ProbeNumber = static_cast<std::uint8_t>(probe.first);
            entry.Frequency = probe.second;
            entry.NbValid = 10;
            entry.StdDev = 0.5f;
            results.Measurements.push_back(entry);
        }
        run([&] { MeasurementResults.Set(results); });
    }
    void publishError(std::int32_t code, const std::string& message = "test error")
    {
        // The last field is "test:1", while l_Answer puts "KVBManager:1" there, so a published
        // error can be told from a failed write.
        run([&] { Error.Set(Catalog::sError{code, message, "test:1"}); });
    }
    void publishSearchResult(double frequency, float stdDev)
    {
        run([&] {
            Catalog::sSearchResult result;
            result.Frequency = frequency;
            result.StdDev = stdDev;
            SearchResult.Set(result);
        });
    }
    void publishRemoteStart()
    {
        run([&] { RemoteBoxTrigger.Set(Catalog::kRemoteStart); });
    }

    // Call Set on these inside run(), so that the write comes from m_Thread like the other
    // publications.
    CControl<Catalog::sInstrumentInformation> InstrumentInformation;
    CControl<Catalog::sProbeArrayInformation> PAInformation;
    CControl<Catalog::sInstrumentStatus> InstrumentStatus;
    CControl<Catalog::eRemoteBoxTrigger> RemoteBoxTrigger;
    CControl<Catalog::sSearchResult> SearchResult;
    CControl<Catalog::sMeasurementResults> MeasurementResults;
    CControl<Catalog::sNormalization> NormalizationResult;
    CControl<Catalog::sError> Error;

private:
    // In the user interface's thread, under the variable's lock: record, and answer later.
    void l_HandOff(CAsyncNotification* notification)
    {
        // A notification that carries no snapshot gives null here; it is not recorded, only
        // deleted below.
        auto* snapshot = dynamic_cast<CSnapshot*>(notification);
        // Both observers report through the same notifier, so the observer's address decides which
        // type the snapshot is read as.
        if (snapshot != nullptr && notification->Observer() == &m_StateObserver)
        {
            QMutexLocker lock(&m_Mutex);
            m_States.append(snapshot->SnapshotAs<Catalog::sInstrumentState>());
        }
        else if (snapshot != nullptr && notification->Observer() == &m_NormalizationObserver)
        {
            const Catalog::sNormalization request = snapshot->SnapshotAs<Catalog::sNormalization>();
            {
                QMutexLocker lock(&m_Mutex);
                m_Requests.append(request);
            }
            // Queued, because a direct call would publish from the user interface's thread while
            // the variable's lock is still held. The lambda keeps its own copy of the request, as
            // the notification is deleted before it runs.
            QMetaObject::invokeMethod(&m_Context, [this, request] { l_Answer(request); }, Qt::QueuedConnection);
        }
        // The callback owns the notification, so it is deleted on each path, recorded or not.
        delete notification;
    }

    // On the instrument side's thread.
    void l_Answer(const Catalog::sNormalization& request)
    {
        bool answering, fail;
        std::vector<float> stored;
        {
            // Flags and table are copied under the lock, so that the Set calls below run without
            // holding m_Mutex.
            QMutexLocker lock(&m_Mutex);
            answering = m_Answering;
            fail = request.Access == Catalog::kWriteRAM ? m_FailRAM : request.Access == Catalog::kWriteROM ? m_FailROM : false;
            // Only a successful ROM write changes the stored table. After writing {1.5, 2} to ROM
            // and {3, 4} to RAM, a kReadROM still returns {1.5, 2}. This happens before the
            // m_Answering check, so a ROM write is stored even when no reply is sent.
            if (request.Access == Catalog::kWriteROM && !fail)
                m_StoredCorrections = request.Values;
            stored = m_StoredCorrections;
        }
        if (!answering)
            return;
        if (fail)
        {
            Error.Set(Catalog::sError{-1, request.Access == Catalog::kWriteROM ? "Cannot write device ROM"
                                                                                : "Cannot set normalization table in RAM",
                                      "KVBManager:1"});
            return;
        }
        // A read returns the table as it is when the answer runs, not when the request was made.
        // Other access values than these three get no reply.
        if (request.Access == Catalog::kReadROM)
            NormalizationResult.Set(Catalog::sNormalization{Catalog::kReadROM, stored});
        else if (request.Access == Catalog::kWriteRAM || request.Access == Catalog::kWriteROM)
            NormalizationResult.Set(Catalog::sNormalization{request.Access, request.Values});
    }

    CObserver<Catalog::sInstrumentState> m_StateObserver;
    CObserver<Catalog::sNormalization> m_NormalizationObserver;
    VQL::InstrumentCatalogInterface::CAsyncSnaphsotNotifier m_Notifier;
    // Mutable because the const getters lock it too.
    mutable QMutex m_Mutex;
    QVector<Catalog::sInstrumentState> m_States;
    QVector<Catalog::sNormalization> m_Requests;
    std::vector<float> m_StoredCorrections;
    bool m_FailRAM = false;
    bool m_FailROM = false;
    bool m_Answering = true;
    QThread m_Thread;
    QObject m_Context;
};
