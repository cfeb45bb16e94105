/*
 * Checks the measurement results model: value slots and the objects that show them, statistics,
 * finite ranges, and the correction, error and status logic of a normalization probe. Tests with a
 * matching _data slot run once per table row, while the others build a small measurement or probe
 * and watch it through getters and signal spies. initTestCase has to come first, because it
 * creates the environment, loads the preferences and installs the QML warning handler that belongs
 * to the check in cleanup. A measurement owns the probe result objects it makes itself but not
 * those added to it, so the tests keep added objects on the stack or delete them.
 */
#include "KVBQmlWarnings.h"
#include "CApplication.h"
#include "CModelTestEnvironment.h"
#include "RecordTestData.h"
#include "results/CDataset.h"
#include "results/CMeasurement.h"
#include "results/CNormProbeResult.h"
#include "results/CProbeResult.h"
#include "results/CResult.h"
#include "results/CXmlResultsDeserializer.h"
#include "results/CXmlResultsSerializer.h"
#include "utils/CUtils.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <limits>
#include <memory>

namespace {

// Used both as input and as expected value. NaN is unequal to itself, so expectations go through
// same() or std::isnan.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// NaN matches only NaN. The tolerance is scaled by b alone, so the expected value belongs in the
// second argument.
bool same(double a, double b)
{
    // Two NaNs need this branch, because a comparison with a NaN difference is false and would
    // reject them.
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    // For b = 63.1 a difference of up to 6.31e-8 passes; below a magnitude of 1 the limit stays at
    // 1e-9.
    return std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(b));
}

// A measurement with one probe result per (probe number, frequency); frees the probe results
// with it, as the dataset that releases a measurement does.
struct sMeasurementFixture
{
    // The order of the pairs becomes the order of the slots, on which the expected probe of a tie
    // depends.
    explicit sMeasurementFixture(const QVector<QPair<int, double>>& probes)
    {
        for (const auto& probe : probes)
        {
            // Created without a parent, since adding it to the measurement does not pass on
            // ownership.
            auto* result = new CProbeResult();
            result->setProbeNumber(probe.first);
            result->setFrequency(probe.second);
            Measurement.addProbeResult(result);
        }
    }
    // A destructor body runs before the members are destroyed, so Measurement and its vector still
    // exist while the objects are deleted.
    ~sMeasurementFixture() { qDeleteAll(*Measurement.ProbeResults()); }

    CMeasurement Measurement;
};

// Hands QML a probe result of a measurement, as a page's invokable does.
class CProbeResultSource : public QObject
{
    Q_OBJECT

public:
    // Borrowed from the dataset and not cleared when that goes, so probeResult may be called only
    // while the measurement lives.
    CMeasurement* Measurement = nullptr;
    // QML takes ownership of a parentless object returned by an invokable unless its ownership was
    // set before, which is why the QML test checks the ownership of what it gets from here.
    Q_INVOKABLE QObject* probeResult(int position) const
    {
        // Without a measurement QML receives null, which the bindings of the test component turn
        // into -1.
        return Measurement ? Measurement->probeResults().value(position) : nullptr;
    }
};

} // namespace

using tProbes = QVector<QPair<int, double>>;
// QFETCH and addColumn need the type known to the meta-type system. The alias is required because
// the comma inside the template arguments would split the macro's argument.
Q_DECLARE_METATYPE(tProbes)

class tst_CResults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test calls this after each test function and, for table-driven ones, after each row, so a
    // QML warning is tied to the row that caused it.
    void cleanup() { KVB_VERIFY_NO_QML_WARNINGS(); }
    void initialValues();
    void writesSignalOnlyRealChanges();
    void statistics_data();
    void statistics();
    void timestampDrivesTheDateTime();
    void probeResultObjectsShowTheValues();
    void finiteRangesFollowEveryWriteToTheSlots();
    void qmlReadsAProbeResultOfALoadedFile();
    void correctionMakesTheProbeToBeValidatedAgain();
    void errorFollowsCorrectedAndReferenceFrequency();
    void evaluateStatus_data();
    void evaluateStatus();

private:
    // Created in initTestCase and kept as a member, so that the later tests still run inside it.
    std::unique_ptr<CModelTestEnvironment> m_Environment;
};

