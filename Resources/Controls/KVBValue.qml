import QtQuick 2.15
import "ValueFormat.js" as ValueFormat

// A value (MHz for field values) shown in its unit and the locale's format; "--" when there is
// nothing to show or the conversion gives no number (no ratio, a zero reference).
KVBLabel {
    property real value: NaN
    property int unit: 0
    property bool convertValue: true
    property real ppmReference: 0
    property bool displayValue: true
    property real gyroRatio: ValueFormat.connectedGyroRatio()

    readonly property real shownValue: convertValue ? Utils.convertFromMHzTo(value, unit, gyroRatio, ppmReference) : value
    readonly property string formatted: ValueFormat.format(shownValue, unit)

    wrapMode: Text.NoWrap
    text: displayValue && formatted.length > 0 ? formatted : "--"
}
