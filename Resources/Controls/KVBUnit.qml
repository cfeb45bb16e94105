import QtQuick 2.15

import KVBGUI.CUnit 1.0

// The text of a display unit; no text for a unit without one.
KVBLabel {
    property int unit: 0

    pointSize: 10
    wrapMode: Text.NoWrap
    text: {
        switch (unit) {
        case Unit.MHZ: return "MHz"
        case Unit.TESLA: return "Tesla"
        case Unit.PPM: return "ppm"
        case Unit.HOUR: return "h"
        case Unit.MINUTE: return "min"
        case Unit.DEGREE: return "°"
        case Unit.MHZ_TESLA: return "MHz/T"
        default: return ""
        }
    }
}
