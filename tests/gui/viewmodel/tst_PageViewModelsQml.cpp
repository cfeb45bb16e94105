/*
 * Checks the page view-models through QML: a JavaScript snippet reads their properties, calls
 * their methods and hands a map back to C++. init() connects a fixture with three probes and
 * builds a manager, makeOperation() makes an operation from both, and a view-model wraps that
 * operation. run() then executes the snippet against the view-model, check() compares the map, and
 * qmlWarnings() filters what was logged meanwhile. The QML engine is created once and shared by
 * the tests, while fixture and manager are rebuilt for each one. The snippets depend on their
 * statement order, since later calls change what earlier lines have read.
 */
#include "KVBQmlWarnings.h"
#include "CFileDialogRecorder.h"
#include "CLogRecorder.h"
#include "CManagerStandIn.h"
#include "CMessageBoxRecorder.h"
#include "COperationTestFixture.h"
#include "PageTestSupport.h"

#include "CAdvancedOperationViewModel.h"
#include "CConnectionPageViewModel.h"
#include "CDriftOperationViewModel.h"
#include "CFieldMappingOperationViewModel.h"
#include "CFieldRampingOperationViewModel.h"
#include "CFieldSearchOperationViewModel.h"
#include "CNormalizationOperationViewModel.h"
#include "CPositioningOperationViewModel.h"
#include "CSettingsPageViewModel.h"
#include "instrument/CInstrumentSupervisor.h"
#include "instrument/InstrumentInterface.h"
#include "operations/COperationsManager.h"
#include "utils/CUtils.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>

#include <memory>

namespace {

using Catalog = VQL::CInstrumentCatalog;

// The warnings recorded, QML errors and binding warnings among them; the model's own warnings
// (a refused sequence, an empty list) are not QML's.
QStringList qmlWarnings(const CLogRecorder& log)
{
    QStringList warnings;
    for (const CLogRecorder::sEntry& entry : log.all())
    {
        // The category is matched by prefix, so subcategories of KVBGUI are left out too. The
        // plain qWarning() calls in run() and check() carry no such category and therefore count
        // as warnings here.
        if (entry.Type >= QtWarningMsg && !entry.Category.startsWith(QLatin1String("KVBGUI")))
            warnings.append(entry.Message);
    }
    return warnings;
}

} // namespace

// Every page view-model as QML sees it: a snippet per view-model reads each property into a map
// and calls each invokable; no QML warning may appear.
class tst_PageViewModelsQml : public QObject
{
    Q_OBJECT

private:
    // Declared first among the pointers, so it is destroyed last. It outlives the contexts and
    // components that run() creates on it.
    std::unique_ptr<QQmlEngine> m_Engine;
    std::unique_ptr<COperationTestFixture> m_Fixture;
    // Declared after the fixture, so that even without cleanup() the manager would be destroyed
    // before it.
    std::unique_ptr<COperationsManager> m_Manager;
    CUtils m_Utils;

    // Runs the snippet's body inside a QtObject whose `values()` returns a map, with the
    // view-model as "vm" and CUtils as "Utils".
    QVariantMap run(QObject* viewModel, const QString& body)
    {
        // A child context for this one call: the names set on it vanish at return, so the next
        // snippet cannot see an old "vm". It is declared before the component and the object
        // because both must be gone before the context is.
        QQmlContext context(m_Engine->rootContext());
        context.setContextProperty("vm", viewModel);
        context.setContextProperty("Utils", &m_Utils);
        QQmlComponent component(m_Engine.get());
        // The body is pasted in as source text, so it must define a function named values(). The
        // second import gives snippets the InstrumentInterface enum names and resolves only
        // because initTestCase() registered the same URI and version.
        component.setData(("import QtQml 2.15\nimport KVBGUI.Model.Instrument.InstrumentInterface 1.0\n"
                           "QtObject {\n" + body + "\n}\n").toUtf8(),
                          QUrl("qrc:/snippet.qml"));
        // create() passes ownership to the caller. It gives null when the source does not compile
        // or an import is not found.
        std::unique_ptr<QObject> object(component.create(&context));
        if (!object)
        {
            // The errors go to the log and the caller gets an empty map, so check() then reports
            // the requested keys as undefined instead of the test crashing on a null object.
            qWarning() << component.errors();
            return {};
        }
        // A QML function without declared types returns a QVariant, so the return argument must
        // have exactly that type for the call to match. If values() throws, the result does not
        // hold a map and toMap() yields an empty one.
        QVariant result;
        QMetaObject::invokeMethod(object.get(), "values", Q_RETURN_ARG(QVariant, result));
        return result.toMap();
    }