void tst_CResults::initTestCase()
{
    m_Environment = std::make_unique<CModelTestEnvironment>();
    // A failure here ends initTestCase, and Qt Test then runs none of the test functions.
    QVERIFY(m_Environment->isValid());
    CApplication::instance()->loadPreferences();
    kvbInstallQmlWarningHandler();
}

// Pins the state before any write: frequencies, deviation, slope and angle are NaN, whereas
// counts, indexes, the correction and the reference frequency start at 0.
void tst_CResults::initialValues()
{
    CNormProbeResult norm;
    QVERIFY(std::isnan(norm.Frequency()));
    QVERIFY(std::isnan(norm.StdDev()));
    QCOMPARE(norm.ProbeNumber(), 0);
    QCOMPARE(norm.NbValidAcquisitions(), 0);
    QVERIFY(std::isnan(norm.Slope()));
    QCOMPARE(norm.Index(), 0);
    QVERIFY(std::isnan(norm.CorrectedFrequency()));
    QCOMPARE(norm.ReferenceFrequency(), 0.0);
    // The error is NaN although the reference is 0, in line with an error of corrected frequency
    // minus reference: NaN minus 0 stays NaN.
    QVERIFY(std::isnan(norm.Error()));
    QCOMPARE(norm.Correction(), 0.0);
    QVERIFY(!norm.MeasureUpToDate());
    QCOMPARE(norm.ProbeStatus(), CNormProbeResult::KNotMeasured);

    CMeasurement measurement;
    QCOMPARE(measurement.Timestamp(), quint64(0));
    QCOMPARE(measurement.Index(), 0);
    QVERIFY(std::isnan(measurement.Angle()));
    QVERIFY(measurement.Comment().isEmpty());
    // DateTime() hands out a pointer, so the value behind it is compared. A timestamp of 0 already
    // has its matching date-time and not an invalid one.
    QCOMPARE(*measurement.DateTime(), CUtils::msecsToDateTime(0));
    QVERIFY(measurement.ProbeResults()->isEmpty());
    // The property has to give the very vector the getter returns and not a copy, because objects
    // appended to that vector become slots.
    QCOMPARE(measurement.property("ProbeResults").value<QVector<CProbeResult*>*>(), measurement.ProbeResults());
}

// The setters tried here compare with the stored value before they signal. Of the three frequency
// writes, the NaN and the first 63.5 signal and the repeated 63.5 does not, which makes 2.
void tst_CResults::writesSignalOnlyRealChanges()
{
    CProbeResult result;
    QSignalSpy frequency(&result, &CResult::FrequencyChanged);
    result.setFrequency(kNaN);  // NaN over NaN signals
    result.setFrequency(63.5);
    result.setFrequency(63.5);
    QCOMPARE(frequency.count(), 2);
    QCOMPARE(frequency.last().at(0).toDouble(), 63.5);

    QSignalSpy probe(&result, &CProbeResult::ProbeNumberChanged);
    // 0 is the initial probe number, so only the write of 4 counts.
    result.setProbeNumber(0);
    result.setProbeNumber(4);
    QCOMPARE(probe.count(), 1);

    CMeasurement measurement;
    QSignalSpy comment(&measurement, &CMeasurement::CommentChanged);
    // An empty comment over the initial empty one is no change, so only the second write signals.
    measurement.setComment(QString());
    measurement.setComment(QStringLiteral("shim 3"));
    QCOMPARE(comment.count(), 1);
}

