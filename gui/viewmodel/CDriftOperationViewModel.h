#pragma once

#include "CChronologicalOperationViewModel.h"
#include "operations/CDriftOperation.h"

// View-model of the drift page. GUI thread only.
class CDriftOperationViewModel : public CChronologicalOperationViewModel
{
    Q_OBJECT
    Q_PROPERTY(CDriftOperation* Operation READ Operation CONSTANT)

public:
    // The operation (not owned) must be a CDriftOperation and outlive the view-model.
    CDriftOperationViewModel(COperation* operation, QQmlContext* rootContext, QObject* parent = nullptr);
    ~CDriftOperationViewModel() override;

    CDriftOperation* Operation() const;
    QString helpName() const override;
};