    // Every entry defined; the given ones equal.
    static bool check(const QVariantMap& values, const QVariantMap& expected, const QStringList& keys)
    {
        // Failures are collected rather than returned at once, so one run logs all the wrong
        // entries.
        bool ok = true;
        for (const QString& key : keys)
        {
            // A misspelt or removed property reads as undefined in QML without any warning. It
            // arrives here as a key with an invalid value, which is why contains() alone would not
            // be enough.
            if (!values.contains(key) || !values.value(key).isValid())
            {
                qWarning() << "undefined:" << key;
                ok = false;
            }
        }
        for (auto it = expected.begin(); it != expected.end(); ++it)
        {
            // A key missing from the map gives an invalid value, which differs from the expected
            // one, so expected keys need not be repeated in the key list. QVariant compares
            // numbers across types: an expected 90.0 equals a 90 that arrives as an int.
            if (values.value(it.key()) != it.value())
            {
                qWarning() << it.key() << values.value(it.key()) << "expected" << it.value();
                ok = false;
            }
        }
        return ok;
    }

    // Usable only between init() and cleanup(), since it dereferences the fixture and the manager.
    // The tests keep their view-models in local scope, so these are gone before cleanup() resets
    // the manager.
    template <typename Operation>
    Operation* makeOperation()
    {
        return makeCurrentOperation<Operation>(*m_Fixture, *m_Manager);
    }

private slots:
    void initTestCase()
    {
        initModelTestEnvironment();
        // Registers the enums of a meta-object without a creatable type. This has to happen before
        // run() compiles its first snippet, or the import there fails.
        qmlRegisterUncreatableMetaObject(InstrumentInterface::staticMetaObject, "KVBGUI.Model.Instrument.InstrumentInterface",
                                         1, 0, "InstrumentInterface", "enumeration only");
        m_Engine = std::make_unique<QQmlEngine>();
        kvbInstallQmlWarningHandler();
    }

    void init()
    {
        // The preferences are shared between tests, so they are set anew each time. Probe number 2
        // goes with the index 1 that the pages are expected to start with: numbers count from 1,
        // indexes from 0.
        testUserPreferences()->setSelectedProbeNumber(2);
        testUserPreferences()->setRecoveryEnabled(false);
        m_Fixture = std::make_unique<COperationTestFixture>();
        // On failure the macro leaves init() at once. The manager then stays null, and Qt Test
        // skips the test function.
        QVERIFY(m_Fixture->connect(3));
        m_Manager = std::make_unique<COperationsManager>();
    }

    void cleanup()
    {
        // The reverse of the order in init(): the manager goes while the fixture still exists.
        m_Manager.reset();
        m_Fixture.reset();
        // Comes last so that warnings raised while manager and fixture are torn down are covered
        // as well.
        KVB_VERIFY_NO_QML_WARNINGS();
    }

    // Both view-models share the base COperationViewModel, so one snippet can serve the two rows.
    void chronologicalPages_data()
    {
        QTest::addColumn<bool>("advanced");
        QTest::newRow("advanced") << true;
        QTest::newRow("drift") << false;
    }