// Each row lists the probes in slot order and then the expected results. Where no maximum or
// minimum exists, the value is NaN and the probe number 0.
void tst_CResults::statistics_data()
{
    QTest::addColumn<tProbes>("probes");
    QTest::addColumn<double>("mean");
    QTest::addColumn<double>("max");
    QTest::addColumn<int>("maxProbe");
    QTest::addColumn<double>("min");
    QTest::addColumn<int>("minProbe");
    QTest::addColumn<double>("stdDevPpm");
    QTest::addColumn<bool>("hasNan");
    QTest::addColumn<bool>("hasValid");

    // Sample deviation with the divisor n - 1 = 2: sqrt((0.01 + 0 + 0.01) / 2) = 0.1. Related to
    // the mean this is 0.1 * 1e6 / 63.1, about 1584.8 ppm.
    const double sd = std::sqrt(((63.0 - 63.1) * (63.0 - 63.1) + 0 + (63.2 - 63.1) * (63.2 - 63.1)) / 2.0);
    QTest::newRow("three probes") << tProbes{{1, 63.0}, {2, 63.1}, {3, 63.2}} << 63.1 << 63.2 << 3 << 63.0 << 1
                                  << sd * 1e6 / 63.1 << false << true;
    // Without slots neither flag is set, whereas the next row, with nothing but NaN, sets hasNan.
    // The numeric results are the same in both.
    QTest::newRow("empty") << tProbes{} << kNaN << kNaN << 0 << kNaN << 0 << kNaN << false << false;
    QTest::newRow("all nan") << tProbes{{1, kNaN}, {2, kNaN}} << kNaN << kNaN << 0 << kNaN << 0 << kNaN << true << false;
    // One value has a mean but no sample deviation, because n - 1 is 0, so NaN is expected.
    QTest::newRow("single probe") << tProbes{{7, 42.0}} << 42.0 << 42.0 << 7 << 42.0 << 7 << kNaN << false << true;
    // In a tie the earlier slot wins, here probe 3 over probe 5. The deviations from the mean
    // 191/3 are 1/3, -2/3 and 1/3, which gives sqrt((6/9) / 2), about 0.577, before the scaling to
    // ppm.
    QTest::newRow("tie on max") << tProbes{{3, 64.0}, {4, 63.0}, {5, 64.0}} << 191.0 / 3 << 64.0 << 3 << 63.0 << 4
                                << std::sqrt(((1.0 / 3) * (1.0 / 3) * 2 + (2.0 / 3) * (2.0 / 3)) / 2.0) * 1e6 / (191.0 / 3)
                                << false << true;
    // Slot order and not the probe number settles a tie: 8 stands before 2, so 8 is reported.
    QTest::newRow("tie on min") << tProbes{{8, 62.0}, {2, 62.0}, {6, 63.0}} << 187.0 / 3 << 63.0 << 6 << 62.0 << 8
                                << std::sqrt(((1.0 / 3) * (1.0 / 3) * 2 + (2.0 / 3) * (2.0 / 3)) / 2.0) * 1e6 / (187.0 / 3)
                                << false << true;
    // Mean, maximum and minimum leave the NaN out, so the mean is (63 + 65) / 2 = 64, but a single
    // NaN makes the ppm deviation NaN. Both flags are true at once.
    QTest::newRow("one nan") << tProbes{{1, 63.0}, {2, kNaN}, {3, 65.0}} << 64.0 << 65.0 << 3 << 63.0 << 1 << kNaN
                             << true << true;
    // The maximum only counts frequencies above zero; the minimum counts every number.
    QTest::newRow("not positive") << tProbes{{1, 0.0}, {2, -1.0}} << -0.5 << kNaN << 0 << -1.0 << 2
                                  << std::sqrt(0.5) * 1e6 / -0.5 << false << true;
}

void tst_CResults::statistics()
{
    QFETCH(tProbes, probes);
    QFETCH(double, mean);
    QFETCH(double, max);
    QFETCH(int, maxProbe);
    QFETCH(double, min);
    QFETCH(int, minProbe);
    QFETCH(double, stdDevPpm);
    QFETCH(bool, hasNan);
    QFETCH(bool, hasValid);

    sMeasurementFixture fixture(probes);
    const CMeasurement& measurement = fixture.Measurement;
    // No row expects -1, so a getter that leaves its output untouched fails even where 0 is
    // expected. The value is set again before the next getter for the same reason.
    int probe = -1;
    QVERIFY(same(measurement.getMeanFrequency(), mean));
    QVERIFY(same(measurement.getMaxFrequency(probe), max));
    QCOMPARE(probe, maxProbe);
    probe = -1;
    QVERIFY(same(measurement.getMinFrequency(probe), min));
    QCOMPARE(probe, minProbe);
    // The ppm value keeps the sign of the mean. For the frequencies 0 and -1 the mean is -0.5 and
    // the expected deviation about -1.414e6.
    QVERIFY2(same(measurement.getStdDevPpm(), stdDevPpm), qPrintable(QString::number(measurement.getStdDevPpm())));
    QCOMPARE(measurement.hasNanResult(), hasNan);
    QCOMPARE(measurement.hasValidResult(), hasValid);
}

