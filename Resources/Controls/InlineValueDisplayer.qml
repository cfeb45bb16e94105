import QtQuick 2.15

import "../Utils/Style.js" as Style

// A small caption over a value and its unit (status bar, panels).
Column {
    id: displayer

    property string label: ""
    property real value: NaN
    property int unit: 0
    property int pointSize: 12
    property int unitPointSize: 10
    property real ppmReference: 0

    spacing: 0

    KVBLabel {
        objectName: "label"
        text: displayer.label
        pointSize: 10
        color: Style.TextLightColor
        wrapMode: Text.NoWrap
    }

    Row {
        spacing: 3

        KVBValue {
            objectName: "value"
            value: displayer.value
            unit: displayer.unit
            ppmReference: displayer.ppmReference
            pointSize: displayer.pointSize
        }

        KVBUnit {
            anchors.baseline: parent.children[0].baseline
            unit: displayer.unit
            pointSize: displayer.unitPointSize
        }
    }
}
