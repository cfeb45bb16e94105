#pragma once

#include <QObject>

// Holder of the connection-interface enumeration that QML sees as InstrumentInterface
// (module "KVBGUI.Model.Instrument.InstrumentInterface"); never instantiated.
class InstrumentInterface
{
    Q_GADGET

public:
    // The values of the catalog's connection Interface field.
    enum eConnectionInterface
    {
        Unknown = 0,
        USB = 1,
        Ethernet = 2,
        Serial = 3
    };
    Q_ENUM(eConnectionInterface)

    InstrumentInterface() = delete;
};
