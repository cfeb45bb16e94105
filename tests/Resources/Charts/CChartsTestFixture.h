#pragma once

#include "CAllProbeResultsListModel.h"
#include "CChart2DData.h"
#include "CMeasurementsOnlyListModel.h"
#include "CSingleMeasurementListModel.h"
#include "results/CDataset.h"
#include "results/CNormProbeResult.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QVector>

#include <memory>

// Stands for the active operation in the chart and table tests: the properties the components
// read, set by the tests.
class CChartsTestOperation : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double OperationGyroRatio MEMBER m_GyroRatio NOTIFY changed)
    Q_PROPERTY(int OperationProbesCount MEMBER m_ProbesCount NOTIFY changed)
    Q_PROPERTY(int TotalPositionsCount MEMBER m_PositionsCount NOTIFY changed)
    Q_PROPERTY(bool SessionInProgress MEMBER m_SessionInProgress NOTIFY changed)
    Q_PROPERTY(bool MeasurementInProgress MEMBER m_MeasurementInProgress NOTIFY changed)
    Q_PROPERTY(CDataset* Dataset MEMBER m_Dataset NOTIFY DatasetChanged)
    Q_PROPERTY(int CurrentPosition MEMBER m_CurrentPosition NOTIFY changed)
    Q_PROPERTY(QList<bool> IsPositionMeasured MEMBER m_Measured NOTIFY changed)
    Q_PROPERTY(QList<bool> HasNanResults MEMBER m_NanResults NOTIFY changed)
    // Normalization
    Q_PROPERTY(int CurrentProbe MEMBER m_CurrentProbe NOTIFY CurrentProbeChanged)
    Q_PROPERTY(bool PendingCorrection MEMBER m_PendingCorrection NOTIFY changed)
    Q_PROPERTY(double NormErrorMax MEMBER m_NormErrorMax NOTIFY changed)
    Q_PROPERTY(QObject* ReferenceParameters MEMBER m_ReferenceParameters CONSTANT)

public:
    using QObject::QObject;
    Q_INVOKABLE void setCurrentIndex(int place) { m_LastCurrentIndex = place; }
    Q_INVOKABLE int getCurrentIndex() const { return m_CurrentIndexResult; }
    Q_INVOKABLE int lastCurrentIndex() const { return m_LastCurrentIndex; }
    Q_INVOKABLE void setCurrentIndexResult(int value) { m_CurrentIndexResult = value; }

    double m_GyroRatio = 42.577;
    int m_ProbesCount = 1;
    int m_PositionsCount = 1;
    bool m_SessionInProgress = false;
    bool m_MeasurementInProgress = false;
    CDataset* m_Dataset = nullptr;
    int m_CurrentPosition = 0;
    QList<bool> m_Measured;
    QList<bool> m_NanResults;
    int m_CurrentProbe = 0;
    bool m_PendingCorrection = false;
    double m_NormErrorMax = 0;
    QObject* m_ReferenceParameters = nullptr;
    int m_LastCurrentIndex = -1;
    int m_CurrentIndexResult = -1;

signals:
    void changed();
    void DatasetChanged();
    void CurrentProbeChanged();
};

// Stands for the page view-model: its signals, and what the normalization table calls.
class CChartsTestPageViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QList<QObject*> NormProbeResults MEMBER m_NormProbeResults NOTIFY normTableChanged)

public:
    using QObject::QObject;
    Q_INVOKABLE void setCorrection(int probeNumber, double correction)
    {
        m_Corrections.append(QVariant(QVariantList{probeNumber, correction}));
    }
    Q_INVOKABLE QVariantList corrections() const { return m_Corrections; }

    QList<QObject*> m_NormProbeResults;
    QVariantList m_Corrections;

signals:
    void datasetChanged();
    void resetChartZoom();
    void normTableChanged();
};

// A run and the models over it, rebuilt by the tests: `reset` makes a dataset of
// measurements x probes, `append` adds one measurement and tells the models as a run does.
class CChartsTestFixture : public QObject
{
    Q_OBJECT
    Q_PROPERTY(CChart2DData* chart2D READ chart2D NOTIFY modelsChanged)
    Q_PROPERTY(CChart2DData* chartSlope READ chartSlope NOTIFY modelsChanged)
    Q_PROPERTY(CAllProbeResultsListModel* chart3D READ chart3D NOTIFY modelsChanged)
    Q_PROPERTY(CMeasurementsOnlyListModel* tableIndex READ tableIndex NOTIFY modelsChanged)
    Q_PROPERTY(CSingleMeasurementListModel* tableSingle READ tableSingle NOTIFY modelsChanged)

public:
    CChartsTestFixture(CChartsTestOperation* operation, CChartsTestPageViewModel* pageViewModel,
                       QObject* parent = nullptr);
    ~CChartsTestFixture() override;

    CChart2DData* chart2D() const { return m_Chart2D.get(); }
    CChart2DData* chartSlope() const { return m_ChartSlope.get(); }
    CAllProbeResultsListModel* chart3D() const { return m_Chart3D.get(); }
    CMeasurementsOnlyListModel* tableIndex() const { return m_TableIndex.get(); }
    CSingleMeasurementListModel* tableSingle() const { return m_TableSingle.get(); }

    Q_INVOKABLE void reset(int measurements, int probes, double gyroRatio = 42.577);
    Q_INVOKABLE void append();
    // Gives the first measurement a time stamp `ms` later and announces it to the 3-D model again.
    Q_INVOKABLE void restampFirstMeasurement(int ms);
    // Frequency (MHz) of every probe of the next measurements; NaN gives back the test grid.
    Q_INVOKABLE void setFlatFrequency(double mhz) { m_FlatFrequency = mhz; }
    Q_INVOKABLE void setAveraging(int averaging);
    // The normalization rows: one per probe number, the first `measured` of them measured
    // with the given errors (MHz) and statuses.
    Q_INVOKABLE void makeNormResults(const QVariantList& probeNumbers, const QVariantList& errors,
                                     const QVariantList& statuses, const QVariantList& corrections);
    Q_INVOKABLE void setReference(double frequency, double tolerance);
    // Saves a grab of the window under KVBTOOL_SCREENSHOT_DIR when that names a folder.
    Q_INVOKABLE bool saveScreenshot(QObject* item, const QString& name);
    // Pixels of the item's grab that differ from the colour at its top-left corner.
    Q_INVOKABLE int differingPixels(QObject* item) const;

signals:
    void modelsChanged();

private:
    void l_Append(int probes);

    // Siblings under the set-up object, which may destroy them first.
    QPointer<CChartsTestOperation> m_Operation;
    QPointer<CChartsTestPageViewModel> m_PageViewModel;
    std::unique_ptr<CDataset> m_Dataset;
    std::unique_ptr<CChart2DData> m_Chart2D;
    std::unique_ptr<CChart2DData> m_ChartSlope;
    std::unique_ptr<CAllProbeResultsListModel> m_Chart3D;
    std::unique_ptr<CMeasurementsOnlyListModel> m_TableIndex;
    std::unique_ptr<CSingleMeasurementListModel> m_TableSingle;
    QList<CNormProbeResult*> m_NormResults;
    QObject* m_Reference = nullptr;
    int m_Probes = 0;
    double m_FlatFrequency = qQNaN();
};
