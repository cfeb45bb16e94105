// The operation pages in the running application (CApplication::run) on the default simulated
// bench, under Xvfb with the xcb platform: the buttons' enabling and texts by state, a field
// search, an advanced run, a mapping and a normalization, with a screenshot of every page where
// KVBTOOL_SCREENSHOT_DIR names a folder. The folders (HOME, XDG_*) are set by the test
// registration before the process starts; the settings scopes are redirected here.
#include "CApplication.h"
#include "CMainViewModel.h"
#include "CLogRecorder.h"
#include "CMessageBoxRecorder.h"
#include "KVBAppTest.h"
#include "KVBInput.h"
#include "KVBPageTest.h"
#include "CServices.h"
#include "instrument/CInstrument.h"
#include "operations/CChronologicalOperation.h"
#include "operations/CFieldMappingOperation.h"
#include "preferences/CPreferences.h"
#include "preferences/CUserPreferences.h"
#include "results/CDataset.h"
#include "results/CMeasurement.h"
#include "utils/CUtils.h"

#include "CRQ7310PeripheralROM.h"
#include "KVBSimBench.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include <cmath>

namespace {

constexpr int kLongWait = 30000;

// While it lives, the program's message boxes are shown for real (to be answered by a click on
// their button, as the user does).
class CRealMessageBoxes
{
public:
    CRealMessageBoxes() : m_Previous(CUtils::setMessageBoxHandler(CUtils::MessageBoxHandler())) {}
    ~CRealMessageBoxes() { CUtils::setMessageBoxHandler(m_Previous); }

    CRealMessageBoxes(const CRealMessageBoxes&) = delete;
    CRealMessageBoxes& operator=(const CRealMessageBoxes&) = delete;

private:
    CUtils::MessageBoxHandler m_Previous;
};

} // namespace

class tst_OperationPages : public QObject
{
    Q_OBJECT

public:
    tst_OperationPages(CMessageBoxRecorder& boxes, QList<CUtils::sFileDialogRequest>& fileDialogs)
        : m_Boxes(boxes), m_FileDialogs(fileDialogs)
    {
    }

private slots:
    void initTestCase();
    // A QML warning fails the test function that caused it.
    void cleanup() { KVB_VERIFY_NO_QML_WARNINGS(); }
    void buttonsByPageAndState_data();
    void buttonsByPageAndState();
    void stepByStepAdvancedRun();
    void fieldSearchAndPreset();
    void searchStartIgnoresTheHiddenAveraging();
    void advancedRunOfFiveMeasurements();
    void startAfterAnEndedRunAsksFirst_data();
    void startAfterAnEndedRunAsksFirst();
    void saveDialogRefusesAQuotedName();
    void mappingFollowsThePositionsBoxAtOnce();
    void mappingOfEightPositions();
    void mappingPositionsEditAfterAMapAsksFirst();
    void driftRunShowsItsCharts();
    void informationSheetFitsItsPlace_data();
    void informationSheetFitsItsPlace();
    void positioningRunShowsTheLatestMeasurements();
    void rampingRunShowsTheGauge();
    void sequencePopupRefusesARepeatedProbe();
    void normalizationCommitToEeprom();

private:
    QQuickItem* item(const QString& objectName) const;
    QObject* operation() const;
    QObject* pageViewModel() const;
    void showPage(const QString& pageName);
    void click(QQuickItem* target);
    void typeInto(QQuickItem* field, const QString& text);
    void takeDefaultRange(QQuickItem* page);
    void saveScreenshot(const QString& name);
    int differingPixels(QQuickItem* target);

    CMessageBoxRecorder& m_Boxes;
    QList<CUtils::sFileDialogRequest>& m_FileDialogs;
    CApplication* m_App = nullptr;
    CMainViewModel* m_ViewModel = nullptr;
    QQuickWindow* m_Window = nullptr;
};

QQuickItem* tst_OperationPages::item(const QString& objectName) const
{
    return kvbFindItem(m_Window->contentItem(), objectName);
}

QObject* tst_OperationPages::operation() const
{
    return kvbActiveOperation(m_App);
}

QObject* tst_OperationPages::pageViewModel() const
{
    return kvbActivePageViewModel(m_App);
}

// Opens the page through the main view-model, as the menu does, and waits until it is shown and
// its operation is ready.
void tst_OperationPages::showPage(const QString& pageName)
{
    static const QHash<QString, const char*> pageSlots{
        {QStringLiteral("fieldSearchPage"), "displayFieldSearchPage"},
        {QStringLiteral("advancedPage"), "displayAdvancedPage"},
        {QStringLiteral("driftPage"), "displayDriftPage"},
        {QStringLiteral("fieldMappingPage"), "displayFieldMappingPage"},
        {QStringLiteral("positioningPage"), "displayPositioningPage"},
        {QStringLiteral("fieldRampingPage"), "displayFieldRampingPage"},
        {QStringLiteral("normalizationPage"), "displayNormalizationPage"}};
    // Leaving a page with results asks first: the question is answered Ok, and an answer no box
    // took is dropped.
    m_Boxes.clear();
    m_Boxes.answerNext(QMessageBox::Ok);
    QVERIFY(QMetaObject::invokeMethod(m_ViewModel, pageSlots.value(pageName)));
    m_Boxes.clear();
    kvbWaitForReadyPage(m_App, m_Window, pageName, kLongWait);
}

void tst_OperationPages::click(QQuickItem* target)
{
    QVERIFY(target);
    QVERIFY2(target->isVisible() && target->isEnabled(), qPrintable(target->objectName()));
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(m_Window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

// Types the text into a value field as a user does: a click into it, all selected, the keys,
// Enter.
void tst_OperationPages::typeInto(QQuickItem* field, const QString& text)
{
    m_Window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_Window));
    QQuickItem* input = kvbFindItem(field, QStringLiteral("valueTextField"));
    click(input);
    QTRY_VERIFY(input->hasActiveFocus());
    QTest::keyClick(m_Window, Qt::Key_A, Qt::ControlModifier);
    for (const QChar c : text)
        QTest::keyClick(m_Window, c.toLatin1());
    QTest::keyClick(m_Window, Qt::Key_Return);
}

void tst_OperationPages::takeDefaultRange(QQuickItem* page)
{
    kvbTakeDefaultRange(page, [this](QQuickItem* target) { click(target); });
}

void tst_OperationPages::saveScreenshot(const QString& name)
{
    kvbSaveScreenshot(m_Window, name);
}

// Pixels of the item's area that differ from the colour of its bottom-right corner.
int tst_OperationPages::differingPixels(QQuickItem* target)
{
    const QImage image = m_Window->grabWindow();
    const QPointF origin = target->mapToScene(QPointF(0, 0));
    const QRect area = QRectF(origin, QSizeF(target->width(), target->height())).toRect() & image.rect();
    if (area.isEmpty())
        return 0;
    const QRgb background = image.pixel(area.right(), area.bottom());
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += image.pixel(x, y) != background ? 1 : 0;
    return count;
}

