#pragma once

#include "CAllProbeResultsListModel.h"
#include "CChart2DData.h"
#include "CDatasetListModel.h"
#include "CMeasurementsOnlyListModel.h"

#include <QObject>
#include <QPointer>

#include <memory>

class CChronologicalOperation;

// The models of an advanced or drift page over the operation's dataset, built with the
// operation's gyromagnetic ratio at construction (kept for the models' whole life) and the user
// preferences: the measurement selector, the 2-D frequency and slope charts and, on the advanced
// page, the 3-D chart. The table model is the page view-model's, which sets and owns it. The page
// view-model rebuilds this object when a dataset is loaded or unloaded. GUI thread only.
class CChronologicalDatasetViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(CDatasetListModel* TableData READ TableData WRITE setTableData NOTIFY TableDataChanged)
    Q_PROPERTY(CMeasurementsOnlyListModel* TableIndexData READ TableIndexData CONSTANT)
    Q_PROPERTY(CChart2DData* Chart2DData READ Chart2DData CONSTANT)
    Q_PROPERTY(CChart2DData* Chart2DSlopeData READ Chart2DSlopeData CONSTANT)

public:
    ~CChronologicalDatasetViewModel() override;

    // The page's table model (not owned; null until set, and again once it is destroyed).
    CDatasetListModel* TableData() const;
    void setTableData(CDatasetListModel* model);
    CMeasurementsOnlyListModel* TableIndexData() const { return m_TableIndexData.get(); }
    // Frequencies.
    CChart2DData* Chart2DData() const { return m_Chart2DData.get(); }
    // Drift slopes.
    CChart2DData* Chart2DSlopeData() const { return m_Chart2DSlopeData.get(); }

signals:
    void TableDataChanged(CDatasetListModel* model);

protected:
    // A null operation gives models over no dataset.
    CChronologicalDatasetViewModel(CChronologicalOperation* operation, bool withChart3D, QObject* parent);
    // The 3-D chart's model, or null without one.
    CAllProbeResultsListModel* chart3DData() const { return m_Chart3DData.get(); }

private:
    QPointer<CDatasetListModel> m_TableData;
    // Built in this order, destroyed in the reverse one.
    std::unique_ptr<CMeasurementsOnlyListModel> m_TableIndexData;
    std::unique_ptr<CAllProbeResultsListModel> m_Chart3DData;
    std::unique_ptr<CChart2DData> m_Chart2DData;
    std::unique_ptr<CChart2DData> m_Chart2DSlopeData;
};
