/*
 * Checks the normalization page's view-model: the editable probe sequence, corrections, start and
 * stop, presets and the saved report. The view-model works on a real operation, while the fixture
 * plays the instrument on another thread, so init() waits until the stored corrections have
 * arrived. A probe is identified by its number, and its place in the result list is the measuring
 * order. Changing the sequence moves results between places, and the tests check that measured
 * values, status and correction go with the probe.
 */
#include "CFileDialogRecorder.h"
#include "CMessageBoxRecorder.h"
#include "NormalizationTestData.h"

#include "CNormalizationOperationViewModel.h"
#include "operations/COperationsManager.h"

#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <limits>

namespace {

using Catalog = VQL::CInstrumentCatalog;
using namespace NormalizationTestData;
// The form in which Sequence() returns the order: one probe number per line, with a line end after
// the last one too.
const QString kInitialSequence = QStringLiteral("1\n2\n3\n4\n5\n");

} // namespace

// The normalization page's view-model over the real operation, with the instrument side played
// on a test thread (it answers the correction reads with its stored table).
class tst_CNormalizationOperationViewModel : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<COperationTestFixture> m_Fixture;
    std::unique_ptr<COperationsManager> m_Manager;
    // Set anew by init() for every test. This class never deletes it; cleanup() only drops the
    // view-model, the manager and the fixture.
    CNormalizationOperation* m_Operation = nullptr;
    std::unique_ptr<CNormalizationOperationViewModel> m_ViewModel;
    QTemporaryDir m_Folder;

    // Lists the probe numbers by place, so {3, 1, 2, 4, 5} means that probe 3 is measured first.
    QList<int> probeOrder() const
    {
        QList<int> order;
        for (const CNormProbeResult* result : m_Operation->normProbeResults())
            order.append(result->ProbeNumber());
        return order;
    }
    // Measures the current probe; it reports `raw` plus its correction, as the main unit does.
    void measureCurrent(double raw)
    {
        const int probe = m_Operation->CurrentProbe();
        const double correction = m_Operation->findNormProbeResult(probe)->Correction();
        // Counted before start(), so that the wait below is for the state this start causes and
        // not for an earlier one. A QVERIFY failing in this helper marks the test as failed but
        // returns only to the caller, which carries on.
        const int before = m_Fixture->Side->states().size();
        m_ViewModel->start();
        QVERIFY(m_Fixture->waitForStates(before + 1));
        QVERIFY(m_Fixture->measure(1000, {{probe, raw + correction}}));
        QVERIFY(!m_Operation->MeasurementInProgress());
    }

