// The result views of the operation pages in the running application (CApplication::run) on the
// default simulated bench, under Xvfb, at the window's default size, driven by clicks and keys at
// the controls' places: the probe-array table against the measurement its selector names (live
// and after a load), the tabs that follow the "Probe-Array" box, the instant and 3-D charts'
// axes, and the normalization table, commit and sequence pop-up. Screenshots go to
// KVBTOOL_SCREENSHOT_DIR where it names a folder. Any QML warning fails the test that caused it.
#include "CApplication.h"
#include "CMainViewModel.h"
#include "CMessageBoxRecorder.h"
#include "CPagesOnBench.h"
#include "KVBAppTest.h"
#include "KVBInput.h"
#include "KVBPageTest.h"
#include "CServices.h"
#include "preferences/CPreferences.h"
#include "preferences/CUserPreferences.h"
#include "results/CDataset.h"
#include "results/CMeasurement.h"
#include "utils/CUtils.h"

#include "KVBSimBench.h"

#include <QAbstractItemModel>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

namespace {

constexpr int kLongWait = 30000;

QStringList g_Warnings;
QtMessageHandler g_PreviousHandler = nullptr;

// Records every warning (QML ones included) and passes everything on.
void recordWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // The program's own log categories ("KVB...") report instrument events, not faults of the
    // views.
    const bool programLog = context.category != nullptr && QByteArray(context.category).startsWith("KVB");
    if ((type == QtWarningMsg || type == QtCriticalMsg) && !programLog)
        g_Warnings << message;
    if (g_PreviousHandler != nullptr)
        g_PreviousHandler(type, context, message);
}

bool sameValue(double a, double b)
{
    return (std::isnan(a) && std::isnan(b)) || std::abs(a - b) <= 1e-9 * std::max(1.0, std::abs(b));
}

} // namespace

class tst_ResultsViews : public QObject
{
    Q_OBJECT

public:
    tst_ResultsViews(CMessageBoxRecorder& boxes, QList<CUtils::sFileDialogRequest>& fileDialogs, QString& fileAnswer)
        : m_Boxes(boxes), m_FileDialogs(fileDialogs), m_FileAnswer(fileAnswer)
    {
    }

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void emptyTableTabWarnsNothing();
    void tableShowsTheSelectedMeasurement_data();
    void tableShowsTheSelectedMeasurement();
    void probeArrayTabsFollowTheBox();
    void tableAfterASingleProbeRun();
    void instantAndThreeDCharts();
    void mappingThreeDChart();
    void normalizationRowsWithoutReading();
    void sequenceLoadFailureKeepsTheText();
    void normalizationCommitWaitsForTheUnit();

private:
    QQuickItem* item(const QString& objectName) const { return kvbFindItem(m_Window->contentItem(), objectName); }
    QObject* operation() const;
    CDataset* dataset() const;
    int probesCount() const;
    void showPage(const QString& menuName);
    void settle();
    void click(QQuickItem* target);
    void takeDefaultRange(QQuickItem* page);
    void saveScreenshot(const QString& name);
    void runMeasurements(QQuickItem* page, int count);
    void showNormalizationPage();
    // Measures probe after probe (out-of-tolerance ones auto-corrected and measured again) until
    // every probe is validated.
    void measureUntilValidated(QQuickItem* page);
    QList<QObject*> normResults() const;
    // Whether the instant chart's value axis stands at nice numbers; the axis goes to `why`.
    bool valueAxisIsNice(QString* why) const;
    // Whether the table's rows hold the probe results of the measurement (1-based) that the
    // selector names, and the selector names `expected` (0: any). The mismatch goes to `why`.
    bool tableShowsSelected(int expected, QString* why) const;

    CMessageBoxRecorder& m_Boxes;
    QList<CUtils::sFileDialogRequest>& m_FileDialogs;
    QString& m_FileAnswer;
    CApplication* m_App = nullptr;
    QQuickWindow* m_Window = nullptr;
    QTemporaryDir m_Folder;
};

QObject* tst_ResultsViews::operation() const
{
    return kvbActiveOperation(m_App);
}

CDataset* tst_ResultsViews::dataset() const
{
    return operation() ? qobject_cast<CDataset*>(operation()->property("Dataset").value<QObject*>()) : nullptr;
}

