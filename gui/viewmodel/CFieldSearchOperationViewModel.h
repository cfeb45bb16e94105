#pragma once

#include "COperationViewModel.h"
#include "operations/CFieldSearchOperation.h"

// View-model of the field-search page. GUI thread only.
class CFieldSearchOperationViewModel : public COperationViewModel
{
    Q_OBJECT
    Q_PROPERTY(CFieldSearchOperation* Operation READ Operation CONSTANT)

public:
    // The operation (not owned) must be a CFieldSearchOperation and outlive the view-model.
    CFieldSearchOperationViewModel(COperation* operation, QQmlContext* rootContext, QObject* parent = nullptr);
    ~CFieldSearchOperationViewModel() override;

    CFieldSearchOperation* Operation() const { return m_Operation; }
    QString helpName() const override;

    Q_INVOKABLE void start();
    Q_INVOKABLE void stop();

public slots:
    void loadParametersFromPreferences() override;
    void saveParametersToPreferences() override;

private:
    CFieldSearchOperation* const m_Operation;
    QVector<QMetaObject::Connection> m_Connections;
};
