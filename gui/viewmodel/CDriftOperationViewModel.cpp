/*
 * Adapts the chronological view-model to the drift page by supplying the page's name, its help key
 * and the operation under its own type.
 */
#include "CDriftOperationViewModel.h"

#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcDriftOperationViewModel, "KVBGUI.ViewModel.CDriftOperationViewModel")
} // namespace

CDriftOperationViewModel::CDriftOperationViewModel(COperation* operation, QQmlContext* rootContext, QObject* parent)
    : CChronologicalOperationViewModel(operation, rootContext, false, parent)
{
    // Assigned in the body because an inherited member cannot stand in the initializer list.
    m_Name = QStringLiteral("DriftOperation");
    qCDebug(lcDriftOperationViewModel) << "CDriftOperationViewModel()";
}

CDriftOperationViewModel::~CDriftOperationViewModel()
{
    qCDebug(lcDriftOperationViewModel) << "~CDriftOperationViewModel()";
}

CDriftOperation* CDriftOperationViewModel::Operation() const
{
    // Gives null if the operation is not a CDriftOperation.
    return qobject_cast<CDriftOperation*>(chronologicalOperation());
}

QString CDriftOperationViewModel::helpName() const
{
    return QStringLiteral("drift");
}
