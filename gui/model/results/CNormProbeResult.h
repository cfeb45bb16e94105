#pragma once

#include "CProbeResult.h"

#include <QMetaObject>

// One probe's normalization result. A new Correction recomputes CorrectedFrequency and Error and
// makes the probe to be validated again; evaluateStatus() classifies it after a measurement.
// QML sees it as NormProbeResult. GUI thread only.
class CNormProbeResult : public CProbeResult
{
    Q_OBJECT
    Q_PROPERTY(int Index READ Index WRITE setIndex NOTIFY IndexChanged)
    Q_PROPERTY(double CorrectedFrequency READ CorrectedFrequency WRITE setCorrectedFrequency NOTIFY CorrectedFrequencyChanged)
    Q_PROPERTY(double ReferenceFrequency READ ReferenceFrequency WRITE setReferenceFrequency NOTIFY ReferenceFrequencyChanged)
    Q_PROPERTY(double Error READ Error WRITE setError NOTIFY ErrorChanged)
    Q_PROPERTY(double Correction READ Correction WRITE setCorrection NOTIFY CorrectionChanged)
    Q_PROPERTY(bool MeasureUpToDate READ MeasureUpToDate WRITE setMeasureUpToDate NOTIFY MeasureUpToDateChanged)
    Q_PROPERTY(eProbeStatus ProbeStatus READ ProbeStatus WRITE setProbeStatus NOTIFY ProbeStatusChanged)

public:
    enum eProbeStatus
    {
        KValidated = 1,       // residual error within the tolerance
        KOutOfTolerance = 2,  // residual error beyond the tolerance
        KToBeValidated = 3,   // a correction changed, or the measurement is missing or stale
        KNotMeasured = 4      // not measured yet
    };
    Q_ENUM(eProbeStatus)

    explicit CNormProbeResult(QObject* parent = nullptr);
    ~CNormProbeResult() override;

    // Sets ProbeStatus from the error against the reference (MHz) and the tolerance (ppm): a probe
    // not measured keeps its status; without an up-to-date measurement or a valid error (NaN) it
    // is to be validated; otherwise out of tolerance when |error| exceeds the tolerance.
    void evaluateStatus(double referenceFrequency, double tolerancePpm);

    // Exchanges the probe's contents with another place of the table: probe number, frequency,
    // deviation, acquisitions, slope, correction, corrected frequency, status and whether the
    // measurement is up to date move with the probe, without the recomputations a new correction
    // makes; Index and ReferenceFrequency stay with the place, and each place's Error is computed
    // again from its new corrected frequency and its reference. Swapping with itself changes nothing.
    void swapContents(CNormProbeResult& other);

    // row of the probe in the normalization table
    int Index() const;
    void setIndex(int value);
    // MHz: Frequency + Correction
    double CorrectedFrequency() const;
    void setCorrectedFrequency(double value);
    // MHz
    double ReferenceFrequency() const;
    void setReferenceFrequency(double value);
    // MHz: CorrectedFrequency - ReferenceFrequency; NaN without a valid comparison
    double Error() const;
    void setError(double value);
    // MHz (shown and written in Hz)
    double Correction() const;
    void setCorrection(double value);
    // the last measurement reflects the current correction
    bool MeasureUpToDate() const;
    void setMeasureUpToDate(bool value);
    // where the probe stands in the normalization
    eProbeStatus ProbeStatus() const;
    void setProbeStatus(eProbeStatus value);

signals:
    void IndexChanged(int value);
    void CorrectedFrequencyChanged(double value);
    void ReferenceFrequencyChanged(double value);
    void ErrorChanged(double value);
    void CorrectionChanged(double value);
    void MeasureUpToDateChanged(bool value);
    void ProbeStatusChanged(eProbeStatus value);

private:
    void l_ApplyCorrection();
    void l_ComputeError();

    int m_Index = 0;
    double m_CorrectedFrequency = std::numeric_limits<double>::quiet_NaN();
    double m_ReferenceFrequency = 0.0;
    double m_Error = std::numeric_limits<double>::quiet_NaN();
    double m_Correction = 0.0;
    bool m_MeasureUpToDate = false;
    eProbeStatus m_ProbeStatus = KNotMeasured;
    // Set while swapContents writes: a moved correction is no new correction.
    bool m_MovingContents = false;
    QMetaObject::Connection m_CorrectionConnection;
    QMetaObject::Connection m_CorrectedFrequencyConnection;
    QMetaObject::Connection m_ReferenceFrequencyConnection;
};