// The objects of a measurement's value slots: made on request, reading and writing the slots;
// added objects keep their values when the measurement goes first; objects appended to the
// exposed vector become slots.
void tst_CResults::probeResultObjectsShowTheValues()
{
    // Held by a pointer so that the test can destroy the measurement while the added objects live
    // on.
    auto measurement = std::make_unique<CMeasurement>();
    std::vector<sProbeResultValues> values(3);
    for (int p = 0; p < 3; ++p)
    {
        values[p].ProbeNumber = p + 1;
        values[p].Frequency = 63.0 + p;
    }
    measurement->setProbeResultValues(values);
    QCOMPARE(measurement->probeResultCount(), 3);

    CProbeResult* made = measurement->probeResults().at(1);
    QCOMPARE(made->ProbeNumber(), 2);
    QCOMPARE(made->Frequency(), 64.0);
    // As a child of the measurement the made object goes with it. Asking again must return this
    // same object, or two objects would stand for one slot.
    QCOMPARE(made->parent(), measurement.get());
    QCOMPARE(measurement->probeResults().at(1), made);
    made->setStdDev(0.5);
    QCOMPARE(measurement->probeResultValuesAt(1)->StdDev, 0.5);
    // A slope set through the measurement has to signal from the slot's object too, otherwise
    // whoever listens to that object would keep showing the old slope.
    QSignalSpy slope(made, &CProbeResult::SlopeChanged);
    measurement->setProbeResultSlope(1, 2.5);
    QCOMPARE(slope.count(), 1);
    QCOMPARE(made->Slope(), 2.5);

    // Added objects, the slots moving in memory as they grow.
    CProbeResult added;
    added.setProbeNumber(4);
    added.setFrequency(66.0);
    // The object takes slot 3, the next after the three set above, and remains the property of the
    // test.
    measurement->addProbeResult(&added);
    // Slots 4 to 39 are appended to make the storage grow. Afterwards writes through the two
    // objects must still reach slots 1 and 3, which an address into the old storage would miss.
    for (int p = 5; p <= 40; ++p)
    {
        sProbeResultValues more;
        more.ProbeNumber = p;
        measurement->appendProbeResultValues(more);
    }
    auto* appended = new CProbeResult();
    appended->setProbeNumber(41);
    appended->setFrequency(67.0);
    // Appending to the vector bypasses addProbeResult, so the measurement can notice the object
    // only when it is next asked. The count of 41 is 3 set, 1 added, 36 appended as values and
    // this one.
    measurement->ProbeResults()->append(appended);
    QCOMPARE(measurement->probeResultCount(), 41);
    QCOMPARE(measurement->probeResultValuesAt(40)->Frequency, 67.0);
    made->setFrequency(70.0);
    added.setNbValidAcquisitions(9);
    QCOMPARE(measurement->probeResultValuesAt(1)->Frequency, 70.0);
    QCOMPARE(measurement->probeResultValuesAt(3)->NbValidAcquisitions, 9);
    QCOMPARE(measurement->probeResults().at(3), &added);
    int probe = 0;
    // The maximum is read from the slots, so it sees the 70.0 written through the made object into
    // slot 1, which has probe number 2.
    QCOMPARE(measurement->getMaxFrequency(probe), 70.0);
    QCOMPARE(probe, 2);

    // A made object deleted by a caller leaves its slot's values; a new object is made for it.
    delete made;
    QCOMPARE(measurement->probeResultValuesAt(1)->Frequency, 70.0);
    // The measurement has to notice the deletion, because handing out the old pointer here would
    // read freed memory.
    QCOMPARE(measurement->probeResults().at(1)->Frequency(), 70.0);

    // A QPointer turns null when its object is destroyed, which shows below that the made object
    // went with its parent.
    const QPointer<CProbeResult> madeAgain = measurement->probeResults().at(1);
    measurement.reset();
    QVERIFY(madeAgain.isNull());
    QCOMPARE(added.Frequency(), 66.0);
    // The 9 was written while the object stood for slot 3, so the values must have been handed
    // back to the object before the slots were freed.
    QCOMPARE(added.NbValidAcquisitions(), 9);
    added.setSlope(1.0);
    QCOMPARE(appended->Frequency(), 67.0);
    delete appended;
}

