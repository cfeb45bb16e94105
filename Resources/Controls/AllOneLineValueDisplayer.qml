import QtQuick 2.15
import "../Utils/Style.js" as Style
import "ValueFormat.js" as ValueFormat

// A label, a value and its unit on one line.
Row {
    id: root

    property real value: NaN
    property int unit: 0
    property int pointSize: 12
    property bool displayValue: true
    property string label: ""
    property bool displayLabel: true
    property int unitAlignment: Text.AlignBottom
    property real ppmReference: 0
    property real gyroRatio: ValueFormat.connectedGyroRatio()
    property bool convertValue: true
    property int labelPointSize: 10
    property color labelColor: Style.TextLightColor
    readonly property alias text: valueText.text

    spacing: 5

    KVBLabel {
        objectName: "label"
        anchors.baseline: valueText.baseline
        visible: root.displayLabel
        text: root.label
        pointSize: root.labelPointSize
        color: root.labelColor
        wrapMode: Text.NoWrap
    }

    KVBValue {
        id: valueText
        objectName: "value"
        value: root.value
        unit: root.unit
        pointSize: root.pointSize
        displayValue: root.displayValue
        ppmReference: root.ppmReference
        gyroRatio: root.gyroRatio
        convertValue: root.convertValue
    }

    KVBUnit {
        objectName: "unitText"
        anchors.baseline: valueText.baseline
        unit: root.unit
        pointSize: root.labelPointSize
    }
}
