/*
 * Takes the six operation view-models through whole user actions (starting, stopping, saving,
 * loading, changing probes) and checks the operation, the item models, the INI file and the record
 * files afterwards. init() gives each test a new fixture, which plays the instrument, and a new
 * manager, which holds the operation under test; it also sets the shared user preferences back to
 * known values. A typical test connects a number of probes, makes an operation current, builds a
 * view-model on it and feeds values in through measure(). Message boxes and file dialogs are
 * answered in advance, because the view-model's call returns only once they have closed. Work on
 * the instrument side runs on another thread, so its effects are waited for rather than read at
 * once.
 */
#include "CFileDialogRecorder.h"
#include "KVBInput.h"
#include "CMessageBoxRecorder.h"
#include "COperationTestFixture.h"
#include "PageTestSupport.h"

#include "CAdvancedDatasetViewModel.h"
#include "CAdvancedOperationViewModel.h"
#include "CDriftOperationViewModel.h"
#include "CFieldMappingOperationViewModel.h"
#include "CFieldRampingOperationViewModel.h"
#include "CFieldSearchOperationViewModel.h"
#include "CPositioningOperationViewModel.h"
#include "CSingleProbeListModel.h"
#include "operations/COperationsManager.h"
#include "results/CProbeResult.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <cmath>
#include <functional>
#include <memory>

namespace {

using Catalog = VQL::CInstrumentCatalog;
using Probes = std::vector<std::pair<int, double>>;

// Numbers the probes from 1 and gives each its own value, so that a mix-up between probes shows:
// probeArray(3, 63.0) yields {1, 63.001}, {2, 63.002}, {3, 63.003}. A count of 0 yields an empty
// list.
Probes probeArray(int count, double base)
{
    Probes probes;
    for (int p = 1; p <= count; ++p)
        probes.emplace_back(p, base + 0.001 * p);
    return probes;
}

// A file that can't be opened gives the same empty array as an empty file, so a caller comparing
// two reads has to check that the first one isn't empty.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One measurement page: its operation and view-model, made as the page switch makes them.
struct sPage
{
    // Doubles as the row name in the stopPerPage results.
    const char* Name;
    // Returns a bare new object that nothing here deletes; the callers pass it straight to the
    // manager's setCurrentOperation().
    std::function<COperation*(CInstrument*)> MakeOperation;
    // The view-model is made without a parent, so the caller owns it and keeps it in a unique_ptr.
    std::function<CPageViewModel*(COperation*)> MakeViewModel;
    // True where stop() puts a confirmation question before it ends a running measurement.
    bool StopAsks;
};

// The two types are fixed by the template arguments and the lambdas capture nothing, so an entry
// can be copied and called at any time. Naming a view-model that doesn't accept the operation's
// type fails to compile only if its constructor refuses a COperation pointer.
template <typename Operation, typename ViewModel>
sPage page(const char* name, bool stopAsks)
{
    return sPage{name, [](CInstrument* instrument) -> COperation* { return new Operation(instrument); },
                 [](COperation* operation) -> CPageViewModel* { return new ViewModel(operation, nullptr); }, stopAsks};
}

// The order counts: namesAndHelpNames() pairs these entries with its expected names by position,
// and stopPerPage() looks its entry up by index. A new page needs a matching row in the expected
// names.
QVector<sPage> pages()
{
    return {page<CAdvancedOperation, CAdvancedOperationViewModel>("advanced", true),
            page<CDriftOperation, CDriftOperationViewModel>("drift", true),
            page<CFieldMappingOperation, CFieldMappingOperationViewModel>("mapping", true),
            page<CFieldSearchOperation, CFieldSearchOperationViewModel>("search", false),
            page<CPositioningOperation, CPositioningOperationViewModel>("positioning", false),
            page<CFieldRampingOperation, CFieldRampingOperationViewModel>("ramping", false)};
}

} // namespace

// The operation pages' view-models over the real catalog, endpoint and instrument model, with the
// instrument side played on a test thread; real INI and record files.
class tst_COperationViewModels : public QObject
{
    Q_OBJECT

private:
    // Declared before the manager, so that on destruction the manager goes first, in the same
    // order as in cleanup().
    std::unique_ptr<COperationTestFixture> m_Fixture;
    std::unique_ptr<COperationsManager> m_Manager;
    // Lives as long as the test object, so files stay from one test to the next.
    // saveAndLoadThroughTheDialogs() expects to find no file here after a cancelled save; a test
    // placed before it must not leave one behind.
    QTemporaryDir m_Folder;