void tst_OperationPages::initTestCase()
{
    m_App = CApplication::application();
    m_ViewModel = m_App->mainViewModel();
    kvbTakeMainWindow(m_App, m_Window);
    KVB_RETURN_IF_FAILED();
    // The bench's main unit is connected and its probe array read; the search page opens.
    QTRY_VERIFY_WITH_TIMEOUT(item(QStringLiteral("fieldSearchPage")) != nullptr, kLongWait);
}

// Enabled state of Start, Stop, Save and Load ("-" where the page has no such button) and the
// Start text on each page once its operation is ready, before any run.
void tst_OperationPages::buttonsByPageAndState_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("startText");
    QTest::addColumn<QString>("enabled");  // start, stop, save, load: 1, 0 or -

    QTest::newRow("search") << "fieldSearchPage" << "Start" << "10--";
    QTest::newRow("advanced") << "advancedPage" << "Start" << "1011";
    QTest::newRow("drift") << "driftPage" << "Start" << "1011";
    QTest::newRow("mapping") << "fieldMappingPage" << "Start" << "1011";
    QTest::newRow("positioning") << "positioningPage" << "Start" << "10--";
    QTest::newRow("ramping") << "fieldRampingPage" << "Start" << "10--";
    // Normalization saves only once every probe is validated; Start waits for the corrections.
    QTest::newRow("normalization") << "normalizationPage" << "Start" << "100-";
}

void tst_OperationPages::buttonsByPageAndState()
{
    QFETCH(QString, page);
    QFETCH(QString, startText);
    QFETCH(QString, enabled);
    KVB_SHOW_PAGE(page);
    if (page == QLatin1String("normalizationPage"))
        QTRY_VERIFY_WITH_TIMEOUT(operation()->property("NormalizationInitDone").toBool(), kLongWait);
    takeDefaultRange(item(page));
    if (QTest::currentTestFailed())
        return;
    // Nor has a ramp a target yet: the user types one inside the probe array's limits.
    if (QQuickItem* targetBox = kvbFindItem(item(page), QStringLiteral("targetBox")))
    {
        operation()->property("TargetParameters").value<QObject*>()->setProperty("Threshold", 63.85);
        QTRY_VERIFY(targetBox->property("valid").toBool());
    }
    const QStringList names{QStringLiteral("startButton"), QStringLiteral("stopButton"), QStringLiteral("saveButton"),
                            QStringLiteral("loadButton")};
    for (int i = 0; i < names.size(); ++i)
    {
        QQuickItem* button = kvbFindItem(item(page), names.at(i));
        if (enabled.at(i) == QLatin1Char('-'))
        {
            QVERIFY2(!button, qPrintable(names.at(i)));
            continue;
        }
        QVERIFY2(button, qPrintable(names.at(i)));
        QTRY_VERIFY2(button->isEnabled() == (enabled.at(i) == QLatin1Char('1')),
                     qPrintable(names.at(i) + QStringLiteral(" ready %1 measuring %2 boxes %3")
                                                   .arg(item(page)->property("readyToOperate").toBool())
                                                   .arg(item(page)->property("measurementInProgress").toBool())
                                                   .arg(item(page)->property("boxesValid").toBool())));
    }
    QCOMPARE(kvbFindItem(item(page), QStringLiteral("startButton"))->property("text").toString(), startText);

    // An invalid range box disables Start.
    QQuickItem* range = kvbFindItem(item(page), QStringLiteral("rangeBox"));
    QVERIFY(range);
    QQuickItem* field = kvbFindItem(range, QStringLiteral("relativeRangeField"));
    QVERIFY(field);
    field->setProperty("rangeValid", false);
    QTRY_VERIFY(!kvbFindItem(item(page), QStringLiteral("startButton"))->isEnabled());
    field->setProperty("rangeValid", true);
    QTRY_COMPARE(kvbFindItem(item(page), QStringLiteral("startButton"))->isEnabled(), true);
    saveScreenshot(QStringLiteral("Page_") + page);
}

// Between two steps of a step-by-step run Start reads "Step", Stop and Save are enabled and Load
// is not; while a measurement runs, Start and Save are disabled.
void tst_OperationPages::stepByStepAdvancedRun()
{
    KVB_SHOW_PAGE(QStringLiteral("advancedPage"));
    QObject* duration = operation()->property("DurationParameters").value<QObject*>();
    QVERIFY(duration);
    duration->setProperty("StepByStepMode", true);
    QQuickItem* page = item(QStringLiteral("advancedPage"));
    QQuickItem* start = kvbFindItem(page, QStringLiteral("startButton"));
    click(start);
    QTRY_VERIFY_WITH_TIMEOUT(operation()->property("SessionInProgress").toBool(), kLongWait);
    QTRY_VERIFY_WITH_TIMEOUT(!operation()->property("MeasurementInProgress").toBool(), kLongWait);
    QTRY_COMPARE(start->property("text").toString(), QStringLiteral("Step"));
    // The instrument reports Ready again after the step's measurement has ended.
    QTRY_VERIFY_WITH_TIMEOUT(start->isEnabled(), kLongWait);
    QVERIFY(kvbFindItem(page, QStringLiteral("stopButton"))->isEnabled());
    QVERIFY(kvbFindItem(page, QStringLiteral("saveButton"))->isEnabled());
    QVERIFY(!kvbFindItem(page, QStringLiteral("loadButton"))->isEnabled());
    const int index = operation()->property("MeasureIndex").toInt();
    click(start);
    QTRY_COMPARE_WITH_TIMEOUT(operation()->property("MeasureIndex").toInt(), index + 1, kLongWait);
    m_Boxes.answerNext(QMessageBox::Ok);
    click(kvbFindItem(page, QStringLiteral("stopButton")));
    QTRY_VERIFY_WITH_TIMEOUT(!operation()->property("SessionInProgress").toBool(), kLongWait);
    duration->setProperty("StepByStepMode", false);
    // The run's results are not kept for the next test.
    m_Boxes.clear();
}

void tst_OperationPages::fieldSearchAndPreset()
{
    KVB_SHOW_PAGE(QStringLiteral("fieldSearchPage"));
    QQuickItem* page = item(QStringLiteral("fieldSearchPage"));
    QQuickItem* frequency = kvbFindItem(page, QStringLiteral("frequencyDisplayer"));
    QQuickItem* field = kvbFindItem(page, QStringLiteral("fieldStrengthDisplayer"));
    QVERIFY(frequency && field);
    QCOMPARE(frequency->property("text").toString(), QStringLiteral("--"));
    click(kvbFindItem(page, QStringLiteral("startButton")));
    QTRY_VERIFY_WITH_TIMEOUT(kvbFindItem(page, QStringLiteral("stopButton"))->isEnabled()
                                 || operation()->property("ProgressPercent").toInt() == 100, kLongWait);
    QTRY_COMPARE_WITH_TIMEOUT(operation()->property("ProgressPercent").toInt(), 100, kLongWait);
    QTRY_VERIFY(frequency->property("text").toString() != QLatin1String("--"));
    QVERIFY(field->property("text").toString() != QLatin1String("--"));
    QCOMPARE(kvbFindItem(field, QStringLiteral("unitText"))->property("text").toString(), QStringLiteral("Tesla"));
    QCOMPARE(kvbFindItem(frequency, QStringLiteral("unitText"))->property("text").toString(), QStringLiteral("MHz"));
    QTRY_VERIFY_WITH_TIMEOUT(!kvbFindItem(page, QStringLiteral("stopButton"))->isEnabled(), kLongWait);
    saveScreenshot(QStringLiteral("Page_fieldSearchPage_result"));

    QQuickItem* preset = kvbFindItem(page, QStringLiteral("saveAsPresetButton"));
    click(preset);
    QTRY_VERIFY(operation()->property("SavedAsPreset").toBool());
    QVERIFY(!preset->isEnabled());

    KVB_SHOW_PAGE(QStringLiteral("advancedPage"));
    QQuickItem* presetButton = kvbFindItem(item(QStringLiteral("advancedPage")), QStringLiteral("presetButton"));
    QVERIFY(presetButton);
    QTRY_VERIFY(presetButton->isEnabled());
}