// The finite frequency and slope ranges a measurement keeps for the charts agree with its slots
// after every kind of write: slots set or appended, objects added or appended to the exposed
// vector, values written through a made or an added object, a slope set by the dataset.
void tst_CResults::finiteRangesFollowEveryWriteToTheSlots()
{
    CMeasurement measurement;
    // Works out both ranges afresh from the slots and compares them with what the measurement
    // reports. A failed QVERIFY2 leaves only the lambda, so the failure is recorded under its step
    // and the later steps still run.
    const auto check = [&measurement](const char* step) {
        // With the minimum starting at +infinity and the maximum at -infinity, minimum <= maximum
        // holds only once a finite value was found, so it doubles as the test for an existing
        // range.
        double frequencyMin = std::numeric_limits<double>::infinity();
        double frequencyMax = -frequencyMin;
        double slopeMin = frequencyMin;
        double slopeMax = -frequencyMin;
        for (const sProbeResultValues& value : measurement.probeResultValues())
        {
            if (std::isfinite(value.Frequency))
            {
                frequencyMin = std::min(frequencyMin, value.Frequency);
                frequencyMax = std::max(frequencyMax, value.Frequency);
            }
            if (std::isfinite(value.Slope))
            {
                slopeMin = std::min(slopeMin, value.Slope);
                slopeMax = std::max(slopeMax, value.Slope);
            }
        }
        // The -1.0 marks untouched outputs: without a finite value the call must return false and
        // write neither of them.
        double lo = -1.0;
        double hi = -1.0;
        // The limits are slot values and not calculated ones, so the comparisons below can be
        // exact.
        const bool hasFrequency = measurement.finiteFrequencyRange(lo, hi);
        QVERIFY2(hasFrequency == (frequencyMin <= frequencyMax), step);
        if (hasFrequency)
            QVERIFY2(lo == frequencyMin && hi == frequencyMax, step);
        else
            QVERIFY2(lo == -1.0 && hi == -1.0, step);
        lo = hi = -1.0;
        const bool hasSlope = measurement.finiteSlopeRange(lo, hi);
        QVERIFY2(hasSlope == (slopeMin <= slopeMax), step);
        if (hasSlope)
            QVERIFY2(lo == slopeMin && hi == slopeMax, step);
        else
            QVERIFY2(lo == -1.0 && hi == -1.0, step);
    };
    check("no slots");

    std::vector<sProbeResultValues> values(3);
    values[0].Frequency = 63.0;
    values[1].Frequency = kNaN;
    // Only slot 0 has a finite frequency, so the range is 63.0 to 63.0, and the infinity must not
    // become its maximum.
    values[2].Frequency = std::numeric_limits<double>::infinity();
    values[0].Slope = -std::numeric_limits<double>::infinity();
    measurement.setProbeResultValues(values);
    check("slots set, one finite frequency, no finite slope");

    CProbeResult* made = measurement.probeResults().at(1);
    // The 61.5 replaces a NaN and widens the frequency range to 61.5 to 63.0.
    made->setFrequency(61.5);
    check("frequency written through a made object");
    made->setSlope(0.25);
    check("slope written through a made object");
    // With 0.25 in slot 1 the slope range becomes -3.0 to 0.25.
    measurement.setProbeResultSlope(2, -3.0);
    check("slope set on a slot without an object");
    // This overwrites the 0.25 that was the upper limit, so the range becomes -3.0 to 4.0.
    measurement.setProbeResultSlope(1, 4.0);
    check("slope set through the slot's object");

    sProbeResultValues more;
    more.Frequency = 70.0;
    more.Slope = 9.0;
    measurement.appendProbeResultValues(more);
    check("slot appended");

    CProbeResult added;
    added.setFrequency(50.0);
    measurement.addProbeResult(&added);
    check("object added");
    // The slot held the minimum of 50.0. Raising it to 80.0 must bring the lower limit back to
    // 61.5 as well as lift the upper one, so a range that is merely widened on each write fails
    // here.
    added.setFrequency(80.0);
    check("frequency written through an added object");

    auto* appended = new CProbeResult();
    appended->setFrequency(40.0);
    appended->setSlope(-7.0);
    measurement.ProbeResults()->append(appended);
    check("object appended to the exposed vector");
    // The same for slopes: the minimum of -7.0 disappears, so the lower limit returns to -3.0
    // while 12.0 becomes the upper one.
    appended->setSlope(12.0);
    check("slope written through an appended object");

    // Replacing the slots must drop the old limits and also cut the tie to the objects that stood
    // for the old slots.
    measurement.setProbeResultValues(std::vector<sProbeResultValues>(2));
    check("slots replaced by empty ones");
    // The replaced slots' objects are let go: writing to them changes nothing here.
    added.setFrequency(1.0);
    appended->setSlope(-100.0);
    check("objects let go written");
    delete appended;
}

