#include "CNormalizationOperationViewModel.h"

CNormalizationOperationViewModel::CNormalizationOperationViewModel(COperation* operation, QQmlContext* rootContext, QObject* parent)
    : COperationViewModel(rootContext, parent)
    , m_Operation(qobject_cast<CNormalizationOperation*>(operation))
{
    m_Name = QStringLiteral("NormalizationOperation");
}

CNormalizationOperationViewModel::~CNormalizationOperationViewModel() = default;

QString CNormalizationOperationViewModel::helpName() const
{
    return QStringLiteral("normalization");
}

void CNormalizationOperationViewModel::setCorrection(int, double) {}
QList<QObject*> CNormalizationOperationViewModel::NormProbeResults() const { return {}; }
bool CNormalizationOperationViewModel::setSequence(const QString&) { return false; }
void CNormalizationOperationViewModel::start() {}
void CNormalizationOperationViewModel::stop() {}
void CNormalizationOperationViewModel::save() {}
QList<int> CNormalizationOperationViewModel::parseSequence(const QString&, const QList<int>&) { return {}; }
void CNormalizationOperationViewModel::loadParametersFromPreferences() {}
void CNormalizationOperationViewModel::saveParametersToPreferences() {}
void CNormalizationOperationViewModel::onNormNewTable() {}
