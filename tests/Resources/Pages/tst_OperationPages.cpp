// The operation pages in the running application (CApplication::run) on the default simulated
// bench, under Xvfb with the xcb platform: the buttons' enabling and texts by state, a field
// search, an advanced run, a mapping and a normalization, with a screenshot of every page where
// KVBTOOL_SCREENSHOT_DIR names a folder. The folders (HOME, XDG_*) are set by the test
// registration before the process starts; the settings scopes are redirected here.
#include "CApplication.h"
#include "CMainViewModel.h"
#include "CMessageBoxRecorder.h"
#include "CServices.h"
#include "preferences/CPreferences.h"
#include "preferences/CUserPreferences.h"
#include "utils/CUtils.h"

#include "CRQ7310PeripheralROM.h"
#include "KVBSimBench.h"

#include <QDir>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QtTest>

#include <cmath>
#include <cstdio>

namespace {

const char* const kBenchMainUnit = "USB0::0x7E51::0x1C8E::73100042::INSTR";
constexpr int kLongWait = 30000;

QString testRoot()
{
    return QString::fromLocal8Bit(qgetenv("KVBTOOL_TEST_ROOT"));
}

bool prepareFolders()
{
    const QString root = testRoot();
    if (root.isEmpty() || !QDir::isAbsolutePath(root))
        return false;
    QDir(root).removeRecursively();
    for (const char* sub : {"settings/system", "settings/user", "home", "xdg/data", "xdg/config", "xdg/cache", "export"})
        QDir().mkpath(root + QLatin1Char('/') + QLatin1String(sub));
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, root + QStringLiteral("/settings/system"));
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, root + QStringLiteral("/settings/user"));
    QSettings user(root + QStringLiteral("/settings/user/Vorquell/KVBTool/KVBToolUserSettings.ini"), QSettings::IniFormat);
    user.setValue(QStringLiteral("Version/CheckForNewVersion"), false);
    user.setValue(QStringLiteral("Instrument/DefaultInstrument"), QString::fromLatin1(kBenchMainUnit));
    user.sync();
    return user.status() == QSettings::NoError;
}

QQuickItem* findItem(QQuickItem* root, const QString& objectName)
{
    if (root->objectName() == objectName)
        return root;
    for (QQuickItem* child : root->childItems())
        if (QQuickItem* found = findItem(child, objectName))
            return found;
    return nullptr;
}

} // namespace

// Opens a page and stops the test when that failed.
#define SHOW_PAGE(name)                     \
    do                                      \
    {                                       \
        showPage(name);                     \
        if (QTest::currentTestFailed())     \
            return;                         \
    } while (false)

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
    void buttonsByPageAndState_data();
    void buttonsByPageAndState();
    void stepByStepAdvancedRun();
    void fieldSearchAndPreset();
    void advancedRunOfFiveMeasurements();
    void mappingOfEightPositions();
    void sequencePopupRefusesARepeatedProbe();
    void normalizationCommitToEeprom();

private:
    QQuickItem* item(const QString& objectName) const;
    QObject* operation() const;
    QObject* pageViewModel() const;
    void showPage(const QString& pageName);
    void click(QQuickItem* target);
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
    return findItem(m_Window->contentItem(), objectName);
}

QObject* tst_OperationPages::operation() const
{
    return m_App->engine()->rootContext()->contextProperty(QStringLiteral("ActiveOperation")).value<QObject*>();
}

QObject* tst_OperationPages::pageViewModel() const
{
    return m_App->engine()->rootContext()->contextProperty(QStringLiteral("ActivePageViewModel")).value<QObject*>();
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
    QTRY_VERIFY_WITH_TIMEOUT(item(pageName) != nullptr, kLongWait);
    QTRY_VERIFY_WITH_TIMEOUT(operation() && operation()->property("ReadyToOperate").toBool(), kLongWait);
}

