#pragma once

#include "CChronologicalOperationViewModel.h"
#include "operations/CAdvancedOperation.h"

// View-model of the advanced page. GUI thread only.
class CAdvancedOperationViewModel : public CChronologicalOperationViewModel
{
    Q_OBJECT
    Q_PROPERTY(CAdvancedOperation* Operation READ Operation CONSTANT)

public:
    // The operation (not owned) must be a CAdvancedOperation and outlive the view-model.
    CAdvancedOperationViewModel(COperation* operation, QQmlContext* rootContext, QObject* parent = nullptr);
    ~CAdvancedOperationViewModel() override;

    CAdvancedOperation* Operation() const;
    QString helpName() const override;
};