private slots:
    void initTestCase()
    {
        initModelTestEnvironment();
        QVERIFY(m_Folder.isValid());
    }

    void init()
    {
        // The report test expects its proposed file name inside this folder.
        testUserPreferences()->setExportPath(m_Folder.path());
        m_Fixture = std::make_unique<COperationTestFixture>();
        m_Operation = makeNormalization(*m_Fixture);
        QVERIFY(m_Operation);
        m_Manager = std::make_unique<COperationsManager>();
        m_Manager->setCurrentOperation(m_Operation);
        // The corrections are read from another thread and arrive some time after the operation is
        // created. Without this wait a test could compare a correction that is still zero.
        QVERIFY(COperationTestFixture::waitFor([&] { return m_Operation->normProbeResults().at(3)->Correction() != 0.0; }));
        m_ViewModel = std::make_unique<CNormalizationOperationViewModel>(m_Operation, nullptr);
        m_ViewModel->initialize();
        // Applied after initialize(), so the tests run with this range and not with one set up by
        // the view-model.
        setNormalizationRange(m_Operation);
    }

    void cleanup()
    {
        m_ViewModel.reset();
        m_Manager.reset();
        m_Fixture.reset();
    }

    void sequenceAndResults()
    {
        QCOMPARE(m_ViewModel->Name(), QStringLiteral("NormalizationOperation"));
        QCOMPARE(m_ViewModel->helpName(), QStringLiteral("normalization"));
        QCOMPARE(m_ViewModel->Sequence(), kInitialSequence);
        const QList<QObject*> results = m_ViewModel->NormProbeResults();
        QCOMPARE(results.size(), 5);
        // The pointers are compared: QML gets the operation's own result objects, not copies, and
        // so sees their changes.
        QCOMPARE(results.at(4), m_Operation->normProbeResults().at(4));
    }

    void sequenceTable_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QList<int>>("order");
        // Probes not listed follow after the listed ones. The expected order fits a swap into each
        // place: 3 changes with 1 to give 3 2 1 4 5, then 1 changes with 2 to give 3 1 2 4 5.
        QTest::newRow("two lines and a blank one") << "3\n\n1\n" << true << QList<int>{3, 1, 2, 4, 5};
        QTest::newRow("CR LF with blank lines") << "3\r\n\r\n1\r\n\r\n" << true << QList<int>{3, 1, 2, 4, 5};
        QTest::newRow("all five") << "5\n4\n3\n2\n1" << true << QList<int>{5, 4, 3, 2, 1};
        QTest::newRow("blanks around a number") << "  2 \n" << true << QList<int>{2, 1, 3, 4, 5};
        QTest::newRow("the current order") << kInitialSequence << true << QList<int>{1, 2, 3, 4, 5};
        QTest::newRow("duplicate") << "3\n1\n3\n" << false << QList<int>{1, 2, 3, 4, 5};
        QTest::newRow("zero") << "0\n" << false << QList<int>{1, 2, 3, 4, 5};
        QTest::newRow("negative") << "2\n-1\n" << false << QList<int>{1, 2, 3, 4, 5};
        // The text is accepted or refused as a whole. The valid 2 in front of the 6 must not be
        // applied, so the order stays 1 2 3 4 5.
        QTest::newRow("above the count") << "2\n6\n" << false << QList<int>{1, 2, 3, 4, 5};
        QTest::newRow("text") << "2\nthree\n" << false << QList<int>{1, 2, 3, 4, 5};
        QTest::newRow("empty") << "" << false << QList<int>{1, 2, 3, 4, 5};
        // Blank lines are skipped in an accepted text, but a text with nothing else names no probe
        // and is refused.
        QTest::newRow("blank lines only") << "\r\n\n \n" << false << QList<int>{1, 2, 3, 4, 5};
    }

    void sequenceTable()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QFETCH(QList<int>, order);
        // No accepted row starts with probe 4, so the change to the first probe can be seen, and a
        // refused row can show that 4 was kept. It is set before the spies exist and is not
        // counted by them.
        m_Operation->setCurrentProbe(4);
        QSignalSpy sequence(m_ViewModel.get(), &CNormalizationOperationViewModel::SequenceChanged);
        QSignalSpy current(m_Operation, &CNormalizationOperation::CurrentProbeChanged);
        QCOMPARE(m_ViewModel->setSequence(text), accepted);
        QCOMPARE(probeOrder(), order);
        // The index is the place counted from 1 and is renumbered after a reorder; it does not
        // travel with the probe.
        for (int i = 0; i < 5; ++i)
            QCOMPARE(m_Operation->normProbeResults().at(i)->Index(), i + 1);
        QString expected;
        for (int probe : order)
            expected += QString::number(probe) + '\n';
        QCOMPARE(m_ViewModel->Sequence(), expected);
        if (accepted)
        {
            QCOMPARE(m_Operation->CurrentProbe(), order.first());
            // Each correction stays with its probe.
            for (const CNormProbeResult* result : m_Operation->normProbeResults())
                QCOMPARE(result->Correction(), static_cast<double>(kStored[static_cast<size_t>(result->ProbeNumber() - 1)]));
        }
        else
        {
            QCOMPARE(sequence.count(), 0);
            QCOMPARE(current.count(), 0);
            QCOMPARE(m_Operation->CurrentProbe(), 4);
        }
    }

    // Reordering measured probes: every place's error is its corrected frequency minus its
    // reference, status and up-to-date flag move with the probe.
    void reorderingMeasuredProbes()
    {
        // Probes 1 and 2 measure the same raw frequency; probe 4 at +3 ppm.
        for (int i = 0; i < 5; ++i)
            measureCurrent(m_Operation->CurrentProbe() == 4 ? kReference * (1 + 3e-6) : kReference);
        // Probe 2's new correction makes its measurement stale.
        m_ViewModel->setCorrection(2, 0.00005);
        // Only the correction of probe 2 was changed after the measurements, so only its result is
        // out of date. The check after the reorder expects the same for each probe.
        QVERIFY(!m_Operation->findNormProbeResult(2)->MeasureUpToDate());
        QCOMPARE(m_Operation->findNormProbeResult(4)->ProbeStatus(), CNormProbeResult::KOutOfTolerance);
        // Kept by probe number, because the list positions are about to change. The error is left
        // out, as it is worked out against the reference valid after the reorder.
        QHash<int, double> frequency, corrected;
        QHash<int, CNormProbeResult::eProbeStatus> status;
        for (const CNormProbeResult* result : m_Operation->normProbeResults())
        {
            frequency[result->ProbeNumber()] = result->Frequency();
            corrected[result->ProbeNumber()] = result->CorrectedFrequency();
            status[result->ProbeNumber()] = result->ProbeStatus();
        }

        // Three places are given and the rest is filled up: 2 goes first, 4 second and 1 third,
        // which leaves 3 and 5.
        QVERIFY(m_ViewModel->setSequence("2\n4\n1\n"));
        QCOMPARE(probeOrder(), (QList<int>{2, 4, 1, 3, 5}));
        for (const CNormProbeResult* result : m_Operation->normProbeResults())
        {
            const int probe = result->ProbeNumber();
            QCOMPARE(result->Frequency(), frequency.value(probe));
            QCOMPARE(result->CorrectedFrequency(), corrected.value(probe));
            QCOMPARE(result->ProbeStatus(), status.value(probe));
            QCOMPARE(result->MeasureUpToDate(), probe != 2);
            QCOMPARE(result->Error(), result->CorrectedFrequency() - result->ReferenceFrequency());
        }
        QCOMPARE(m_Operation->CurrentProbe(), 2);
    }

    void correctionRecountsTheCounters()
    {
        QSignalSpy corrections(m_Operation->findNormProbeResult(3), &CNormProbeResult::CorrectionChanged);
        // A deliberately wrong count. It returns to 5 only if the counters are really recounted,
        // even when the correction keeps its value and no signal is sent.
        m_Operation->setProbesToBeValidated(99);
        // The current value: nothing changes on the result, the counters are recounted.
        m_ViewModel->setCorrection(3, m_Operation->findNormProbeResult(3)->Correction());
        QCOMPARE(corrections.count(), 0);
        QCOMPARE(m_Operation->ProbesToBeValidated(), 5);
        m_ViewModel->setCorrection(3, 0.0001);
        QCOMPARE(corrections.count(), 1);
        QCOMPARE(m_Operation->findNormProbeResult(3)->Correction(), 0.0001);
        // No such probe: nothing changes.
        m_ViewModel->setCorrection(9, 0.5);
        QCOMPARE(probeOrder(), (QList<int>{1, 2, 3, 4, 5}));
    }

    void stopAsksUnlessCommitted()
    {
        CMessageBoxRecorder boxes;
        m_ViewModel->start();
        QVERIFY(m_Operation->MeasurementInProgress());
        boxes.answerNext(QMessageBox::Cancel);
        m_ViewModel->stop();
        QCOMPARE(boxes.count(), 1);
        QVERIFY(m_Operation->MeasurementInProgress());
        // Once the corrections are committed, stop() ends the measurement without a question, so
        // the box count stays at 1 below.
        m_Operation->setCorrectionsCommited(true);
        m_ViewModel->stop();
        QCOMPARE(boxes.count(), 1);
        QVERIFY(!m_Operation->MeasurementInProgress());
    }

    void newTableRebuildsTheSequence()
    {
        QVERIFY(m_ViewModel->setSequence("5\n"));
        QSignalSpy table(m_ViewModel.get(), &CNormalizationOperationViewModel::normTableChanged);
        emit m_Operation->NormNewTable();
        QCOMPARE(table.count(), 1);
        // The new table keeps the user's order instead of going back to 1 to 5. Putting probe 5
        // first had exchanged it with probe 1, which leaves 2, 3 and 4 in their places.
        QCOMPARE(m_ViewModel->Sequence(), QStringLiteral("5\n2\n3\n4\n1\n"));
    }

    void parametersFallBackFromThePreset()
    {
        CUserPreferences* user = testUserPreferences();
        user->setPresetFcentral(64.0);
        user->setPresetRelativeRange(1000.0);
        m_ViewModel->loadParametersFromPreferences();
        QCOMPARE(m_Operation->RangeParameters()->Fcentral(), 64.0);
        // No preset: the middle of the probe array's limits (40 to 90 MHz).
        user->setPresetFcentral(std::numeric_limits<double>::quiet_NaN());
        m_ViewModel->loadParametersFromPreferences();
        // NaN stands for no preset, and the centre is then (40 + 90) / 2 = 65 MHz.
        QCOMPARE(m_Operation->RangeParameters()->Fcentral(), 65.0);
        QCOMPARE(m_Operation->RangeParameters()->RelativeRange(), user->MinimalPresetRelativeRange());
    }

    void saveProposesAReportName()
    {
        CFileDialogRecorder dialogs;
        CMessageBoxRecorder boxes;
        const QString path = m_Folder.path() + "/report.xml";
        // Answers one dialog only. The second save() below finds no answer waiting and so counts
        // as cancelled.
        dialogs.answerNext(QUrl::fromLocalFile(path));
        m_ViewModel->save();
        QCOMPARE(dialogs.count(), 1);
        // The proposal lies in the export folder and starts with the two identifying numbers, but
        // the file is written to the path the dialog returned.
        QVERIFY2(dialogs.last().Directory.startsWith(m_Folder.path() + "/8230_00000777_"),
                 qPrintable(dialogs.last().Directory));
        QVERIFY(dialogs.last().Directory.endsWith(".nrm.xml"));
        QVERIFY(QFile::exists(path));
        // Cancelled: nothing more is written.
        m_ViewModel->save();
        QCOMPARE(dialogs.count(), 2);
    }
};

QTEST_MAIN(tst_CNormalizationOperationViewModel)
#include "tst_CNormalizationOperationViewModel.moc"
