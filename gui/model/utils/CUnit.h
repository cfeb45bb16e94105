#pragma once

#include <QObject>

// The units in which values are shown, typed in or exported. Values travel through the program in
// fixed units (MHz, ppm, hours, minutes, degrees); a UnitType only names the display unit. QML
// sees the enumeration as Unit (module "KVBGUI.CUnit").
class CUnit : public QObject
{
    Q_OBJECT

public:
    enum UnitType
    {
        MHZ = 1,
        TESLA = 2,
        PPM = 3,
        HOUR = 4,
        MINUTE = 5,
        DHZ = 6,
        DEGREE = 7,
        PPM_HOUR = 8,
        HZ = 9,
        MHZ_TESLA = 10,
        UNKNOWN = 11
    };
    Q_ENUM(UnitType)

    explicit CUnit(QObject* parent = nullptr);
};
