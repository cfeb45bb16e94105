import QtQuick 2.15
import "../Utils/Style.js" as Style
import "ValueFormat.js" as ValueFormat

// A large value with its unit beside it and the label centred below.
Column {
    id: root

    property real value: NaN
    property int unit: 0
    property int pointSize: 72
    property bool displayValue: true
    property string label: ""
    property bool displayLabel: true
    // Vertical alignment of the unit against the value: Text.AlignBottom, AlignVCenter or AlignTop.
    property int unitAlignment: Text.AlignBottom
    property real ppmReference: 0
    property real gyroRatio: ValueFormat.connectedGyroRatio()
    property bool convertValue: true
    readonly property alias text: valueText.text

    spacing: 0

    Row {
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 5

        KVBValue {
            id: valueText
            objectName: "valueText"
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
            height: valueText.height
            unit: root.unit
            pointSize: Math.max(10, Math.round(root.pointSize / 3))
            verticalAlignment: root.unitAlignment
        }
    }

    KVBLabel {
        objectName: "labelText"
        anchors.horizontalCenter: parent.horizontalCenter
        visible: root.displayLabel && text.length > 0
        text: root.label
        pointSize: 10
        color: Style.TextLightColor
    }
}