// A probe result of a loaded file shown in QML: made on request with C++ ownership, kept through
// garbage collections while shown, and gone (QML seeing null) with its measurement.
void tst_CResults::qmlReadsAProbeResultOfALoadedFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("shown.vxr.xml"));
    {
        // The block destroys the written dataset before the file is read, so the values checked
        // below can come only from the file.
        CDataset written(VQL::CInstrumentCatalog::kRQ7310);
        RecordTestData::fillDataset(&written, 3, {2, 5, 9}, 0, QStringLiteral("Drift"));
        QVERIFY(CXmlResultsSerializer().saveToFile(&written, path, CXmlResultsSerializer::sourceText()));
    }
    auto loaded = std::make_unique<CDataset>(VQL::CInstrumentCatalog::kRQ7310);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    CXmlResultsDeserializer reader;
    QVERIFY(reader.deserialize(&file, loaded.get()));
    // Pins the way the file was read, so that the test cannot pass by another reading path
    // unnoticed.
    QVERIFY(reader.lastReadWasFast());
    CMeasurement* measurement = loaded->Measurements()->at(1);

    CProbeResultSource source;
    source.Measurement = measurement;
    // Declared after source and before root: locals go in reverse order, so the root object is
    // destroyed first, then the engine, and last the source its bindings call.
    QQmlEngine engine;
    engine.rootContext()->setContextProperty(QStringLiteral("source"), &source);
    QQmlComponent component(&engine);
    // The bindings test shown before reading from it. Once the object is gone they fall back to -1
    // instead of reading a property of null, which would log a QML warning.
    component.setData("import QtQml 2.15\n"
                      "QtObject {\n"
                      "    property QtObject shown: source.probeResult(2)\n"
                      "    property real frequency: shown ? shown.Frequency : -1\n"
                      "    property int probe: shown ? shown.ProbeNumber : -1\n"
                      "    function collectOthers() { for (var i = 0; i < 3; ++i) source.probeResult(i) }\n"
                      "}\n",
                      QUrl(QStringLiteral("file:///tst_CResults/ProbeResult.qml")));
    std::unique_ptr<QObject> root(component.create());
    QVERIFY2(root, qPrintable(component.errorString()));

    const QPointer<CProbeResult> shown = measurement->probeResults().at(2);
    QCOMPARE(root->property("shown").value<QObject*>(), shown.data());
    // With C++ ownership the garbage collector leaves the object alone, even when QML no longer
    // refers to it.
    QCOMPARE(QQmlEngine::objectOwnership(shown.data()), QQmlEngine::CppOwnership);
    QCOMPARE(root->property("probe").toInt(), 9);
    // Slot 2 holds probe 9, whose 63.890001 has been through writing and reading the file.
    QCOMPARE(root->property("frequency").toDouble(), 63.8 + 9 * 0.01 + 1e-6);

    // Objects QML was handed and no longer refers to stay the measurement's.
    const QPointer<CProbeResult> first = measurement->probeResults().at(0);
    // Each pass hands an object to QML and drops it at once, which leaves the collector something
    // to try.
    QMetaObject::invokeMethod(root.get(), "collectOthers");
    engine.collectGarbage();
    // The collector may destroy an object through deleteLater. No event loop runs here, so pending
    // deletions are carried out by hand, otherwise a wrongly deleted object would still look
    // alive.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!shown.isNull());
    QVERIFY(!first.isNull());

    shown->setFrequency(70.0);
    // The binding follows only because the write signals the change, and the same write has to
    // arrive in the slot.
    QCOMPARE(root->property("frequency").toDouble(), 70.0);
    QCOMPARE(measurement->probeResultValuesAt(2)->Frequency, 70.0);

    // The dataset goes while QML still shows one of its objects.
    loaded.reset();
    QVERIFY(shown.isNull());
    QVERIFY(first.isNull());
    // A QML property that refers to a destroyed QObject reads as null, and the bindings that
    // depend on it give -1.
    QCOMPARE(root->property("shown").value<QObject*>(), nullptr);
    QCOMPARE(root->property("probe").toInt(), -1);
}

