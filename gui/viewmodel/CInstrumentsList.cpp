/*
 * Offers a flat list of instruments to QML, with a text label and an interface number for each
 * row. Rows are appended one at a time or cleared together. countChanged follows once the list has
 * its new size.
 */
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

QVariant CInstrumentsList::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.parent().isValid() || index.row() < 0 || index.row() >= m_Instruments.size())
        return {};
    const CConnectedInstrument& instrument = m_Instruments.at(index.row());
    switch (role)
    {
    case DisplayLabelRole:
        // An instrument named A on a USB connection reads "A (USB)".
        return instrument.name() + QStringLiteral(" (") + interfaceText(instrument.interfaceType()) + QLatin1Char(')');
    case InterfaceRole:
        // As a number: a QVariant of the enumeration is an opaque object to JavaScript, which could
        // not compare it with InstrumentInterface.USB.
        return static_cast<int>(instrument.interfaceType());
    default:
        return {};
    }
}

QHash<int, QByteArray> CInstrumentsList::roleNames() const
{
    return {{DisplayLabelRole, "DisplayLabel"}, {InterfaceRole, "Interface"}};
}

void CInstrumentsList::addInstrument(const CConnectedInstrument& instrument)
{
    // The old size is the new row's position: with 2 instruments held, the next becomes row 2.
    const int row = m_Instruments.size();
    beginInsertRows(QModelIndex(), row, row);
    m_Instruments.append(instrument);
    endInsertRows();
    emit countChanged();
}

void CInstrumentsList::clear()
{
    beginResetModel();
    // Noted before the list is emptied. Clearing an empty list still resets the model but emits no
    // countChanged.
    const bool hadRows = !m_Instruments.isEmpty();
    m_Instruments.clear();
    endResetModel();
    if (hadRows)
        emit countChanged();
}

QString CInstrumentsList::interfaceText(InstrumentInterface::eConnectionInterface interfaceType)
{
    switch (interfaceType)
    {
    case InstrumentInterface::USB:
        return QStringLiteral("USB");
    case InstrumentInterface::Ethernet:
        return QStringLiteral("Ethernet");
    case InstrumentInterface::Serial:
        return QStringLiteral("Serial");
    // Catches the remaining values, so the brackets in the label are not left empty.
    default:
        return QStringLiteral("Unknown interface");
    }
}