// Opens the page by its menu entry and waits until it is shown and its operation is ready. The
// question on leaving a page with results is answered Ok.
void tst_ResultsViews::showPage(const QString& menuName)
{
    static const QHash<QString, QString> pages{{QStringLiteral("Advanced"), QStringLiteral("advancedPage")},
                                               {QStringLiteral("Drift"), QStringLiteral("driftPage")},
                                               {QStringLiteral("Mapping"), QStringLiteral("fieldMappingPage")},
                                               {QStringLiteral("Normalization"), QStringLiteral("normalizationPage")}};
    m_Boxes.clear();
    m_Boxes.answerNext(QMessageBox::Ok);
    click(item(QStringLiteral("menuButton") + menuName));
    kvbWaitForReadyPage(m_App, m_Window, pages.value(menuName), kLongWait);
    m_Boxes.clear();
}

void tst_ResultsViews::settle()
{
    QVERIFY(KVBInput::waitForFrame(m_Window));
}

void tst_ResultsViews::click(QQuickItem* target)
{
    QVERIFY(target);
    settle();
    CPagesOnBench::ensureVisibleIn(target);
    settle();
    QVERIFY2(target->isVisible() && target->isEnabled(), qPrintable(target->objectName()));
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(m_Window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

void tst_ResultsViews::takeDefaultRange(QQuickItem* page)
{
    kvbTakeDefaultRange(page, [this](QQuickItem* target) { click(target); });
}

void tst_ResultsViews::saveScreenshot(const QString& name)
{
    kvbSaveScreenshot(m_Window, name);
}

// A run of `count` measurements without pause; returns once Start was clicked.
void tst_ResultsViews::runMeasurements(QQuickItem* page, int count)
{
    QObject* duration = operation()->property("DurationParameters").value<QObject*>();
    QVERIFY(duration);
    kvbContinuousRun(duration, true, count);
    takeDefaultRange(page);
    // A question about results that would be lost is answered Ok.
    // The unit reports Ready again a little after the previous run's end.
    QQuickItem* start = kvbFindItem(page, QStringLiteral("startButton"));
    QTRY_VERIFY_WITH_TIMEOUT(start->isEnabled(), kLongWait);
    m_Boxes.clear();
    m_Boxes.answerNext(QMessageBox::Ok);
    click(start);
}

bool tst_ResultsViews::tableShowsSelected(int expected, QString* why) const
{
    QQuickItem* table = item(QStringLiteral("measurementsTable"));
    QQuickItem* selector = item(QStringLiteral("measurementSelector"));
    CDataset* data = dataset();
    if (!table || !selector || !data)
        return *why = QStringLiteral("no table, selector or dataset"), false;
    auto* model = qobject_cast<QAbstractItemModel*>(table->property("model").value<QObject*>());
    if (!model)
        return *why = QStringLiteral("no table model"), false;
    const int selected = selector->property("currentIndex").toInt() + 1;
    const QString shown = selector->property("displayText").toString();
    if (expected > 0 && selected != expected)
        return *why = QStringLiteral("selector at %1, expected %2").arg(selected).arg(expected), false;
    if (shown != QString::number(selected))
        return *why = QStringLiteral("selector shows \"%1\" at %2").arg(shown).arg(selected), false;
    if (selected < 1 || selected > data->Measurements()->size())
        return *why = QStringLiteral("selector names measurement %1 of %2").arg(selected).arg(data->Measurements()->size()), false;
    const CMeasurement* measurement = data->Measurements()->at(selected - 1);
    const std::vector<sProbeResultValues>& values = measurement->probeResultValues();
    if (model->rowCount() != int(values.size()))
        return *why = QStringLiteral("%1 rows for %2 probes").arg(model->rowCount()).arg(values.size()), false;
    const QHash<int, QByteArray> roles = model->roleNames();
    const int frequency = roles.key("Frequency");
    const int stdDev = roles.key("StdDev");
    const int probe = roles.key("ProbeNumber");
    const int timestamp = roles.key("Timestamp");
    for (int row = 0; row < model->rowCount(); ++row)
    {
        const QModelIndex index = model->index(row, 0);
        const sProbeResultValues& expectedValues = values.at(size_t(row));
        if (model->data(index, probe).toInt() != expectedValues.ProbeNumber
            || !sameValue(model->data(index, frequency).toDouble(), expectedValues.Frequency)
            || !sameValue(model->data(index, stdDev).toDouble(), expectedValues.StdDev)
            || model->data(index, timestamp).toULongLong() != measurement->Timestamp())
            return *why = QStringLiteral("row %1 shows probe %2 at %3 MHz, measurement %4 has probe %5 at %6 MHz")
                              .arg(row)
                              .arg(model->data(index, probe).toInt())
                              .arg(model->data(index, frequency).toDouble(), 0, 'f', 7)
                              .arg(selected)
                              .arg(expectedValues.ProbeNumber)
                              .arg(expectedValues.Frequency, 0, 'f', 7),
                   false;
    }
    return true;
}

void tst_ResultsViews::initTestCase()
{
    QVERIFY(m_Folder.isValid());
    m_App = CApplication::application();
    kvbTakeMainWindow(m_App, m_Window);
    KVB_RETURN_IF_FAILED();
    // The default size: what every label must fit.
    QCOMPARE(m_Window->size(), QSize(1024, 738));
    g_PreviousHandler = qInstallMessageHandler(recordWarnings);
    // The bench's main unit is connected and its probe array read; the search page opens.
    QTRY_VERIFY_WITH_TIMEOUT(item(QStringLiteral("fieldSearchPage")) != nullptr, kLongWait);
    QTRY_COMPARE_WITH_TIMEOUT(probesCount(), 32, kLongWait);
}

int tst_ResultsViews::probesCount() const
{
    QObject* instrument = operation() ? operation()->property("Instrument").value<QObject*>() : nullptr;
    QObject* properties = instrument ? instrument->property("InstrumentProperties").value<QObject*>() : nullptr;
    return properties ? properties->property("ProbesCount").toInt() : 0;
}

void tst_ResultsViews::init()
{
    g_Warnings.clear();
}

void tst_ResultsViews::cleanup()
{
    QVERIFY2(g_Warnings.isEmpty(), qPrintable(g_Warnings.join(QLatin1Char('\n'))));
}

// A fresh page whose tabs are changed at once, before any run: the views are built and dropped
// while the page still settles. (Any warning fails the test in cleanup.)
void tst_ResultsViews::emptyTableTabWarnsNothing()
{
    for (const char* menuName : {"Drift", "Advanced"})
    {
        KVB_SHOW_PAGE(QString::fromLatin1(menuName));
        for (const char* tab : {"tableTab", "timeTab", "tableTab", "informationTab", "tableTab"})
        {
            click(item(QString::fromLatin1(tab)));
            QTRY_VERIFY_WITH_TIMEOUT(item(QStringLiteral("viewLoader"))->property("status").toInt() == 1, kLongWait);
        }
        QTRY_VERIFY(item(QStringLiteral("measurementsTable")) != nullptr);
        QCOMPARE(item(QStringLiteral("measurementsTable"))->property("rowCount").toInt(), 0);
    }
    QTest::qWait(300);
    saveScreenshot(QStringLiteral("Results_Advanced_table_empty"));
}

void tst_ResultsViews::tableShowsTheSelectedMeasurement_data()
{
    QTest::addColumn<QString>("menuName");
    QTest::newRow("advanced") << "Advanced";
    QTest::newRow("drift") << "Drift";
}

// During a run the selector follows the newest measurement and the rows are its probe results;
// an entry picked by hand shows that measurement; after a load, the loaded run's last one.
void tst_ResultsViews::tableShowsTheSelectedMeasurement()
{
    QFETCH(QString, menuName);
    KVB_SHOW_PAGE(menuName);
    QQuickItem* page = item(menuName == QLatin1String("Advanced") ? QStringLiteral("advancedPage") : QStringLiteral("driftPage"));
    click(kvbFindItem(page, QStringLiteral("tableTab")));
    QTRY_VERIFY_WITH_TIMEOUT(item(QStringLiteral("measurementsTable")) != nullptr, kLongWait);
    constexpr int kCount = 8;
    runMeasurements(page, kCount);
    if (QTest::currentTestFailed())
        return;

    // Live: checked at three measurements at least, while the run goes on.
    QString why;
    QTRY_VERIFY2_WITH_TIMEOUT(dataset()->Measurements()->size() >= 3 && tableShowsSelected(dataset()->Measurements()->size(), &why)
                                  && operation()->property("MeasurementInProgress").toBool(),
                              qPrintable(why), kLongWait);
    QTRY_VERIFY_WITH_TIMEOUT(m_Boxes.count() > 0 && m_Boxes.last().Text == QLatin1String("Measure has finished"), 60000);
    QTRY_VERIFY2(tableShowsSelected(kCount, &why), qPrintable(why));
    saveScreenshot(QStringLiteral("Results_%1_table_latest").arg(menuName));

    // Picked by hand: three entries up from the last.
    QQuickItem* selector = item(QStringLiteral("measurementSelector"));
    click(selector);
    QTRY_VERIFY(selector->property("popup").value<QObject*>()->property("opened").toBool());
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(m_Window, Qt::Key_Up);
    QTest::keyClick(m_Window, Qt::Key_Return);
    QTRY_VERIFY2(tableShowsSelected(kCount - 3, &why), qPrintable(why));

    // Saved, then loaded again: the loaded run's latest measurement.
    m_FileAnswer = m_Folder.filePath(menuName + QStringLiteral(".vxr.xml"));
    click(kvbFindItem(page, QStringLiteral("saveButton")));
    QTRY_VERIFY(QFile::exists(m_FileAnswer));
    m_Boxes.answerNext(QMessageBox::Ok);
    click(kvbFindItem(page, QStringLiteral("loadButton")));
    QTRY_VERIFY_WITH_TIMEOUT(item(QStringLiteral("measurementsTable")) != nullptr, kLongWait);
    QTRY_VERIFY2_WITH_TIMEOUT(tableShowsSelected(kCount, &why), qPrintable(why), kLongWait);
    m_FileAnswer.clear();
    QTest::qWait(300);
    saveScreenshot(QStringLiteral("Results_%1_table_loaded").arg(menuName));

    // An entry picked by hand, then a new run: the table follows the new run's latest again.
    selector = item(QStringLiteral("measurementSelector"));
    click(selector);
    QTRY_VERIFY(selector->property("popup").value<QObject*>()->property("opened").toBool());
    QTest::keyClick(m_Window, Qt::Key_Up);
    QTest::keyClick(m_Window, Qt::Key_Return);
    QTRY_VERIFY2(tableShowsSelected(kCount - 1, &why), qPrintable(why));
    runMeasurements(page, 4);
    QTRY_VERIFY_WITH_TIMEOUT(m_Boxes.count() > 0 && m_Boxes.last().Text == QLatin1String("Measure has finished"), 60000);
    QTRY_VERIFY2(tableShowsSelected(4, &why), qPrintable(why));
}

// Unticking "Probe-Array" takes the "Instant" and "3D" tabs away at once, and the shown
// "Instant" chart gives way to "Time"; ticking it brings them back.
void tst_ResultsViews::probeArrayTabsFollowTheBox()
{
    KVB_SHOW_PAGE(QStringLiteral("Drift"));
    KVB_SHOW_PAGE(QStringLiteral("Advanced"));
    QQuickItem* page = item(QStringLiteral("advancedPage"));
    QQuickItem* instantTab = kvbFindItem(page, QStringLiteral("instantTab"));
    QQuickItem* tab3D = kvbFindItem(page, QStringLiteral("tab3D"));
    QQuickItem* box = kvbFindItem(kvbFindItem(page, QStringLiteral("probeBox")), QStringLiteral("probeArrayCheck"));
    QVERIFY(instantTab && tab3D && box);
    QQuickItem* check = kvbFindItem(box, QStringLiteral("checkBox"));
    QVERIFY(check);
    QVERIFY(check->property("checked").toBool());
    click(instantTab);
    QTRY_VERIFY_WITH_TIMEOUT(item(QStringLiteral("instantChart")) != nullptr, kLongWait);

    click(check);
    QTRY_VERIFY(!check->property("checked").toBool());
    QTRY_VERIFY(!instantTab->isVisible());
    QVERIFY(!tab3D->isVisible());
    QCOMPARE(instantTab->width(), 0.0);
    QCOMPARE(tab3D->width(), 0.0);
    QTRY_VERIFY_WITH_TIMEOUT(item(QStringLiteral("timeChart")) != nullptr, kLongWait);
    QVERIFY(item(QStringLiteral("instantChart")) == nullptr);
    QTest::qWait(300);
    saveScreenshot(QStringLiteral("Results_Advanced_single_probe_tabs"));

    click(check);
    QTRY_VERIFY(check->property("checked").toBool());
    QTRY_VERIFY(instantTab->isVisible());
    QVERIFY(tab3D->isVisible());
    QVERIFY(instantTab->width() > 0 && tab3D->width() > 0);
    click(tab3D);
    QTRY_VERIFY_WITH_TIMEOUT(item(QStringLiteral("chart3D")) != nullptr, kLongWait);
}

bool tst_ResultsViews::valueAxisIsNice(QString* why) const
{
    QQuickItem* chart = item(QStringLiteral("instantChart"));
    QObject* axis = chart ? chart->property("valueAxis").value<QObject*>() : nullptr;
    if (!axis)
        return *why = QStringLiteral("no value axis"), false;
    const double min = axis->property("min").toDouble();
    const double max = axis->property("max").toDouble();
    const int ticks = axis->property("tickCount").toInt();
    *why = QStringLiteral("%1 .. %2, %3 ticks").arg(min, 0, 'g', 12).arg(max, 0, 'g', 12).arg(ticks);
    if (!(max > min) || ticks < 2 || ticks > 11)
        return false;
    const double step = (max - min) / (ticks - 1);
    const double magnitude = std::pow(10.0, std::floor(std::log10(step * (1 + 1e-9))));
    const double factor = step / magnitude;
    // Within a thousandth of a step (the quotients are large: 63.866 MHz in steps of 0.0001).
    const auto whole = [](double value) { return std::abs(value - std::round(value)) < 1e-3; };
    const bool niceStep = std::abs(factor - 1) < 1e-6 || std::abs(factor - 2) < 1e-6 || std::abs(factor - 5) < 1e-6;
    return niceStep && whole(min / step) && whole(max / step);
}

// A run of the probe array, then one of a single probe, then the probe array again: each run's
// table is of its own kind (one row per measurement for a single probe; the selected
// measurement's probes for the array).
void tst_ResultsViews::tableAfterASingleProbeRun()
{
    KVB_SHOW_PAGE(QStringLiteral("Drift"));
    KVB_SHOW_PAGE(QStringLiteral("Advanced"));
    QQuickItem* page = item(QStringLiteral("advancedPage"));
    QQuickItem* check = kvbFindItem(kvbFindItem(kvbFindItem(page, QStringLiteral("probeBox")), QStringLiteral("probeArrayCheck")),
                                    QStringLiteral("checkBox"));
    QVERIFY(check);
    QVERIFY(check->property("checked").toBool());
    click(kvbFindItem(page, QStringLiteral("tableTab")));
    QTRY_VERIFY_WITH_TIMEOUT(item(QStringLiteral("measurementsTable")) != nullptr, kLongWait);
    QString why;
    runMeasurements(page, 2);
    QTRY_VERIFY_WITH_TIMEOUT(m_Boxes.count() > 0 && m_Boxes.last().Text == QLatin1String("Measure has finished"), 60000);
    QTRY_VERIFY2(tableShowsSelected(2, &why), qPrintable(why));

    click(check);
    QTRY_VERIFY(!check->property("checked").toBool());
    runMeasurements(page, 3);
    QTRY_VERIFY_WITH_TIMEOUT(m_Boxes.count() > 0 && m_Boxes.last().Text == QLatin1String("Measure has finished"), 60000);
    // One row per measurement, no selector.
    QTRY_COMPARE(item(QStringLiteral("measurementsTable"))->property("rowCount").toInt(), 3);
    QVERIFY(!item(QStringLiteral("measurementSelector"))->isVisible());

    click(check);
    QTRY_VERIFY(check->property("checked").toBool());
    runMeasurements(page, 3);
    QTRY_VERIFY_WITH_TIMEOUT(m_Boxes.count() > 0 && m_Boxes.last().Text == QLatin1String("Measure has finished"), 60000);
    QTRY_VERIFY2(tableShowsSelected(3, &why), qPrintable(why));
    QVERIFY(item(QStringLiteral("measurementSelector"))->isVisible());
}

// The instant chart's value axis has nice numbers from the first measurement on; the 3-D chart
// at the default window size (a screenshot to look at: every label readable, none cut).
void tst_ResultsViews::instantAndThreeDCharts()
{
    KVB_SHOW_PAGE(QStringLiteral("Advanced"));
    QQuickItem* page = item(QStringLiteral("advancedPage"));
    click(kvbFindItem(page, QStringLiteral("instantTab")));
    QTRY_VERIFY_WITH_TIMEOUT(item(QStringLiteral("instantChart")) != nullptr, kLongWait);
    runMeasurements(page, 6);
    if (QTest::currentTestFailed())
        return;
    QString why;
    QTRY_VERIFY_WITH_TIMEOUT(operation()->property("MeasureIndex").toInt() >= 1, kLongWait);
    QTRY_VERIFY2(valueAxisIsNice(&why), qPrintable(why));
    QTRY_VERIFY_WITH_TIMEOUT(m_Boxes.count() > 0 && m_Boxes.last().Text == QLatin1String("Measure has finished"), 60000);
    QTRY_VERIFY2(valueAxisIsNice(&why), qPrintable(why));
    QTest::qWait(300);
    saveScreenshot(QStringLiteral("Results_Advanced_instant"));
    // Swapped, the value axis is the horizontal one, as nice.
    click(kvbFindItem(item(QStringLiteral("instantChart")), QStringLiteral("swapButton")));
    QTRY_VERIFY2(valueAxisIsNice(&why), qPrintable(why));
    click(kvbFindItem(item(QStringLiteral("instantChart")), QStringLiteral("swapButton")));

    click(kvbFindItem(page, QStringLiteral("tab3D")));
    QTRY_VERIFY_WITH_TIMEOUT(item(QStringLiteral("chart3D")) != nullptr, kLongWait);
    QTest::qWait(1500);
    saveScreenshot(QStringLiteral("Results_Advanced_3D"));
    // 32 probes: labels every 5 from 0 to 35 (the last probe inside), three time labels.
    QObject* graph = item(QStringLiteral("chart3D"))->property("graph").value<QObject*>();
    QObject* probeAxis = graph->property("axisZ").value<QObject*>();
    QObject* timeAxis = graph->property("axisX").value<QObject*>();
    QVERIFY(probeAxis && timeAxis);
    QCOMPARE(probeAxis->property("min").toDouble(), 0.0);
    QCOMPARE(probeAxis->property("max").toDouble(), 35.0);
    QCOMPARE(probeAxis->property("segmentCount").toInt(), 7);
    QCOMPARE(timeAxis->property("segmentCount").toInt(), 2);
}

void tst_ResultsViews::mappingThreeDChart()
{
    KVB_SHOW_PAGE(QStringLiteral("Mapping"));
    QQuickItem* page = item(QStringLiteral("fieldMappingPage"));
    QObject* positions = operation()->property("PositionsParameters").value<QObject*>();
    positions->setProperty("PositionsCount", 8);
    positions->setProperty("RepeatFirstPosition", false);
    QVERIFY(QMetaObject::invokeMethod(positions, "computeAngleIncrement"));
    takeDefaultRange(page);
    m_Boxes.clear();
    click(kvbFindItem(page, QStringLiteral("startButton")));
    QTRY_VERIFY_WITH_TIMEOUT(operation()->property("IsPositionMeasured").value<QList<bool>>().value(0), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(!operation()->property("MeasurementInProgress").toBool(), kLongWait);
    click(kvbFindItem(page, QStringLiteral("mapping3DTab")));
    QTRY_VERIFY_WITH_TIMEOUT(item(QStringLiteral("chart3D")) != nullptr, kLongWait);
    QTest::qWait(1500);
    saveScreenshot(QStringLiteral("Results_Mapping_3D"));
    // The narrower graph gets a larger font, so that its labels are as large as the advanced
    // page's; one position label per position.
    QQuickItem* chart = item(QStringLiteral("chart3D"));
    QVERIFY(chart->property("labelPointSize").toInt() > 40);
    QObject* positionAxis = chart->property("graph").value<QObject*>()->property("axisX").value<QObject*>();
    QCOMPARE(positionAxis->property("segmentCount").toInt(), 7);
    m_Boxes.answerNext(QMessageBox::Ok);
    click(kvbFindItem(page, QStringLiteral("stopButton")));
    QTRY_VERIFY_WITH_TIMEOUT(!operation()->property("SessionInProgress").toBool(), kLongWait);
}

void tst_ResultsViews::showNormalizationPage()
{
    CApplication::instance()->Services()->Preferences()->UserPreferences()->setMaintenanceModeEnabled(true);
    KVB_SHOW_PAGE(QStringLiteral("Normalization"));
    QTRY_VERIFY_WITH_TIMEOUT(operation()->property("NormalizationInitDone").toBool(), kLongWait);
    QTRY_VERIFY_WITH_TIMEOUT(item(QStringLiteral("normalizationTable")) != nullptr, kLongWait);
}

QList<QObject*> tst_ResultsViews::normResults() const
{
    QObject* viewModel = kvbActivePageViewModel(m_App);
    return viewModel ? viewModel->property("NormProbeResults").value<QList<QObject*>>() : QList<QObject*>();
}

void tst_ResultsViews::measureUntilValidated(QQuickItem* page)
{
    kvbAimNormalizationAtBench(operation());
    KVB_RETURN_IF_FAILED();
    QQuickItem* autoCorrectAll = kvbFindItem(page, QStringLiteral("autoCorrectAllButton"));
    kvbMeasureUntilValidated(
        operation(), 32, kvbFindItem(page, QStringLiteral("startButton")), [autoCorrectAll] { return autoCorrectAll; },
        [this](QQuickItem* target) { click(target); }, kLongWait);
}

// Before the first Start the probes hold their stored corrections but no reading: frequency and
// error show "--" and no bar is drawn; after a measurement every shown row has numbers.
void tst_ResultsViews::normalizationRowsWithoutReading()
{
    showNormalizationPage();
    if (QTest::currentTestFailed())
        return;
    QQuickItem* table = item(QStringLiteral("normalizationTable"));
    const QList<QObject*> results = normResults();
    QCOMPARE(results.size(), 32);
    // The case of the stored corrections: applied, but to no reading.
    QVERIFY(results.first()->property("Correction").toDouble() != 0.0);
    QVERIFY(std::isnan(results.first()->property("CorrectedFrequency").toDouble()));
    int rows = 0;
    QTRY_VERIFY((rows = [&] {
        int shown = 0;
        while (kvbFindItem(table, QStringLiteral("normFrequency%1").arg(shown)))
            ++shown;
        return shown;
    }()) >= 5);
    const auto cellText = [&](const QString& name, int row) {
        QQuickItem* cell = kvbFindItem(table, name + QString::number(row));
        return cell ? cell->property("text").toString() : QStringLiteral("<none>");
    };
    const auto barShown = [&](int row) {
        QQuickItem* bar = kvbFindItem(kvbFindItem(table, QStringLiteral("normBar%1").arg(row)), QStringLiteral("bar"));
        return bar && bar->isVisible() && bar->width() > 0;
    };
    for (int row = 0; row < rows; ++row)
    {
        QCOMPARE(cellText(QStringLiteral("normFrequency"), row), QStringLiteral("--"));
        QCOMPARE(cellText(QStringLiteral("normError"), row), QStringLiteral("--"));
        QVERIFY2(!barShown(row), qPrintable(QString::number(row)));
    }
    saveScreenshot(QStringLiteral("Results_normalization_before_start"));
}

// A Load whose file cannot be read keeps what the user typed, and the error box says why; a
// readable file replaces it.
void tst_ResultsViews::sequenceLoadFailureKeepsTheText()
{
    if (!item(QStringLiteral("normalizationPage")))
        showNormalizationPage();
    QQuickItem* page = item(QStringLiteral("normalizationPage"));
    QVERIFY(page);
    click(kvbFindItem(page, QStringLiteral("editSequenceButton")));
    QObject* popup = page->property("sequencePopup").value<QObject*>();
    QTRY_VERIFY(popup->property("opened").toBool());
    QQuickItem* text = item(QStringLiteral("sequenceText"));
    QVERIFY(text);
    click(text);
    QTRY_VERIFY(text->hasActiveFocus());
    QTest::keyClick(m_Window, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(m_Window, '3');
    QTest::keyClick(m_Window, Qt::Key_Return);
    QTest::keyClick(m_Window, '1');
    QCOMPARE(text->property("text").toString(), QStringLiteral("3\n1"));

    m_Boxes.clear();
    m_FileAnswer = m_Folder.filePath(QStringLiteral("missing/sequence.txt"));
    click(item(QStringLiteral("sequenceLoadButton")));
    QTRY_COMPARE(m_Boxes.count(), 1);
    QCOMPARE(m_Boxes.last().Text, QStringLiteral("Could not load file"));
    QVERIFY2(m_Boxes.last().InformativeText.contains(QLatin1String("No such file or directory")),
             qPrintable(m_Boxes.last().InformativeText));
    QCOMPARE(text->property("text").toString(), QStringLiteral("3\n1"));
    QVERIFY(popup->property("opened").toBool());

    QFile file(m_Folder.filePath(QStringLiteral("sequence.txt")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("2\n1\n");
    file.close();
    m_FileAnswer = file.fileName();
    click(item(QStringLiteral("sequenceLoadButton")));
    QTRY_COMPARE(text->property("text").toString(), QStringLiteral("2\n1\n"));
    QCOMPARE(m_Boxes.count(), 1);
    m_FileAnswer.clear();
    click(item(QStringLiteral("sequenceCancelButton")));
    QTRY_VERIFY(!popup->property("opened").toBool());
}

// "Commit to PA EEPROM" tells the outcome when the unit has answered: a failed write says so
// and why, a confirmed one offers the report; the button is disabled while a write is pending,
// so one click sends one write.
void tst_ResultsViews::normalizationCommitWaitsForTheUnit()
{
    if (!item(QStringLiteral("normalizationPage")))
        showNormalizationPage();
    QQuickItem* page = item(QStringLiteral("normalizationPage"));
    QVERIFY(page);
    measureUntilValidated(page);
    if (QTest::currentTestFailed())
        return;
    // Every shown row has numbers now.
    QQuickItem* table = item(QStringLiteral("normalizationTable"));
    int checked = 0;
    for (int row = 0; row < 32; ++row)
    {
        for (const QString& name : {QStringLiteral("normFrequency"), QStringLiteral("normError")})
        {
            QQuickItem* cell = kvbFindItem(table, name + QString::number(row));
            if (!cell)
                continue;
            ++checked;
            const QString text = cell->property("text").toString();
            QVERIFY2(text != QLatin1String("--") && !text.contains(QLatin1String("nan"), Qt::CaseInsensitive)
                         && !text.startsWith(QLatin1String("-0.000")),
                     qPrintable(QStringLiteral("row %1 %2: %3").arg(row).arg(name, text)));
        }
    }
    QVERIFY(checked >= 10);
    QQuickItem* commit = kvbFindItem(page, QStringLiteral("commitEepromButton"));
    QTRY_VERIFY(commit->isEnabled());
    const auto romWrites = [] {
        int count = 0;
        for (const std::string& message : KVBSim::KVBSimBench::ReceivedMessages(kvbBenchMainUnit))
            count += message.find("MMEM:DATA ") != std::string::npos ? 1 : 0;
        return count;
    };
    const auto textsOfBoxes = [this] {
        QStringList texts;
        for (const CUtils::sMessageBoxRequest& box : m_Boxes.requests())
            texts << box.Text;
        return texts;
    };

    // The unit refuses the memory write once.
    KVBSim::KVBSimBench::SetFaults(kvbBenchMainUnit, R"({"reject": [{"pattern": "MMEM:DATA\\s", "error": -241, "times": 1}]})");
    KVBSim::KVBSimBench::ClearCommandLog(kvbBenchMainUnit);
    QSignalSpy pending(operation(), SIGNAL(EepromWritePendingChanged(bool)));
    QSignalSpy finishedSpy(operation(), SIGNAL(eepromWriteFinished(bool,QString)));
    m_Boxes.clear();
    click(commit);
    QCOMPARE(pending.count() >= 1 ? pending.first().at(0).toBool() : false, true);
    if (operation()->property("EepromWritePending").toBool())
    {
        QVERIFY(!commit->isEnabled());
        QCOMPARE(m_Boxes.count(), 0);
        // A second click while the first write is pending does nothing.
        const QPointF centre = commit->mapToScene(QPointF(commit->width() / 2, commit->height() / 2));
        QTest::mouseClick(m_Window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }
    QTRY_VERIFY2_WITH_TIMEOUT(m_Boxes.count() >= 1, qPrintable(QString::number(finishedSpy.count()) + QLatin1Char(' ') + QString::number(pending.count())), kLongWait);
    QCOMPARE(textsOfBoxes(), QStringList{QStringLiteral("Correction table not written to Prob-Array EEPROM.")});
    QVERIFY2(m_Boxes.last().InformativeText.contains(QLatin1String("Cannot write device ROM")),
             qPrintable(m_Boxes.last().InformativeText));
    QVERIFY(!operation()->property("CorrectionsCommited").toBool());
    QVERIFY(!operation()->property("EepromWritePending").toBool());
    QCOMPARE(romWrites(), 1);
    QTRY_VERIFY(commit->isEnabled());
    QVERIFY(!kvbFindItem(page, QStringLiteral("savedInPaLabel"))->isVisible());

    // Confirmed: the written message, after the confirmation.
    KVBSim::KVBSimBench::SetFaults(kvbBenchMainUnit, "{}");
    m_Boxes.clear();
    click(commit);
    if (operation()->property("EepromWritePending").toBool())
    {
        QVERIFY(!commit->isEnabled());
        QCOMPARE(m_Boxes.count(), 0);
    }
    QTRY_VERIFY_WITH_TIMEOUT(m_Boxes.count() >= 1, kLongWait);
    QCOMPARE(textsOfBoxes().first(), QStringLiteral("Correction table written to Prob-Array EEPROM."));
    QVERIFY(operation()->property("CorrectionsCommited").toBool());
    QVERIFY(kvbFindItem(page, QStringLiteral("savedInPaLabel"))->isVisible());
    QVERIFY(!commit->isEnabled());
    QCOMPARE(romWrites(), 2);
    QTest::qWait(300);
    saveScreenshot(QStringLiteral("Results_normalization_committed"));
}

int main(int argc, char** argv)
{
    if (!kvbPrepareBenchStart())
        return 2;
    // Boxes are answered, never shown; a file dialog is answered with the test's path (nothing
    // chosen while it is empty).
    CMessageBoxRecorder boxes;
    QList<CUtils::sFileDialogRequest> fileDialogs;
    QString fileAnswer;
    CUtils::setFileDialogHandler([&fileDialogs, &fileAnswer](const CUtils::sFileDialogRequest& request) {
        fileDialogs << request;
        return fileAnswer.isEmpty() ? QUrl() : QUrl::fromLocalFile(fileAnswer);
    });
    tst_ResultsViews test(boxes, fileDialogs, fileAnswer);
    return kvbRunInApplication(&test, argc, argv);
}

#include "tst_ResultsViews.moc"