void tst_OperationPages::click(QQuickItem* target)
{
    QVERIFY(target);
    QVERIFY2(target->isVisible() && target->isEnabled(), qPrintable(target->objectName()));
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(m_Window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

void tst_OperationPages::saveScreenshot(const QString& name)
{
    const QString folder = QString::fromLocal8Bit(qgetenv("KVBTOOL_SCREENSHOT_DIR"));
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    QVERIFY(m_Window->grabWindow().save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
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
    QVERIFY(m_App->mainWindowLoaded());
    m_Window = qobject_cast<QQuickWindow*>(m_App->engine()->rootObjects().first());
    QVERIFY(m_Window);
    QVERIFY(QTest::qWaitForWindowExposed(m_Window));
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
    SHOW_PAGE(page);
    if (page == QLatin1String("normalizationPage"))
        QTRY_VERIFY_WITH_TIMEOUT(operation()->property("NormalizationInitDone").toBool(), kLongWait);
    // On a first start an operation's range has no values yet: the user takes the probe
    // array's default range.
    QQuickItem* rangeBox = findItem(item(page), QStringLiteral("rangeBox"));
    QVERIFY(rangeBox);
    if (!rangeBox->property("valid").toBool())
        click(findItem(rangeBox, QStringLiteral("defaultButton")));
    QTRY_VERIFY(rangeBox->property("valid").toBool());
    // Nor has a ramp a target yet: the user types one inside the probe array's limits.
    if (QQuickItem* targetBox = findItem(item(page), QStringLiteral("targetBox")))
    {
        operation()->property("TargetParameters").value<QObject*>()->setProperty("Threshold", 63.85);
        QTRY_VERIFY(targetBox->property("valid").toBool());
    }
    const QStringList names{QStringLiteral("startButton"), QStringLiteral("stopButton"), QStringLiteral("saveButton"),
                            QStringLiteral("loadButton")};
    for (int i = 0; i < names.size(); ++i)
    {
        QQuickItem* button = findItem(item(page), names.at(i));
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
    QCOMPARE(findItem(item(page), QStringLiteral("startButton"))->property("text").toString(), startText);

    // An invalid range box disables Start.
    QQuickItem* range = findItem(item(page), QStringLiteral("rangeBox"));
    QVERIFY(range);
    QQuickItem* field = findItem(range, QStringLiteral("relativeRangeField"));
    QVERIFY(field);
    field->setProperty("rangeValid", false);
    QTRY_VERIFY(!findItem(item(page), QStringLiteral("startButton"))->isEnabled());
    field->setProperty("rangeValid", true);
    QTRY_COMPARE(findItem(item(page), QStringLiteral("startButton"))->isEnabled(), true);
    saveScreenshot(QStringLiteral("Page_") + page);
}

// Between two steps of a step-by-step run Start reads "Step", Stop and Save are enabled and Load
// is not; while a measurement runs, Start and Save are disabled.
void tst_OperationPages::stepByStepAdvancedRun()
{
    SHOW_PAGE(QStringLiteral("advancedPage"));
    QObject* duration = operation()->property("DurationParameters").value<QObject*>();
    QVERIFY(duration);
    duration->setProperty("StepByStepMode", true);
    QQuickItem* page = item(QStringLiteral("advancedPage"));
    QQuickItem* start = findItem(page, QStringLiteral("startButton"));
    click(start);
    QTRY_VERIFY_WITH_TIMEOUT(operation()->property("SessionInProgress").toBool(), kLongWait);
    QTRY_VERIFY_WITH_TIMEOUT(!operation()->property("MeasurementInProgress").toBool(), kLongWait);
    QTRY_COMPARE(start->property("text").toString(), QStringLiteral("Step"));
    QVERIFY(start->isEnabled());
    QVERIFY(findItem(page, QStringLiteral("stopButton"))->isEnabled());
    QVERIFY(findItem(page, QStringLiteral("saveButton"))->isEnabled());
    QVERIFY(!findItem(page, QStringLiteral("loadButton"))->isEnabled());
    const int index = operation()->property("MeasureIndex").toInt();
    click(start);
    QTRY_COMPARE_WITH_TIMEOUT(operation()->property("MeasureIndex").toInt(), index + 1, kLongWait);
    m_Boxes.answerNext(QMessageBox::Ok);
    click(findItem(page, QStringLiteral("stopButton")));
    QTRY_VERIFY_WITH_TIMEOUT(!operation()->property("SessionInProgress").toBool(), kLongWait);
    duration->setProperty("StepByStepMode", false);
    // The run's results are not kept for the next test.
    m_Boxes.clear();
}

void tst_OperationPages::fieldSearchAndPreset()
{
    SHOW_PAGE(QStringLiteral("fieldSearchPage"));
    QQuickItem* page = item(QStringLiteral("fieldSearchPage"));
    QQuickItem* frequency = findItem(page, QStringLiteral("frequencyDisplayer"));
    QQuickItem* field = findItem(page, QStringLiteral("fieldStrengthDisplayer"));
    QVERIFY(frequency && field);
    QCOMPARE(frequency->property("text").toString(), QStringLiteral("--"));
    click(findItem(page, QStringLiteral("startButton")));
    QTRY_VERIFY_WITH_TIMEOUT(findItem(page, QStringLiteral("stopButton"))->isEnabled()
                                 || operation()->property("ProgressPercent").toInt() == 100, kLongWait);
    QTRY_COMPARE_WITH_TIMEOUT(operation()->property("ProgressPercent").toInt(), 100, kLongWait);
    QTRY_VERIFY(frequency->property("text").toString() != QLatin1String("--"));
    QVERIFY(field->property("text").toString() != QLatin1String("--"));
    QCOMPARE(findItem(field, QStringLiteral("unitText"))->property("text").toString(), QStringLiteral("Tesla"));
    QCOMPARE(findItem(frequency, QStringLiteral("unitText"))->property("text").toString(), QStringLiteral("MHz"));
    QVERIFY(!findItem(page, QStringLiteral("stopButton"))->isEnabled());
    saveScreenshot(QStringLiteral("Page_fieldSearchPage_result"));

    QQuickItem* preset = findItem(page, QStringLiteral("saveAsPresetButton"));
    click(preset);
    QTRY_VERIFY(operation()->property("SavedAsPreset").toBool());
    QVERIFY(!preset->isEnabled());

    SHOW_PAGE(QStringLiteral("advancedPage"));
    QQuickItem* presetButton = findItem(item(QStringLiteral("advancedPage")), QStringLiteral("presetButton"));
    QVERIFY(presetButton);
    QTRY_VERIFY(presetButton->isEnabled());
}

void tst_OperationPages::advancedRunOfFiveMeasurements()
{
    SHOW_PAGE(QStringLiteral("advancedPage"));
    QQuickItem* page = item(QStringLiteral("advancedPage"));
    QObject* duration = operation()->property("DurationParameters").value<QObject*>();
    duration->setProperty("StepByStepMode", false);
    duration->setProperty("StopCondition", true);
    duration->setProperty("StopConditionIsDuration", false);
    duration->setProperty("MeasurementCount", 5);
    duration->setProperty("MinimalPeriod", 0.0);
    m_Boxes.clear();
    click(findItem(page, QStringLiteral("startButton")));
    QTRY_VERIFY_WITH_TIMEOUT(m_Boxes.count() > 0 && m_Boxes.last().Text == QLatin1String("Measure has finished"), 60000);
    QCOMPARE(operation()->property("MeasureIndex").toInt(), 5);

    // Time chart: one series per probe with the five measurements.
    QQuickItem* tabs = findItem(page, QStringLiteral("resultsTabs"));
    click(findItem(tabs, QStringLiteral("timeTab")));
    QTRY_VERIFY_WITH_TIMEOUT(findItem(page, QStringLiteral("timeChart")) != nullptr, kLongWait);
    QQuickItem* chart = findItem(page, QStringLiteral("timeChart"));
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
    QVERIFY(differingPixels(findItem(chart, QStringLiteral("chartView"))) > 1000);
    saveScreenshot(QStringLiteral("Page_advancedPage_time"));

    // 3-D view.
    click(findItem(tabs, QStringLiteral("tab3D")));
    QTRY_VERIFY_WITH_TIMEOUT(findItem(page, QStringLiteral("chart3D")) != nullptr, kLongWait);
    QTest::qWait(500);
    QVERIFY(differingPixels(findItem(page, QStringLiteral("scatter3D"))) > 1000);
    saveScreenshot(QStringLiteral("Page_advancedPage_3D"));

    // Table: the 32 probes of the selected measurement.
    click(findItem(tabs, QStringLiteral("tableTab")));
    QTRY_VERIFY_WITH_TIMEOUT(findItem(page, QStringLiteral("measurementsTable")) != nullptr, kLongWait);
    QTRY_COMPARE(findItem(page, QStringLiteral("measurementsTable"))->property("rowCount").toInt(), 32);
    saveScreenshot(QStringLiteral("Page_advancedPage_table"));

    click(findItem(tabs, QStringLiteral("instantTab")));
    QTRY_VERIFY_WITH_TIMEOUT(findItem(page, QStringLiteral("instantChart")) != nullptr, kLongWait);
    QTest::qWait(300);
    saveScreenshot(QStringLiteral("Page_advancedPage_instant"));
}

void tst_OperationPages::mappingOfEightPositions()
{
    SHOW_PAGE(QStringLiteral("fieldMappingPage"));
    QQuickItem* page = item(QStringLiteral("fieldMappingPage"));
    QObject* positions = operation()->property("PositionsParameters").value<QObject*>();
    QVERIFY(positions);
    positions->setProperty("PositionsCount", 8);
    positions->setProperty("RepeatFirstPosition", false);
    QVERIFY(QMetaObject::invokeMethod(positions, "computeAngleIncrement"));
    QQuickItem* rangeBox = findItem(page, QStringLiteral("rangeBox"));
    if (!rangeBox->property("valid").toBool())
        click(findItem(rangeBox, QStringLiteral("defaultButton")));
    QTRY_VERIFY(rangeBox->property("valid").toBool());

    // The run takes the eight positions; the first one is measured and its row shows the
    // check, the others the refresh image.
    m_Boxes.clear();
    click(findItem(page, QStringLiteral("startButton")));
    QTRY_COMPARE_WITH_TIMEOUT(operation()->property("TotalPositionsCount").toInt(), 8, kLongWait);
    QTRY_VERIFY_WITH_TIMEOUT(findItem(page, QStringLiteral("angularChart")) != nullptr, kLongWait);
    QQuickItem* chart = findItem(page, QStringLiteral("angularChart"));
    QObject* axis = chart->property("indexAxis").value<QObject*>();
    QTRY_COMPARE(axis->property("max").toDouble(), 8.0);
    QCOMPARE(axis->property("min").toDouble(), 1.0);
    QTRY_COMPARE(axis->property("tickCount").toInt(), 8);
    QTRY_VERIFY_WITH_TIMEOUT(operation()->property("IsPositionMeasured").value<QList<bool>>().value(0), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(!operation()->property("MeasurementInProgress").toBool(), kLongWait);
    QQuickItem* row0 = findItem(page, QStringLiteral("positionRow0"));
    QQuickItem* row3 = findItem(page, QStringLiteral("positionRow3"));
    QVERIFY(row0 && row3);
    QTRY_VERIFY(findItem(row0, QStringLiteral("positionStatus"))->property("source").toString().endsWith(QLatin1String("Check.svg")));
    QVERIFY(findItem(row3, QStringLiteral("positionStatus"))->property("source").toString().endsWith(QLatin1String("Refresh.svg")));
    // A click on the third row makes position 2 (from 0) current.
    click(findItem(page, QStringLiteral("positionRow2")));
    QTRY_COMPARE(operation()->property("CurrentPosition").toInt(), 2);
    QTest::qWait(300);
    saveScreenshot(QStringLiteral("Page_fieldMappingPage_run"));
    m_Boxes.answerNext(QMessageBox::Ok);
    if (findItem(page, QStringLiteral("stopButton"))->isEnabled())
        click(findItem(page, QStringLiteral("stopButton")));
    QTRY_VERIFY_WITH_TIMEOUT(!operation()->property("SessionInProgress").toBool(), kLongWait);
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
    SHOW_PAGE(QStringLiteral("normalizationPage"));
    QTRY_VERIFY_WITH_TIMEOUT(operation()->property("NormalizationInitDone").toBool(), kLongWait);
    QQuickItem* page = item(QStringLiteral("normalizationPage"));
    click(findItem(page, QStringLiteral("editSequenceButton")));
    QObject* popup = page->property("sequencePopup").value<QObject*>();
    QVERIFY(popup);
    QTRY_VERIFY(popup->property("opened").toBool());
    QVERIFY(popup->property("text").toString().startsWith(QLatin1String("1\n2\n")));
    QQuickItem* text = findItem(m_Window->contentItem(), QStringLiteral("sequenceText"));
    QVERIFY(text);
    text->setProperty("text", QStringLiteral("2\n2\n1"));
    m_Boxes.clear();
    click(findItem(m_Window->contentItem(), QStringLiteral("sequenceOkButton")));
    QCOMPARE(m_Boxes.count(), 1);
    QCOMPARE(m_Boxes.last().Text, QStringLiteral("Validation error"));
    QVERIFY(popup->property("opened").toBool());
    saveScreenshot(QStringLiteral("Page_normalizationPage_sequence"));
    click(findItem(m_Window->contentItem(), QStringLiteral("sequenceCancelButton")));
    QTRY_VERIFY(!popup->property("opened").toBool());
}

// In maintenance mode: every probe measured (out-of-tolerance ones auto-corrected and measured
// again), then "Commit to PA EEPROM" writes the table into the probe array's memory image in probe order
// and offers to save the report.
void tst_OperationPages::normalizationCommitToEeprom()
{
    CApplication::instance()->Services()->Preferences()->UserPreferences()->setMaintenanceModeEnabled(true);
    SHOW_PAGE(QStringLiteral("normalizationPage"));
    QTRY_VERIFY_WITH_TIMEOUT(operation()->property("NormalizationInitDone").toBool(), kLongWait);
    QQuickItem* page = item(QStringLiteral("normalizationPage"));
    QObject* range = operation()->property("RangeParameters").value<QObject*>();
    range->setProperty("Averaging", 1);
    // The range around the bench's field (readings outside it are NaN).
    range->setProperty("Fcentral", 63.866);
    range->setProperty("RelativeRange", 200.0);
    QVERIFY(QMetaObject::invokeMethod(range, "computeFminFmax"));
    // A fixed reference at the bench's field, with a tolerance wider than the probes' spread
    // along the gradient: every probe is validated by its first measurement.
    QObject* reference = operation()->property("ReferenceParameters").value<QObject*>();
    reference->setProperty("UsePAAverage", false);
    reference->setProperty("ReferenceFreq", 63.866);
    reference->setProperty("RelativeTolerance", 10.0);
    QQuickItem* start = findItem(page, QStringLiteral("startButton"));
    const std::vector<float> before = imageNormalizationTable();
    QCOMPARE(int(before.size()), 32);

    // Each Start measures the current probe and moves on to the next; once every probe is
    // measured, "Auto-correct all" brings the out-of-tolerance ones to the reference, and they
    // are measured again.
    QQuickItem* autoCorrectAll = findItem(page, QStringLiteral("autoCorrectAllButton"));
    const auto measureUntilValidated = [&] {
        for (int round = 0; round < 120 && operation()->property("ProbesValidated").toInt() < 32; ++round)
        {
            if (operation()->property("ProbesOutOfTolerance").toInt() > 0
                && operation()->property("ProbesToBeValidated").toInt() == 0)
            {
                click(autoCorrectAll);
                QTRY_VERIFY_WITH_TIMEOUT(operation()->property("ProbesOutOfTolerance").toInt() == 0, kLongWait);
                continue;
            }
            QTRY_VERIFY_WITH_TIMEOUT(start->isEnabled(), kLongWait);
            click(start);
            QTRY_VERIFY_WITH_TIMEOUT(!operation()->property("MeasurementInProgress").toBool(), kLongWait);
        }
        QTRY_COMPARE_WITH_TIMEOUT(operation()->property("ProbesValidated").toInt(), 32, kLongWait);
    };
    measureUntilValidated();
    if (QTest::currentTestFailed())
        return;
    QVERIFY(findItem(page, QStringLiteral("saveButton"))->isEnabled());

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

    QQuickItem* commit = findItem(page, QStringLiteral("commitEepromButton"));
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
    QVERIFY(findItem(page, QStringLiteral("savedInPaLabel"))->isVisible());
    saveScreenshot(QStringLiteral("Page_normalizationPage_committed"));
}

int main(int argc, char** argv)
{
    if (!prepareFolders())
    {
        std::fprintf(stderr, "KVBTOOL_TEST_ROOT must name an absolute folder\n");
        return 2;
    }
    int qtArgc = 1;
    QStringList testArguments{QString::fromLocal8Bit(argv[0])};
    for (int i = 1; i < argc; ++i)
        testArguments << QString::fromLocal8Bit(argv[i]);

    // Boxes are answered, never shown; file dialogs are answered with nothing chosen.
    CMessageBoxRecorder boxes;
    QList<CUtils::sFileDialogRequest> fileDialogs;
    CUtils::setFileDialogHandler([&fileDialogs](const CUtils::sFileDialogRequest& request) {
        fileDialogs << request;
        return QUrl();
    });
    int testResult = 1;
    tst_OperationPages test(boxes, fileDialogs);
    const int result = CApplication::run(qtArgc, argv, [&] {
        testResult = QTest::qExec(&test, testArguments);
        QCoreApplication::quit();
    });
    std::printf("exit code %d, tests %d\n", result, testResult);
    return testResult == 0 && result == 0 ? 0 : 1;
}

#include "tst_OperationPages.moc"
