#pragma once

#include "operations/COperation.h"
#include "parameters/CComment.h"
#include "parameters/CDriftParameters.h"
#include "parameters/CDurationParameters.h"
#include "parameters/CProbeParameters.h"
#include "parameters/CRangeParameters.h"
#include "results/CDataset.h"

#include <QLoggingCategory>

#include <memory>

class CRecoveryFile;

// A time series of measurements of the whole probe array or of one probe, continuous or one step
// at a time: a measurement is kept when the minimal period has passed since the last kept one,
// the run ends by a stop condition (count or duration) or by the user, every kept measurement
// gets its drift slope, a recovery file follows the run, and record files save and reload the
// results. The advanced and the drift operations are this class under two names.
// GUI thread only.
class CChronologicalOperation : public COperation
{
    Q_OBJECT
    Q_PROPERTY(CRangeParameters* RangeParameters READ RangeParameters WRITE setRangeParameters NOTIFY RangeParametersChanged)
    Q_PROPERTY(CDurationParameters* DurationParameters READ DurationParameters WRITE setDurationParameters NOTIFY DurationParametersChanged)
    Q_PROPERTY(CProbeParameters* ProbeParameters READ ProbeParameters WRITE setProbeParameters NOTIFY ProbeParametersChanged)
    Q_PROPERTY(CDriftParameters* DriftParameters READ DriftParameters WRITE setDriftParameters NOTIFY DriftParametersChanged)
    Q_PROPERTY(CComment* Comment READ Comment WRITE setComment NOTIFY CommentChanged)
    Q_PROPERTY(CDataset* Dataset READ Dataset WRITE setDataset NOTIFY DatasetChanged)
    Q_PROPERTY(int MeasureIndex READ MeasureIndex WRITE setMeasureIndex NOTIFY MeasureIndexChanged)
    Q_PROPERTY(int TotalPositionsCount READ TotalPositionsCount CONSTANT)

public:
    using CategoryFunction = const QLoggingCategory& (*)();

    // `name` is the operation's Name and scenario; the category is the subclass's.
    CChronologicalOperation(CInstrument* instrument, const QString& name, CategoryFunction category,
                            QObject* parent = nullptr);
    ~CChronologicalOperation() override;

    // The object-valued properties are the operation's own objects; writing one copies the
    // given object's values into it.
    CRangeParameters* RangeParameters() const { return m_RangeParameters; }
    void setRangeParameters(CRangeParameters* parameters);
    CDurationParameters* DurationParameters() const { return m_DurationParameters; }
    void setDurationParameters(CDurationParameters* parameters);
    CProbeParameters* ProbeParameters() const { return m_ProbeParameters; }
    void setProbeParameters(CProbeParameters* parameters);
    CDriftParameters* DriftParameters() const { return m_DriftParameters; }
    void setDriftParameters(CDriftParameters* parameters);
    CComment* Comment() const { return m_Comment; }
    void setComment(CComment* comment);
    // The kept measurements of the run (or of the loaded file).
    CDataset* Dataset() const { return m_Dataset; }
    // Replaces the dataset's content by a copy of the given one (sharing its measurements).
    void setDataset(CDataset* dataset);
    // Measurements kept in the current dataset; the last one's index.
    int MeasureIndex() const { return m_MeasureIndex; }
    void setMeasureIndex(int index);
    int TotalPositionsCount() const { return 1; }

    // The recovery file of the current run, empty before the first run.
    QString recoveryFilePath() const;

public slots:
    void initialize() override;
    void uninitialize() override;
    void resetResults() override;
    void start() override;
    void stop() override;
    bool hasUnsavedResults() const override;
    // Errors -1/-2 stop the run; in step-by-step mode they only end the current step.
    void onNewError(VQL::CInstrumentCatalog::sError error) override;
    void onNewMeasResults(CMeasurement* measurement);
    // Recomputes every slope with the current SlopeCalculationSamples (not during a run).
    void changeSlope();
    bool saveToFile(const QString& path);
    // Accepts "Advanced" and "Drift" records.
    bool loadFromFile(const QString& path);

signals:
    void RangeParametersChanged(CRangeParameters* parameters);
    void DurationParametersChanged(CDurationParameters* parameters);
    void ProbeParametersChanged(CProbeParameters* parameters);
    void DriftParametersChanged(CDriftParameters* parameters);
    void CommentChanged(CComment* comment);
    void DatasetChanged(CDataset* dataset);
    void MeasureIndexChanged(int index);
    // A kept measurement other than the first of the dataset.
    void newMeasResults(CMeasurement* measurement);
    // The stop condition ended the run (once per run).
    void operationFinished();
    void datasetUnloaded();
    // The whole dataset is new (first measurement, loaded file, slopes recomputed).
    void datasetLoaded();

private:
    void deleteRecoveryFile();
    void unloadDataset();
    const QLoggingCategory& l_Category() const { return m_Category(); }

    CategoryFunction m_Category;
    CRangeParameters* const m_RangeParameters;
    CDurationParameters* const m_DurationParameters;
    CProbeParameters* const m_ProbeParameters;
    CDriftParameters* const m_DriftParameters;
    CComment* const m_Comment;
    CDataset* const m_Dataset;
    int m_MeasureIndex = 0;
    bool m_Unsaved = false;
    bool m_RunFinished = false;
    std::unique_ptr<CRecoveryFile> m_RecoveryFile;
    QVector<QMetaObject::Connection> m_Connections;
};
