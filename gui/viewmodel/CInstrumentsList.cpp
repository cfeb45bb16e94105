#include "CInstrumentsList.h"

CInstrumentsList::CInstrumentsList(QObject* parent)
    : QAbstractListModel(parent)
{
}

CInstrumentsList::~CInstrumentsList() = default;

int CInstrumentsList::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_Instruments.size();
}

QVariant CInstrumentsList::data(const QModelIndex&, int) const
{
    return {};
}

QHash<int, QByteArray> CInstrumentsList::roleNames() const
{
    return {{DisplayLabelRole, "DisplayLabel"}, {InterfaceRole, "Interface"}};
}

void CInstrumentsList::addInstrument(const CConnectedInstrument&) {}
void CInstrumentsList::clear() {}
QString CInstrumentsList::interfaceText(InstrumentInterface::eConnectionInterface) { return {}; }
