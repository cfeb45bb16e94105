/*
 * Checks a dataset on hand-made measurements: the slopes over a moving window, their reset, the
 * elapsed time, the sharing of measurements between datasets, and the accept and finish decisions
 * of CDurationParameters. No instrument or operation takes part; each test appends measurements
 * with chosen time stamps in milliseconds and reads the results back. Slopes are in ppm per hour,
 * and NaN stands for a slope that was not or could not be calculated. A measurement may be held by
 * several datasets and is deleted when the last one lets it go.
 */
#include "CLogRecorder.h"
#include "ModelTestEnvironment.h"

#include "parameters/CDurationParameters.h"
#include "results/CDataset.h"
#include "results/CMeasurement.h"
#include "results/CProbeResult.h"

#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr quint64 kHour = 3600000;

// The dataset's warnings and debug messages.
class CLogCapture : public CLogRecorder
{
public:
    // The test environment switches off the debug messages of the program's categories, so the one
    // for datasets is switched on again here; without it the log checks for debug messages would
    // find nothing.
    CLogCapture() : CLogRecorder(QStringLiteral("KVBGUI.Model.Results.CDataset.debug=true")) {}
};

// A measurement at the time stamp with one probe result per frequency (probes numbered 1..n).
CMeasurement* makeMeasurement(quint64 timestamp, const QVector<double>& frequencies)
{
    // The result belongs to nobody yet: append it to a dataset or pass it to destroyMeasurement.
    // Its slopes are not set and read as NaN until a calculation fills them.
    auto* measurement = new CMeasurement();
    measurement->setTimestamp(timestamp);
    for (int i = 0; i < frequencies.size(); ++i)
    {
        auto* result = new CProbeResult();
        result->setProbeNumber(i + 1);
        result->setFrequency(frequencies[i]);
        measurement->addProbeResult(result);
    }
    return measurement;
}

double slopeAt(const CDataset& dataset, int measurement, int probe)
{
    // Both indexes count from 0, whereas the start index of calculateSlope counts from 1: start
    // index 10 is measurement 9 here.
    return dataset.Measurements()->at(measurement)->probeResults().at(probe)->Slope();
}

// A drift of exactly `ppmPerHour` ppm of f0 per hour, one measurement per minute from `origin`.
void fillDrift(CDataset& dataset, int count, quint64 origin, double f0, double ppmPerHour, int probes = 2)
{
    for (int i = 0; i < count; ++i)
    {
        // Measurements are one minute apart, so the index divided by 60 is the time in hours. At
        // index 0 the drift is zero, which makes the first frequency the exact base of the slope.
        const double hours = i / 60.0;
        QVector<double> frequencies;
        // Each further probe starts 1 % of f0 higher and drifts in proportion to its own base, so
        // all probes must show the same ppm value.
        for (int p = 0; p < probes; ++p)
            frequencies << f0 * (1.0 + p * 0.01) * (1.0 + ppmPerHour * 1e-6 * hours);
        dataset.appendMeasurement(makeMeasurement(origin + static_cast<quint64>(i) * 60000, frequencies));
    }
}

} // namespace