    template <typename Operation>
    Operation* makeOperation()
    {
        return makeCurrentOperation<Operation>(*m_Fixture, *m_Manager);
    }
    // Keeps one measurement of three probes in a run started on the page (still running).
    bool runOneMeasurement(CAdvancedOperationViewModel& viewModel)
    {
        // The result is that of measure(). Since the run is left going, a caller that needs it
        // ended calls stop() on the operation itself.
        viewModel.initialize();
        viewModel.start();
        return m_Fixture->measure(1000, probeArray(3, 63.0));
    }

private slots:
    // Runs once, ahead of the first init(), which already needs the folder's path for the export
    // preference.
    void initTestCase()
    {
        initModelTestEnvironment();
        QVERIFY(m_Folder.isValid());
    }

    // The preferences outlive a test, while the fixture and manager don't. Tests change the probe
    // number, the probe-array flag, the plot unit and the measurement count, so these are put back
    // here; a test that changes another preference should have it added, or the value carries over
    // to the next test.
    void init()
    {
        CUserPreferences* user = testUserPreferences();
        user->setRecoveryEnabled(false);
        user->setLegacyExportFormatEnabled(false);
        user->setExportPath(m_Folder.path());
        user->setSelectedProbeNumber(1);
        user->setUseProbeArray(true);
        user->setPlotUnit(CUnit::MHZ);
        user->setMeasurementCount(100);
        user->setStopCondition(false);
        user->setMinimalPeriod(0.0);
        m_Fixture = std::make_unique<COperationTestFixture>();
        m_Manager = std::make_unique<COperationsManager>();
    }

    // The manager goes first because its operation was built on the instrument that the fixture
    // holds.
    void cleanup()
    {
        m_Manager.reset();
        m_Fixture.reset();
    }

    void namesAndHelpNames()
    {
        QVERIFY(m_Fixture->connect(3));
        const QVector<QPair<QString, QString>> expected = {
            {"AdvancedOperation", "advanced"},       {"DriftOperation", "drift"},
            {"FieldMappingOperation", "mapping"},    {"FieldSearchOperation", "search"},
            {"PositioningOperation", "positioning"}, {"FieldRampingOperation", "ramping"}};
        const QVector<sPage> all = pages();
        for (int i = 0; i < all.size(); ++i)
        {
            COperation* operation = all.at(i).MakeOperation(m_Fixture->Instrument.get());
            // The view-model of the previous round is already destroyed at this point, as its
            // unique_ptr ends with the loop body; no view-model is left on an operation that is
            // being replaced.
            m_Manager->setCurrentOperation(operation);
            std::unique_ptr<CPageViewModel> viewModel(all.at(i).MakeViewModel(operation));
            QCOMPARE(viewModel->Name(), expected.at(i).first);
            // Reads the name through Qt's property system too, which gives an empty string if the
            // property isn't declared, even though the C++ getter works.
            QCOMPARE(viewModel->property("Name").toString(), expected.at(i).first);
            QCOMPARE(viewModel->helpName(), expected.at(i).second);
            QCOMPARE(viewModel->property("Operation").value<QObject*>(), operation);
        }
    }

