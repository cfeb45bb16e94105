/*
 * Declares what the field-mapping page can bind to and call: the operation, four models and the
 * start, stop, load and save commands. The operation is borrowed, while the models are owned here
 * and reach QML as plain pointers. Signals from the operation and its instrument come in through
 * the slots, which refresh the models.
 */
#pragma once

#include "CAllProbeResultsListModel.h"
#include "CChart2DData.h"
#include "CMeasurementsOnlyListModel.h"
#include "COperationViewModel.h"
#include "CSingleMeasurementListModel.h"
#include "operations/CFieldMappingOperation.h"

#include <memory>

// View-model of the field-mapping page: the four models over the operation's dataset, kept for
// the view-model's whole life and reset when the operation's gyromagnetic ratio changes.
// GUI thread only.
class CFieldMappingOperationViewModel : public COperationViewModel
{
    Q_OBJECT
    Q_PROPERTY(CFieldMappingOperation* Operation READ Operation CONSTANT)
    Q_PROPERTY(CMeasurementsOnlyListModel* TableIndexData READ TableIndexData CONSTANT)
    Q_PROPERTY(CSingleMeasurementListModel* TableData READ TableData CONSTANT)
    Q_PROPERTY(CAllProbeResultsListModel* Chart3DData READ Chart3DData CONSTANT)
    Q_PROPERTY(CChart2DData* Chart2DData READ Chart2DData CONSTANT)

public:
    // The operation (not owned) must be a CFieldMappingOperation and outlive the view-model.
    CFieldMappingOperationViewModel(COperation* operation, QQmlContext* rootContext, QObject* parent = nullptr);
    ~CFieldMappingOperationViewModel() override;

    CFieldMappingOperation* Operation() const { return m_Operation; }
    // The property is CONSTANT, so QML does not look for another pointer later. The same holds for
    // the other models: refresh them in place, never replace them.
    CMeasurementsOnlyListModel* TableIndexData() const { return m_TableIndexData.get(); }
    CSingleMeasurementListModel* TableData() const { return m_TableData.get(); }
    CAllProbeResultsListModel* Chart3DData() const { return m_Chart3DData.get(); }
    CChart2DData* Chart2DData() const { return m_Chart2DData.get(); }
    QString helpName() const override;

    Q_INVOKABLE void start();
    Q_INVOKABLE void stop();
    Q_INVOKABLE void load();
    Q_INVOKABLE void save();

public slots:
    void loadParametersFromPreferences() override;
    void saveParametersToPreferences() override;
    // The slot is connected but does nothing with the measurement; onDatasetChanged does the
    // refreshing.
    void onNewMeasResults(CMeasurement* measurement);
    void onDatasetChanged();
    void onTotalPositionsCountChanged(int count);
    void onCurrentPositionChanged(int position);

private:
    // Private, since they are connected by member pointer inside the class.
    void onNewPAInfo();
    void onGyroRatioChanged();

    // Set once by the constructor's cast and never reseated.
    CFieldMappingOperation* const m_Operation;
    std::unique_ptr<CMeasurementsOnlyListModel> m_TableIndexData;
    std::unique_ptr<CSingleMeasurementListModel> m_TableData;
    std::unique_ptr<CAllProbeResultsListModel> m_Chart3DData;
    std::unique_ptr<CChart2DData> m_Chart2DData;
    // Handles of the constructor's connections, which the destructor disconnects before the models
    // go.
    QVector<QMetaObject::Connection> m_Connections;
};