void tst_CResults::timestampDrivesTheDateTime()
{
    CMeasurement measurement;
    QSignalSpy dateTimeChanged(&measurement, &CMeasurement::DateTimeChanged);
    QSignalSpy timestampChanged(&measurement, &CMeasurement::TimestampChanged);
    // The address is kept to verify that no write below replaces the QDateTime, since holders of
    // the pointer would then be left with the old one.
    QDateTime* own = measurement.DateTime();

    const quint64 msecs = 1556892309000ULL;  // a wall-clock count
    measurement.setTimestamp(msecs);
    QCOMPARE(timestampChanged.count(), 1);
    // setTimestamp rewrites the date-time in place without DateTimeChanged, so a listener has to
    // follow TimestampChanged as well.
    QCOMPARE(dateTimeChanged.count(), 0);
    QCOMPARE(measurement.DateTime(), own);
    QCOMPARE(*measurement.DateTime(), CUtils::msecsToDateTime(msecs));

    // Writing the date-time copies it and always signals, with the given pointer.
    QDateTime other = CUtils::msecsToDateTime(5000);
    measurement.setDateTime(&other);
    measurement.setDateTime(&other);
    QCOMPARE(dateTimeChanged.count(), 2);
    // The signal carries the caller's pointer and not the measurement's own, so a receiver may not
    // rely on it beyond the life of the caller's object.
    QCOMPARE(dateTimeChanged.last().at(0).value<QDateTime*>(), &other);
    QCOMPARE(*measurement.DateTime(), other);
    QCOMPARE(measurement.DateTime(), own);
    // The link goes one way: writing the date-time leaves the timestamp at its old count.
    QCOMPARE(measurement.Timestamp(), msecs);
}

void tst_CResults::correctionMakesTheProbeToBeValidatedAgain()
{
    CNormProbeResult probe;
    probe.setFrequency(63.0);
    probe.setReferenceFrequency(63.0005);
    // Starting from an up-to-date, validated probe makes both resets visible.
    probe.setMeasureUpToDate(true);
    probe.setProbeStatus(CNormProbeResult::KValidated);

    QSignalSpy status(&probe, &CNormProbeResult::ProbeStatusChanged);
    QSignalSpy upToDate(&probe, &CNormProbeResult::MeasureUpToDateChanged);
    QSignalSpy corrected(&probe, &CNormProbeResult::CorrectedFrequencyChanged);
    QSignalSpy error(&probe, &CNormProbeResult::ErrorChanged);

    // One write has four effects, each signalled once: the corrected frequency becomes 63.0 +
    // 0.0004 = 63.0004, the error 63.0004 - 63.0005 = -0.0001, the status goes back to
    // KToBeValidated and the up-to-date flag is cleared.
    probe.setCorrection(0.0004);
    QVERIFY(same(probe.CorrectedFrequency(), 63.0004));
    QVERIFY(same(probe.Error(), 63.0004 - 63.0005));
    QCOMPARE(probe.ProbeStatus(), CNormProbeResult::KToBeValidated);
    QVERIFY(!probe.MeasureUpToDate());
    QCOMPARE(status.count(), 1);
    QCOMPARE(upToDate.count(), 1);
    QCOMPARE(corrected.count(), 1);
    QCOMPARE(error.count(), 1);

    // The same correction again changes nothing.
    probe.setCorrection(0.0004);
    QCOMPARE(status.count(), 1);
    QCOMPARE(corrected.count(), 1);
}

void tst_CResults::errorFollowsCorrectedAndReferenceFrequency()
{
    CNormProbeResult probe;
    QSignalSpy error(&probe, &CNormProbeResult::ErrorChanged);
    // The reference is still 0, so the error equals the corrected frequency. With the reference at
    // 9.5 it becomes 10.0 - 9.5 = 0.5, and each of the two writes signals once.
    probe.setCorrectedFrequency(10.0);
    QCOMPARE(probe.Error(), 10.0);
    probe.setReferenceFrequency(9.5);
    QCOMPARE(probe.Error(), 0.5);
    QCOMPARE(error.count(), 2);

    // A NaN correction makes the error NaN, signalled every time.
    probe.setCorrection(kNaN);
    QVERIFY(std::isnan(probe.CorrectedFrequency()));
    QVERIFY(std::isnan(probe.Error()));
    const int before = error.count();
    // The error was NaN and stays NaN, yet it signals, because NaN differs from itself when old
    // and new are compared.
    probe.setReferenceFrequency(9.0);
    QVERIFY(std::isnan(probe.Error()));
    QCOMPARE(error.count(), before + 1);
}