// Each test makes its own datasets, but the user preferences are common to all of them, and
// clearRules leaves a changed central frequency there.
class tst_CDataset : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { initModelTestEnvironment(); }

    void driftOfOnePpmPerHour_data()
    {
        // The same drift must come out wherever the time axis starts. Squares of absolute time
        // stamps near 1.8e12 are about 3e24, far beyond the 2^53 up to which a double holds every
        // integer, so a calculation on raw time stamps would lose the small differences between
        // minutes.
        QTest::addColumn<quint64>("origin");
        QTest::newRow("epoch") << quint64(0);
        QTest::newRow("2026") << quint64(1797552000000ULL);
        QTest::newRow("far future") << quint64(4102444800000ULL * 10);
    }
    void driftOfOnePpmPerHour()
    {
        QFETCH(quint64, origin);
        CDataset dataset(VQL::CInstrumentCatalog::kRQ7310);
        fillDrift(dataset, 30, origin, 63.86, 1.0);
        // A window of 10, starting at the 10th measurement and going on to the last. Indexes 0 to
        // 8 have no full window behind them and keep NaN; index 9 is the first with a slope.
        dataset.calculateSlope(10, 10);
        for (int j = 0; j < 30; ++j)
        {
            for (int p = 0; p < 2; ++p)
            {
                // Each probe's slope is relative to its own first frequency.
                const double expected = j < 9 ? kNaN : 1.0;
                const double slope = slopeAt(dataset, j, p);
                if (std::isnan(expected))
                    QVERIFY2(std::isnan(slope), qPrintable(QString("index %1").arg(j + 1)));
                else
                    QVERIFY2(std::abs(slope - expected) < 1e-6, qPrintable(QString("index %1: %2").arg(j + 1).arg(slope)));
            }
        }
    }

    void incrementalSlopesMatchTheWholeDataset()
    {
        // As a drift run computes them: the new measurement alone, once the window is full.
        CDataset whole(VQL::CInstrumentCatalog::kRQ7310);
        fillDrift(whole, 20, 1797552000000ULL, 42.0, 3.0, 3);
        whole.calculateSlope(5, 5);
        CDataset incremental(VQL::CInstrumentCatalog::kRQ7310);
        for (int i = 0; i < 20; ++i)
        {
            // Rebuilt in each pass just to obtain measurement number i + 1 as its last one. That
            // measurement is then shared, so it survives when this temporary dataset goes out of
            // scope.
            CDataset one(VQL::CInstrumentCatalog::kRQ7310);
            fillDrift(one, i + 1, 1797552000000ULL, 42.0, 3.0, 3);
            incremental.appendMeasurement(one.Measurements()->last());
            // The start index is the newest measurement, so each call calculates one slope per
            // probe and leaves the earlier ones alone.
            if (i + 1 >= 5)
                incremental.calculateSlope(5, i + 1);
        }
        for (int j = 0; j < 20; ++j)
            for (int p = 0; p < 3; ++p)
            {
                const double a = slopeAt(whole, j, p);
                const double b = slopeAt(incremental, j, p);
                // Both ways must agree on where a slope exists as well as on its value. The first
                // four measurements have none in either dataset.
                QVERIFY(std::isnan(a) == std::isnan(b));
                if (!std::isnan(a))
                    QVERIFY(std::abs(a - 3.0) < 1e-6 && std::abs(a - b) < 1e-9);
            }
    }

    void slopeFromTheFirstMeasurementsFrequency()
    {
        // The slope is relative to the first measurement of the dataset, not of the window: a
        // rise of 10 MHz per hour is 100000 ppm/h of 100 MHz, but only 90909 ppm/h of the
        // window's first frequency, 110 MHz.
        CDataset dataset(VQL::CInstrumentCatalog::kRQ7310);
        for (int i = 0; i < 3; ++i)
            dataset.appendMeasurement(makeMeasurement(static_cast<quint64>(i) * kHour, {100.0 + 10.0 * i}));
        // Start index 3 with a window of two: only the points at 110 and 120 MHz enter the fit,
        // while the division uses the 100 MHz of the first measurement.
        dataset.calculateSlope(2, 3);
        QVERIFY2(std::abs(slopeAt(dataset, 2, 0) - 1e5) < 1e-4, qPrintable(QString::number(slopeAt(dataset, 2, 0))));
        // Index 1 would have a full window of its own, but it lies before the start index and is
        // left untouched.
        QVERIFY(std::isnan(slopeAt(dataset, 1, 0)));
    }

    void windowAndStartIndex()
    {
        CDataset dataset(VQL::CInstrumentCatalog::kRQ7310);
        // Measurements 1..15 are flat, 16..25 rise by 1 ppm per hour: only a window of
        // 16..25 sees exactly 1 ppm per hour at measurement 25.
        for (int i = 0; i < 25; ++i)
        {
            const double hours = i / 60.0;
            // The ramp begins from the flat value: at index 15 the bracket is one minute, and at
            // index 24 it is ten.
            const double f = i < 15 ? 50.0 : 50.0 * (1.0 + 1e-6 * (hours - 14 / 60.0));
            dataset.appendMeasurement(makeMeasurement(static_cast<quint64>(i) * 60000, {f}));
        }
        // The start index is the last measurement, so only index 24 may get a slope; its window
        // covers indexes 15 to 24.
        dataset.calculateSlope(10, 25);
        QVERIFY(std::abs(slopeAt(dataset, 24, 0) - 1.0) < 1e-6);
        for (int j = 0; j < 24; ++j)
            QVERIFY(std::isnan(slopeAt(dataset, j, 0)));

        CLogCapture log;
        // Clears the slope found above, so that the loop after the bad calls can show that none of
        // them wrote anything.
        dataset.resetSlopes(true, 0);
        // A start index of 9 cannot have a window of 10 behind it, so the call is refused with a
        // warning.
        dataset.calculateSlope(10, 9);
        QVERIFY(log.contains("Invalid starting index: "));
        dataset.calculateSlope(10);
        // One point does not define a line, so a window of one is turned down before any slope is
        // written.
        dataset.calculateSlope(1, 5);
        QVERIFY(log.contains("Cannot calculate slope with nSample= 1"));
        // One past the 25 measurements: nothing is calculated, and nothing is read beyond the end.
        dataset.calculateSlope(10, 26);
        for (int j = 0; j < 25; ++j)
            QVERIFY(std::isnan(slopeAt(dataset, j, 0)));

        // An empty dataset has no first frequency to relate a slope to; it is reported on its own.
        CDataset empty(VQL::CInstrumentCatalog::kRQ7310);
        empty.calculateSlope(2, 2);
        QVERIFY(log.contains("Cannot calculate slope from empty measurement vector."));
    }

    void nanFrequenciesInTheWindow()
    {
        CDataset dataset(VQL::CInstrumentCatalog::kRQ7310);
        // Three probes with three cases. The first rises by 0.00001 MHz per hour on 10 MHz, which
        // is 1 ppm per hour. The second has a single valid value in the window, and the third does
        // not move.
        dataset.appendMeasurement(makeMeasurement(0, {10.0, kNaN, 30.0}));
        dataset.appendMeasurement(makeMeasurement(kHour, {10.00001, kNaN, 30.0}));
        dataset.appendMeasurement(makeMeasurement(2 * kHour, {10.00002, 20.0, 30.0}));
        CLogCapture log;
        dataset.calculateSlope(3, 3);
        QVERIFY(std::abs(slopeAt(dataset, 2, 0) - 1.0) < 1e-6);
        // One valid point is too few for a line, so this probe gets no slope and a message, while
        // the probes beside it are still calculated.
        QVERIFY(std::isnan(slopeAt(dataset, 2, 1)));
        // A steady frequency gives a true zero, which must stay distinct from the NaN of a missing
        // slope.
        QCOMPARE(slopeAt(dataset, 2, 2), 0.0);
        QVERIFY(log.contains("Not enough valid measurement for slope calculation."));
    }

    void equalTimeStampsGiveNoSlope()
    {
        CDataset dataset(VQL::CInstrumentCatalog::kRQ7310);
        dataset.appendMeasurement(makeMeasurement(5000, {10.0}));
        // The frequency changes but the time does not, so the fit has no spread in time to divide
        // by. The result has to be NaN and not infinity.
        dataset.appendMeasurement(makeMeasurement(5000, {10.1}));
        CLogCapture log;
        dataset.calculateSlope(2, 2);
        QVERIFY(std::isnan(slopeAt(dataset, 1, 0)));
        QVERIFY(log.contains("Infinite slope."));
    }

    void linearSlopeErrors()
    {
        CLogCapture log;
        // Vectors of different lengths cannot be paired, so the result is NaN and a message, as it
        // is for a single point.
        QVERIFY(std::isnan(CDataset::calculateLinearSlope({1, 2}, {1})));
        QVERIFY(log.contains("Cannot calculate slope from vectors of inequal lengths."));
        QVERIFY(std::isnan(CDataset::calculateLinearSlope({1}, {1})));
        QVERIFY(log.contains("Cannot calculate slope. Need more than one valide value."));
        // The first vector is the time axis and the second the values: y = 2x + 1 gives 2, where
        // swapped arguments would give 0.5.
        QCOMPARE(CDataset::calculateLinearSlope({0, 1, 2}, {1, 3, 5}), 2.0);
    }

    void measurementWithoutProbesInTheWindow()
    {
        CDataset dataset(VQL::CInstrumentCatalog::kRQ7310);
        dataset.appendMeasurement(makeMeasurement(0, {10.0, 20.0}));
        dataset.appendMeasurement(makeMeasurement(kHour, {}));
        dataset.appendMeasurement(makeMeasurement(2 * kHour, {10.00002, 20.0}));
        dataset.appendMeasurement(makeMeasurement(3 * kHour, {10.00003}));
        // The first probe's window at index 2 holds two usable points, 10.0 at 0 h and 10.00002 at
        // 2 h: 0.00001 MHz per hour, or 1 ppm. At index 3 the points at 2 h and 3 h remain, still
        // measured against the first 10.0 MHz.
        dataset.calculateSlope(3, 3);
        QVERIFY(std::abs(slopeAt(dataset, 2, 0) - 1.0) < 1e-6);
        // The second probe has equal values on both sides of the empty measurement, so its slope
        // is zero.
        QCOMPARE(slopeAt(dataset, 2, 1), 0.0);
        QVERIFY(std::abs(slopeAt(dataset, 3, 0) - 1.0) < 1e-6);
        // The short measurements are skipped, never read past their end.
        dataset.resetSlopes(true, 0);
        QVERIFY(std::isnan(slopeAt(dataset, 0, 0)));
        // An absent probe reads as a NaN frequency, and as a null result in the next check;
        // callers of probeResultAt must test for null.
        QVERIFY(std::isnan(CDataset::frequencyAt(dataset.Measurements()->at(1), 0)));
        QVERIFY(CDataset::probeResultAt(dataset.Measurements()->at(3), 1) == nullptr);
        // Two probes, although one later measurement has none and another has only one.
        QCOMPARE(dataset.probeCount(), 2);
    }

    void resetSlopesRange_data()
    {
        QTest::addColumn<bool>("all");
        QTest::addColumn<int>("lastIndex");
        QTest::addColumn<int>("reset");
        // lastIndex counts from 0 and is included, so 1 resets two measurements. A value past the
        // end stops at the last measurement, a negative one resets nothing, and "all" overrides
        // the index.
        QTest::newRow("beyond the end") << false << 4 << 3;
        QTest::newRow("first two") << false << 1 << 2;
        QTest::newRow("negative") << false << -3 << 0;
        QTest::newRow("all") << true << 0 << 3;
    }
    void resetSlopesRange()
    {
        QFETCH(bool, all);
        QFETCH(int, lastIndex);
        QFETCH(int, reset);
        CDataset dataset(VQL::CInstrumentCatalog::kRQ7310);
        for (int i = 0; i < 3; ++i)
        {
            dataset.appendMeasurement(makeMeasurement(i, {1.0, 2.0}));
            // Gives each probe a finite slope first, so that NaN afterwards can only come from the
            // reset.
            for (CProbeResult* result : dataset.Measurements()->last()->probeResults())
                result->setSlope(5.0);
        }
        QSignalSpy spy(dataset.Measurements()->at(0)->probeResults().at(0), &CProbeResult::SlopeChanged);
        dataset.resetSlopes(all, lastIndex);
        for (int i = 0; i < 3; ++i)
            for (int p = 0; p < 2; ++p)
                QCOMPARE(std::isnan(slopeAt(dataset, i, p)), i < reset);
        // The first probe reports its change once if its measurement was in the reset range, and
        // not at all otherwise.
        QCOMPARE(spy.count(), reset > 0 ? 1 : 0);
    }

    void elapsedHours_data()
    {
        QTest::addColumn<QVector<quint64>>("timestamps");
        QTest::addColumn<double>("hours");
        QTest::newRow("none") << QVector<quint64>{} << 0.0;
        QTest::newRow("one") << QVector<quint64>{1000} << 0.0;
        // Only the first and last time stamps count; the one between them has no effect.
        QTest::newRow("30 hours") << QVector<quint64>{1000, 5000, 1000 + 30 * kHour} << 30.0;
        // 1800999 ms is cut to 1800 whole seconds, which is exactly half an hour.
        QTest::newRow("whole seconds") << QVector<quint64>{0, 1800999} << 0.5;
        // The last time stamp is before the first. The time stamps are unsigned, so a plain
        // difference would wrap to a huge value; the result must be 0.
        QTest::newRow("clock set back") << QVector<quint64>{10 * kHour, 5 * kHour} << 0.0;
    }
    void elapsedHours()
    {
        QFETCH(QVector<quint64>, timestamps);
        QFETCH(double, hours);
        CDataset dataset(VQL::CInstrumentCatalog::kRQ7310);
        for (quint64 t : timestamps)
            dataset.appendMeasurement(makeMeasurement(t, {1.0}));
        QCOMPARE(dataset.getElapsedHours(), hours);
    }

    void copyFromSharesMeasurements()
    {
        auto loaded = std::make_unique<CDataset>(VQL::CInstrumentCatalog::kRQ7310);
        loaded->setScenario("Drift");
        loaded->setComment("loaded");
        loaded->setMeasurementDate("2026-12-18T10:00:00");
        loaded->setFieldUnit(CUnit::TESLA);
        loaded->DriftParameters()->setSlopeCalculationSamples(7);
        loaded->InstrumentProperties()->setMUSerialNum("1234");
        loaded->RangeParameters()->setAveraging(9);
        loaded->appendMeasurement(makeMeasurement(10, {1.0}));
        loaded->appendMeasurement(makeMeasurement(20, {2.0}));

        CDataset dataset(VQL::CInstrumentCatalog::kRQ7310);
        // Present before the copy, to show that copyFrom appends to the measurements already held
        // and does not replace them.
        CMeasurement* own = makeMeasurement(1, {0.5});
        dataset.appendMeasurement(own);
        QSignalSpy drift(&dataset, &CDataset::DriftParametersChanged);
        QSignalSpy instrument(&dataset, &CDataset::InstrumentPropertiesChanged);
        QCOMPARE(dataset.copyFrom(loaded.get()), &dataset);
        QCOMPARE(drift.count(), 1);
        // The signal carries the parameter object of the source, although the copy keeps an object
        // of its own, as the last check of this block shows. A receiver should not keep that
        // pointer longer than the source lives.
        QCOMPARE(drift.at(0).at(0).value<CDriftParameters*>(), loaded->DriftParameters());
        QCOMPARE(instrument.count(), 1);
        QCOMPARE(dataset.Measurements()->size(), 3);
        QCOMPARE(dataset.Measurements()->at(0), own);
        // The same object and not a duplicate: a change made to the measurement through one
        // dataset is seen in the other.
        QCOMPARE(dataset.Measurements()->at(1), loaded->Measurements()->at(0));
        QCOMPARE(dataset.Scenario(), QString("Drift"));
        QCOMPARE(dataset.Comment(), QString("loaded"));
        QCOMPARE(dataset.FieldUnit(), CUnit::TESLA);
        QCOMPARE(dataset.DriftParameters()->SlopeCalculationSamples(), 7);
        QCOMPARE(dataset.RangeParameters()->Averaging(), 9);
        QCOMPARE(dataset.InstrumentProperties()->MUSerialNum(), QString("1234"));
        QVERIFY(dataset.DriftParameters() != loaded->DriftParameters());

        // The loaded dataset goes; the shared measurements stay with the copy.
        QPointer<CMeasurement> shared = dataset.Measurements()->at(2);
        loaded.reset();
        QVERIFY(!shared.isNull());
        QCOMPARE(shared->probeResults().at(0)->Frequency(), 2.0);
        QVERIFY(CDataset::isHeld(shared));

        // Clearing releases the last reference.
        QPointer<CMeasurement> first = own;
        // By now this dataset is the only holder of both, so clearing it deletes them.
        dataset.clear();
        QVERIFY(shared.isNull());
        QVERIFY(first.isNull());
    }

    void sharedMeasurementOutlivesEitherDataset()
    {
        QPointer<CMeasurement> measurement;
        {
            CDataset a(VQL::CInstrumentCatalog::kRQ7310);
            measurement = makeMeasurement(1, {1.0});
            a.appendMeasurement(measurement);
            {
                CDataset b(VQL::CInstrumentCatalog::kRQ7310);
                b.copyFrom(&a);
                // The other dataset still holds the measurement, so clearing the first one does
                // not delete it. Leaving the inner scope destroys the last holder and the
                // measurement with it.
                a.clear();
                QVERIFY(!measurement.isNull());
            }
            QVERIFY(measurement.isNull());
        }
        // A measurement nobody holds is deleted by destroyMeasurement, a held one is not.
        CDataset holder(VQL::CInstrumentCatalog::kRQ7310);
        QPointer<CMeasurement> held = makeMeasurement(1, {1.0});
        holder.appendMeasurement(held);
        // This call is harmless for a measurement in a dataset, so code that has received one can
        // call it without knowing whether it was kept.
        CDataset::destroyMeasurement(held);
        QVERIFY(!held.isNull());
        QPointer<CMeasurement> loose = makeMeasurement(1, {1.0});
        CDataset::destroyMeasurement(loose);
        QVERIFY(loose.isNull());
    }

    void replaceMeasurement()
    {
        CDataset dataset(VQL::CInstrumentCatalog::kRQ7310);
        QPointer<CMeasurement> placeholder = makeMeasurement(0, {kNaN});
        dataset.appendMeasurement(placeholder);
        CMeasurement* measured = makeMeasurement(1, {3.0});
        // Index 1 is past the only entry. The call returns false and does not take the
        // measurement, which is still usable for the next call.
        QVERIFY(!dataset.replaceMeasurement(1, measured));
        QVERIFY(dataset.replaceMeasurement(0, measured));
        // No other dataset held the replaced measurement, so it is deleted at once.
        QVERIFY(placeholder.isNull());
        QCOMPARE(dataset.Measurements()->at(0), measured);
    }

    void clearRules()
    {
        CUserPreferences* prefs = testUserPreferences();
        // A known value in the preferences, to show later that clearing the dataset does not
        // overwrite it.
        prefs->setFcentral(71.0);
        CDataset dataset(VQL::CInstrumentCatalog::kKVB5130);
        dataset.setComment("c");
        dataset.setScenario("Advanced");
        dataset.setMeasurementDate("2026-01-01T00:00:00");
        dataset.setFieldUnit(CUnit::TESLA);
        dataset.DriftParameters()->setSlopeCalculationSamples(4);
        dataset.DurationParameters()->setMeasurementCount(99);
        dataset.PositionsParameters()->setPositionsCount(6);
        dataset.ProbeParameters()->setUseProbeArray(false);
        dataset.InstrumentProperties()->setMUModel("KVB5130");
        dataset.appendMeasurement(makeMeasurement(1, {1.0}));

        // Clearing empties the texts, measurements and instrument properties and resets the drift,
        // probe and range parameters. The field unit and the duration and positions parameters
        // keep their values.
        dataset.clear();
        QVERIFY(dataset.Comment().isEmpty());
        QVERIFY(dataset.Scenario().isEmpty());
        QVERIFY(dataset.MeasurementDate().isEmpty());
        QVERIFY(dataset.Measurements()->isEmpty());
        QCOMPARE(dataset.FieldUnit(), CUnit::TESLA);
        QCOMPARE(dataset.DriftParameters()->SlopeCalculationSamples(), 0);
        QCOMPARE(dataset.DurationParameters()->MeasurementCount(), 99);
        QCOMPARE(dataset.PositionsParameters()->PositionsCount(), 6);
        QCOMPARE(dataset.ProbeParameters()->UseProbeArray(), true);
        QVERIFY(dataset.InstrumentProperties()->MUModel().isEmpty());
        QVERIFY(std::isnan(dataset.RangeParameters()->Fcentral()));
        // The range parameters are linked to the preferences, yet their central frequency became
        // NaN while the preference stayed at 71.0: clear must reset the value without writing it
        // through.
        QVERIFY(dataset.RangeParameters()->SaveParmOnChangeToUserPref());
        QCOMPARE(prefs->Fcentral(), 71.0);

        // The dataset's range parameters write through to the preferences.
        dataset.RangeParameters()->setFcentral(72.0);
        QCOMPARE(prefs->Fcentral(), 72.0);
    }

    // acceptMeasurement and isFinished over one table of situations.
    void durationTests_data()
    {
        // "kept" holds the time stamps already in the dataset, and "next" is the one offered. The
        // offered measurement is not appended, so "finished" depends on the kept ones alone.
        QTest::addColumn<QVector<quint64>>("kept");
        QTest::addColumn<quint64>("next");
        QTest::addColumn<bool>("stepByStep");
        QTest::addColumn<double>("minimalPeriod");
        QTest::addColumn<bool>("stopCondition");
        QTest::addColumn<bool>("byDuration");
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("duration");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<bool>("finished");

        const QVector<quint64> three{0, 30000, 60000};
        QTest::newRow("empty dataset") << QVector<quint64>{} << quint64(5) << false << 0.5 << true << false << 1 << 1.0 << true << false;
        // The period is in minutes, so 0.5 means 30000 ms since the last kept measurement. This
        // row is one millisecond short and the next one is exactly on the limit, which is
        // accepted.
        QTest::newRow("period 0.5, 29999 ms") << QVector<quint64>{1000} << quint64(30999) << false << 0.5 << false << false << 1 << 1.0 << false << false;
        QTest::newRow("period 0.5, 30000 ms") << QVector<quint64>{1000} << quint64(31000) << false << 0.5 << false << false << 1 << 1.0 << true << false;
        // Zero or less switches the period check off, so even an earlier time stamp is accepted;
        // with a positive period the same situation is refused two rows below.
        QTest::newRow("period 0 accepts earlier") << QVector<quint64>{1000} << quint64(10) << false << 0.0 << false << false << 1 << 1.0 << true << false;
        QTest::newRow("negative period") << QVector<quint64>{1000} << quint64(10) << false << -2.0 << false << false << 1 << 1.0 << true << false;
        QTest::newRow("earlier time stamp") << QVector<quint64>{100000} << quint64(10) << false << 0.5 << false << false << 1 << 1.0 << false << false;
        QTest::newRow("step by step ignores period") << QVector<quint64>{1000} << quint64(1001) << true << 0.5 << false << false << 1 << 1.0 << true << false;
        QTest::newRow("no stop condition") << three << quint64(90000) << false << 0.0 << false << false << 1 << 0.0 << true << false;
        // The two answers are independent: a measurement can be acceptable to the period rule
        // although the stop condition is already met.
        QTest::newRow("count reached") << three << quint64(90000) << false << 0.0 << true << false << 3 << 100.0 << true << true;
        QTest::newRow("count not reached") << three << quint64(90000) << false << 0.0 << true << false << 4 << 0.0 << true << false;
        // The stop condition asks for a duration of 100 hours, but in step mode the count of 3
        // decides, and the run is finished.
        QTest::newRow("step by step counts") << three << quint64(90000) << true << 0.0 << true << true << 3 << 100.0 << true << true;
        QTest::newRow("duration reached") << QVector<quint64>{0, kHour} << quint64(kHour + 1) << false << 0.0 << true << true << 100 << 1.0 << true << true;
        // One second short of the hour. The count of 1 is already exceeded here, which shows that
        // it is ignored when the duration decides.
        QTest::newRow("duration not reached") << QVector<quint64>{0, kHour - 1000} << quint64(kHour) << false << 0.0 << true << true << 1 << 1.0 << true << false;
        // A clock set back counts as no elapsed time, so the run goes on and does not end on a
        // wrapped difference.
        QTest::newRow("duration, clock set back") << QVector<quint64>{10 * kHour, 0} << quint64(kHour) << false << 0.0 << true << true << 1 << 1.0 << true << false;
    }
    void durationTests()
    {
        QFETCH(QVector<quint64>, kept);
        QFETCH(quint64, next);
        QFETCH(bool, stepByStep);
        QFETCH(double, minimalPeriod);
        QFETCH(bool, stopCondition);
        QFETCH(bool, byDuration);
        QFETCH(int, count);
        QFETCH(double, duration);
        QFETCH(bool, accepted);
        QFETCH(bool, finished);

        CDataset dataset(VQL::CInstrumentCatalog::kRQ7310);
        for (quint64 t : kept)
            dataset.appendMeasurement(makeMeasurement(t, {1.0}));
        CDurationParameters parameters;
        parameters.setStepByStepMode(stepByStep);
        parameters.setMinimalPeriod(minimalPeriod);
        parameters.setStopCondition(stopCondition);
        parameters.setStopConditionIsDuration(byDuration);
        parameters.setMeasurementCount(count);
        parameters.setMeasurementDuration(duration);

        // No dataset takes this measurement, so the pointer releases it through
        // destroyMeasurement, also when a failed comparison leaves the function early.
        std::unique_ptr<CMeasurement, void (*)(CMeasurement*)> measurement(makeMeasurement(next, {1.0}),
                                                                         &CDataset::destroyMeasurement);
        QCOMPARE(parameters.acceptMeasurement(&dataset, measurement.get()), accepted);
        QCOMPARE(parameters.isFinished(&dataset), finished);
    }
};

// Nothing here opens a window or a message box, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(tst_CDataset)
#include "tst_CDataset.moc"
