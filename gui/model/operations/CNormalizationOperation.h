#pragma once

#include "operations/COperation.h"
#include "parameters/CComment.h"
#include "parameters/CRangeParameters.h"
#include "parameters/CReferenceParameters.h"
#include "results/CNormProbeResult.h"

#include <QVector>

#include <vector>

// Normalization of the probe array (maintenance mode): reads the stored per-probe corrections,
// measures the probes one at a time in a homogeneous field, compares each corrected frequency with
// the reference (typed or the array's average), classifies the probes, computes new corrections,
// sends them to the main unit's RAM and finally to the probe array's EEPROM, and writes the
// normalization report. Frequencies, errors and corrections in MHz, tolerances in ppm.
// GUI thread only.
//
// Writes of the corrections are confirmed by the instrument side, which publishes a
// normalization result with the write's access; CorrectionsCommited follows that confirmation,
// and an error that arrives while a write is unconfirmed counts as the write's failure.
class CNormalizationOperation : public COperation
{
    Q_OBJECT
    Q_PROPERTY(CReferenceParameters* ReferenceParameters READ ReferenceParameters CONSTANT)
    Q_PROPERTY(CRangeParameters* RangeParameters READ RangeParameters CONSTANT)
    Q_PROPERTY(CComment* Comment READ Comment CONSTANT)
    Q_PROPERTY(const QVector<CNormProbeResult*>* NormProbeResults READ NormProbeResults CONSTANT)
    Q_PROPERTY(int CurrentProbe READ CurrentProbe WRITE setCurrentProbe NOTIFY CurrentProbeChanged)
    Q_PROPERTY(int ProbesValidated READ ProbesValidated WRITE setProbesValidated NOTIFY ProbesValidatedChanged)
    Q_PROPERTY(int ProbesOutOfTolerance READ ProbesOutOfTolerance WRITE setProbesOutOfTolerance NOTIFY ProbesOutOfToleranceChanged)
    Q_PROPERTY(int ProbesToBeValidated READ ProbesToBeValidated WRITE setProbesToBeValidated NOTIFY ProbesToBeValidatedChanged)
    Q_PROPERTY(bool CorrectionsCommited READ CorrectionsCommited WRITE setCorrectionsCommited NOTIFY CorrectionsCommitedChanged)
    Q_PROPERTY(bool PendingCorrection READ PendingCorrection WRITE setPendingCorrection NOTIFY PendingCorrectionChanged)
    Q_PROPERTY(bool NormalizationInitDone READ NormalizationInitDone WRITE setNormalizationInitDone NOTIFY NormalizationInitDoneChanged)
    Q_PROPERTY(double NormErrorMax READ NormErrorMax WRITE setNormErrorMax NOTIFY NormErrorMaxChanged)
    Q_PROPERTY(bool EepromWritePending READ EepromWritePending NOTIFY EepromWritePendingChanged)

public:
    explicit CNormalizationOperation(CInstrument* instrument, QObject* parent = nullptr);
    ~CNormalizationOperation() override;

    CReferenceParameters* ReferenceParameters() const { return m_ReferenceParameters; }
    CRangeParameters* RangeParameters() const { return m_RangeParameters; }
    CComment* Comment() const { return m_Comment; }
    // One result per probe, in the measuring sequence (Index is the 1-based place); owned.
    const QVector<CNormProbeResult*>* NormProbeResults() const { return &m_NormProbeResults; }
    const QVector<CNormProbeResult*>& normProbeResults() const { return m_NormProbeResults; }
    // The first result of that probe, or null.
    CNormProbeResult* findNormProbeResult(int probeNumber) const;

    // The probe to measure next (-1 without results).
    int CurrentProbe() const { return m_CurrentProbe; }
    void setCurrentProbe(int probe);
    int ProbesValidated() const { return m_ProbesValidated; }
    void setProbesValidated(int count);
    int ProbesOutOfTolerance() const { return m_ProbesOutOfTolerance; }
    void setProbesOutOfTolerance(int count);
    // Probes to be validated or not measured.
    int ProbesToBeValidated() const { return m_ProbesToBeValidated; }
    void setProbesToBeValidated(int count);
    // The current corrections are confirmed in the probe array's EEPROM.
    bool CorrectionsCommited() const { return m_CorrectionsCommited; }
    void setCorrectionsCommited(bool on);
    // Corrections changed since they were last sent to the main unit.
    bool PendingCorrection() const { return m_PendingCorrection; }
    void setPendingCorrection(bool on);
    // The corrections have been requested from the probe array.
    bool NormalizationInitDone() const { return m_NormalizationInitDone; }
    void setNormalizationInitDone(bool on);
    // Largest |Error| (MHz) over the probes that have one.
    double NormErrorMax() const { return m_NormErrorMax; }
    void setNormErrorMax(double mhz);

