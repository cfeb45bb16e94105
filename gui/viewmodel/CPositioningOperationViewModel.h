#pragma once

#include "CChart2DData.h"
#include "COperationViewModel.h"
#include "operations/CPositioningOperation.h"

#include <memory>

// View-model of the positioning page: the 2-D chart's model over the operation's dataset, reset
// when the operation's gyromagnetic ratio changes. GUI thread only.
class CPositioningOperationViewModel : public COperationViewModel
{
    Q_OBJECT
    Q_PROPERTY(CPositioningOperation* Operation READ Operation CONSTANT)
    Q_PROPERTY(CChart2DData* Chart2DData READ Chart2DData CONSTANT)

public:
    // The operation (not owned) must be a CPositioningOperation and outlive the view-model.
    CPositioningOperationViewModel(COperation* operation, QQmlContext* rootContext, QObject* parent = nullptr);
    ~CPositioningOperationViewModel() override;

    CPositioningOperation* Operation() const { return m_Operation; }
    CChart2DData* Chart2DData() const { return m_Chart2DData.get(); }
    QString helpName() const override;

    Q_INVOKABLE void start();
    Q_INVOKABLE void stop();

public slots:
    void loadParametersFromPreferences() override;
    void saveParametersToPreferences() override;
    void onNewMeasResults(CMeasurement* measurement);
    void onDatasetChanged();

private:
    void onNewPAInfo();
    void onGyroRatioChanged();

    CPositioningOperation* const m_Operation;
    std::unique_ptr<CChart2DData> m_Chart2DData;
    QVector<QMetaObject::Connection> m_Connections;
};
