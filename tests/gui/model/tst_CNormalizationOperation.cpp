/*
 * Drives the normalization of a probe array through its whole course: reading the stored
 * corrections, measuring probe by probe, correcting, writing to RAM or EEPROM, and reporting. The
 * fixture's instrument side runs on its own thread and records requests and states, so a test
 * notes their counts, acts, waits for the counts to grow and then looks at the newest entry.
 * init() leaves an operation whose stored table has already been read and sent back. From there
 * the flags for pending, committed and unsaved results depend on the order of measurement,
 * correction, write and confirmation.
 */
#include "CLogRecorder.h"
#include "CMessageBoxRecorder.h"
#include "NormalizationTestData.h"

#include "operations/COperationsManager.h"

#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <limits>

namespace {
using Catalog = VQL::CInstrumentCatalog;
using namespace NormalizationTestData;
// One millionth of the reference frequency, to write deviations in ppm.
constexpr double kPpm = kReference * 1e-6;
}

// The normalization against the instrument side played on a test thread, which answers reads
// with its stored table and confirms (or fails) the writes.
class tst_CNormalizationOperation : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<COperationTestFixture> m_Fixture;
    std::unique_ptr<COperationsManager> m_Manager;
    // Set anew by init() and never deleted here; it must not be used once cleanup() has run.
    CNormalizationOperation* m_Operation = nullptr;

    int requestCount() const { return m_Fixture->Side->normalizationRequests().size(); }
    // Waits for at least this many requests in total since the fixture was made, so callers add to
    // a count they took before acting.
    bool waitForRequests(int count) const
    {
        return COperationTestFixture::waitFor([&] { return requestCount() >= count; });
    }
    // Needs at least one recorded request; init() has seen two before a test starts.
    Catalog::sNormalization lastRequest() const { return m_Fixture->Side->normalizationRequests().last(); }

    // Starts, waits for the single-probe command and answers it with the probe at the frequency
    // it reports (the stored correction already applied).
    void measureCurrent(double reported)
    {
        const int before = m_Fixture->Side->states().size();
        // Noted before the start, because the operation moves on to another probe by itself once
        // the result is in. A failed check in this helper leaves only the helper: the test is
        // marked as failed but its body goes on.
        const int probe = m_Operation->CurrentProbe();
        m_Operation->start();
        QVERIFY(m_Fixture->waitForStates(before + 1));
        const Catalog::sInstrumentState state = m_Fixture->Side->lastState();
        QCOMPARE(state.SelectionMode, static_cast<std::int32_t>(Catalog::kSelectOneProbe));
        QCOMPARE(static_cast<int>(state.SelectedProbe), probe);
        QCOMPARE(state.RepeatMode, static_cast<std::int32_t>(Catalog::kRepeatSingle));
        QVERIFY(m_Fixture->measure(1000, {{probe, reported}}));
        QVERIFY(!m_Operation->MeasurementInProgress());
    }

    // One pass over the five probes, all on the reference except probe 3 at +2 ppm.
    void fullPass()
    {
        // The probe is not chosen here: after each result the operation selects the next one still
        // to be measured, so five rounds from probe 1 cover the array. Probe 3 gets its deviation
        // by number, not by the round.
        for (int i = 0; i < 5; ++i)
            measureCurrent(m_Operation->CurrentProbe() == 3 ? kReference + 2 * kPpm : kReference);
    }