// The rows fit a tolerance in ppm: 0.00005 off 100 is 0.5 ppm and within 1.0, while 0.0002 off 100
// is 2 ppm and beyond it.
void tst_CResults::evaluateStatus_data()
{
    QTest::addColumn<int>("initialStatus");
    QTest::addColumn<double>("frequency");
    QTest::addColumn<bool>("upToDate");
    QTest::addColumn<double>("correction");
    QTest::addColumn<double>("reference");
    QTest::addColumn<double>("tolerance");
    QTest::addColumn<int>("expected");

    const int toBeValidated = CNormProbeResult::KToBeValidated;
    // An unmeasured probe keeps its status even though its error of 0 would pass.
    QTest::newRow("not measured stays") << int(CNormProbeResult::KNotMeasured) << 63.0 << true << 0.0 << 63.0 << 1.0
                                        << int(CNormProbeResult::KNotMeasured);
    QTest::newRow("within") << toBeValidated << 100.0 << true << 0.0 << 100.00005 << 1.0 << int(CNormProbeResult::KValidated);
    // The limit itself still passes: an error of 0 with a tolerance of 0 validates.
    QTest::newRow("at the tolerance") << toBeValidated << 100.0 << true << 0.0 << 100.0 << 0.0
                                      << int(CNormProbeResult::KValidated);
    QTest::newRow("beyond") << toBeValidated << 100.0 << true << 0.0 << 100.0002 << 1.0
                            << int(CNormProbeResult::KOutOfTolerance);
    // Here the error has the opposite sign, so its magnitude must decide, and an earlier
    // validation is withdrawn.
    QTest::newRow("beyond below") << int(CNormProbeResult::KValidated) << 100.0002 << true << 0.0 << 100.0 << 1.0
                                  << int(CNormProbeResult::KOutOfTolerance);
    QTest::newRow("frequency nan") << int(CNormProbeResult::KValidated) << kNaN << true << 0.0 << 100.0 << 1.0
                                   << toBeValidated;
    // A stale measurement says nothing about the tolerance, so the probe goes back to
    // KToBeValidated although its error is 0.
    QTest::newRow("stale measurement") << int(CNormProbeResult::KValidated) << 100.0 << false << 0.0 << 100.0 << 1.0
                                       << toBeValidated;
    // No valid comparison: never validated.
    QTest::newRow("error nan") << int(CNormProbeResult::KValidated) << 100.0 << true << kNaN << 100.0 << 1.0
                               << toBeValidated;
    // Comparisons with NaN are false, so a check that asks only whether the error is too large
    // would leave this probe validated.
    QTest::newRow("reference nan") << int(CNormProbeResult::KValidated) << 100.0 << true << 0.0 << kNaN << 1.0
                                   << toBeValidated;
}

void tst_CResults::evaluateStatus()
{
    QFETCH(int, initialStatus);
    QFETCH(double, frequency);
    QFETCH(bool, upToDate);
    QFETCH(double, correction);
    QFETCH(double, reference);
    QFETCH(double, tolerance);
    QFETCH(int, expected);

    CNormProbeResult probe;
    probe.setFrequency(frequency);
    probe.setCorrection(correction);
    // A correction of 0.0 equals the initial one and makes setCorrection change nothing, so the
    // corrected frequency is written directly.
    probe.setCorrectedFrequency(frequency + correction);
    probe.setReferenceFrequency(reference);
    // Flag and status are written after the correction, because a changed correction clears the
    // flag and resets the status, which would undo the row's values.
    probe.setMeasureUpToDate(upToDate);
    probe.setProbeStatus(CNormProbeResult::eProbeStatus(initialStatus));

    // Created after the setup, so that it counts only what evaluateStatus signals.
    QSignalSpy status(&probe, &CNormProbeResult::ProbeStatusChanged);
    probe.evaluateStatus(reference, tolerance);
    QCOMPARE(int(probe.ProbeStatus()), expected);
    QCOMPARE(status.count(), expected == initialStatus ? 0 : 1);
}

// Runs the tests with a QCoreApplication. The moc file is included below because the classes with
// Q_OBJECT are defined in this source file.
QTEST_GUILESS_MAIN(tst_CResults)
#include "tst_CResults.moc"
