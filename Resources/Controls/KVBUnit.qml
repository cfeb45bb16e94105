import QtQuick 2.15
import KVBGUI.CUnit 1.0

// The short text of a display unit; units without one show nothing.
KVBLabel {
    property int unit: 0

    function unitText(u) {
        switch (u) {
        case Unit.MHZ: return "MHz"
        case Unit.TESLA: return "Tesla"
        case Unit.PPM: return "ppm"
        case Unit.HOUR: return "h"
        case Unit.MINUTE: return "min"
        case Unit.DEGREE: return "\u00B0"
        case Unit.MHZ_TESLA: return "MHz/T"
        default: return ""
        }
    }

    pointSize: 10
    wrapMode: Text.NoWrap
    text: unitText(unit)
}