// The search page hides the averaging field: a stored averaging of 0 makes it invalid, and it
// does not disable Start; nothing on the page is red.
void tst_OperationPages::searchStartIgnoresTheHiddenAveraging()
{
    KVB_SHOW_PAGE(QStringLiteral("fieldSearchPage"));
    QQuickItem* page = item(QStringLiteral("fieldSearchPage"));
    takeDefaultRange(page);
    if (QTest::currentTestFailed())
        return;
    QObject* range = operation()->property("RangeParameters").value<QObject*>();
    range->setProperty("Averaging", 0);
    QQuickItem* averaging = kvbFindItem(page, QStringLiteral("averagingField"));
    QVERIFY(averaging);
    QTRY_VERIFY(!averaging->property("valid").toBool());
    QVERIFY(!averaging->isVisible());
    QTRY_VERIFY(kvbFindItem(page, QStringLiteral("rangeBox"))->property("valid").toBool());
    QQuickItem* start = kvbFindItem(page, QStringLiteral("startButton"));
    QTRY_VERIFY_WITH_TIMEOUT(start->isEnabled(), kLongWait);
    range->setProperty("Averaging", 1);
}

void tst_OperationPages::advancedRunOfFiveMeasurements()
{
    KVB_SHOW_PAGE(QStringLiteral("advancedPage"));
    QQuickItem* page = item(QStringLiteral("advancedPage"));
    QObject* duration = operation()->property("DurationParameters").value<QObject*>();
    duration->setProperty("StepByStepMode", false);
    duration->setProperty("StopCondition", true);
    duration->setProperty("StopConditionIsDuration", false);
    duration->setProperty("MeasurementCount", 5);
    duration->setProperty("MinimalPeriod", 0.0);
    m_Boxes.clear();
    click(kvbFindItem(page, QStringLiteral("startButton")));
    QTRY_VERIFY_WITH_TIMEOUT(m_Boxes.count() > 0 && m_Boxes.last().Text == QLatin1String("Measure has finished"), 60000);
    QCOMPARE(operation()->property("MeasureIndex").toInt(), 5);

    // Time chart: one series per probe with the five measurements.
    QQuickItem* tabs = kvbFindItem(page, QStringLiteral("resultsTabs"));
    click(kvbFindItem(tabs, QStringLiteral("timeTab")));
    QTRY_VERIFY_WITH_TIMEOUT(kvbFindItem(page, QStringLiteral("timeChart")) != nullptr, kLongWait);
    QQuickItem* chart = kvbFindItem(page, QStringLiteral("timeChart"));
    QTRY_COMPARE(chart->property("seriesCount").toInt(), 32);
    QObject* view = chart->property("chartView").value<QObject*>();
    QVERIFY(view);
    for (int probe : {0, 31})
    {
        QVariant found;
        QVERIFY(QMetaObject::invokeMethod(chart, "seriesAt", Q_RETURN_ARG(QVariant, found), Q_ARG(QVariant, probe)));
        QObject* series = found.value<QObject*>();
        QVERIFY(series);
        QCOMPARE(series->property("name").toString(), QStringLiteral("Probe %1").arg(probe + 1));
        QTRY_COMPARE(series->property("count").toInt(), 5);
    }
    QTest::qWait(300);
    QVERIFY(differingPixels(kvbFindItem(chart, QStringLiteral("chartView"))) > 1000);
    saveScreenshot(QStringLiteral("Page_advancedPage_time"));

    // 3-D view.
    click(kvbFindItem(tabs, QStringLiteral("tab3D")));
    QTRY_VERIFY_WITH_TIMEOUT(kvbFindItem(page, QStringLiteral("chart3D")) != nullptr, kLongWait);
    QTest::qWait(500);
    QVERIFY(differingPixels(kvbFindItem(page, QStringLiteral("scatter3D"))) > 1000);
    saveScreenshot(QStringLiteral("Page_advancedPage_3D"));

    // Table: the 32 probes of the selected measurement.
    click(kvbFindItem(tabs, QStringLiteral("tableTab")));
    QTRY_VERIFY_WITH_TIMEOUT(kvbFindItem(page, QStringLiteral("measurementsTable")) != nullptr, kLongWait);
    QTRY_COMPARE(kvbFindItem(page, QStringLiteral("measurementsTable"))->property("rowCount").toInt(), 32);
    // The view is built asynchronously: "Loading..." stays until its loader is ready.
    QQuickItem* loader = kvbFindItem(page, QStringLiteral("viewLoader"));
    QVERIFY(loader);
    QTRY_COMPARE_WITH_TIMEOUT(loader->property("status").toInt(), 1, kLongWait);  // Loader.Ready
    QTest::qWait(300);
    saveScreenshot(QStringLiteral("Page_advancedPage_table"));

    click(kvbFindItem(tabs, QStringLiteral("instantTab")));
    QTRY_VERIFY_WITH_TIMEOUT(kvbFindItem(page, QStringLiteral("instantChart")) != nullptr, kLongWait);
    QTest::qWait(300);
    saveScreenshot(QStringLiteral("Page_advancedPage_instant"));
}

// A run that ended (by its stop condition, or stopped by an instrument fault) leaves unsaved
// results and their recovery file: Start asks the leave question first. Cancel keeps the results
// and the file; Ok opens a new run.
void tst_OperationPages::startAfterAnEndedRunAsksFirst_data()
{
    QTest::addColumn<bool>("byFault");
    QTest::newRow("stop condition") << false;
    QTest::newRow("instrument fault") << true;
}

