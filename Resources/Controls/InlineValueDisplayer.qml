import QtQuick 2.15
import "../Utils/Style.js" as Style
import "ValueFormat.js" as ValueFormat

// A small label above a value and its unit.
Column {
    id: root

    property real value: NaN
    property int unit: 0
    property string label: ""
    property int pointSize: 12
    property int unitPointSize: 10
    property real ppmReference: 0
    property real gyroRatio: ValueFormat.connectedGyroRatio()
    readonly property alias text: valueText.text

    spacing: 0

    KVBLabel {
        objectName: "label"
        text: root.label
        pointSize: 10
        wrapMode: Text.NoWrap
        color: Style.TextLightColor
    }

    Row {
        spacing: 4

        KVBValue {
            id: valueText
            objectName: "value"
            value: root.value
            unit: root.unit
            pointSize: root.pointSize
            ppmReference: root.ppmReference
            gyroRatio: root.gyroRatio
        }

        KVBUnit {
            objectName: "unitText"
            anchors.baseline: valueText.baseline
            unit: root.unit
            pointSize: root.unitPointSize
        }
    }
}
