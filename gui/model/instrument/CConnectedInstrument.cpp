/*
 * Stores the three values as given, without checking them; a default-constructed entry has
 * interface type Unknown.
 */
#include "instrument/CConnectedInstrument.h"

CConnectedInstrument::CConnectedInstrument(const QString& resource, const QString& name,
                                           InstrumentInterface::eConnectionInterface interfaceType)
    : m_Resource(resource), m_Name(name), m_Interface(interfaceType)
{
}
