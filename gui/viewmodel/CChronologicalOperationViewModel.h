#pragma once

#include "CChronologicalDatasetViewModel.h"
#include "COperationViewModel.h"
#include "operations/CChronologicalOperation.h"

#include <QPointer>

class CDatasetListModel;

// What the advanced and drift page view-models share: the page's dataset view-model and table
// model over the operation's dataset (rebuilt when a dataset is loaded or unloaded), the probe
// list for the probe selector and the commands. GUI thread only.
class CChronologicalOperationViewModel : public COperationViewModel
{
    Q_OBJECT
    Q_PROPERTY(CChronologicalDatasetViewModel* DatasetViewModel READ DatasetViewModel WRITE setDatasetViewModel NOTIFY DatasetViewModelChanged)
    Q_PROPERTY(bool existDatasetViewModel READ existDatasetViewModel WRITE setExistDatasetViewModel NOTIFY existDatasetViewModelChanged)
    Q_PROPERTY(QList<QObject*> ProbeProperties READ ProbeProperties NOTIFY ProbePropertiesChanged)
    Q_PROPERTY(int SelectedProbeIndex READ SelectedProbeIndex WRITE setSelectedProbeIndex NOTIFY SelectedProbeIndexChanged)

public:
    ~CChronologicalOperationViewModel() override;

    CChronologicalDatasetViewModel* DatasetViewModel() const { return m_DatasetViewModel; }
    void setDatasetViewModel(CChronologicalDatasetViewModel* viewModel);
    bool existDatasetViewModel() const { return m_ExistDatasetViewModel; }
    void setExistDatasetViewModel(bool exist);
    int SelectedProbeIndex() const { return m_SelectedProbeIndex; }
    void setSelectedProbeIndex(int index);

    // The instrument's probes (CProbeProperties), for the probe selector.
    QList<QObject*> ProbeProperties() const;
    Q_INVOKABLE void start();
    Q_INVOKABLE void stop();
    Q_INVOKABLE void load();
    Q_INVOKABLE void save();
    Q_INVOKABLE void changeSlope();

public slots:
    void loadParametersFromPreferences() override;
    void saveParametersToPreferences() override;
    void onNewMeasResults(CMeasurement* measurement);
    void onOperationFinished();
    void onDatasetUnloaded();
    void onDatasetLoaded();
    void onNewPAInfo();

signals:
    void DatasetViewModelChanged(CChronologicalDatasetViewModel* viewModel);
    void existDatasetViewModelChanged(bool exist);
    void SelectedProbeIndexChanged(int index);
    void ProbePropertiesChanged();

protected:
    // The operation (not owned) must be a chronological one and outlive the view-model.
    CChronologicalOperationViewModel(COperation* operation, QQmlContext* rootContext, bool withChart3D,
                                     QObject* parent);

    CChronologicalOperation* chronologicalOperation() const { return m_Operation; }

private:
    void createDatasetViewModel();
    void reloadDatasetViewModel();
    void destroyDatasetViewModel();
    // Disconnects and deletes the dataset view-model and its table (deferred or at once).
    void releaseDatasetViewModel(bool deferred);
    // The advanced page's 3-D chart model, or null.
    CAllProbeResultsListModel* chart3DData() const;
    void refreshProbeList();
    void lookUpSelectedProbe();

    CChronologicalOperation* const m_Operation;
    const bool m_WithChart3D;
    QPointer<CChronologicalDatasetViewModel> m_DatasetViewModel;
    QPointer<CDatasetListModel> m_TableData;
    bool m_ExistDatasetViewModel = false;
    int m_SelectedProbeIndex = -1;
    // Released by a load or unload and not deleted yet; deleted with the page at the latest.
    QList<QPointer<QObject>> m_Released;
    QVector<QMetaObject::Connection> m_Connections;
};
