/*
 * Builds datasets whose values follow from a measurement index and a probe number, so a test can
 * recompute what a written record must contain. fillDataset fills the properties and parameters
 * and then appends one makeMeasurement result per index. The reading helpers at the end report a
 * failure through an empty result, not a status, so a test has to check for content it expects.
 */
#pragma once

#include "results/CDataset.h"
#include "results/CMeasurement.h"
#include "results/CProbeResult.h"

#include <QDomDocument>
#include <QDomElement>
#include <QFile>
#include <QStringList>

#include <cmath>
#include <limits>

// Datasets with known values for the record-file tests, and a DOM view of written files (the
// DOM parser is independent of the stream reader the program uses).
namespace RecordTestData {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
// 2026-05-04 10:20:30 as the instrument counts it (a wall-clock count from 1970-01-01 00:00).
const quint64 kBaseTimestamp = 1777890030000ULL;

inline bool same(double a, double b, double tolerance = 0.0)
{
    // NaN has to be handled first: a comparison with NaN is false, so two missing values would
    // otherwise count as different. One NaN against a number is a mismatch at any tolerance.
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    return std::fabs(a - b) <= tolerance;
}

inline void fillInstrument(CInstrumentProperties* properties, int probesCount)
{
    properties->setId(QStringLiteral("USB0::0x1234::0x5678::000042::INSTR"));
    properties->setMUModel(QStringLiteral("RQ7310"));
    properties->setMUSerialNum(QStringLiteral("42"));
    properties->setMUInterfaceType(QStringLiteral("USB"));
    properties->setMUDescription(QStringLiteral("VORQUELL,RQ7310,42,1.07"));
    properties->setCalibrationDate(QDateTime(QDate(2025, 3, 14), QTime(0, 0)));
    properties->setFreqMin(60.0);
    properties->setFreqMax(70.5);
    properties->setGyroRatio(42.5774806);
    properties->setFreqCentral(65.25);
    properties->setAcquisitionPeriod(0.25);
    properties->setProbesCount(probesCount);
    properties->setPAModel(QStringLiteral("KVB8230"));
    properties->setPASerialNum(QStringLiteral("77"));
    // The angle brackets, ampersand and quotes are markup characters in XML, so this text survives
    // a round trip only if it is escaped.
    properties->setPADescription(QStringLiteral("Array <A> & \"B\""));
    properties->setPANormDate(QDateTime(QDate(2024, 11, 2), QTime(0, 0)));
}

// A measurement of the given probes; frequency of probe p in measurement i: 63.8 + p * 0.01 +
// i * 1e-6, standard deviation 0.01 * p, valid count 10 + p, slope 0.001 * p * (i + 1).
inline CMeasurement* makeMeasurement(int i, const QVector<int>& probes)
{
    auto* measurement = new CMeasurement();
    measurement->setIndex(i + 1);
    measurement->setTimestamp(kBaseTimestamp + static_cast<quint64>(i) * 1000);
    for (int p : probes)
    {
        // For example probe 2 in measurement i = 1 gets 63.820001 MHz, deviation 0.02, 12 valid
        // acquisitions and slope 0.004.
        auto* probe = new CProbeResult();
        probe->setProbeNumber(p);
        probe->setFrequency(63.8 + p * 0.01 + i * 1e-6);
        probe->setStdDev(0.01 * p);
        probe->setNbValidAcquisitions(10 + p);
        probe->setSlope(0.001 * p * (i + 1));
        measurement->addProbeResult(probe);
    }
    return measurement;
}

inline void fillDataset(CDataset* dataset, int measurements, const QVector<int>& probes, int slopeSamples,
                        const QString& scenario)
{
    fillInstrument(dataset->InstrumentProperties(), probes.size());
    dataset->setScenario(scenario);
    dataset->setComment(QStringLiteral("Run <1> & co"));
    dataset->setMeasurementDate(QStringLiteral("2026-05-04T10:20:30"));
    dataset->RangeParameters()->setAveraging(5);
    dataset->RangeParameters()->setFcentral(63.8723456);
    dataset->RangeParameters()->setRelativeRange(1000.0);
    dataset->DurationParameters()->setMinimalPeriod(0.5);
    // Only stored as a parameter: no slope is calculated here, the probes keep the slopes
    // makeMeasurement gave them.
    dataset->DriftParameters()->setSlopeCalculationSamples(slopeSamples);
    dataset->PositionsParameters()->setPositionsCount(4);
    dataset->PositionsParameters()->setAngleIncrement(90.0);
    dataset->PositionsParameters()->setRepeatFirstPosition(false);
    for (int i = 0; i < measurements; ++i)
        dataset->appendMeasurement(makeMeasurement(i, probes));
}

inline QDomDocument readDom(const QString& path)
{
    // A file that cannot be opened leaves the document null, and its root element is then null
    // too.
    QFile file(path);
    QDomDocument document;
    if (file.open(QIODevice::ReadOnly))
        document.setContent(&file);
    return document;
}

inline QStringList childNames(const QDomElement& element)
{
    // Direct children only, in document order and with repeated names kept, so a test can check
    // the order of elements.
    QStringList names;
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
        names << child.tagName();
    return names;
}

inline QString childText(const QDomElement& element, const QString& name)
{
    // A missing child gives a null element, whose text is empty; a missing and an empty element
    // look the same here.
    return element.firstChildElement(name).text();
}

inline QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace RecordTestData