private slots:
    void initTestCase() { initModelTestEnvironment(); }

    void init()
    {
        m_Fixture = std::make_unique<COperationTestFixture>();
        m_Operation = makeNormalization(*m_Fixture);
        QVERIFY(m_Operation);
        m_Manager = std::make_unique<COperationsManager>();
        // Attached before the operation becomes the current one, since that call itself announces
        // the new table.
        QSignalSpy table(m_Operation, &CNormalizationOperation::NormNewTable);
        m_Manager->setCurrentOperation(m_Operation);
        QCOMPARE(table.count(), 1);
        // The page opens: the stored table is read and sent back to RAM.
        QVERIFY(waitForRequests(2));
        // The second request alone does not show that this thread has taken over the table. A
        // correction other than 0 in the fourth row does, and without this wait a test could start
        // from corrections still at 0. It relies on that stored value not being 0.
        QVERIFY(COperationTestFixture::waitFor([&] { return m_Operation->normProbeResults().at(3)->Correction() != 0.0; }));
    }

    void cleanup()
    {
        // The manager goes first, while the fixture on whose instrument side its operation works
        // still exists.
        m_Manager.reset();
        m_Fixture.reset();
    }

    void pageOpenReadsAndRecommits()
    {
        const QVector<Catalog::sNormalization> requests = m_Fixture->Side->normalizationRequests();
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests.at(0).Access, static_cast<std::int32_t>(Catalog::kReadROM));
        QCOMPARE(requests.at(1).Access, static_cast<std::int32_t>(Catalog::kWriteRAM));
        QCOMPARE(requests.at(1).Values, kStored);
        QVERIFY(m_Operation->NormalizationInitDone());
        QCOMPARE(m_Operation->normProbeResults().size(), 5);
        for (int i = 0; i < 5; ++i)
        {
            // Rows are counted from 0, probe numbers and indexes from 1: row 0 is probe 1.
            const CNormProbeResult* result = m_Operation->normProbeResults().at(i);
            QCOMPARE(result->ProbeNumber(), i + 1);
            QCOMPARE(result->Index(), i + 1);
            QCOMPARE(result->Correction(), static_cast<double>(kStored[static_cast<size_t>(i)]));
        }
        QCOMPARE(m_Operation->CurrentProbe(), 1);
        QCOMPARE(m_Operation->ProbesToBeValidated(), 5);
        // Sending the stored table back to RAM is no result to save.
        QVERIFY(!m_Operation->hasUnsavedResults());
        QVERIFY(!m_Operation->CorrectionsCommited());
    }

    void fullPassWithOneProbeOutOfTolerance()
    {
        // The expected counts follow from the pass: four probes on the reference are validated,
        // probe 3 is out of tolerance at 2 ppm, and none is left. With nothing more to select, the
        // current probe stays at 5.
        fullPass();
        QCOMPARE(m_Operation->ProbesValidated(), 4);
        QCOMPARE(m_Operation->ProbesOutOfTolerance(), 1);
        QCOMPARE(m_Operation->ProbesToBeValidated(), 0);
        QCOMPARE(m_Operation->CurrentProbe(), 5);
        QVERIFY(m_Operation->SessionInProgress());
        QVERIFY(m_Operation->hasUnsavedResults());
        const CNormProbeResult* third = m_Operation->findNormProbeResult(3);
        QCOMPARE(third->ProbeStatus(), CNormProbeResult::KOutOfTolerance);
        QVERIFY(qAbs(third->Error() - 2 * kPpm) < 1e-9);
        QVERIFY(qAbs(m_Operation->NormErrorMax() - 2 * kPpm) < 1e-9);
        const CNormProbeResult* second = m_Operation->findNormProbeResult(2);
        QCOMPARE(second->CorrectedFrequency(), kReference);
        // The instrument side reports a frequency that already includes the stored correction, so
        // the raw one is the reported value minus that correction. Probe 2 is element 1 of the
        // table.
        QCOMPARE(second->Frequency(), kReference - static_cast<double>(kStored[1]));
        QCOMPARE(second->ProbeStatus(), CNormProbeResult::KValidated);
    }

    void averageAsReference()
    {
        // The average of the measured probes becomes the reference. With only one measured it is
        // that probe's own value, 63.5, so its error is exactly 0.
        m_Operation->ReferenceParameters()->setUsePAAverage(true);
        measureCurrent(63.5);
        QCOMPARE(m_Operation->ReferenceParameters()->ReferenceFreq(), 63.5);
        QCOMPARE(m_Operation->findNormProbeResult(1)->Error(), 0.0);
        QCOMPARE(m_Operation->findNormProbeResult(1)->ReferenceFrequency(), 63.5);
    }

    void nextProbeOrder()
    {
        // Probes 1, 3 and 4 measured; probes 2 and 5 still to do.
        m_Operation->start();
        QVERIFY(m_Fixture->measure(1000, {{1, kReference}}));
        m_Operation->setCurrentIndex(3);
        QCOMPARE(m_Operation->CurrentProbe(), 3);
        m_Operation->start();
        QVERIFY(m_Fixture->measure(1000, {{3, kReference}}));
        QCOMPARE(m_Operation->CurrentProbe(), 4);
        m_Operation->start();
        QVERIFY(m_Fixture->measure(1000, {{4, kReference}}));
        QCOMPARE(m_Operation->CurrentProbe(), 5);
        // The search begins behind the current probe. Behind 5 there is nothing, so it starts
        // again at the front, passes over probe 1, which is measured, and stops at 2.
        m_Operation->selectNextProbe();
        QCOMPARE(m_Operation->CurrentProbe(), 2);  // from 5 the search wraps once
        m_Operation->setCurrentIndex(4);
        m_Operation->selectNextProbe();
        QCOMPARE(m_Operation->CurrentProbe(), 5);
        QCOMPARE(m_Operation->getCurrentIndex(), 5);
        // Indexes outside 1 to 5 are ignored and leave the selection where it was.
        m_Operation->setCurrentIndex(0);
        m_Operation->setCurrentIndex(6);
        QCOMPARE(m_Operation->CurrentProbe(), 5);
    }

    void correctionsGoToRamBeforeTheNextMeasurement()
    {
        CLogRecorder log;
        fullPass();
        // Both are noted now, because calculating the corrections changes the row they come from.
        const double before = m_Operation->findNormProbeResult(3)->Correction();
        const double error = m_Operation->findNormProbeResult(3)->Error();
        m_Operation->calculateCorrections();
        // The error is subtracted from the correction. A probe reading 2 ppm too high gets a
        // correction 2 ppm of the reference lower, so its next corrected frequency should meet the
        // reference.
        QVERIFY(qAbs(m_Operation->findNormProbeResult(3)->Correction() - (before - error)) < 1e-12);
        // A new correction makes the old measurement worthless as proof, so the probe returns to
        // the ones to be validated. The four validated probes keep their state.
        QCOMPARE(m_Operation->findNormProbeResult(3)->ProbeStatus(), CNormProbeResult::KToBeValidated);
        QCOMPARE(m_Operation->ProbesToBeValidated(), 1);
        QVERIFY(m_Operation->PendingCorrection());
        QCOMPARE(log.count("Normalization auto correction done."), 1);

        // The next start first sends the corrected table to RAM, then measures probe 3.
        m_Operation->setCurrentIndex(3);
        // The counts are taken before the start, which causes both the write and the command for
        // the measurement.
        const int requests = requestCount();
        const int states = m_Fixture->Side->states().size();
        m_Operation->start();
        QVERIFY(waitForRequests(requests + 1));
        QVERIFY(m_Fixture->waitForStates(states + 1));
        QCOMPARE(lastRequest().Access, static_cast<std::int32_t>(Catalog::kWriteRAM));
        // The table travels as float, so the expected double has to be rounded the same way before
        // it is compared.
        QCOMPARE(lastRequest().Values[2], static_cast<float>(before - error));
        QVERIFY(!m_Operation->PendingCorrection());
        QVERIFY(m_Fixture->measure(1000, {{3, kReference}}));
        QCOMPARE(m_Operation->ProbesValidated(), 5);
        QVERIFY(m_Operation->hasUnsavedResults());

        // All corrected: every probe with an error is corrected; an error of 0 changes nothing.
        m_Operation->calculateCorrections(true);
        // One message per corrected probe: one from the first call and five from this one. The
        // probes stay validated because they all measured exactly the reference and their
        // corrections do not move.
        QCOMPARE(log.count("Normalization auto correction done."), 6);
        QCOMPARE(m_Operation->ProbesValidated(), 5);
    }

    void eepromCommitAcknowledged()
    {
        CLogRecorder log;
        fullPass();
        // Probe 3 is corrected and measured again, so the commit starts from a table with all five
        // probes validated.
        m_Operation->calculateCorrections();
        m_Operation->setCurrentIndex(3);
        measureCurrent(kReference);
        QCOMPARE(m_Operation->ProbesValidated(), 5);
        QVERIFY(m_Operation->hasUnsavedResults());

        // The spies are attached before the commit, as the pending flag already changes within
        // that call.
        QSignalSpy committed(m_Operation, &CNormalizationOperation::CorrectionsCommitedChanged);
        QSignalSpy finished(m_Operation, &CNormalizationOperation::eepromWriteFinished);
        QSignalSpy pending(m_Operation, &CNormalizationOperation::EepromWritePendingChanged);
        const int requests = requestCount();
        // The argument chooses the target: false writes to the EEPROM, true to RAM.
        m_Operation->commitCorrections(false);
        // Committed only once the instrument side confirms the write; pending until then.
        QVERIFY(!m_Operation->CorrectionsCommited());
        QVERIFY(m_Operation->EepromWritePending());
        QCOMPARE(pending.count(), 1);
        QCOMPARE(finished.count(), 0);
        QVERIFY(!log.contains("Normalization corrections table written to Probe Array EEPROM."));
        // The confirmation comes from the other thread, and this wait runs the event loop that
        // delivers it. The checks above therefore see the time between sending and confirmation.
        QVERIFY(committed.wait(COperationTestFixture::kWait));
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first().at(0).toBool(), true);
        QVERIFY(!m_Operation->EepromWritePending());
        // One change when the write was sent and one when it ended.
        QCOMPARE(pending.count(), 2);
        QCOMPARE(requestCount(), requests + 1);
        QCOMPARE(lastRequest().Access, static_cast<std::int32_t>(Catalog::kWriteROM));
        QCOMPARE(m_Fixture->Side->storedCorrections(), lastRequest().Values);
        QVERIFY(m_Operation->CorrectionsCommited());
        QVERIFY(!m_Operation->hasUnsavedResults());
        QVERIFY(log.contains("Normalization corrections table written to Probe Array EEPROM."));

        // A new measurement leaves them committed no longer.
        m_Operation->start();
        // The table in the EEPROM has not changed, but the flag speaks for the results on show,
        // and those are being measured anew.
        QVERIFY(!m_Operation->CorrectionsCommited());
    }

    void eepromCommitFailed()
    {
        CLogRecorder log;
        fullPass();
        // Set after the pass and for EEPROM writes only, so the measurements before run as usual.
        m_Fixture->Side->failWrites(Catalog::kWriteROM, true);
        QSignalSpy errors(m_Fixture->Instrument.get(), &CInstrument::newError);
        QSignalSpy finished(m_Operation, &CNormalizationOperation::eepromWriteFinished);
        m_Operation->commitCorrections(false);
        QVERIFY(m_Operation->EepromWritePending());
        QVERIFY(errors.wait(COperationTestFixture::kWait));
        // The wait ends as soon as the error signal is recorded. Events still queued are handled
        // here, before the outcome is checked.
        QCoreApplication::processEvents();
        // The failure is told with the instrument side's reason, and no write is pending.
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first().at(0).toBool(), false);
        QVERIFY(!finished.first().at(1).toString().isEmpty());
        QVERIFY(!m_Operation->EepromWritePending());
        QVERIFY(!m_Operation->CorrectionsCommited());
        QVERIFY(m_Operation->hasUnsavedResults());
        QVERIFY(!log.contains("Normalization corrections table written to Probe Array EEPROM."));
        // A write that failed leaves the stored table as it was.
        QCOMPARE(m_Fixture->Side->storedCorrections(), kStored);
    }

    void ramCommitFailedIsSentAgain()
    {
        m_Fixture->Side->failWrites(Catalog::kWriteRAM, true);
        QSignalSpy errors(m_Fixture->Instrument.get(), &CInstrument::newError);
        m_Operation->findNormProbeResult(2)->setCorrection(0.0001);
        m_Operation->commitCorrections(true);
        // The correction counts as sent as soon as the write is under way. Only the error sets the
        // flag again, and with it set the next start sends the table once more.
        QVERIFY(!m_Operation->PendingCorrection());
        QVERIFY(errors.wait(COperationTestFixture::kWait));
        QVERIFY(m_Operation->PendingCorrection());
    }

    // An error of another exchange (a measurement) while writes wait for their confirmations
    // fails none of them; the failure of the first write fails that one only.
    void onlyItsOwnErrorFailsAPendingWrite()
    {
        CLogRecorder log;
        fullPass();
        QSignalSpy errors(m_Fixture->Instrument.get(), &CInstrument::newError);
        QSignalSpy committed(m_Operation, &CNormalizationOperation::CorrectionsCommitedChanged);
        // With answers switched off both writes stay open, so the test decides which of them
        // fails, which is confirmed, and in what order.
        m_Fixture->Side->setAnswering(false);
        const int requests = requestCount();
        m_Operation->findNormProbeResult(2)->setCorrection(0.0001);
        m_Operation->commitCorrections(true);
        m_Operation->commitCorrections(false);
        QVERIFY(waitForRequests(requests + 2));
        // The EEPROM write was sent last, so these are its values. They are kept for the
        // confirmation the test gives by hand below.
        const std::vector<float> values = lastRequest().Values;

        // An error that belongs to neither write. The RAM write must still count as sent, so
        // nothing becomes pending again.
        m_Fixture->Side->publishError(-2, "Measurement timeout");
        QVERIFY(errors.wait(COperationTestFixture::kWait));
        QVERIFY(!m_Operation->PendingCorrection());
        // The RAM write fails by its own error; the EEPROM write is still confirmed afterwards.
        m_Fixture->Side->publishError(-1, "Cannot set normalization table in RAM");
        QVERIFY(errors.wait(COperationTestFixture::kWait));
        QVERIFY(m_Operation->PendingCorrection());
        QVERIFY(!m_Operation->CorrectionsCommited());
        // The confirmation is set on the instrument side's own thread, as a real answer would be.
        // It carries the access and the values of the EEPROM write, the one still open.
        m_Fixture->Side->run([&] {
            m_Fixture->Side->NormalizationResult.Set(Catalog::sNormalization{Catalog::kWriteROM, values});
        });
        QVERIFY(committed.wait(COperationTestFixture::kWait));
        QVERIFY(m_Operation->CorrectionsCommited());
        QVERIFY(log.contains("Normalization corrections table written to Probe Array EEPROM."));
        QVERIFY(!log.contains("Normalization corrections table not written to Probe Array EEPROM."));
    }

    // Corrections sent to RAM are not the probe array's yet: the results stay unsaved and
    // uncommitted once the write is confirmed.
    void ramCommitLeavesTheResultsUnsaved()
    {
        fullPass();
        m_Operation->calculateCorrections();
        QVERIFY(m_Operation->hasUnsavedResults());
        QVERIFY(m_Operation->PendingCorrection());
        // The confirmation is awaited explicitly. Checking right after the commit would only show
        // the state before the write was confirmed.
        QSignalSpy confirmations(m_Fixture->Instrument.get(), &CInstrument::newNormalization);
        m_Operation->commitCorrections(true);
        QVERIFY(confirmations.wait(COperationTestFixture::kWait));
        QCOMPARE(confirmations.last().at(0).value<Catalog::sNormalization>().Access,
                 static_cast<std::int32_t>(Catalog::kWriteRAM));
        QVERIFY(!m_Operation->PendingCorrection());
        QVERIFY(!m_Operation->CorrectionsCommited());
        QVERIFY(m_Operation->hasUnsavedResults());
    }

    // A probe array connected while a probe is measured, with other probes or with the same
    // ones: the table is the previous array's until the measurement ends, and no commit writes it.
    void commitRefusedAgainstAnotherProbeArray_data()
    {
        QTest::addColumn<int>("probes");
        QTest::newRow("other probes") << 3;
        // With five probes again the new array has as many as the table has rows, so a comparison
        // of the counts alone would let the commit through.
        QTest::newRow("same probes") << 5;
    }

    void commitRefusedAgainstAnotherProbeArray()
    {
        QFETCH(int, probes);
        CLogRecorder log;
        // The measurement is left open, which keeps the old table in place while the new array is
        // announced.
        m_Operation->start();
        QSignalSpy pa(m_Fixture->Instrument.get(), &CInstrument::newPAinformation);
        m_Fixture->Side->run([&] { m_Fixture->Side->PAInformation.Set(CInstrumentSideStandIn::probeArray(probes, 42.576, "888")); });
        QVERIFY(pa.wait(COperationTestFixture::kWait));
        const int requests = requestCount();
        // Both targets are refused, each with its own message, hence the count of 2.
        m_Operation->commitCorrections(false);
        m_Operation->commitCorrections(true);
        QCOMPARE(log.count("Normalization corrections not written: the corrections table does not match the connected Probe Array."), 2);
        // The end of the measurement rebuilds the table and reads the new array's corrections:
        // that read is the first request after the refused commits.
        QVERIFY(m_Fixture->measure(1000, {{m_Operation->CurrentProbe(), kReference}}));
        QVERIFY(waitForRequests(requests + 1));
        // The count taken before the commits is the index of the first request after them. Had a
        // commit been sent, a write would stand there instead of the read.
        QCOMPARE(m_Fixture->Side->normalizationRequests().at(requests).Access, static_cast<std::int32_t>(Catalog::kReadROM));
        QVERIFY(!m_Operation->CorrectionsCommited());
        QCOMPARE(m_Fixture->Side->storedCorrections(), kStored);
        QCOMPARE(m_Operation->normProbeResults().size(), probes);
    }

    void probeArrayChangeDuringMeasurementWaitsForItsEnd()
    {
        m_Operation->start();
        // Attached after init() has announced its table, so it counts only a rebuild caused by the
        // new array.
        QSignalSpy table(m_Operation, &CNormalizationOperation::NormNewTable);
        QSignalSpy pa(m_Fixture->Instrument.get(), &CInstrument::newPAinformation);
        m_Fixture->Side->run([&] { m_Fixture->Side->PAInformation.Set(CInstrumentSideStandIn::probeArray(3, 42.576, "888")); });
        QVERIFY(pa.wait(COperationTestFixture::kWait));
        // The rows must not be exchanged while a result for one of them is awaited: the table
        // keeps its five rows, though an array with three probes is already known.
        QCOMPARE(m_Operation->normProbeResults().size(), 5);
        QCOMPARE(table.count(), 0);
        QVERIFY(m_Fixture->measure(1000, {{1, kReference}}));
        // The end of the measurement brings the delayed rebuild, just once. The table then has
        // three rows and begins again at probe 1.
        QCOMPARE(table.count(), 1);
        QCOMPARE(m_Operation->normProbeResults().size(), 3);
        QCOMPARE(m_Operation->CurrentProbe(), 1);
        QCOMPARE(m_Operation->findNormProbeResult(1)->ReferenceFrequency(), kReference);
    }

    void commitRefusedWithoutMatchingArray()
    {
        CLogRecorder log;
        QSignalSpy pa(m_Fixture->Instrument.get(), &CInstrument::newPAinformation);
        // Empty information stands for no probe array, so the operation is no longer initialised
        // and has nothing it could write to.
        m_Fixture->Side->run([&] { m_Fixture->Side->PAInformation.Set(Catalog::sProbeArrayInformation()); });
        QVERIFY(pa.wait(COperationTestFixture::kWait));
        QVERIFY(!m_Operation->NormalizationInitDone());
        const int requests = requestCount();
        // The refusal is signalled within the call itself, so the checks follow it without a wait.
        QSignalSpy finished(m_Operation, &CNormalizationOperation::eepromWriteFinished);
        m_Operation->commitCorrections(false);
        // Refused at once: nothing is pending, and the refusal says why.
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first().at(0).toBool(), false);
        QVERIFY(finished.first().at(1).toString().contains(QLatin1String("does not match")));
        QVERIFY(!m_Operation->EepromWritePending());
        // That nothing is sent can only be watched for a limited time. The pause gives a request
        // sent by mistake the chance to arrive before the count is compared.
        QTest::qWait(50);
        QCOMPARE(requestCount(), requests);
        QVERIFY(log.contains("does not match the connected Probe Array"));
    }

    void errorEndsOnlyTheCurrentProbe()
    {
        m_Operation->start();
        QVERIFY(m_Fixture->error(-2));
        QVERIFY(!m_Operation->MeasurementInProgress());
        // The error ends the measurement but not the session, so the probes measured so far would
        // be kept and the user can go on.
        QVERIFY(m_Operation->SessionInProgress());
        const int states = m_Fixture->Side->states().size();
        QTest::qWait(50);
        QCOMPARE(m_Fixture->Side->states().size(), states);  // no stop command
        // A result that comes after the error belongs to no running measurement. It must be
        // dropped, and probe 1 stays unmeasured.
        QVERIFY(m_Fixture->measure(1000, {{1, kReference}}));
        QCOMPARE(m_Operation->findNormProbeResult(1)->ProbeStatus(), CNormProbeResult::KNotMeasured);
    }

    void report()
    {
        CLogRecorder log;
        // Takes the place of the user at message boxes, which would otherwise hold up the test,
        // and counts them.
        CMessageBoxRecorder boxes;
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        fullPass();
        // Set before saving, so that the comment can be looked for in the file.
        m_Operation->Comment()->setText("bench 2");
        const QString chosen = folder.path() + "/report.nrm.xml";
        QVERIFY(m_Operation->saveToFile(chosen));
        QVERIFY(!m_Operation->hasUnsavedResults());
        QVERIFY(log.contains("Normalization report saved in file: report.nrm.xml"));
        QFile file(chosen);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        QVERIFY(text.contains("VorquellXmlServiceFile"));
        // One element for each of the five probes, including the one out of tolerance.
        QCOMPARE(text.count("<measurement>"), 5);
        QVERIFY(text.contains("<comment>bench 2</comment>"));
        QCOMPARE(boxes.count(), 0);

        // A folder that cannot be made: the save box, the results stay unsaved.
        measureCurrent(kReference);
        // An ordinary file with the name of the wanted folder: no folder can be made beneath it,
        // whatever rights the test runs with.
        QFile blocker(folder.path() + "/blocker");
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QVERIFY(!m_Operation->saveToFile(folder.path() + "/blocker/report.nrm.xml"));
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().Text, QString("Could not save file"));
        QVERIFY(log.contains("Error while saving Normalization report to file."));
        QVERIFY(m_Operation->hasUnsavedResults());
    }

    void reloadAsks()
    {
        CMessageBoxRecorder boxes;
        // The answer is laid down before the call, because the question is asked and answered
        // within it.
        boxes.answerNext(QMessageBox::Cancel);
        const int requests = requestCount();
        m_Operation->reloadPaCorrections();
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().Text, QString("Are you sure you want to reload the default Probe Array correction values?"));
        // After a cancel no read may follow; the short pause lets a mistaken one show up in the
        // count.
        QTest::qWait(30);
        QCOMPARE(requestCount(), requests);
        boxes.answerNext(QMessageBox::Ok);
        m_Operation->reloadPaCorrections();
        QVERIFY(waitForRequests(requests + 1));
        // The first request after the confirmed question is a read of the stored table, at the
        // index given by the count from before.
        QCOMPARE(m_Fixture->Side->normalizationRequests().at(requests).Access, static_cast<std::int32_t>(Catalog::kReadROM));
    }
};

// The operation can open message boxes, which need a full application with widgets and not only an
// event loop.
QTEST_MAIN(tst_CNormalizationOperation)
#include "tst_CNormalizationOperation.moc"
