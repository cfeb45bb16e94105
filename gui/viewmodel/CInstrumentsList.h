#pragma once

#include "instrument/CConnectedInstrument.h"

#include <QAbstractListModel>
#include <QList>

// The instrument-selection page's list of reachable instruments, in the supervisor's order.
// GUI thread only.
class CInstrumentsList : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Roles
    {
        DisplayLabelRole = Qt::UserRole + 1,  // 257
        InterfaceRole                         // 258, InstrumentInterface::eConnectionInterface as int
    };

    explicit CInstrumentsList(QObject* parent = nullptr);
    ~CInstrumentsList() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Appends one row.
    void addInstrument(const CConnectedInstrument& instrument);
    // Empties the list inside a model reset.
    void clear();
    const QList<CConnectedInstrument>& instruments() const { return m_Instruments; }

    // "USB", "Ethernet", "Serial", else "Unknown interface".
    static QString interfaceText(InstrumentInterface::eConnectionInterface interfaceType);

signals:
    void countChanged();

private:
    QList<CConnectedInstrument> m_Instruments;
};
