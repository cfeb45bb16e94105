/*
 * Declares the ramping page's view-model, which gives QML the operation, a list of probe objects
 * and a selected index that QML can also write.
 */
#pragma once

#include "COperationViewModel.h"
#include "operations/CFieldRampingOperation.h"

// View-model of the field-ramping page. GUI thread only.
class CFieldRampingOperationViewModel : public COperationViewModel
{
    Q_OBJECT
    Q_PROPERTY(CFieldRampingOperation* Operation READ Operation CONSTANT)
    Q_PROPERTY(QList<QObject*> ProbeProperties READ ProbeProperties NOTIFY ProbePropertiesChanged)
    Q_PROPERTY(int SelectedProbeIndex READ SelectedProbeIndex WRITE setSelectedProbeIndex NOTIFY SelectedProbeIndexChanged)

public:
    // The operation (not owned) must be a CFieldRampingOperation and outlive the view-model.
    CFieldRampingOperationViewModel(COperation* operation, QQmlContext* rootContext, QObject* parent = nullptr);
    ~CFieldRampingOperationViewModel() override;

    CFieldRampingOperation* Operation() const { return m_Operation; }
    int SelectedProbeIndex() const { return m_SelectedProbeIndex; }
    void setSelectedProbeIndex(int index);
    QString helpName() const override;

    QList<QObject*> ProbeProperties() const;
    Q_INVOKABLE void start();
    Q_INVOKABLE void stop();

public slots:
    void loadParametersFromPreferences() override;
    void saveParametersToPreferences() override;
    // Resets the index, announces the new list and only then selects a probe, in that order.
    void onNewPAInfo();

signals:
    void SelectedProbeIndexChanged(int index);
    // The probe list is not stored but fetched at each read of ProbeProperties, so this signal is
    // what makes QML fetch it again.
    void ProbePropertiesChanged();

private:
    CFieldRampingOperation* const m_Operation;
    // -1 stands for no selected probe.
    int m_SelectedProbeIndex = -1;
    QVector<QMetaObject::Connection> m_Connections;
};
