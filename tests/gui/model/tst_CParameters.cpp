/*
 * Tests the parameter objects that sit between the user preferences and a measurement. A typical
 * test puts values into the preferences object shared by the whole run, lets a parameter object
 * load, compute, copy or save, and compares getters, signal counts or the settings file. Setters
 * store single values; derived ones such as Fmin or MeasurementCount follow when a compute or load
 * method runs. NaN stands for a frequency that is not set.
 */
#include "ModelTestEnvironment.h"

#include "instrument/CInstrument.h"
#include "instrument/CInstrumentProperties.h"
#include "parameters/CComment.h"
#include "parameters/CDriftParameters.h"
#include "parameters/CDurationParameters.h"
#include "parameters/CPositionsParameters.h"
#include "parameters/CProbeParameters.h"
#include "parameters/CRangeParameters.h"
#include "parameters/CReferenceParameters.h"
#include "parameters/CTargetParameters.h"

#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <limits>

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
using Catalog = VQL::CInstrumentCatalog;
}

// Qt Test runs the private slots: one ending in _data fills a table, and its namesake without that
// ending then runs once per row.
class tst_CParameters : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { initModelTestEnvironment(); }
    void init()
    {
        // init() runs before every test call, table rows included, but clears just these four
        // values. Averaging, probe and position settings keep what an earlier test wrote, so a
        // test that depends on one sets it first.
        CUserPreferences* prefs = testUserPreferences();
        prefs->setFcentral(kNaN);
        prefs->setRelativeRange(kNaN);
        prefs->setPresetFcentral(kNaN);
        prefs->setPresetRelativeRange(kNaN);
    }

    void rangeMathsBothWays()
    {
        // RelativeRange is the half-width in parts per million of the centre: 100.0 * 1000 / 1e6 =
        // 0.1, hence 99.9 and 100.1.
        CRangeParameters range(Catalog::kRQ7310, false);
        range.setFcentral(100.0);
        range.setRelativeRange(1000.0);
        range.computeFminFmax();
        QCOMPARE(range.Fmin(), 99.9);
        QCOMPARE(range.Fmax(), 100.1);

        // The zeros wipe both inputs, so the way back must derive them from Fmin and Fmax, which
        // the setters have left at 99.9 and 100.1.
        range.setFcentral(0.0);
        range.setRelativeRange(0.0);
        range.computeFcentralRelativeRange();
        QCOMPARE(range.Fcentral(), 100.0);
        // The difference of two close numbers magnifies rounding, so an absolute tolerance
        // replaces the tighter fuzzy comparison of QCOMPARE.
        QVERIFY(std::abs(range.RelativeRange() - 1000.0) < 1e-6);

        // One NaN limit makes centre and range NaN, and computing back then overwrites the valid
        // Fmin of 99.9 as well.
        range.setFmax(kNaN);
        range.computeFcentralRelativeRange();
        QVERIFY(std::isnan(range.Fcentral()));
        QVERIFY(std::isnan(range.RelativeRange()));
        range.computeFminFmax();
        QVERIFY(std::isnan(range.Fmin()));
        QVERIFY(std::isnan(range.Fmax()));
    }

    void frequencyWritesAlwaysSignal()
    {
        // A frequency write signals even when the value stays the same. Averaging signals on a
        // real change: a new object already holds 1, so writing 1 is silent and writing 7 counts
        // once.
        CRangeParameters range(Catalog::kRQ7310, false);
        QSignalSpy fmin(&range, &CRangeParameters::FminChanged);
        QSignalSpy averaging(&range, &CRangeParameters::AveragingChanged);
        range.setFmin(5.0);
        range.setFmin(5.0);
        QCOMPARE(fmin.count(), 2);
        range.setAveraging(1);
        QCOMPARE(averaging.count(), 0);
        range.setAveraging(7);
        QCOMPARE(averaging.count(), 1);
    }

    void writeThroughIntoUserFile_data()
    {
        QTest::addColumn<bool>("writeThrough");
        QTest::newRow("on") << true;
        QTest::newRow("off") << false;
    }
    void writeThroughIntoUserFile()
    {
        // The flag is the second constructor argument and decides whether the setters pass centre
        // and range on to the preferences. When it is off, the 42.0 and 10.0 set first must
        // survive.
        QFETCH(bool, writeThrough);
        CUserPreferences* prefs = testUserPreferences();
        prefs->setFcentral(42.0);
        prefs->setRelativeRange(10.0);

        CRangeParameters range(Catalog::kRQ7310, writeThrough);
        range.setFcentral(63.5);
        range.setRelativeRange(250.0);
        range.setFmin(1.0);
        prefs->saveSettings();

        const double expectedCentral = writeThrough ? 63.5 : 42.0;
        const double expectedRange = writeThrough ? 250.0 : 10.0;
        QCOMPARE(prefs->Fcentral(), expectedCentral);
        QSettings file(prefs->fileName(), QSettings::IniFormat);
        QCOMPARE(file.value("Parameters/Fcentral").toDouble(), expectedCentral);
        QCOMPARE(file.value("Parameters/RelativeRange").toDouble(), expectedRange);

        // The reset writes NaN without reaching the preferences and keeps the flag.
        QSignalSpy flag(&range, &CRangeParameters::SaveParmOnChangeToUserPrefChanged);
        range.setAveraging(9);
        range.reset();
        QCOMPARE(range.SaveParmOnChangeToUserPref(), writeThrough);
        QCOMPARE(flag.count(), 0);
        QCOMPARE(range.Averaging(), 1);
        QVERIFY(std::isnan(range.Fcentral()));
        // Had the reset written its NaN through, the "on" row would find NaN here instead of 63.5.
        QCOMPARE(prefs->Fcentral(), expectedCentral);
    }

    void averagingByMainUnitType_data()
    {
        // The user column is the averaging that loadParameters() takes from the preferences,
        // factory the one that loadFromProbeArray() sets in spite of them. An unknown type gets 1
        // from both.
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("user");
        QTest::addColumn<int>("factory");
        QTest::newRow("KVB5130") << int(Catalog::kKVB5130) << 33 << 60;
        QTest::newRow("RQ7310") << int(Catalog::kRQ7310) << 44 << 5;
        QTest::newRow("unknown") << int(Catalog::kNoInstrument) << 1 << 1;
    }
    void averagingByMainUnitType()
    {
        QFETCH(int, type);
        QFETCH(int, user);
        QFETCH(int, factory);
        CUserPreferences* prefs = testUserPreferences();
        prefs->setAveragingKVB5130(33);
        prefs->setAveragingRQ7310(44);

        CRangeParameters range(static_cast<Catalog::eInstrumentType>(type), false);
        range.loadParameters();
        QCOMPARE(range.Averaging(), user);

        CInstrument instrument;
        // Limits of 10 and 30 give a centre of 20 and a half-width of 10, which is 10 / 20 * 1e6 =
        // 500000 ppm.
        instrument.InstrumentProperties()->setFreqMin(10.0);
        instrument.InstrumentProperties()->setFreqMax(30.0);
        range.loadFromProbeArray(&instrument);
        QCOMPARE(range.Averaging(), factory);
        QCOMPARE(range.Fcentral(), 20.0);
        QVERIFY(std::abs(range.RelativeRange() - 500000.0) < 1e-6);

        // Saving stores the averaging only for a known main unit.
        range.setAveraging(17);
        range.saveParameters();
        QCOMPARE(prefs->AveragingKVB5130(), type == Catalog::kKVB5130 ? 17 : 33);
        QCOMPARE(prefs->AveragingRQ7310(), type == Catalog::kRQ7310 ? 17 : 44);
    }

    void loadParametersKeepsValuesForNaNPreferences()
    {
        CUserPreferences* prefs = testUserPreferences();
        CRangeParameters range(Catalog::kRQ7310, false);
        range.setFcentral(50.0);
        range.setRelativeRange(100.0);
        prefs->setFcentral(kNaN);
        prefs->setRelativeRange(200.0);
        // The NaN centre is skipped and 50.0 kept, while 200.0 replaces 100.0. The limits are
        // recomputed from that mix: 50 * 200 / 1e6 = 0.01 below the centre.
        range.loadParameters();
        QCOMPARE(range.Fcentral(), 50.0);
        QCOMPARE(range.RelativeRange(), 200.0);
        QCOMPARE(range.Fmin(), 50.0 - 0.01);
    }

    void presets()
    {
        CUserPreferences* prefs = testUserPreferences();
        prefs->setAveragingRQ7310(12);
        CRangeParameters range(Catalog::kRQ7310, false);
        // init() has set both preset values to NaN, so the call returns false. The averaging is
        // taken from the preferences even then.
        QVERIFY(!range.loadFromPreset());
        QCOMPARE(range.Averaging(), 12);

        prefs->setPresetFcentral(200.0);
        prefs->setPresetRelativeRange(50.0);
        QVERIFY(range.loadFromPreset());
        QCOMPARE(range.Fcentral(), 200.0);
        QCOMPARE(range.Fmin(), 199.99);
        QCOMPARE(range.Fmax(), 200.01);
    }

    void minimalRelativeRangeFromProbeArray_data()
    {
        // The rows accept limits with 0 < low < high. A NaN limit cannot meet that, since ordered
        // comparisons with NaN are false.
        QTest::addColumn<double>("low");
        QTest::addColumn<double>("high");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("valid") << 40.0 << 60.0 << true;
        QTest::newRow("zero low") << 0.0 << 60.0 << false;
        QTest::newRow("reversed") << 60.0 << 40.0 << false;
        QTest::newRow("equal") << 50.0 << 50.0 << false;
        QTest::newRow("NaN") << kNaN << 60.0 << false;
    }
    void minimalRelativeRangeFromProbeArray()
    {
        QFETCH(double, low);
        QFETCH(double, high);
        QFETCH(bool, accepted);
        // The width comes from this preference and not from the span of the array, which would be
        // 200000 ppm for 40 to 60.
        testUserPreferences()->setMinimalPresetRelativeRange(100.0);
        CInstrument instrument;
        instrument.InstrumentProperties()->setFreqMin(low);
        instrument.InstrumentProperties()->setFreqMax(high);
        CRangeParameters range(Catalog::kRQ7310, false);
        // Unlike loadFromProbeArray(), this way of loading leaves the averaging alone, whether or
        // not the limits are accepted.
        range.setAveraging(3);
        QCOMPARE(range.loadFromProbeArrayMinRelativeRange(&instrument), accepted);
        QCOMPARE(range.Averaging(), 3);
        if (accepted)
        {
            QCOMPARE(range.Fcentral(), 50.0);
            QCOMPARE(range.RelativeRange(), 100.0);
            QCOMPARE(range.Fmin(), 49.995);
        }
        else
        {
            QVERIFY(std::isnan(range.Fcentral()));
        }
    }

    void durationComputations()
    {
        CDurationParameters duration;
        QCOMPARE(duration.MeasurementCount(), 1);
        // The numbers show duration in minutes and period in seconds: 1.0 * 60 / 0.25 = 240
        // measurements.
        duration.setMeasurementDuration(1.0);
        duration.setMinimalPeriod(0.25);
        duration.computeMeasurementCount();
        QCOMPARE(duration.MeasurementCount(), 240);

        // Clears the duration so that it must come back from the count: 240 * 0.25 / 60 = 1.0.
        duration.setMeasurementDuration(0.0);
        duration.computeMeasurementDuration();
        QCOMPARE(duration.MeasurementDuration(), 1.0);

        // Nothing changes without a positive period.
        duration.setMinimalPeriod(0.0);
        duration.setMeasurementDuration(3.0);
        duration.computeMeasurementCount();
        QCOMPARE(duration.MeasurementCount(), 240);
        duration.computeMeasurementDuration();
        QCOMPARE(duration.MeasurementDuration(), 3.0);

        // An absurd ratio stays inside the int range.
        duration.setMinimalPeriod(1e-300);
        // 3.0 * 60 / 1e-300 is about 1.8e302. Converting such a double to int is undefined in C++,
        // so the count has to be limited before the conversion.
        duration.computeMeasurementCount();
        QCOMPARE(duration.MeasurementCount(), std::numeric_limits<int>::max());
    }

    void durationCopyAndPreferences()
    {
        CDurationParameters source;
        source.setMeasurementDuration(2.5);
        source.setMeasurementCount(77);
        source.setMinimalPeriod(1.5);
        source.setStepByStepMode(true);
        source.setStopCondition(true);
        source.setStopConditionIsDuration(true);

        CDurationParameters copy;
        QSignalSpy isDuration(&copy, &CDurationParameters::StopConditionIsDurationChanged);
        copy.copyFrom(&source);
        QCOMPARE(isDuration.count(), 1);
        QCOMPARE(copy.StopConditionIsDuration(), true);
        QCOMPARE(copy.MeasurementCount(), 77);

        // The round trip goes through the shared preferences: copy stores its values there, and
        // the new object reads them back.
        copy.saveParameters();
        CDurationParameters loaded;
        loaded.loadParameters();
        QCOMPARE(loaded.MeasurementDuration(), 2.5);
        QCOMPARE(loaded.MeasurementCount(), 77);
        QCOMPARE(loaded.MinimalPeriod(), 1.5);
        QCOMPARE(loaded.StepByStepMode(), true);
        QCOMPARE(loaded.StopCondition(), true);
        QCOMPARE(loaded.StopConditionIsDuration(), true);
    }

    void positionsComputations_data()
    {
        // The count is 360 divided by the increment as a whole number: 360 / 7 = 51.4 gives 51.
        // Zero, negative and NaN increments give 0, and 360 / 1e-300 stops at the largest int.
        QTest::addColumn<double>("increment");
        QTest::addColumn<int>("count");
        QTest::newRow("7 degrees") << 7.0 << 51;
        QTest::newRow("36 degrees") << 36.0 << 10;
        QTest::newRow("zero") << 0.0 << 0;
        QTest::newRow("negative") << -5.0 << 0;
        QTest::newRow("NaN") << kNaN << 0;
        QTest::newRow("tiny") << 1e-300 << std::numeric_limits<int>::max();
    }
    void positionsComputations()
    {
        QFETCH(double, increment);
        QFETCH(int, count);
        CPositionsParameters positions;
        positions.setAngleIncrement(increment);
        positions.computePositionsCount();
        QCOMPARE(positions.PositionsCount(), count);
    }

    void angleIncrementFromCount()
    {
        CPositionsParameters positions;
        positions.setPositionsCount(8);
        positions.computeAngleIncrement();
        QCOMPARE(positions.AngleIncrement(), 45.0);
        // Attached after the 45.0 result, so it counts the two computations with a count of 0.
        // Both signal, the second one although NaN merely replaces NaN.
        QSignalSpy spy(&positions, &CPositionsParameters::AngleIncrementChanged);
        positions.setPositionsCount(0);
        positions.computeAngleIncrement();
        positions.computeAngleIncrement();
        QVERIFY(std::isnan(positions.AngleIncrement()));
        QCOMPARE(spy.count(), 2);
    }

    void positionsLoadSignals()
    {
        CUserPreferences* prefs = testUserPreferences();
        prefs->setPositionsCount(12);
        prefs->setAngleIncrement(30.0);
        prefs->setRepeatFirstPosition(false);
        CPositionsParameters positions;
        QSignalSpy loaded(&positions, &CPositionsParameters::userParametersLoaded);
        positions.loadParameters();
        QCOMPARE(loaded.count(), 1);
        QCOMPARE(positions.PositionsCount(), 12);
        QCOMPARE(positions.AngleIncrement(), 30.0);
        QCOMPARE(positions.RepeatFirstPosition(), false);
    }

    void probeParametersFromProbeArray()
    {
        CUserPreferences* prefs = testUserPreferences();
        CInstrument instrument;
        instrument.InstrumentProperties()->setProbesCount(32);

        prefs->setUseProbeArray(true);
        prefs->setSelectedProbeNumber(4);
        CProbeParameters probes;
        probes.loadParmsFromProbeArray(&instrument);
        QCOMPARE(probes.MeasProbesCount(), 32);
        QCOMPARE(probes.MaxProbeId(), 32);
        QCOMPARE(probes.SelectedProbeNumber(), 4);

        prefs->setUseProbeArray(false);
        probes.loadParmsFromProbeArray(&instrument);
        QCOMPARE(probes.MeasProbesCount(), 1);

        // A null instrument is accepted, and the count stays at 1.
        probes.loadParmsFromProbeArray(nullptr);
        QCOMPARE(probes.MeasProbesCount(), 1);

        // reset() goes to fixed values and not to the preferences, which were set to false and 4
        // above.
        probes.reset();
        QCOMPARE(probes.UseProbeArray(), true);
        QCOMPARE(probes.SelectedProbeNumber(), 1);
        QCOMPARE(probes.MeasProbesCount(), 0);
        QCOMPARE(probes.MaxProbeId(), 1);
    }

    void driftTargetAndComment()
    {
        CUserPreferences* prefs = testUserPreferences();
        prefs->setSlopeCalculationSamples(15);
        prefs->setTarget(12.5);
        CDriftParameters drift;
        drift.loadParameters();
        QCOMPARE(drift.SlopeCalculationSamples(), 15);
        drift.reset();
        QCOMPARE(drift.SlopeCalculationSamples(), 0);

        // Threshold in the object and Target in the preferences hold the same value under two
        // names, for loading and for saving.
        CTargetParameters target;
        target.loadParameters();
        QCOMPARE(target.Threshold(), 12.5);
        target.setThreshold(3.0);
        target.saveParameters();
        QCOMPARE(prefs->Target(), 3.0);

        CComment comment;
        CComment other;
        other.setText("run 7");
        comment.copyFrom(&other);
        QCOMPARE(comment.Text(), QString("run 7"));

        CReferenceParameters reference;
        QVERIFY(std::isnan(reference.ReferenceFreq()));
        QSignalSpy spy(&reference, &CReferenceParameters::ReferenceFreqChanged);
        reference.setReferenceFreq(kNaN);
        QCOMPARE(spy.count(), 1);
    }
};

// Runs under a QCoreApplication, without a GUI. The .moc include below is needed because the
// Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(tst_CParameters)
#include "tst_CParameters.moc"
