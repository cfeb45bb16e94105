/*
 * Sets up the chronological view-model for the advanced page: it passes true to the base, replaces
 * the name and supplies the help topic and the typed operation.
 */
#include "CAdvancedOperationViewModel.h"

#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcAdvancedOperationViewModel, "KVBGUI.ViewModel.CAdvancedOperationViewModel")
} // namespace

CAdvancedOperationViewModel::CAdvancedOperationViewModel(COperation* operation, QQmlContext* rootContext, QObject* parent)
    : CChronologicalOperationViewModel(operation, rootContext, true, parent)
{
    m_Name = QStringLiteral("AdvancedOperation");
    qCDebug(lcAdvancedOperationViewModel) << "CAdvancedOperationViewModel()";
}

CAdvancedOperationViewModel::~CAdvancedOperationViewModel()
{
    qCDebug(lcAdvancedOperationViewModel) << "~CAdvancedOperationViewModel()";
}

CAdvancedOperation* CAdvancedOperationViewModel::Operation() const
{
    // Null when the base holds an operation of another class.
    return qobject_cast<CAdvancedOperation*>(chronologicalOperation());
}

QString CAdvancedOperationViewModel::helpName() const
{
    return QStringLiteral("advanced");
}
