#pragma once

#include "ModelTestEnvironment.h"

#include "results/CDataset.h"
#include "results/CMeasurement.h"
#include "results/CProbeResult.h"
#include "utils/CUtils.h"

#include <QAbstractItemModelTester>
#include <QVector>

#include <limits>
#include <memory>

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr quint64 kMsecsPerDay = 86400000ULL;
// 12:00:00.000 on a day in 2026, as the instrument counts it (wall clock from local midnight 1970).
constexpr quint64 kNoon = 20470ULL * kMsecsPerDay + 12ULL * 3600000ULL;

// A measurement with one probe result per frequency. Probe p (from 0) gets the number 11 + p, so
// that probe numbers never equal positions, 100 + p valid acquisitions and a standard deviation of
// 0.1 * (p + 1) ppm; its slope comes from `slopes` (NaN where missing).
inline CMeasurement* makeMeasurement(int index, quint64 timestamp, const QVector<double>& frequencies,
                                     const QVector<double>& slopes = {})
{
    auto* measurement = new CMeasurement();
    measurement->setIndex(index);
    measurement->setTimestamp(timestamp);
    for (int p = 0; p < frequencies.size(); ++p)
    {
        auto* result = new CProbeResult();
        result->setProbeNumber(11 + p);
        result->setNbValidAcquisitions(100 + p);
        result->setFrequency(frequencies.at(p));
        result->setStdDev(0.1 * (p + 1));
        result->setSlope(p < slopes.size() ? slopes.at(p) : kNaN);
        measurement->addProbeResult(result);
    }
    return measurement;
}

inline std::unique_ptr<CDataset> makeDataset()
{
    return std::make_unique<CDataset>(VQL::CInstrumentCatalog::kRQ7310);
}

// Appends a measurement numbered after the ones the dataset holds, one second after the last.
inline CMeasurement* appendMeasurement(CDataset& dataset, const QVector<double>& frequencies,
                                       const QVector<double>& slopes = {})
{
    const int index = dataset.Measurements()->size() + 1;
    CMeasurement* measurement = makeMeasurement(index, kNoon + static_cast<quint64>(index - 1) * 1000,
                                                frequencies, slopes);
    dataset.appendMeasurement(measurement);
    return measurement;
}

// Frequency (MHz) of probe p in measurement m (both from 0) of the standard test datasets.
inline double testFrequency(int m, int p)
{
    return 42.0 + m + p * 0.001;
}

// A dataset of `measurements` x `probes` with testFrequency values and slope m + 0.1 * p.
inline std::unique_ptr<CDataset> makeGrid(int measurements, int probes)
{
    auto dataset = makeDataset();
    for (int m = 0; m < measurements; ++m)
    {
        QVector<double> frequencies;
        QVector<double> slopes;
        for (int p = 0; p < probes; ++p)
        {
            frequencies << testFrequency(m, p);
            slopes << m + 0.1 * p;
        }
        appendMeasurement(*dataset, frequencies, slopes);
    }
    return dataset;
}

inline CPreferences* testPreferences()
{
    return CApplication::instance()->Services()->Preferences();
}

// Checks the model's structure at every announcement for the life of the object.
inline std::unique_ptr<QAbstractItemModelTester> testModel(QAbstractItemModel* model)
{
    return std::make_unique<QAbstractItemModelTester>(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
}
