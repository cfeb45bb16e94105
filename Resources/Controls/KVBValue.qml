import QtQuick 2.15

import KVBGUI.CUnit 1.0

// A value in a display unit, in the locale's number format with the unit's decimals; "--" when
// it is not to be shown or is no number (NaN, infinite).
KVBLabel {
    property real value: NaN
    property int unit: 0
    property bool convertValue: true
    property real ppmReference: 0
    property bool displayValue: true
    property real gyroRatio: InstrumentSupervisor && InstrumentSupervisor.Instrument
                             ? InstrumentSupervisor.Instrument.InstrumentProperties.GyroRatio : NaN

    readonly property real shownValue: convertValue ? Utils.convertFromMHzTo(value, unit, gyroRatio, ppmReference) : value

    wrapMode: Text.NoWrap
    text: displayValue && isFinite(shownValue)
          ? Number(shownValue).toLocaleString(Qt.locale(), 'f', Utils.getDecimalPlacesForUnit(unit)) : "--"
}
