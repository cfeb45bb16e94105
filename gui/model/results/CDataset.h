#pragma once

#include "instrument/CInstrumentProperties.h"
#include "parameters/CDriftParameters.h"
#include "parameters/CDurationParameters.h"
#include "parameters/CPositionsParameters.h"
#include "parameters/CProbeParameters.h"
#include "parameters/CRangeParameters.h"
#include "utils/CUnit.h"

#include <QObject>
#include <QString>
#include <QVector>

class CMeasurement;
class CProbeResult;
struct sProbeResultValues;

// One run of an operation: its parameters, the instrument that measured, the measurements in
// order and their drift slopes (ppm per hour). GUI thread only.
//
// Ownership of the measurements: every dataset that holds a measurement holds one reference to
// it; the measurement (with its probe results) is deleted when the last reference goes (clear,
// replaceMeasurement, destruction). copyFrom shares the other dataset's measurements, so a
// temporary dataset read from a file can be released after the copy. Measurements enter a
// dataset only through appendMeasurement and replaceMeasurement; the vector itself is read-only.
// The count is kept in the measurement (GUI thread only). QML ownership is set where a
// measurement is handed out to QML (the instrument's newMeasResults), not here.
//
// All measurements of a dataset are expected to carry the same probe results in the same order;
// every loop here indexes them by the positions of the first measurement and treats a position
// that a measurement lacks as NaN (use probeResultAt / frequencyAt to do the same elsewhere).
class CDataset : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString Comment READ Comment WRITE setComment NOTIFY CommentChanged)
    Q_PROPERTY(CRangeParameters* RangeParameters READ RangeParameters WRITE setRangeParameters NOTIFY RangeParametersChanged)
    Q_PROPERTY(CDriftParameters* DriftParameters READ DriftParameters WRITE setDriftParameters NOTIFY DriftParametersChanged)
    Q_PROPERTY(CDurationParameters* DurationParameters READ DurationParameters WRITE setDurationParameters NOTIFY DurationParametersChanged)
    Q_PROPERTY(CProbeParameters* ProbeParameters READ ProbeParameters WRITE setProbeParameters NOTIFY ProbeParametersChanged)
    Q_PROPERTY(CPositionsParameters* PositionsParameters READ PositionsParameters WRITE setPositionsParameters NOTIFY PositionsParametersChanged)
    Q_PROPERTY(QString Scenario READ Scenario WRITE setScenario NOTIFY ScenarioChanged)
    Q_PROPERTY(CUnit::UnitType FieldUnit READ FieldUnit WRITE setFieldUnit NOTIFY FieldUnitChanged)
    Q_PROPERTY(const QVector<CMeasurement*>* Measurements READ Measurements CONSTANT)
    Q_PROPERTY(CInstrumentProperties* InstrumentProperties READ InstrumentProperties WRITE setInstrumentProperties NOTIFY InstrumentPropertiesChanged)
    Q_PROPERTY(QString MeasurementDate READ MeasurementDate WRITE setMeasurementDate NOTIFY MeasurementDateChanged)

