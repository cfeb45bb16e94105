#pragma once

#include "instrument/InstrumentInterface.h"

#include <QMetaType>
#include <QString>

// The user interface's entry for one reachable instrument, copied by value.
class CConnectedInstrument
{
public:
    CConnectedInstrument() = default;
    CConnectedInstrument(const QString& resource, const QString& name, InstrumentInterface::eConnectionInterface interfaceType);

    // The VISA resource name: the instrument's identity.
    QString resource() const { return m_Resource; }
    void setResource(const QString& resource) { m_Resource = resource; }
    // The display name.
    QString name() const { return m_Name; }
    void setName(const QString& name) { m_Name = name; }
    InstrumentInterface::eConnectionInterface interfaceType() const { return m_Interface; }
    void setInterfaceType(InstrumentInterface::eConnectionInterface interfaceType) { m_Interface = interfaceType; }

    // Case-sensitive comparison of the resource.
    bool matchesResource(const QString& resource) const { return m_Resource == resource; }

private:
    QString m_Resource;
    QString m_Name;
    InstrumentInterface::eConnectionInterface m_Interface = InstrumentInterface::Unknown;
};

Q_DECLARE_METATYPE(CConnectedInstrument)