    // Start stores the parameters, and the INI file holds them, before the operation commands
    // the instrument.
    void startStoresTheParametersFirst()
    {
        QVERIFY(m_Fixture->connect(3));
        auto* operation = makeOperation<CAdvancedOperation>();
        CAdvancedOperationViewModel viewModel(operation, nullptr);
        viewModel.initialize();
        operation->DurationParameters()->setMeasurementCount(7);
        const QString ini = testUserPreferences()->fileName();
        QByteArray atCommand;
        // Starts at -1 to tell "the signal never came" from "it came with no state sent yet",
        // which is the 0 expected below.
        int statesAtCommand = -1;
        // The signal and the slot share a thread, so the lambda runs inside start(), at the moment
        // the measurement is reported as on. Reading the file after start() returned would not
        // show which came first.
        connect(operation, &COperation::MeasurementInProgressChanged, this, [&](bool on) {
            if (!on)
                return;
            atCommand = fileBytes(ini);
            statesAtCommand = m_Fixture->Side->states().size();
        });
        // Drops the states recorded while connecting, so that a count of 0 means nothing was
        // commanded since this point.
        m_Fixture->Side->clearRecords();
        viewModel.start();
        // init() set the count to 100, so a 7 in the file can only come from the value set on the
        // parameters above.
        QVERIFY(atCommand.contains("MeasurementCount=7"));
        QCOMPARE(statesAtCommand, 0);
        // The state arrives on the instrument side's thread, so it has to be waited for before
        // lastState() is read.
        QVERIFY(m_Fixture->waitForStates(1));
        QCOMPARE(m_Fixture->Side->lastState().OperatingMode, static_cast<std::int32_t>(Catalog::kOperatingMeasure));
    }

    void searchStartLeavesTheIniAlone()
    {
        QVERIFY(m_Fixture->connect(3));
        // Writes pending preferences out first; otherwise the changes made by init() could reach
        // the file during the test and be taken for an effect of start().
        testUserPreferences()->saveSettings();
        const QString ini = testUserPreferences()->fileName();
        const QByteArray before = fileBytes(ini);
        // Without this, a missing file would compare equal to itself at the end and the test would
        // prove nothing.
        QVERIFY(!before.isEmpty());
        auto* operation = makeOperation<CFieldSearchOperation>();
        CFieldSearchOperationViewModel viewModel(operation, nullptr);
        viewModel.initialize();
        // The range follows the probe array, and the ratio the instrument's.
        QCOMPARE(operation->RangeParameters()->Fmin(), 40.0);
        QCOMPARE(operation->RangeParameters()->Fmax(), 90.0);
        QCOMPARE(operation->OperationGyroRatio(), 42.576);
        // Gives the page a changed parameter, 50 instead of 40, so that there is something start()
        // could have stored. With the range untouched, an unchanged file would say little.
        operation->RangeParameters()->setFmin(50.0);
        m_Fixture->Side->clearRecords();
        viewModel.start();
        QVERIFY(m_Fixture->waitForStates(1));
        QCOMPARE(m_Fixture->Side->lastState().OperatingMode, static_cast<std::int32_t>(Catalog::kOperatingSearch));
        QCOMPARE(fileBytes(ini), before);
    }

    // Passes the index rather than the entry, since a test column needs a type known to Qt's
    // meta-type system.
    void stopPerPage_data()
    {
        QTest::addColumn<int>("page");
        const QVector<sPage> all = pages();
        for (int i = 0; i < all.size(); ++i)
            QTest::newRow(all.at(i).Name) << i;
    }

    void stopPerPage()
    {
        QFETCH(int, page);
        // A copy, because the list returned by pages() is gone at the end of this statement.
        const sPage entry = pages().at(page);
        QVERIFY(m_Fixture->connect(3));
        COperation* operation = entry.MakeOperation(m_Fixture->Instrument.get());
        m_Manager->setCurrentOperation(operation);
        std::unique_ptr<CPageViewModel> viewModel(entry.MakeViewModel(operation));
        viewModel->initialize();
        // Called by name because the entry only gives the base type; invokeMethod() returns false
        // if the page has no such invokable method.
        QVERIFY(QMetaObject::invokeMethod(viewModel.get(), "start"));
        QVERIFY(operation->MeasurementInProgress());

        CMessageBoxRecorder boxes;
        // Queued for every page. On the pages that don't ask it stays unused, and the box count of
        // 0 below shows that.
        boxes.answerNext(QMessageBox::Cancel);
        QVERIFY(QMetaObject::invokeMethod(viewModel.get(), "stop"));
        if (entry.StopAsks)
        {
            // Two rounds: Cancel must leave the measurement running, and the second stop(),
            // answered Ok, must end it. Cancel is also the default button, so a stray Return
            // doesn't end a run.
            QCOMPARE(boxes.count(), 1);
            QCOMPARE(boxes.last().Text, QStringLiteral("Are you sure you want to stop ?"));
            QCOMPARE(boxes.last().DefaultButton, QMessageBox::Cancel);
            QVERIFY(operation->MeasurementInProgress());
            boxes.answerNext(QMessageBox::Ok);
            QVERIFY(QMetaObject::invokeMethod(viewModel.get(), "stop"));
            QCOMPARE(boxes.count(), 2);
        }
        else
        {
            QCOMPARE(boxes.count(), 0);
        }
        QVERIFY(!operation->MeasurementInProgress());
        QVERIFY(!operation->SessionInProgress());
    }