public:
    // The main-unit type goes to the range parameters (averaging preference).
    explicit CDataset(VQL::CInstrumentCatalog::eInstrumentType instrumentType, QObject* parent = nullptr);
    // Releases this dataset's references to its measurements.
    ~CDataset() override;

    QString Comment() const { return m_Comment; }
    void setComment(const QString& comment);

    // The object-valued properties are the dataset's own objects; writing one copies the given
    // object's values into it and always signals with the given pointer.
    CRangeParameters* RangeParameters() const { return m_RangeParameters; }
    void setRangeParameters(CRangeParameters* parameters);
    CDriftParameters* DriftParameters() const { return m_DriftParameters; }
    void setDriftParameters(CDriftParameters* parameters);
    CDurationParameters* DurationParameters() const { return m_DurationParameters; }
    void setDurationParameters(CDurationParameters* parameters);
    CProbeParameters* ProbeParameters() const { return m_ProbeParameters; }
    void setProbeParameters(CProbeParameters* parameters);
    CPositionsParameters* PositionsParameters() const { return m_PositionsParameters; }
    void setPositionsParameters(CPositionsParameters* parameters);
    CInstrumentProperties* InstrumentProperties() const { return m_InstrumentProperties; }
    void setInstrumentProperties(CInstrumentProperties* properties);

    // "Advanced", "Drift" or "Mapping" ("FieldMapping" in older files).
    QString Scenario() const { return m_Scenario; }
    void setScenario(const QString& scenario);
    // The field unit chosen when the run started (MHZ until set).
    CUnit::UnitType FieldUnit() const { return m_FieldUnit; }
    void setFieldUnit(CUnit::UnitType unit);
    // "yyyy-MM-ddThh:mm:ss", local time.
    QString MeasurementDate() const { return m_MeasurementDate; }
    void setMeasurementDate(const QString& date);

    // ---- measurements ----
    // The measurements in order (read-only; see appendMeasurement).
    const QVector<CMeasurement*>* Measurements() const { return &m_Measurements; }
    // Appends a measurement and takes a reference to it (a measurement from the instrument or a
    // reader is thereby owned by this dataset). A null pointer is ignored.
    void appendMeasurement(CMeasurement* measurement);
    // Puts a measurement in place of the one at the 0-based position, whose reference is
    // released; a position outside the vector or a null pointer changes nothing (false).
    bool replaceMeasurement(int position, CMeasurement* measurement);
    // Whether any dataset holds the measurement.
    static bool isHeld(const CMeasurement* measurement);
    // Deletes a measurement that no dataset holds, with its probe results (a held one is left
    // alone).
    static void destroyMeasurement(CMeasurement* measurement);
    // Hands the heap memory freed by a released dataset back to the system. The C library keeps
    // freed blocks for later use, in every thread's arena (a record is read by several threads),
    // so that without this the program stays as large as its largest dataset after a load
    // replaced it. Called after a large dataset was released, not on every change.
    static void returnFreedMemory();

    // The number of probe positions: the probe results of the first measurement (0 when empty).
    int probeCount() const;
    // The probe result at a position, or null when the measurement lacks it (makes the
    // measurement's probe result objects; loops over many measurements use probeValuesAt).
    static CProbeResult* probeResultAt(const CMeasurement* measurement, int position);
    // The values of the probe result at a position, or null when the measurement lacks it.
    static const sProbeResultValues* probeValuesAt(const CMeasurement* measurement, int position);
    // Its frequency (MHz), or NaN when the measurement lacks the position.
    static double frequencyAt(const CMeasurement* measurement, int position);

    // ---- whole-dataset operations ----
    // Copies the other dataset's parameters, scenario, field unit, instrument description, comment
    // and date, and appends (shares) its measurements after the ones already held. Returns this.
    CDataset* copyFrom(const CDataset* other);
    // Empties the comment, scenario, date and measurement vector and resets the range, drift and
    // probe parameters and the instrument description (without touching the user preferences).
    // The duration and positions parameters and the field unit stay.
    void clear();
    // Releases every measurement; the header, parameters and instrument description stay.
    void clearMeasurements();

    // ---- drift slopes ----
    // The slope of every probe at every measurement from startMeasIndex (1-based) to the last,
    // each over the window of up to nSamples measurements ending there, in ppm of the first
    // measurement's frequency per hour. Needs nSamples > 1 and nSamples <= startMeasIndex <= the
    // number of measurements; otherwise a warning and nothing changes.
    Q_INVOKABLE void calculateSlope(int nSamples, int startMeasIndex);
    Q_INVOKABLE void calculateSlope(int nSamples);
    // Slope := NaN for every probe of the first lastIndex + 1 measurements (all when `all`).
    void resetSlopes(bool all, int lastIndex);
    // Least-squares slope dy/dx, computed around the means; NaN (with a log message) for unequal
    // lengths, fewer than two values or a vertical line.
    static double calculateLinearSlope(const QVector<double>& x, const QVector<double>& y);

    // Hours from the first to the last measurement, in whole seconds; 0 for fewer than two
    // measurements or when the last time stamp lies before the first.
    double getElapsedHours() const;

signals:
    void CommentChanged(const QString& comment);
    void RangeParametersChanged(CRangeParameters* parameters);
    void DriftParametersChanged(CDriftParameters* parameters);
    void DurationParametersChanged(CDurationParameters* parameters);
    void ProbeParametersChanged(CProbeParameters* parameters);
    void PositionsParametersChanged(CPositionsParameters* parameters);
    void ScenarioChanged(const QString& scenario);
    void FieldUnitChanged(CUnit::UnitType unit);
    void InstrumentPropertiesChanged(CInstrumentProperties* properties);
    void MeasurementDateChanged(const QString& date);

private:
    int l_GetStartPos(int index, int nSamples) const;
    int l_GetEndPos(int index) const;
    void l_ReleaseAll();
    static void l_Retain(CMeasurement* measurement);
    static void l_Release(CMeasurement* measurement);

    QString m_Comment;
    CRangeParameters* m_RangeParameters;
    CDriftParameters* m_DriftParameters;
    CDurationParameters* m_DurationParameters;
    CProbeParameters* m_ProbeParameters;
    CPositionsParameters* m_PositionsParameters;
    QString m_Scenario;
    CUnit::UnitType m_FieldUnit = CUnit::MHZ;
    QVector<CMeasurement*> m_Measurements;
    CInstrumentProperties* m_InstrumentProperties;
    QString m_MeasurementDate;

    // Reused window buffers of the slope calculation.
    QVector<double> m_WindowX;
    QVector<double> m_WindowY;
};

Q_DECLARE_METATYPE(const QVector<CMeasurement*>*)
