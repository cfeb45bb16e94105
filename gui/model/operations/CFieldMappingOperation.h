#pragma once

#include "operations/COperation.h"
#include "parameters/CComment.h"
#include "parameters/CPositionsParameters.h"
#include "parameters/CRangeParameters.h"
#include "results/CDataset.h"

#include <QList>

// Field mapping: the whole probe array is measured at a series of angular positions, one
// triggered measurement per position, each result placed at the current position before the
// operation moves on. Keeps one measurement per position (placeholders until measured), which
// positions are measured and which hold a NaN value, and saves and loads mapping records.
// Positions are 0-based; position p has the index p + 1 and the angle p * AngleIncrement degrees.
// GUI thread only.
class CFieldMappingOperation : public COperation
{
    Q_OBJECT
    Q_PROPERTY(CRangeParameters* RangeParameters READ RangeParameters WRITE setRangeParameters NOTIFY RangeParametersChanged)
    Q_PROPERTY(CPositionsParameters* PositionsParameters READ PositionsParameters WRITE setPositionsParameters NOTIFY PositionsParametersChanged)
    Q_PROPERTY(CComment* Comment READ Comment WRITE setComment NOTIFY CommentChanged)
    Q_PROPERTY(CDataset* Dataset READ Dataset WRITE setDataset NOTIFY datasetChanged)
    Q_PROPERTY(int CurrentPosition READ CurrentPosition WRITE setCurrentPosition NOTIFY CurrentPositionChanged)
    Q_PROPERTY(int TotalPositionsCount READ TotalPositionsCount WRITE setTotalPositionsCount NOTIFY TotalPositionsCountChanged)
    Q_PROPERTY(QList<bool> IsPositionMeasured READ IsPositionMeasured WRITE setIsPositionMeasured NOTIFY IsPositionMeasuredChanged)
    Q_PROPERTY(QList<bool> HasNanResults READ HasNanResults WRITE setHasNanResults NOTIFY HasNanResultsChanged)

public:
    explicit CFieldMappingOperation(CInstrument* instrument, QObject* parent = nullptr);
    ~CFieldMappingOperation() override;

    CRangeParameters* RangeParameters() const { return m_RangeParameters; }
    void setRangeParameters(CRangeParameters* parameters);
    CPositionsParameters* PositionsParameters() const { return m_PositionsParameters; }
    void setPositionsParameters(CPositionsParameters* parameters);
    CComment* Comment() const { return m_Comment; }
    void setComment(CComment* comment);
    CDataset* Dataset() const { return m_Dataset; }
    void setDataset(CDataset* dataset);
    // The 0-based position the next result fills; a position outside 0 to
    // TotalPositionsCount - 1 is ignored.
    int CurrentPosition() const { return m_CurrentPosition; }
    void setCurrentPosition(int position);
    // PositionsCount, plus one with RepeatFirstPosition.
    int TotalPositionsCount() const { return m_TotalPositionsCount; }
    void setTotalPositionsCount(int count);
    QList<bool> IsPositionMeasured() const { return m_IsPositionMeasured; }
    void setIsPositionMeasured(const QList<bool>& measured);
    // Per position: its measurement has a probe with a NaN frequency.
    QList<bool> HasNanResults() const { return m_HasNanResults; }
    void setHasNanResults(const QList<bool>& hasNan);

public slots:
    void initialize() override;
    void uninitialize() override;
    void resetResults() override;
    void start() override;
    bool hasUnsavedResults() const override;
    // Errors -1/-2 end the current measurement; the position stays unmeasured, the run open.
    void onNewError(VQL::CInstrumentCatalog::sError error) override;
    void onNewMeasResults(CMeasurement* measurement);
    void onPositionsCountChanged(int count);
    void onRepeatFirstPositionChanged(bool on);
    void onUserParmsPositionLoaded();
    bool saveToFile(const QString& path);
    // Accepts "FieldMapping" and "Mapping" records.
    bool loadFromFile(const QString& path);

signals:
    void RangeParametersChanged(CRangeParameters* parameters);
    void PositionsParametersChanged(CPositionsParameters* parameters);
    void CommentChanged(CComment* comment);
    void CurrentPositionChanged(int position);
    void TotalPositionsCountChanged(int count);
    // Also emitted when only HasNanResults changed: views read both lists.
    void IsPositionMeasuredChanged(const QList<bool>& measured);
    void HasNanResultsChanged(const QList<bool>& hasNan);
    void newMeasResults(CMeasurement* measurement);
    // The dataset's content changed or was replaced (the object stays the same): views reload it.
    void datasetChanged();

protected:
    // At least one position to measure.
    bool canStartRemotely() const override;

private:
    void resetPositions(int count);
    // Outside a session and with a count the positions box accepts, the positions follow
    // the box's edits at once.
    bool followsPositionsBox() const;
    void rebuildPositions(const CPositionsParameters* parameters);
    void markPositionMeasured(const CMeasurement* measurement);
    void l_ReloadPositions(bool copyToDataset);
    // Whether an edit of the positions parameters is to be followed: with unsaved results the
    // user is asked first, and a refused edit is put back.
    bool l_ConfirmPositionsEdit();
    void l_OnAngleIncrementChanged();

    CRangeParameters* const m_RangeParameters;
    CPositionsParameters* const m_PositionsParameters;
    // The positions parameters as last accepted, to put back an edit the user refuses.
    CPositionsParameters* const m_AcceptedPositions;
    bool m_RestoringPositions = false;
    CComment* const m_Comment;
    CDataset* const m_Dataset;
    int m_CurrentPosition = 0;
    int m_TotalPositionsCount = 1;
    QList<bool> m_IsPositionMeasured;
    QList<bool> m_HasNanResults;
    bool m_Unsaved = false;
    QVector<QMetaObject::Connection> m_Connections;
};