    void chronologicalPages()
    {
        QFETCH(bool, advanced);
        std::unique_ptr<COperationViewModel> viewModel;
        if (advanced)
            viewModel = std::make_unique<CAdvancedOperationViewModel>(makeOperation<CAdvancedOperation>(), nullptr);
        else
            viewModel = std::make_unique<CDriftOperationViewModel>(makeOperation<CDriftOperation>(), nullptr);
        // Runs before the log recorder exists, so messages from initialize() are not among the
        // warnings checked below.
        viewModel->initialize();
        CLogRecorder log;
        CMessageBoxRecorder boxes;
        // The first stop is refused, the second confirmed.
        boxes.answerNext(QMessageBox::Cancel);
        // The answers are used in order, one per vm.stop(). The first leaves the session running,
        // so changeSlope(), save() and load() are called during it; only the second stop makes
        // "stopped" true.
        boxes.answerNext(QMessageBox::Ok);
        CFileDialogRecorder dialogs;
        // The object literal is evaluated before anything is started, so "table" is 0 rows and
        // "selected" is still 1 when read. A missing Chart3DData is turned into the text "none",
        // because undefined would fail check().
        const QVariantMap values = run(viewModel.get(), QStringLiteral(R"(
            function values() {
                var dvm = vm.DatasetViewModel
                var probes = vm.ProbeProperties
                var r = {
                    name: vm.Name, operation: vm.Operation.Name, session: vm.Operation.SessionInProgress,
                    exist: vm.existDatasetViewModel, selected: vm.SelectedProbeIndex,
                    probes: probes.length, probe: probes[1].ProbeNumber,
                    table: dvm.TableData.rowCount(), index: dvm.TableIndexData.rowCount(),
                    chart2D: dvm.Chart2DData.MeasurementsCount, slopes: dvm.Chart2DSlopeData.Ymax,
                    chart3D: dvm.Chart3DData === undefined ? "none" : dvm.Chart3DData.rowCount(),
                    samples: vm.Operation.DriftParameters.SlopeCalculationSamples,
                    instrumentType: vm.Operation.Instrument.InstrumentProperties.InstrumentType,
                    isRQ7310: vm.Operation.Instrument.InstrumentProperties.InstrumentType === 1
                }
                vm.SelectedProbeIndex = 0
                r.selectedAfter = vm.SelectedProbeIndex
                vm.start(); r.started = vm.Operation.MeasurementInProgress
                vm.stop(); vm.changeSlope(); vm.save(); vm.load()
                vm.stop()
                r.stopped = !vm.Operation.SessionInProgress
                return r
            })"));
        // Read before check() is called, because the qWarning() lines of check() would otherwise
        // land in the same log and blur the cause.
        QVERIFY2(qmlWarnings(log).isEmpty(), qPrintable(qmlWarnings(log).join('\n')));
        QVariantMap expected{{"name", advanced ? "AdvancedOperation" : "DriftOperation"},
                             {"operation", advanced ? "Advanced" : "Drift"},
                             {"exist", true},
                             {"selected", 1},
                             {"probes", 3},
                             {"probe", 2},
                             {"table", 0},
                             {"selectedAfter", 0},
                             {"started", true},
                             {"isRQ7310", true},
                             {"stopped", true}};
        // Only the drift page lacks 3D data. For the advanced page the row count just has to be
        // defined, through the key list below.
        if (!advanced)
            expected.insert("chart3D", "none");
        QVERIFY(check(values, expected, {"session", "index", "chart2D", "slopes", "chart3D", "samples", "instrumentType"}));
        // stop (Cancel, Ok), save and load dialogs (cancelled).
        QCOMPARE(dialogs.count(), 2);
    }

    // Each block destroys its view-model before the next operation is made, while the recorders
    // span both. The warnings are checked once at the end and so include those from destroying the
    // view-models.
    void mappingAndPositioning()
    {
        CLogRecorder log;
        CMessageBoxRecorder boxes;
        CFileDialogRecorder dialogs;
        {
            CFieldMappingOperationViewModel viewModel(makeOperation<CFieldMappingOperation>(), nullptr);
            viewModel.initialize();
            const QVariantMap values = run(&viewModel, QStringLiteral(R"(
                function values() {
                    var r = { name: vm.Name, positions: vm.Operation.TotalPositionsCount,
                              measured: vm.Operation.IsPositionMeasured.length,
                              tableIndex: vm.TableIndexData.rowCount(), table: vm.TableData.rowCount(),
                              chart3D: vm.Chart3DData.rowCount(), chart2D: vm.Chart2DData.Visible,
                              positionsCount: vm.Operation.PositionsParameters.PositionsCount }
                    vm.start(); r.started = vm.Operation.MeasurementInProgress
                    vm.stop(); vm.save(); vm.load()
                    return r
                })"));
            // Only the name and the started state are pinned; the counts need merely be defined,
            // so other default parameters do not break the test.
            QVERIFY(check(values, {{"name", "FieldMappingOperation"}, {"started", true}},
                          {"positions", "measured", "tableIndex", "table", "chart3D", "chart2D", "positionsCount"}));
        }
        {
            CPositioningOperationViewModel viewModel(makeOperation<CPositioningOperation>(), nullptr);
            viewModel.initialize();
            const QVariantMap values = run(&viewModel, QStringLiteral(R"(
                function values() {
                    var r = { name: vm.Name, rows: vm.Chart2DData.rowCount(), ymax: vm.Chart2DData.Ymax,
                              fmin: vm.Operation.RangeParameters.Fmin }
                    vm.start(); r.started = vm.Operation.MeasurementInProgress
                    vm.stop(); r.stopped = !vm.Operation.MeasurementInProgress
                    return r
                })"));
            QVERIFY(check(values, {{"name", "PositioningOperation"}, {"started", true}, {"stopped", true}},
                          {"rows", "ymax", "fmin"}));
        }
        QVERIFY2(qmlWarnings(log).isEmpty(), qPrintable(qmlWarnings(log).join('\n')));
    }

    void searchAndRamping()
    {
        CLogRecorder log;
        {
            CFieldSearchOperationViewModel viewModel(makeOperation<CFieldSearchOperation>(), nullptr);
            viewModel.initialize();
            const QVariantMap values = run(&viewModel, QStringLiteral(R"(
                function values() {
                    var r = { name: vm.Name, fmax: vm.Operation.RangeParameters.Fmax,
                              result: vm.Operation.Result.Frequency, preset: vm.Operation.SavedAsPreset }
                    vm.start(); r.started = vm.Operation.MeasurementInProgress
                    vm.stop(); r.stopped = !vm.Operation.MeasurementInProgress
                    return r
                })"));
            QVERIFY(check(values, {{"name", "FieldSearchOperation"}, {"fmax", 90.0}, {"started", true}, {"stopped", true}},
                          {"result", "preset"}));
        }
        {
            CFieldRampingOperationViewModel viewModel(makeOperation<CFieldRampingOperation>(), nullptr);
            viewModel.initialize();
            // Index 2 must give probe number 3, the last of the three. The selection is moved from
            // 1 to 2 before start(), so the measurement starts with the changed probe.
            const QVariantMap values = run(&viewModel, QStringLiteral(R"(
                function values() {
                    var r = { name: vm.Name, probes: vm.ProbeProperties.length, selected: vm.SelectedProbeIndex,
                              probe: vm.ProbeProperties[2].ProbeNumber, target: vm.Operation.TargetParameters.Threshold,
                              main: vm.Operation.MainFrequency }
                    vm.SelectedProbeIndex = 2; r.selectedAfter = vm.SelectedProbeIndex
                    vm.start(); r.started = vm.Operation.MeasurementInProgress
                    vm.stop(); r.stopped = !vm.Operation.MeasurementInProgress
                    return r
                })"));
            QVERIFY(check(values, {{"name", "FieldRampingOperation"}, {"probes", 3}, {"selected", 1}, {"probe", 3},
                                   {"selectedAfter", 2}, {"started", true}, {"stopped", true}},
                          {"target", "main"}));
        }
        QVERIFY2(qmlWarnings(log).isEmpty(), qPrintable(qmlWarnings(log).join('\n')));
    }

    void normalizationPage()
    {
        // Set before the operation is made, so that the corrections are in place when it asks for
        // them.
        m_Fixture->Side->setStoredCorrections({0.0f, 0.0f, 0.0f});
        auto* operation = makeOperation<CNormalizationOperation>();
        // The results are not there as soon as the operation is constructed. Without the wait the
        // snippet's results[2] could be undefined, and reading ProbeNumber from it would throw.
        QVERIFY(COperationTestFixture::waitFor([&] { return operation->normProbeResults().size() == 3; }));
        CNormalizationOperationViewModel viewModel(operation, nullptr);
        viewModel.initialize();
        CLogRecorder log;
        CMessageBoxRecorder boxes;
        CFileDialogRecorder dialogs;
        // setSequence() returns whether the text was taken, so "refused" is expected to be false:
        // with three probes there is no 9. "3\n1" is accepted and completed with the probe it
        // omits, giving "3\n1\n2\n". The property is then written directly and must read back
        // unchanged. setCorrection() counts from 1, so its 2 shows up at index 1 of the results,
        // which are fetched again to see it.
        const QVariantMap values = run(&viewModel, QStringLiteral(R"(
            function values() {
                var results = vm.NormProbeResults
                var r = { name: vm.Name, sequence: vm.Sequence, results: results.length,
                          probe: results[2].ProbeNumber,
                          status: results[0].ProbeStatus, current: vm.Operation.CurrentProbe,
                          reference: vm.Operation.ReferenceParameters.ReferenceFreq }
                r.refused = vm.setSequence("9")
                r.accepted = vm.setSequence("3\n1")
                r.sequenceAfter = vm.Sequence
                vm.Sequence = "1\n2\n3\n"
                r.written = vm.Sequence
                vm.setCorrection(2, 0.00001)
                r.correction = vm.NormProbeResults[1].Correction
                vm.start(); r.started = vm.Operation.MeasurementInProgress
                vm.stop(); vm.save()
                return r
            })"));
        QVERIFY2(qmlWarnings(log).isEmpty(), qPrintable(qmlWarnings(log).join('\n')));
        QVERIFY(check(values,
                      {{"name", "NormalizationOperation"}, {"sequence", "1\n2\n3\n"}, {"results", 3},
                       {"probe", 3}, {"refused", false}, {"accepted", true}, {"sequenceAfter", "3\n1\n2\n"},
                       {"written", "1\n2\n3\n"}, {"correction", 0.00001}, {"started", true}},
                      {"status", "current", "reference"}));
        // The snippet calls save() but not load(), hence one dialog, against two in
        // chronologicalPages().
        QCOMPARE(dialogs.count(), 1);
    }

    void connectionAndSettingsPages()
    {
        // Declared before the supervisor and the manager, which are both built on it, so it
        // outlives them.
        Catalog catalog;
        auto supervisor = std::make_unique<CInstrumentSupervisor>(catalog);
        supervisor->sync();
        supervisor->subscribe();
        auto manager = std::make_unique<CManagerStandIn>(catalog);
        // The spy is attached before the list is published, so no emission can go unrecorded.
        QSignalSpy listed(supervisor.get(), &CInstrumentSupervisor::newInstrumentList);
        manager->run([&] {
            manager->InstrumentList.Set({Catalog::sInstrumentConnection("RQ7310 SN1", "USB0::0x1234::0x0001::1::INSTR", 1),
                                         Catalog::sInstrumentConnection("INSTR - COM3", "ASRL3::INSTR", 3)});
        });
        // wait() succeeds only for a signal that arrives while it runs its event loop, for at most
        // five seconds. The list must therefore reach the supervisor through events and not
        // directly inside run() above.
        QVERIFY(listed.wait(5000));
        // Lower case on purpose of the comparison: the provider below offers "COM3", and the page
        // must still find it at index 1 while showing the name as stored, "com3".
        testUserPreferences()->setSerialPort("com3");
        // A fixed list makes the port count and index independent of the machine. The provider is
        // static, so the previous one is kept to be put back after this block.
        const auto previous = CConnectionPageViewModel::setSerialPortProvider([] { return QStringList{"COM1", "COM3"}; });
        CLogRecorder log;
        {
            CConnectionPageViewModel viewModel(supervisor.get());
            // Qt::UserRole is 256, so 257 and 258 are the first two custom roles: the label and
            // the interface type, compared with the imported enum. The baud rate is changed before
            // restore() so that there is an edit to discard.
            const QVariantMap values = run(&viewModel, QStringLiteral(R"(
                function values() {
                    var r = { name: vm.Name, ports: vm.SerialPortNames.length, rates: vm.Baudrates.length,
                              rate: vm.SelectedBaudrate, port: vm.SelectedSerialPortName,
                              rateIndex: vm.SelectedBaudrateIndex, portIndex: vm.SelectedSerialPortNameIndex,
                              defaultIndex: vm.SelectedDefaultInstrumentIndex, rows: vm.ConnectedInstruments.count,
                              rowCount: vm.ConnectedInstruments.rowCount(), active: vm.ActiveInstrumentIndex,
                              hasActive: vm.InstrumentSupervisor.HasActiveInstrument,
                              probesCount: vm.InstrumentInfo.ProbesCount, model: vm.InstrumentInfo.MUModel,
                              instrumentType: vm.InstrumentInfo.InstrumentType,
                              noInstrument: vm.InstrumentInfo.InstrumentType === 2 }
                    var list = vm.ConnectedInstruments
                    r.label = list.data(list.index(0, 0), 257)
                    r.usb = list.data(list.index(0, 0), 258) === InstrumentInterface.USB
                    r.serial = list.data(list.index(1, 0), 258) === InstrumentInterface.Serial
                    vm.SelectedBaudrate = "19200"
                    vm.restore(); r.restored = vm.SelectedBaudrate
                    vm.setActiveInstrument(0); vm.clearActiveInstrument(); vm.apply()
                    return r
                })"));
            // The label is the instrument's name with the interface added, "RQ7310 SN1" becoming
            // "RQ7310 SN1 (USB)". Both -1 values mean that no instrument is chosen, and they are
            // read before setActiveInstrument(0) is called.
            QVERIFY(check(values,
                          {{"name", "Connection"}, {"ports", 2}, {"rates", 15}, {"port", "com3"}, {"portIndex", 1},
                           {"defaultIndex", -1}, {"rows", 2}, {"rowCount", 2}, {"active", -1},
                           {"label", "RQ7310 SN1 (USB)"}, {"usb", true}, {"serial", true}, {"noInstrument", true}},
                          {"rate", "rateIndex", "hasActive", "probesCount", "model", "instrumentType", "restored"}));
        }
        CConnectionPageViewModel::setSerialPortProvider(previous);
        {
            CSettingsPageViewModel viewModel;
            CMessageBoxRecorder boxes;
            CFileDialogRecorder dialogs;
            dialogs.answerNext(QUrl("file:///data/a%20b"));
            // An empty string stands for a cancelled dialog and leaves the path alone. The chosen
            // path is copied to the map before restoreDefaults() and restore(), which may replace
            // it.
            const QVariantMap values = run(&viewModel, QStringLiteral(R"(
                function values() {
                    var r = { name: vm.Name, field: vm.SelectedFieldUnitIndex, plot: vm.SelectedPlotUnitIndex,
                              exportPath: vm.ExportPath, legacy: vm.LegacyExportFormatEnabled,
                              recovery: vm.RecoveryEnabled, recoveryPath: vm.RecoveryPath,
                              max: vm.RecoveryMaxUnsavedMeasurements, check: vm.CheckForNewVersion,
                              labels: vm.UnitsLabels.join(",") }
                    var folder = Utils.getExistingDirectory("Storage location", vm.RecoveryPath)
                    if (folder !== "")
                        vm.RecoveryPath = folder
                    r.chosen = vm.RecoveryPath
                    r.filter = Utils.recordFileFilter()
                    vm.restoreDefaults(); vm.restore()
                    r.restored = vm.RecoveryPath
                    return r
                })"));
            QVERIFY(check(values, {{"name", "Settings"}, {"labels", "MHz,T"}, {"chosen", "/data/a b"}, {"filter", "XML (*.xml)"}},
                          {"field", "plot", "exportPath", "legacy", "recovery", "recoveryPath", "max", "check", "restored"}));
            QCOMPARE(boxes.count(), 1);
        }
        // Checked while manager and supervisor still exist, so whatever their teardown logs is not
        // counted here.
        QVERIFY2(qmlWarnings(log).isEmpty(), qPrintable(qmlWarnings(log).join('\n')));
        // The manager goes first, so the supervisor is still alive while the other side
        // disappears.
        manager.reset();
        supervisor.reset();
    }
};

// Supplies main() with an application object and runs the private slots. The include that follows
// is needed because a Q_OBJECT class defined in a .cpp file has its moc code compiled with that
// file.
QTEST_MAIN(tst_PageViewModelsQml)
#include "tst_PageViewModelsQml.moc"