void tst_OperationPages::startAfterAnEndedRunAsksFirst()
{
    QFETCH(bool, byFault);
    KVB_SHOW_PAGE(QStringLiteral("advancedPage"));
    QQuickItem* page = item(QStringLiteral("advancedPage"));
    auto* advanced = qobject_cast<CChronologicalOperation*>(operation());
    QVERIFY(advanced);
    QObject* duration = advanced->DurationParameters();
    kvbContinuousRun(duration, !byFault, 2);
    QQuickItem* start = kvbFindItem(page, QStringLiteral("startButton"));
    m_Boxes.clear();
    click(start);
    QTRY_VERIFY_WITH_TIMEOUT(advanced->MeasureIndex() >= 2, 60000);
    if (byFault)
    {
        VQL::CInstrumentCatalog::sError fault;
        fault.Code = -1;
        fault.Message = "Instrument is not responding";
        emit advanced->Instrument()->newError(fault);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!advanced->SessionInProgress(), kLongWait);
    QTRY_VERIFY_WITH_TIMEOUT(start->isEnabled(), kLongWait);
    const int kept = advanced->MeasureIndex();
    const QString recovery = advanced->recoveryFilePath();
    QVERIFY(advanced->hasUnsavedResults());
    QVERIFY2(QFileInfo::exists(recovery), qPrintable(recovery));

    m_Boxes.clear();
    m_Boxes.answerNext(QMessageBox::Cancel);
    click(start);
    QTRY_COMPARE(m_Boxes.count(), 1);
    QCOMPARE(m_Boxes.last().Text, QStringLiteral("Are you sure you want to quit the current operation ?"));
    QCOMPARE(m_Boxes.last().InformativeText, QStringLiteral("All the mesured data will be lost"));
    QTest::qWait(200);
    QVERIFY(!advanced->SessionInProgress());
    QCOMPARE(advanced->MeasureIndex(), kept);
    QCOMPARE(advanced->Dataset()->Measurements()->size(), kept);
    QVERIFY(advanced->hasUnsavedResults());
    QCOMPARE(advanced->recoveryFilePath(), recovery);
    QVERIFY(QFileInfo::exists(recovery));

    QSignalSpy unloaded(advanced, &CChronologicalOperation::datasetUnloaded);
    m_Boxes.clear();
    m_Boxes.answerNext(QMessageBox::Ok);
    click(start);
    QTRY_COMPARE(unloaded.count(), 1);
    QCOMPARE(m_Boxes.requests().first().Text, QStringLiteral("Are you sure you want to quit the current operation ?"));
    QTRY_VERIFY_WITH_TIMEOUT(advanced->SessionInProgress(), kLongWait);
    if (!byFault)
        QTRY_VERIFY_WITH_TIMEOUT(!advanced->SessionInProgress(), 60000);
    else
    {
        QTRY_VERIFY_WITH_TIMEOUT(kvbFindItem(page, QStringLiteral("stopButton"))->isEnabled(), kLongWait);
        m_Boxes.answerNext(QMessageBox::Ok);
        click(kvbFindItem(page, QStringLiteral("stopButton")));
        QTRY_VERIFY_WITH_TIMEOUT(!advanced->SessionInProgress(), kLongWait);
    }
    duration->setProperty("StopCondition", false);
    m_Boxes.clear();
}

// The real save dialog of the advanced page, typed into as the user does. With ExportPath naming
// a file the dialog opens in that file's folder. A name with a double quote (which the widget
// dialog would read as a list of quoted names) is refused with a box and the dialog stays open;
// the next name typed is the file that is saved, and the one the log names.
void tst_OperationPages::saveDialogRefusesAQuotedName()
{
    KVB_SHOW_PAGE(QStringLiteral("advancedPage"));
    QQuickItem* page = item(QStringLiteral("advancedPage"));
    auto* advanced = qobject_cast<CChronologicalOperation*>(operation());
    QVERIFY(advanced);
    QObject* duration = advanced->DurationParameters();
    kvbContinuousRun(duration, true, 1);
    m_Boxes.clear();
    click(kvbFindItem(page, QStringLiteral("startButton")));
    QTRY_VERIFY_WITH_TIMEOUT(advanced->MeasureIndex() == 1 && !advanced->SessionInProgress(), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(kvbFindItem(page, QStringLiteral("saveButton"))->isEnabled(), kLongWait);

    CUserPreferences* user = m_App->Services()->Preferences()->UserPreferences();
    const QString previousExportPath = user->ExportPath();
    const QString folder = QDir::cleanPath(QString::fromLocal8Bit(qgetenv("HOME")) + QStringLiteral("/quoted"));
    QVERIFY(QDir().mkpath(folder));
    const QString exportFile = folder + QStringLiteral("/exports.txt");
    {
        QFile file(exportFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    user->setExportPath(exportFile);

    QStringList shownFolders;
    QStringList typed{QStringLiteral("b\"<>|c.vxr.xml"), QStringLiteral("plain.vxr.xml")};
    QTimer driver;
    driver.setInterval(50);
    connect(&driver, &QTimer::timeout, this, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || typed.isEmpty())
            return;
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (edit == nullptr || !edit->isVisible())
            return;
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, typed.first());
        // While the dialog fills its file model it may still put its proposed name into the
        // field: typed again at the next tick until the field holds the name.
        if (edit->text() != typed.first())
            return;
        typed.removeFirst();
        shownFolders << dialog->directory().absolutePath();
        QTest::keyClick(edit, Qt::Key_Return);
    });
    const CUtils::FileDialogHandler recorded = CUtils::setFileDialogHandler({});
    CLogRecorder log;
    m_Boxes.clear();
    driver.start();
    click(kvbFindItem(page, QStringLiteral("saveButton")));
    QTRY_VERIFY_WITH_TIMEOUT(typed.isEmpty() && QApplication::activeModalWidget() == nullptr, kLongWait);
    driver.stop();
    CUtils::setFileDialogHandler(recorded);
    user->setExportPath(previousExportPath);

    QCOMPARE(shownFolders, QStringList({folder, folder}));
    QCOMPARE(m_Boxes.count(), 1);
    QCOMPARE(m_Boxes.last().Text, QStringLiteral("Invalid file name"));
    QCOMPARE(m_Boxes.last().InformativeText,
             QStringLiteral("A file name cannot contain a double quote (\"). Please type another name."));
    QTRY_VERIFY(log.contains(QStringLiteral("Data saved in file: plain.vxr.xml")));
    QVERIFY(!log.contains(QStringLiteral("<>|")));
    QVERIFY(QFileInfo(folder + QStringLiteral("/plain.vxr.xml")).isFile());
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot),
             QStringList({QStringLiteral("exports.txt"), QStringLiteral("plain.vxr.xml")}));
    QVERIFY(!advanced->hasUnsavedResults());
    duration->setProperty("StopCondition", false);
}