    void loadWithUnsavedResultsAndCancel()
    {
        QVERIFY(m_Fixture->connect(3));
        auto* operation = makeOperation<CAdvancedOperation>();
        CAdvancedOperationViewModel viewModel(operation, nullptr);
        QVERIFY(runOneMeasurement(viewModel));
        QVERIFY(operation->hasUnsavedResults());
        CMessageBoxRecorder boxes;
        CFileDialogRecorder dialogs;
        boxes.answerNext(QMessageBox::Cancel);
        viewModel.load();
        // The texts are compared literally, so a change of wording in the view-model has to be
        // repeated here.
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().Text, QStringLiteral("Are you sure you want to quit the current operation ?"));
        QCOMPARE(boxes.last().InformativeText, QStringLiteral("All the mesured data will be lost"));
        // The question comes before the open dialog: after Cancel no dialog is shown, and the
        // dataset and its session stay as they were.
        QCOMPARE(dialogs.count(), 0);
        QCOMPARE(operation->Dataset()->Measurements()->size(), 1);
        QVERIFY(operation->SessionInProgress());
    }

    // Save proposes the record name in the export folder; loading the file back replaces every
    // model of the page.
    void saveAndLoadThroughTheDialogs()
    {
        QVERIFY(m_Fixture->connect(3));
        auto* operation = makeOperation<CAdvancedOperation>();
        CAdvancedOperationViewModel viewModel(operation, nullptr);
        viewModel.initialize();
        viewModel.start();
        for (int i = 0; i < 3; ++i)
            QVERIFY(m_Fixture->measure(1000 + 1000 * i, probeArray(3, 63.0 + i)));
        operation->stop();

        // With no answer queued, the recorder behaves like a dialog the user cancelled. The first
        // save() and the last load() of this test rely on it.
        CFileDialogRecorder dialogs;
        CMessageBoxRecorder boxes;
        // Cancelled: nothing written.
        viewModel.save();
        QCOMPARE(dialogs.count(), 1);
        QCOMPARE(dialogs.last().Kind, CUtils::KSaveFile);
        QCOMPARE(dialogs.last().Caption, QStringLiteral("Save File"));
        QCOMPARE(dialogs.last().Filter, QStringLiteral("XML (*.xml)"));
        const QString proposed = dialogs.last().Directory;
        // Only the beginning and the end of the proposed name are compared; what stands between
        // them is left open.
        QVERIFY2(proposed.startsWith(m_Folder.path() + "/8230_00000777_"), qPrintable(proposed));
        QVERIFY2(proposed.endsWith("_Advanced.vxr.xml"), qPrintable(proposed));
        QVERIFY(QDir(m_Folder.path()).entryList(QDir::Files).isEmpty());

        // The space in the name also checks that the URL is turned back into a local path
        // properly.
        const QString path = m_Folder.path() + "/run one.vxr.xml";
        dialogs.answerNext(QUrl::fromLocalFile(path));
        viewModel.save();
        QVERIFY(QFile::exists(path));
        QVERIFY(!operation->hasUnsavedResults());

        // A new page loads it: no question, the open dialog starts in the export folder.
        auto* reloaded = makeOperation<CAdvancedOperation>();
        CAdvancedOperationViewModel page(reloaded, nullptr);
        page.initialize();
        // A QPointer turns null when its object is deleted, which lets the test see below that the
        // replaced model is really released.
        QPointer<CChronologicalDatasetViewModel> first = page.DatasetViewModel();
        QSignalSpy exist(&page, &CChronologicalOperationViewModel::existDatasetViewModelChanged);
        QSignalSpy changed(&page, &CChronologicalOperationViewModel::datasetChanged);
        dialogs.answerNext(QUrl::fromLocalFile(path));
        page.load();
        QCOMPARE(boxes.count(), 0);
        QCOMPARE(dialogs.last().Kind, CUtils::KOpenFile);
        QCOMPARE(dialogs.last().Caption, QStringLiteral("Open File"));
        QCOMPARE(dialogs.last().Directory, m_Folder.path());
        QCOMPARE(reloaded->Dataset()->Measurements()->size(), 3);
        // Loading must report the dataset model at least twice and finish with true, so that a
        // page bound to this signal ends up showing the new one.
        QVERIFY(exist.count() >= 2);
        QCOMPARE(exist.last().at(0).toBool(), true);
        QVERIFY(page.existDatasetViewModel());
        QCOMPARE(changed.count(), 1);
        // Compared while the old model still exists. After its deletion the QPointer would be
        // null, and any new model would differ from it.
        QVERIFY(page.DatasetViewModel() != first.data());
        QCOMPARE(page.DatasetViewModel()->TableIndexData()->rowCount(), 3);
        // The 2D chart has one row more than there are measurements: 3 measurements give 4 rows.
        QCOMPARE(page.DatasetViewModel()->Chart2DData()->rowCount(), 4);
        // The released models go at the next turn of the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(first.isNull());

        // Cancelling the open dialog changes nothing.
        page.load();
        QCOMPARE(reloaded->Dataset()->Measurements()->size(), 3);
    }

    // The platform's save dialog asks before the chosen record replaces an existing file; after
    // No the dialog stays open, and closing it writes nothing.
    void saveDialogAsksBeforeReplacing()
    {
        // The real dialog is a widget and needs a QApplication; with a plain QGuiApplication this
        // cast gives null and the test stops here instead of failing later in the dialog.
        QVERIFY(qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr);
        QVERIFY(m_Fixture->connect(3));
        auto* operation = makeOperation<CAdvancedOperation>();
        CAdvancedOperationViewModel viewModel(operation, nullptr);
        QVERIFY(runOneMeasurement(viewModel));
        operation->stop();
        const QString path = m_Folder.path() + "/kept.vxr.xml";
        {
            // The inner block closes the file, so the old content is on disk before the dialog
            // looks at it.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("previous record");
        }

        // No handler: the real dialog. The existing file's path typed into its name field and
        // Return, the replace question answered No, then the dialog cancelled.
        KVBInput::CDialogAnswers answers;
        // All three answers are set up before save(), which doesn't return until the dialog is
        // closed. They are listed in the order the dialogs appear.
        answers.answerFile(path);
        answers.answerBox(QMessageBox::No);
        answers.cancelFile();
        viewModel.save();
        // Together these checks show that the replace question did appear: an answer left over, an
        // unexpected window or a count other than 3 would each fail.
        QVERIFY(answers.allAnswered());
        QVERIFY2(answers.unexpected().isEmpty(), qPrintable(answers.unexpected().join(QStringLiteral(" | "))));
        QCOMPARE(answers.answered().size(), 3);
        QCOMPARE(fileBytes(path), QByteArray("previous record"));
        QVERIFY(operation->hasUnsavedResults());
    }

    // 3 measurements of 32 probes fill every model of the advanced page.
    void liveRunFillsEveryModel()
    {
        QVERIFY(m_Fixture->connect(32));
        auto* operation = makeOperation<CAdvancedOperation>();
        CAdvancedOperationViewModel viewModel(operation, nullptr);
        viewModel.initialize();
        viewModel.start();
        QVERIFY(m_Fixture->measure(1000, probeArray(32, 63.0)));
        auto* models = qobject_cast<CAdvancedDatasetViewModel*>(viewModel.DatasetViewModel());
        QVERIFY(models != nullptr);
        // The testers are attached after the first measurement and watch the next two arrive, so a
        // row added without the proper model signals is reported as a test failure.
        QAbstractItemModelTester table(models->TableData(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester index(models->TableIndexData(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester chart3D(models->Chart3DData(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester chart2D(models->Chart2DData(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester slopes(models->Chart2DSlopeData(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy replaced(&viewModel, &CChronologicalOperationViewModel::DatasetViewModelChanged);
        QVERIFY(m_Fixture->measure(2000, probeArray(32, 63.1)));
        QVERIFY(m_Fixture->measure(3000, probeArray(32, 63.2)));
        // The models must grow in place. A replaced dataset model would leave the pointer and the
        // testers above on the old one.
        QCOMPARE(replaced.count(), 0);
        QCOMPARE(models->TableIndexData()->rowCount(), 3);
        // One row per probe and measurement: 3 x 32 = 96.
        QCOMPARE(models->Chart3DData()->rowCount(), 96);
        QCOMPARE(models->Chart2DData()->rowCount(), 4);
        // Two columns more than there are probes: 32 + 2 = 34.
        QCOMPARE(models->Chart2DData()->columnCount(), 34);
        QCOMPARE(models->Chart2DSlopeData()->rowCount(), 4);
        QCOMPARE(models->Chart2DData()->MeasurementsCount(), 3);
        // The last measurement starts at 63.2 and its highest probe value is 63.2 + 0.032 =
        // 63.232, so the axis has to reach beyond the first two measurements.
        QVERIFY(models->Chart2DData()->Ymax() >= 63.2);
        // A probe-array run's table shows one selected measurement: the page reloads it.
        QCOMPARE(models->TableData()->rowCount(), 32);
        // The index shown counts from 1 while rows count from 0: row 2 holds 3.
        QCOMPARE(models->TableIndexData()->data(models->TableIndexData()->index(2), CDatasetListModel::IndexRole).toInt(), 3);
    }

    // A single-probe run appends every measurement to the table.
    void singleProbeRunAppendsToTheTable()
    {
        QVERIFY(m_Fixture->connect(3));
        // Both preferences are set before the operation and view-model are made, which take their
        // starting values from them.
        testUserPreferences()->setUseProbeArray(false);
        testUserPreferences()->setSelectedProbeNumber(2);
        auto* operation = makeOperation<CDriftOperation>();
        CDriftOperationViewModel viewModel(operation, nullptr);
        viewModel.initialize();
        QVERIFY(!operation->ProbeParameters()->UseProbeArray());
        viewModel.start();
        // Only probe 2 is fed, matching the selected probe number.
        for (int i = 0; i < 3; ++i)
            QVERIFY(m_Fixture->measure(1000 + 1000 * i, {{2, 63.0 + 0.1 * i}}));
        auto* table = qobject_cast<CSingleProbeListModel*>(viewModel.DatasetViewModel()->TableData());
        QVERIFY(table != nullptr);
        QCOMPARE(table->rowCount(), 3);
        // An invalid QVariant means the property isn't there: the drift page's dataset model has
        // no 3D chart.
        QCOMPARE(viewModel.DatasetViewModel()->property("Chart3DData").isValid(), false);
    }

    // Stored probe numbers count from 1 and list indexes from 0, so 3 becomes 2. With four probes
    // connected, 9 matches none and gives -1.
    void probeSelectionByPreference_data()
    {
        QTest::addColumn<int>("storedProbe");
        QTest::addColumn<int>("expected");
        QTest::newRow("third probe") << 3 << 2;
        QTest::newRow("first probe") << 1 << 0;
        QTest::newRow("no such probe") << 9 << -1;
    }

    void probeSelectionByPreference()
    {
        QFETCH(int, storedProbe);
        QFETCH(int, expected);
        QVERIFY(m_Fixture->connect(4));
        testUserPreferences()->setSelectedProbeNumber(storedProbe);
        {
            auto* operation = makeOperation<CAdvancedOperation>();
            CAdvancedOperationViewModel viewModel(operation, nullptr);
            // Checked without initialize(): the selection must be right as soon as the view-model
            // is constructed.
            QCOMPARE(viewModel.SelectedProbeIndex(), expected);
            QCOMPARE(viewModel.ProbeProperties().size(), 4);
            QCOMPARE(viewModel.ProbeProperties().at(2)->property("ProbeNumber").toInt(), 3);
        }
        auto* ramping = makeOperation<CFieldRampingOperation>();
        CFieldRampingOperationViewModel viewModel(ramping, nullptr);
        QCOMPARE(viewModel.SelectedProbeIndex(), expected);
        QCOMPARE(viewModel.ProbeProperties().size(), 4);
    }

    // A new probe array refreshes the probe list and the operation's count and ratio.
    void newProbeArrayRefreshesTheProbeList()
    {
        QVERIFY(m_Fixture->connect(3));
        // With three probes, number 5 selects nothing (-1). Once six are present it becomes index
        // 4 without the preference being touched.
        testUserPreferences()->setSelectedProbeNumber(5);
        auto* operation = makeOperation<CAdvancedOperation>();
        CAdvancedOperationViewModel viewModel(operation, nullptr);
        viewModel.initialize();
        QCOMPARE(viewModel.SelectedProbeIndex(), -1);
        QSignalSpy probes(&viewModel, &CChronologicalOperationViewModel::ProbePropertiesChanged);
        QSignalSpy selected(&viewModel, &CChronologicalOperationViewModel::SelectedProbeIndexChanged);
        // The array is set on the instrument side's own thread, and the spy's wait() runs the
        // event loop so that the change can reach the view-model.
        m_Fixture->Side->run([this] { m_Fixture->Side->PAInformation.Set(CInstrumentSideStandIn::probeArray(6, 42.0)); });
        QVERIFY(probes.wait(COperationTestFixture::kWait));
        QCOMPARE(viewModel.SelectedProbeIndex(), 4);
        QCOMPARE(selected.count(), 1);
        QCOMPARE(operation->OperationProbesCount(), 6);
        QCOMPARE(operation->OperationGyroRatio(), 42.0);
        QCOMPARE(viewModel.ProbeProperties().size(), 6);
    }

    // The chart follows the field into the second session (its index is the measurement's place
    // in the session's dataset).
    void positioningOverTwoSessions()
    {
        QVERIFY(m_Fixture->connect(4));
        auto* operation = makeOperation<CPositioningOperation>();
        CPositioningOperationViewModel viewModel(operation, nullptr);
        viewModel.initialize();
        CChart2DData* chart = viewModel.Chart2DData();
        QAbstractItemModelTester tester(chart, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy changed(&viewModel, &CPositioningOperationViewModel::datasetChanged);
        viewModel.start();
        QVERIFY(m_Fixture->measure(1000, {{1, 63.1}, {2, 63.2}, {3, 63.3}, {4, 63.4}}));
        QVERIFY(m_Fixture->measure(2000, {{1, 63.1}, {2, 63.2}, {3, 63.3}, {4, 63.4}}));
        QVERIFY(m_Fixture->measure(3000, {{1, 63.1}, {2, 63.2}, {3, 63.3}, {4, 63.4}}));
        QCOMPARE(chart->MeasurementsCount(), 3);
        // Fixes the level of the first session, so that the jump to 70 in the second can be told
        // apart from it.
        QVERIFY(chart->Ymax() < 64.0);
        viewModel.stop();

        viewModel.start();
        QVERIFY(m_Fixture->measure(10000, {{1, 70.1}, {2, 70.2}, {3, 70.3}, {4, 70.4}}));
        QVERIFY(m_Fixture->measure(11000, {{1, 70.1}, {2, 70.2}, {3, 70.3}, {4, 70.4}}));
        // The count starts again with the new session: 2, not 5. The row count follows as 2 + 1.
        QCOMPARE(chart->MeasurementsCount(), 2);
        QCOMPARE(chart->rowCount(), 3);
        // A lower bound above 69 shows that no value near 63 from the first session still
        // stretches the axis.
        QVERIFY2(chart->Ymin() > 69.0 && chart->Ymax() >= 70.4, qPrintable(QString::number(chart->Ymin())));
        // The time axis spans the second session only.
        QVERIFY(chart->XminDateTime() > CUtils::msecsToDateTime(3000));
        QVERIFY(chart->XminDateTime() <= CUtils::msecsToDateTime(10000));
        QVERIFY(chart->XmaxDateTime() >= CUtils::msecsToDateTime(11000));
        QVERIFY(changed.count() >= 3);
    }

    // A page opened before the probe array arrived shows tesla cells with the array's ratio.
    void mappingFollowsTheOperationsRatio()
    {
        // No instrument is connected yet, so the view-model starts without a ratio, which shows as
        // NaN until connect() below.
        testUserPreferences()->setPlotUnit(CUnit::TESLA);
        auto* operation = makeOperation<CFieldMappingOperation>();
        CFieldMappingOperationViewModel viewModel(operation, nullptr);
        viewModel.initialize();
        QVERIFY(std::isnan(viewModel.TableData()->gyroRatio()));
        QVERIFY(m_Fixture->connect(3));
        QVERIFY(COperationTestFixture::waitFor([&] { return operation->OperationGyroRatio() == 42.576; }));
        QCOMPARE(operation->OperationProbesCount(), 3);
        QCOMPARE(viewModel.TableData()->gyroRatio(), 42.576);
        QCOMPARE(viewModel.Chart2DData()->gyroRatio(), 42.576);

        operation->PositionsParameters()->setPositionsCount(2);
        QAbstractItemModelTester table(viewModel.TableData(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester chart3D(viewModel.Chart3DData(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The positions are in place already: the zoom reset at the start is the start's own.
        operation->onPositionsCountChanged(2);
        QCOMPARE(operation->TotalPositionsCount(), 2);
        QSignalSpy zoom(&viewModel, &CFieldMappingOperationViewModel::resetChartZoom);
        viewModel.start();
        QCOMPARE(zoom.count(), 1);
        const int zoomsAtStart = zoom.count();
        // Chosen as simple multiples of the ratio: 42.576 / 42.576 = 1, 85.152 / 42.576 = 2 and
        // 63.864 / 42.576 = 1.5 tesla.
        QVERIFY(m_Fixture->measure(1000, {{1, 42.576}, {2, 85.152}, {3, 63.864}}));
        QVERIFY(COperationTestFixture::waitFor([&] { return viewModel.TableData()->rowCount() == 3; }));
        // The table follows the current position (the next one now); back to the measured one.
        QCOMPARE(viewModel.TableData()->selectedMeasurement(), 2);
        viewModel.TableData()->selectMeasurement(1);
        viewModel.TableData()->reloadData();
        // Row 1 is the second probe, so the cell must read 85.152 / 42.576 = 2. A ratio still at
        // NaN would make it NaN, which the finite check catches.
        const QVariant cell = viewModel.TableData()->data(viewModel.TableData()->index(1), CDatasetListModel::FrequencyRole);
        QVERIFY(std::isfinite(cell.toDouble()));
        QCOMPARE(cell.toDouble(), 2.0);
        // A session in progress: no zoom reset at the next start.
        viewModel.start();
        QCOMPARE(zoom.count(), zoomsAtStart);
        // A new number of positions (the page's positions box reports it) resets the zoom too,
        // once the user agrees to drop the unsaved result.
        operation->stop();
        CMessageBoxRecorder boxes;
        // Queued before the count is set, because the question comes from within
        // setPositionsCount().
        boxes.answerNext(QMessageBox::Ok);
        operation->PositionsParameters()->setPositionsCount(5);
        QCOMPARE(boxes.count(), 1);
        operation->onPositionsCountChanged(5);
        QCOMPARE(operation->TotalPositionsCount(), 5);
        QVERIFY(zoom.count() > zoomsAtStart);
    }

    // A page's models are deleted with it, and never reach a dataset that went first.
    void pageReleasedAfterItsOperation()
    {
        QVERIFY(m_Fixture->connect(3));
        auto* operation = makeOperation<CAdvancedOperation>();
        // Held by a bare pointer because deleteLater() below disposes of it; a unique_ptr would
        // delete it a second time.
        auto* viewModel = new CAdvancedOperationViewModel(operation, nullptr);
        viewModel->initialize();
        viewModel->start();
        QVERIFY(m_Fixture->measure(1000, probeArray(3, 63.0)));
        QPointer<CChronologicalDatasetViewModel> models = viewModel->DatasetViewModel();
        QPointer<CDatasetListModel> table = models->TableData();
        // Only schedules the deletion. The operation is cleared next, so for a moment the
        // view-model and its models exist without it, and their destructors then run with the
        // dataset already gone.
        viewModel->deleteLater();
        m_Manager->clearCurrentOperation();
        // No event loop runs here, so the scheduled deletion has to be carried out explicitly
        // before the pointers are checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(models.isNull());
        QVERIFY(table.isNull());
    }
};

// The test class is declared in a .cpp file, so its moc output has to be included below; without
// it the Q_OBJECT class would not link.
QTEST_MAIN(tst_COperationViewModels)
#include "tst_COperationViewModels.moc"