    // A write of the corrections to the probe array's EEPROM was sent and is neither confirmed
    // nor failed yet.
    bool EepromWritePending() const { return m_EepromWritePending; }

    // Recounts the three probe counters from the statuses.
    void updateProbesCounters();

public slots:
    void initialize() override;
    void uninitialize() override;
    void resetResults() override;
    void start() override;
    // The base stop; a probe-array change seen during the measurement is applied afterwards.
    void stop() override;
    bool hasUnsavedResults() const override;
    // Errors -1/-2 end only the current probe's measurement; any error fails unconfirmed writes.
    void onNewError(VQL::CInstrumentCatalog::sError error) override;

    void onNewMeasResults(CMeasurement* measurement);
    void onNewNormalization(VQL::CInstrumentCatalog::sNormalization normalization);
    void onUsePAAverageChanged(bool on);
    void onReferenceFreqChanged(double mhz);
    void onRelativeToleranceChanged(double ppm);
    void onNewInstrumentInformation();
    void onNewPAInformation();

    // True when the operation holds at least one probe result.
    bool normProbeResultEmpty() const;
    // Requests the stored corrections from the probe array.
    void ReadCorrections(bool forNewTable);
    // Asks, then reads the stored corrections again.
    void reloadPaCorrections();
    // Writes the normalization report; the path's extension becomes XmlExtension.
    bool saveToFile(const QString& path);
    // Sends the corrections to the main unit's RAM (true) or to the probe array's EEPROM.
    void commitCorrections(bool writeToRAM);
    // Makes the probe at the 1-based place current; other places are ignored.
    void setCurrentIndex(int place);
    // The Index of the current probe's result, or -1.
    int getCurrentIndex() const;
    // New corrections that bring the out-of-tolerance probes (all with correctAll) to the
    // reference.
    void calculateCorrections(bool correctAll = false);
    // Moves CurrentProbe to the next probe still to be measured, wrapping once.
    void selectNextProbe();

signals:
    void CurrentProbeChanged(int probe);
    void ProbesValidatedChanged(int count);
    void ProbesOutOfToleranceChanged(int count);
    void ProbesToBeValidatedChanged(int count);
    void CorrectionsCommitedChanged(bool on);
    void PendingCorrectionChanged(bool on);
    void NormalizationInitDoneChanged(bool on);
    void NormErrorMaxChanged(double mhz);
    // The probe table was rebuilt or its corrections read again.
    void NormNewTable();
    void EepromWritePendingChanged(bool on);
    // The end of a commit to the EEPROM: `written` once the instrument side confirmed that the
    // current table is stored, else false with the reason (refused before sending, failed, or
    // the table changed while it was written). Emitted after CorrectionsCommited and
    // EepromWritePending are up to date.
    void eepromWriteFinished(bool written, const QString& reason);

protected:
    // The corrections were requested and the current probe has a result.
    bool canStartRemotely() const override;

private:
    // A correction table sent and not confirmed yet.
    struct sPendingWrite
    {
        bool ToRAM;
        std::vector<float> Values;
        bool ConfirmsCommit;  // a confirmation still means the current table is in the EEPROM
    };

    // Whether the error is the instrument side's failure of a write to RAM (or to the EEPROM).
    static bool isWriteFailure(bool toRAM, const VQL::CInstrumentCatalog::sError& error);
    // PendingCorrection without forgetting the pending EEPROM commit (the table is unchanged).
    void l_StorePendingCorrection(bool on);
    void createNormProbeResults();
    void deleteNormProbeResults();
    void resetNormProbeResults();
    void averageValidFrequencies();
    void evaluateProbesStatus();
    bool l_TableMatchesProbeArray() const;
    // The end of a measurement: a probe-array change seen meanwhile is applied now.
    void l_MeasurementEnded();
    void l_RebuildForProbeArray();
    void l_ForgetPendingCommit();
    // EepromWritePending from the writes still waiting.
    void l_UpdateEepromWritePending();

    CReferenceParameters* const m_ReferenceParameters;
    CRangeParameters* const m_RangeParameters;
    CComment* const m_Comment;
    QVector<CNormProbeResult*> m_NormProbeResults;
    int m_CurrentProbe = -1;
    int m_ProbesValidated = 0;
    int m_ProbesOutOfTolerance = 0;
    int m_ProbesToBeValidated = 0;
    bool m_CorrectionsCommited = false;
    bool m_PendingCorrection = false;
    bool m_NormalizationInitDone = false;
    double m_NormErrorMax = 0.0;
    bool m_Unsaved = false;
    bool m_ProbeArrayChangePending = false;
    QVector<sPendingWrite> m_PendingWrites;
    bool m_EepromWritePending = false;
    QVector<QMetaObject::Connection> m_Connections;
};

Q_DECLARE_METATYPE(const QVector<CNormProbeResult*>*)