void tst_OperationPages::mappingOfEightPositions()
{
    KVB_SHOW_PAGE(QStringLiteral("fieldMappingPage"));
    QQuickItem* page = item(QStringLiteral("fieldMappingPage"));
    QObject* positions = operation()->property("PositionsParameters").value<QObject*>();
    QVERIFY(positions);
    positions->setProperty("PositionsCount", 8);
    positions->setProperty("RepeatFirstPosition", false);
    QVERIFY(QMetaObject::invokeMethod(positions, "computeAngleIncrement"));
    takeDefaultRange(page);
    if (QTest::currentTestFailed())
        return;

    // The run takes the eight positions; the first one is measured and its row shows the
    // check, the others the refresh image.
    m_Boxes.clear();
    click(kvbFindItem(page, QStringLiteral("startButton")));
    QTRY_COMPARE_WITH_TIMEOUT(operation()->property("TotalPositionsCount").toInt(), 8, kLongWait);
    QTRY_VERIFY_WITH_TIMEOUT(kvbFindItem(page, QStringLiteral("angularChart")) != nullptr, kLongWait);
    QQuickItem* chart = kvbFindItem(page, QStringLiteral("angularChart"));
    QObject* axis = chart->property("indexAxis").value<QObject*>();
    QTRY_COMPARE(axis->property("max").toDouble(), 8.0);
    QCOMPARE(axis->property("min").toDouble(), 1.0);
    QTRY_COMPARE(axis->property("tickCount").toInt(), 8);
    QTRY_VERIFY_WITH_TIMEOUT(operation()->property("IsPositionMeasured").value<QList<bool>>().value(0), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(!operation()->property("MeasurementInProgress").toBool(), kLongWait);
    QQuickItem* row0 = kvbFindItem(page, QStringLiteral("positionRow0"));
    QQuickItem* row3 = kvbFindItem(page, QStringLiteral("positionRow3"));
    QVERIFY(row0 && row3);
    QTRY_VERIFY(kvbFindItem(row0, QStringLiteral("positionStatus"))->property("source").toString().endsWith(QLatin1String("Check.svg")));
    QVERIFY(kvbFindItem(row3, QStringLiteral("positionStatus"))->property("source").toString().endsWith(QLatin1String("Refresh.svg")));
    // A click on the third row makes position 2 (from 0) current.
    click(kvbFindItem(page, QStringLiteral("positionRow2")));
    QTRY_COMPARE(operation()->property("CurrentPosition").toInt(), 2);
    QTest::qWait(300);
    saveScreenshot(QStringLiteral("Page_fieldMappingPage_run"));
    m_Boxes.answerNext(QMessageBox::Ok);
    if (kvbFindItem(page, QStringLiteral("stopButton"))->isEnabled())
        click(kvbFindItem(page, QStringLiteral("stopButton")));
    QTRY_VERIFY_WITH_TIMEOUT(!operation()->property("SessionInProgress").toBool(), kLongWait);
}

// A map of eight positions, every one measured and stopped but not saved: an edit of the
// positions would empty it, so the program asks first, with the question a new run asks (the box
// answered by a click). Cancel keeps the results, the rows and the value shown; Ok follows the
// edit and drops the results. Without unsaved results an edit asks nothing.
void tst_OperationPages::mappingPositionsEditAfterAMapAsksFirst()
{
    // Shown again, the page is a new one (the one before may linger until deleted), laid out
    // with its first frame.
    const QPointer<QQuickItem> shownBefore = item(QStringLiteral("fieldMappingPage"));
    KVB_SHOW_PAGE(QStringLiteral("fieldMappingPage"));
    QTRY_VERIFY(item(QStringLiteral("fieldMappingPage")) != shownBefore.data());
    QVERIFY(KVBInput::waitForFrame(m_Window, kLongWait));
    QQuickItem* page = item(QStringLiteral("fieldMappingPage"));
    auto* mapping = qobject_cast<CFieldMappingOperation*>(operation());
    QVERIFY(mapping);
    CPositionsParameters* positions = mapping->PositionsParameters();
    QQuickItem* box = kvbFindItem(page, QStringLiteral("positionsBox"));
    QVERIFY(positions && box);
    QQuickItem* countField = kvbFindItem(box, QStringLiteral("countField"));
    QQuickItem* countText = kvbFindItem(countField, QStringLiteral("valueTextField"));
    QQuickItem* angleField = kvbFindItem(box, QStringLiteral("angleField"));
    QQuickItem* repeat = kvbFindItem(box, QStringLiteral("repeatCheck"));
    QVERIFY(countText && angleField && repeat);
    m_Boxes.clear();
    if (positions->property("RepeatFirstPosition").toBool())
        click(kvbFindItem(repeat, QStringLiteral("checkBoxLabel")));
    typeInto(countField, QStringLiteral("8"));
    QTRY_COMPARE(mapping->property("TotalPositionsCount").toInt(), 8);
    QCOMPARE(m_Boxes.count(), 0);
    takeDefaultRange(page);
    if (QTest::currentTestFailed())
        return;

    QQuickItem* start = kvbFindItem(page, QStringLiteral("startButton"));
    for (int position = 0; position < 8; ++position)
    {
        QTRY_VERIFY_WITH_TIMEOUT(start->isEnabled(), kLongWait);
        click(start);
        QTRY_VERIFY_WITH_TIMEOUT(mapping->property("IsPositionMeasured").value<QList<bool>>().value(position), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(!mapping->property("MeasurementInProgress").toBool(), kLongWait);
    }
    m_Boxes.answerNext(QMessageBox::Ok);
    QTRY_VERIFY_WITH_TIMEOUT(kvbFindItem(page, QStringLiteral("stopButton"))->isEnabled(), kLongWait);
    click(kvbFindItem(page, QStringLiteral("stopButton")));
    QTRY_VERIFY_WITH_TIMEOUT(!mapping->property("SessionInProgress").toBool(), kLongWait);
    QTRY_VERIFY(countField->isEnabled());
    CDataset* dataset = mapping->Dataset();
    const QList<bool> allMeasured = QVector<bool>(8, true).toList();
    QCOMPARE(mapping->property("IsPositionMeasured").value<QList<bool>>(), allMeasured);
    QCOMPARE(dataset->Measurements()->size(), 8);
    const QString question = QStringLiteral("Are you sure you want to quit the current operation ?");
    const auto mapKept = [&] {
        QCOMPARE(positions->property("PositionsCount").toInt(), 8);
        QCOMPARE(positions->property("AngleIncrement").toDouble(), 45.0);
        QVERIFY(!positions->property("RepeatFirstPosition").toBool());
        QCOMPARE(mapping->property("TotalPositionsCount").toInt(), 8);
        QCOMPARE(mapping->property("IsPositionMeasured").value<QList<bool>>(), allMeasured);
        QCOMPARE(dataset->Measurements()->size(), 8);
        QCOMPARE(dataset->Measurements()->at(7)->Angle(), 315.0);
        QVERIFY(kvbFindItem(page, QStringLiteral("positionRow7")) != nullptr);
        QVERIFY(kvbFindItem(page, QStringLiteral("positionRow8")) == nullptr);
        QTRY_COMPARE(countText->property("text").toString(), QStringLiteral("8"));
        QVERIFY(!repeat->property("checked").toBool());
    };

    // Cancelled edits of each of the three controls.
    {
        const CRealMessageBoxes real;
        KVBInput::CDialogAnswers answer;
        for (int edit = 0; edit < 3; ++edit)
            answer.answerBox(QMessageBox::Cancel);
        typeInto(countField, QStringLiteral("4"));
        QTRY_COMPARE(answer.answered(), QStringList({question}));
        mapKept();
        if (QTest::currentTestFailed())
            return;
        typeInto(angleField, QStringLiteral("90"));
        QTRY_COMPARE(answer.answered().size(), 2);
        mapKept();
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY(kvbFindItem(angleField, QStringLiteral("valueTextField"))->property("text").toString().startsWith(QLatin1String("45")));
        m_Window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(m_Window));
        click(kvbFindItem(repeat, QStringLiteral("checkBoxLabel")));
        QTRY_COMPARE(answer.answered().size(), 3);
        mapKept();
        if (QTest::currentTestFailed())
            return;
        QTest::qWait(300);
        saveScreenshot(QStringLiteral("Page_fieldMappingPage_editRefused"));
        QVERIFY(answer.unexpected().isEmpty());
    }
    QVERIFY(mapping->hasUnsavedResults());

    // Ok: the list follows the new count and the results are gone.
    {
        const CRealMessageBoxes real;
        KVBInput::CDialogAnswers answer;
        answer.answerBox(QMessageBox::Ok);
        typeInto(countField, QStringLiteral("4"));
        QTRY_COMPARE(answer.answered(), QStringList({question}));
        QVERIFY(answer.unexpected().isEmpty());
    }
    QTRY_COMPARE(mapping->property("TotalPositionsCount").toInt(), 4);
    QCOMPARE(positions->property("PositionsCount").toInt(), 4);
    QCOMPARE(positions->property("AngleIncrement").toDouble(), 90.0);
    QCOMPARE(mapping->property("IsPositionMeasured").value<QList<bool>>(), QVector<bool>(4, false).toList());
    QCOMPARE(mapping->property("CurrentPosition").toInt(), 0);
    QCOMPARE(dataset->Measurements()->size(), 0);
    QVERIFY(!mapping->hasUnsavedResults());
    QTRY_VERIFY(kvbFindItem(page, QStringLiteral("positionRow3")) != nullptr);
    QTRY_VERIFY(kvbFindItem(page, QStringLiteral("positionRow4")) == nullptr);

    // Nothing left to lose: no question.
    m_Boxes.clear();
    typeInto(countField, QStringLiteral("8"));
    QTRY_COMPARE(mapping->property("TotalPositionsCount").toInt(), 8);
    QCOMPARE(m_Boxes.count(), 0);
}

// Before any run, the position list and the angular chart follow "Positions per turn" and
// "Repeat first position" as they are edited.
void tst_OperationPages::mappingFollowsThePositionsBoxAtOnce()
{
    KVB_SHOW_PAGE(QStringLiteral("fieldMappingPage"));
    QQuickItem* page = item(QStringLiteral("fieldMappingPage"));
    QObject* positions = operation()->property("PositionsParameters").value<QObject*>();
    QQuickItem* box = kvbFindItem(page, QStringLiteral("positionsBox"));
    QVERIFY(box);
    QQuickItem* repeat = kvbFindItem(box, QStringLiteral("repeatCheck"));
    if (positions->property("RepeatFirstPosition").toBool())
        click(kvbFindItem(repeat, QStringLiteral("checkBoxLabel")));
    QTRY_VERIFY(!positions->property("RepeatFirstPosition").toBool());
    typeInto(kvbFindItem(box, QStringLiteral("countField")), QStringLiteral("6"));
    QCOMPARE(positions->property("PositionsCount").toInt(), 6);
    QTRY_COMPARE(operation()->property("TotalPositionsCount").toInt(), 6);
    QTRY_VERIFY(kvbFindItem(page, QStringLiteral("positionRow5")) != nullptr);
    QVERIFY(kvbFindItem(page, QStringLiteral("positionRow6")) == nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(kvbFindItem(page, QStringLiteral("angularChart")) != nullptr, kLongWait);
    QObject* axis = kvbFindItem(page, QStringLiteral("angularChart"))->property("indexAxis").value<QObject*>();
    QTRY_COMPARE(axis->property("max").toDouble(), 6.0);
    // The rows show the angles of the new increment.
    QTRY_VERIFY(kvbFindItem(kvbFindItem(page, QStringLiteral("positionRow1")), QStringLiteral("positionAngle"))->property("text").toString().startsWith(QLatin1String("60")));

    click(kvbFindItem(repeat, QStringLiteral("checkBoxLabel")));
    QTRY_VERIFY(positions->property("RepeatFirstPosition").toBool());
    QTRY_COMPARE(operation()->property("TotalPositionsCount").toInt(), 7);
    QTRY_VERIFY(kvbFindItem(page, QStringLiteral("positionRow6")) != nullptr);
    QTRY_COMPARE(axis->property("max").toDouble(), 7.0);
    QTest::qWait(300);
    saveScreenshot(QStringLiteral("Page_fieldMappingPage_positions"));
    click(kvbFindItem(repeat, QStringLiteral("checkBoxLabel")));
    QTRY_COMPARE(operation()->property("TotalPositionsCount").toInt(), 6);

    // An increment the box refuses gives a count beyond its rule (3600 here): red, and the
    // list keeps its rows.
    QQuickItem* angle = kvbFindItem(box, QStringLiteral("angleField"));
    typeInto(angle, QStringLiteral("0") + QLocale().decimalPoint() + QStringLiteral("1"));
    QCOMPARE(positions->property("PositionsCount").toInt(), 3600);
    QVERIFY(!box->property("valid").toBool());
    QTest::qWait(100);
    QCOMPARE(operation()->property("TotalPositionsCount").toInt(), 6);
    typeInto(angle, QStringLiteral("60"));
    QTRY_COMPARE(positions->property("PositionsCount").toInt(), 6);
    QVERIFY(box->property("valid").toBool());
}

// A drift run of three measurements: the time chart shows them, one series per probe.
void tst_OperationPages::driftRunShowsItsCharts()
{
    KVB_SHOW_PAGE(QStringLiteral("driftPage"));
    QQuickItem* page = item(QStringLiteral("driftPage"));
    takeDefaultRange(page);
    if (QTest::currentTestFailed())
        return;
    QObject* duration = operation()->property("DurationParameters").value<QObject*>();
    duration->setProperty("StepByStepMode", false);
    duration->setProperty("StopCondition", true);
    duration->setProperty("StopConditionIsDuration", false);
    duration->setProperty("MeasurementCount", 3);
    duration->setProperty("MinimalPeriod", 0.0);
    m_Boxes.clear();
    click(kvbFindItem(page, QStringLiteral("startButton")));
    QTRY_VERIFY_WITH_TIMEOUT(m_Boxes.count() > 0 && m_Boxes.last().Text == QLatin1String("Measure has finished"), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(kvbFindItem(page, QStringLiteral("timeChart")) != nullptr, kLongWait);
    QQuickItem* chart = kvbFindItem(page, QStringLiteral("timeChart"));
    QTRY_VERIFY(chart->property("seriesCount").toInt() > 0);
    QVariant found;
    QVERIFY(QMetaObject::invokeMethod(chart, "seriesAt", Q_RETURN_ARG(QVariant, found), Q_ARG(QVariant, 0)));
    QVERIFY(found.value<QObject*>());
    QTRY_COMPARE(found.value<QObject*>()->property("count").toInt(), 3);
    QTest::qWait(300);
    QVERIFY(differingPixels(kvbFindItem(chart, QStringLiteral("chartView"))) > 1000);
    saveScreenshot(QStringLiteral("Page_driftPage_run"));
    m_Boxes.clear();
}

// At the window's smallest size, after a run, the information sheet of each page shows every
// parameter inside its own area, clear of the parameters panel, scrolling where it must.
void tst_OperationPages::informationSheetFitsItsPlace_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("tabs");
    QTest::addColumn<QString>("tab");
    QTest::newRow("advanced") << "advancedPage" << "resultsTabs" << "informationTab";
    QTest::newRow("drift") << "driftPage" << "resultsTabs" << "informationTab";
    QTest::newRow("mapping") << "fieldMappingPage" << "mappingTabs" << "mappingInformationTab";
}

void tst_OperationPages::informationSheetFitsItsPlace()
{
    QFETCH(QString, page);
    QFETCH(QString, tabs);
    QFETCH(QString, tab);
    m_Window->resize(1024, 738);
    KVB_SHOW_PAGE(page);
    QQuickItem* shown = item(page);
    QTRY_COMPARE(m_Window->height(), 738);
    click(kvbFindItem(kvbFindItem(shown, tabs), tab));
    QTRY_VERIFY_WITH_TIMEOUT(kvbFindItem(shown, QStringLiteral("measurementsInfo")) != nullptr, kLongWait);
    QQuickItem* sheet = kvbFindItem(shown, QStringLiteral("measurementsInfo"));
    QTRY_VERIFY(sheet->isVisible() && sheet->width() > 0);
    QTest::qWait(300);
    const QRectF area = sheet->mapRectToScene(QRectF(0, 0, sheet->width(), sheet->height()));
    const QQuickItem* panel = kvbFindItem(shown, QStringLiteral("rangeBox"));
    QVERIFY(panel);
    const qreal panelLeft = panel->mapToScene(QPointF(0, 0)).x();
    QVERIFY2(area.right() <= panelLeft, qPrintable(QStringLiteral("%1 > %2").arg(area.right()).arg(panelLeft)));
    // Every text of the sheet lies inside the sheet's width.
    QList<QQuickItem*> pending{sheet};
    int texts = 0;
    while (!pending.isEmpty())
    {
        QQuickItem* next = pending.takeFirst();
        pending << next->childItems();
        if (!next->isVisible() || !next->inherits("QQuickText") || next->property("text").toString().isEmpty())
            continue;
        ++texts;
        const QRectF box = next->mapRectToScene(QRectF(0, 0, next->property("contentWidth").toReal(), next->height()));
        QVERIFY2(box.left() >= area.left() && box.right() <= area.right() + 0.5,
                 qPrintable(QStringLiteral("%1: %2..%3 outside %4..%5").arg(next->property("text").toString())
                                .arg(box.left()).arg(box.right()).arg(area.left()).arg(area.right())));
    }
    QVERIFY(texts > 20);
    // A value longer than its column wraps inside the sheet; the sheet scrolls when it must.
    QObject* properties = operation()->property("Dataset").value<QObject*>()->property("InstrumentProperties").value<QObject*>();
    const QString description = properties->property("PADescription").toString();
    properties->setProperty("PADescription", QStringLiteral("A long description of the probe array ").repeated(4));
    QTest::qWait(100);
    QQuickItem* flick = kvbFindItem(sheet, QStringLiteral("infoSheet"));
    QVERIFY(flick);
    for (QQuickItem* value : flick->findChildren<QQuickItem*>())
    {
        if (value->objectName() != QLatin1String("infoValue") || !value->isVisible())
            continue;
        const QRectF box = value->mapRectToScene(QRectF(0, 0, value->width(), value->height()));
        QVERIFY2(box.right() <= area.right() + 0.5, qPrintable(value->property("text").toString()));
    }
    QVERIFY(flick->property("contentHeight").toReal() > 0);
    saveScreenshot(QStringLiteral("Page_") + page + QStringLiteral("_information"));
    properties->setProperty("PADescription", description);
    // The sheet's layout settles without a binding loop or any other warning.
    KVB_VERIFY_NO_QML_WARNINGS();

    // The mapping table's column titles are shown whole.
    if (page != QLatin1String("fieldMappingPage"))
        return;
    click(kvbFindItem(kvbFindItem(shown, tabs), QStringLiteral("mappingTableTab")));
    QTRY_VERIFY_WITH_TIMEOUT(kvbFindItem(shown, QStringLiteral("measurementsTable")) != nullptr, kLongWait);
    QTest::qWait(500);
    QStringList titles;
    QList<QQuickItem*> cells{kvbFindItem(shown, QStringLiteral("measurementsTable"))};
    while (!cells.isEmpty())
    {
        QQuickItem* next = cells.takeFirst();
        cells << next->childItems();
        const QString title = next->property("text").toString();
        if (next->isVisible() && next->inherits("QQuickText") && next->property("font").value<QFont>().bold() && !title.isEmpty())
        {
            titles << title;
            QVERIFY2(!next->property("truncated").toBool(), qPrintable(title));
        }
    }
    QVERIFY2(titles.size() >= 4, qPrintable(titles.join(QLatin1Char('|'))));
    saveScreenshot(QStringLiteral("Page_fieldMappingPage_table"));
}

// The positioning chart fills with the latest measurements while the run goes on.
void tst_OperationPages::positioningRunShowsTheLatestMeasurements()
{
    KVB_SHOW_PAGE(QStringLiteral("positioningPage"));
    QQuickItem* page = item(QStringLiteral("positioningPage"));
    takeDefaultRange(page);
    if (QTest::currentTestFailed())
        return;
    QObject* chartData = pageViewModel()->property("Chart2DData").value<QObject*>();
    QVERIFY(chartData);
    click(kvbFindItem(page, QStringLiteral("startButton")));
    QTRY_VERIFY_WITH_TIMEOUT(operation()->property("MeasureIndex").toInt() >= 3, kLongWait);
    QTest::qWait(300);
    QVERIFY(differingPixels(kvbFindItem(page, QStringLiteral("instantChartView"))) > 1000);
    saveScreenshot(QStringLiteral("Page_positioningPage_run"));
    m_Boxes.answerNext(QMessageBox::Ok);
    QQuickItem* stop = kvbFindItem(page, QStringLiteral("stopButton"));
    if (stop->isEnabled())
        click(stop);
    QTRY_VERIFY_WITH_TIMEOUT(!operation()->property("SessionInProgress").toBool(), kLongWait);
    m_Boxes.clear();
}

// A ramp towards a target inside the probe array's limits: the gauge shows the field and the
// distance to the target.
void tst_OperationPages::rampingRunShowsTheGauge()
{
    KVB_SHOW_PAGE(QStringLiteral("fieldRampingPage"));
    QQuickItem* page = item(QStringLiteral("fieldRampingPage"));
    takeDefaultRange(page);
    if (QTest::currentTestFailed())
        return;
    operation()->property("TargetParameters").value<QObject*>()->setProperty("Threshold", 63.85);
    QTRY_VERIFY(kvbFindItem(page, QStringLiteral("targetBox"))->property("valid").toBool());
    click(kvbFindItem(page, QStringLiteral("startButton")));
    QQuickItem* gauge = kvbFindItem(page, QStringLiteral("rampingGauge"));
    QVERIFY(gauge);
    QTRY_VERIFY_WITH_TIMEOUT(kvbFindItem(gauge, QStringLiteral("valueDisplayer"))->property("text").toString()
                                 != QLatin1String("--"),
                             kLongWait);
    QVERIFY(kvbFindItem(gauge, QStringLiteral("distanceDisplayer"))->property("text").toString() != QLatin1String("--"));
    QTest::qWait(300);
    saveScreenshot(QStringLiteral("Page_fieldRampingPage_run"));
    m_Boxes.answerNext(QMessageBox::Ok);
    click(kvbFindItem(page, QStringLiteral("stopButton")));
    QTRY_VERIFY_WITH_TIMEOUT(!operation()->property("SessionInProgress").toBool(), kLongWait);
    m_Boxes.clear();
}

// The probe array's normalization table as its memory image holds it (Hz x 1e6, probe order).
std::vector<float> imageNormalizationTable()
{
    const std::vector<std::uint8_t> image = KVBSim::KVBSimBench::MemoryImage();
    VQL::Instrument::CRQ7310PeripheralROM rom(image);
    std::uint16_t offset = 0;
    VQL::Instrument::sROMNormalization normalization;
    if (!rom.Parse() || !rom.FindSection(VQL::Instrument::CRQ7310PeripheralROM::kNormalizationSection, offset)
        || !rom.ReadNormalizationSection(offset, normalization))
        return {};
    return normalization.Table;
}

void tst_OperationPages::sequencePopupRefusesARepeatedProbe()
{
    CApplication::instance()->Services()->Preferences()->UserPreferences()->setMaintenanceModeEnabled(true);
    KVB_SHOW_PAGE(QStringLiteral("normalizationPage"));
    QTRY_VERIFY_WITH_TIMEOUT(operation()->property("NormalizationInitDone").toBool(), kLongWait);
    QQuickItem* page = item(QStringLiteral("normalizationPage"));
    click(kvbFindItem(page, QStringLiteral("editSequenceButton")));
    QObject* popup = page->property("sequencePopup").value<QObject*>();
    QVERIFY(popup);
    QTRY_VERIFY(popup->property("opened").toBool());
    QVERIFY(popup->property("text").toString().startsWith(QLatin1String("1\n2\n")));
    QQuickItem* text = kvbFindItem(m_Window->contentItem(), QStringLiteral("sequenceText"));
    QVERIFY(text);
    text->setProperty("text", QStringLiteral("2\n2\n1"));
    m_Boxes.clear();
    click(kvbFindItem(m_Window->contentItem(), QStringLiteral("sequenceOkButton")));
    QCOMPARE(m_Boxes.count(), 1);
    QCOMPARE(m_Boxes.last().Text, QStringLiteral("Validation error"));
    QVERIFY(popup->property("opened").toBool());
    saveScreenshot(QStringLiteral("Page_normalizationPage_sequence"));
    click(kvbFindItem(m_Window->contentItem(), QStringLiteral("sequenceCancelButton")));
    QTRY_VERIFY(!popup->property("opened").toBool());
}

// In maintenance mode: every probe measured (out-of-tolerance ones auto-corrected and measured
// again), then "Commit to PA EEPROM" writes the table into the probe array's memory image in probe order
// and offers to save the report.
void tst_OperationPages::normalizationCommitToEeprom()
{
    CApplication::instance()->Services()->Preferences()->UserPreferences()->setMaintenanceModeEnabled(true);
    KVB_SHOW_PAGE(QStringLiteral("normalizationPage"));
    QTRY_VERIFY_WITH_TIMEOUT(operation()->property("NormalizationInitDone").toBool(), kLongWait);
    QQuickItem* page = item(QStringLiteral("normalizationPage"));
    kvbAimNormalizationAtBench(operation());
    KVB_RETURN_IF_FAILED();
    QQuickItem* start = kvbFindItem(page, QStringLiteral("startButton"));
    const std::vector<float> before = imageNormalizationTable();
    QCOMPARE(int(before.size()), 32);

    // Each Start measures the current probe and moves on to the next; once every probe is
    // measured, "Auto-correct all" brings the out-of-tolerance ones to the reference, and they
    // are measured again.
    QQuickItem* autoCorrectAll = kvbFindItem(page, QStringLiteral("autoCorrectAllButton"));
    const auto measureUntilValidated = [&] {
        kvbMeasureUntilValidated(
            operation(), 32, start, [autoCorrectAll] { return autoCorrectAll; },
            [this](QQuickItem* target) { click(target); }, kLongWait);
    };
    measureUntilValidated();
    if (QTest::currentTestFailed())
        return;
    QVERIFY(kvbFindItem(page, QStringLiteral("saveButton"))->isEnabled());

    // Probe 1's correction 2 Hz higher, as the table's editor sets it; it is measured again.
    QObject* first = nullptr;
    for (QObject* result : pageViewModel()->property("NormProbeResults").value<QList<QObject*>>())
        if (result->property("ProbeNumber").toInt() == 1)
            first = result;
    QVERIFY(first);
    const double edited = first->property("Correction").toDouble() + 0.000002;
    QVERIFY(QMetaObject::invokeMethod(pageViewModel(), "setCorrection", Q_ARG(int, 1), Q_ARG(double, edited)));
    operation()->setProperty("PendingCorrection", true);
    QTRY_VERIFY(operation()->property("ProbesValidated").toInt() < 32);
    measureUntilValidated();
    if (QTest::currentTestFailed())
        return;

    QQuickItem* commit = kvbFindItem(page, QStringLiteral("commitEepromButton"));
    QTRY_VERIFY(commit->isEnabled());
    m_Boxes.clear();
    m_FileDialogs.clear();
    click(commit);
    QTRY_VERIFY_WITH_TIMEOUT(operation()->property("CorrectionsCommited").toBool(), kLongWait);
    const std::vector<float> after = imageNormalizationTable();
    QCOMPARE(int(after.size()), 32);
    QVERIFY(after != before);
    QVERIFY(std::abs(after.at(0) - before.at(0) - 2.0f) < 0.05f);
    // The stored values are the probes' corrections in Hz, probe by probe.
    for (QObject* result : pageViewModel()->property("NormProbeResults").value<QList<QObject*>>())
    {
        const int probe = result->property("ProbeNumber").toInt();
        QVERIFY(probe >= 1 && probe <= 32);
        const double hz = result->property("Correction").toDouble() * 1e6;
        QVERIFY2(std::abs(after.at(probe - 1) - hz) < 0.05,
                 qPrintable(QStringLiteral("probe %1: %2 / %3").arg(probe).arg(after.at(probe - 1)).arg(hz)));
    }
    // The commit box offered to save the report; its Save proposed a report name.
    QVERIFY(m_Boxes.count() >= 1);
    QCOMPARE(m_Boxes.requests().first().Text, QStringLiteral("Correction table written to Prob-Array EEPROM."));
    QTRY_VERIFY(!m_FileDialogs.isEmpty());
    QVERIFY2(m_FileDialogs.last().Directory.endsWith(QLatin1String("_Normalization.nrm.xml")),
             qPrintable(m_FileDialogs.last().Directory));
    QVERIFY(kvbFindItem(page, QStringLiteral("savedInPaLabel"))->isVisible());
    saveScreenshot(QStringLiteral("Page_normalizationPage_committed"));
}

int main(int argc, char** argv)
{
    if (!kvbPrepareBenchStart())
        return 2;
    // Boxes are answered, never shown; file dialogs are answered with nothing chosen.
    CMessageBoxRecorder boxes;
    QList<CUtils::sFileDialogRequest> fileDialogs;
    CUtils::setFileDialogHandler([&fileDialogs](const CUtils::sFileDialogRequest& request) {
        fileDialogs << request;
        return QUrl();
    });
    tst_OperationPages test(boxes, fileDialogs);
    return kvbRunInApplication(&test, argc, argv);
}

#include "tst_OperationPages.moc"
