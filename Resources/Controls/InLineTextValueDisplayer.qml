import QtQuick 2.15
import "../Utils/Style.js" as Style

// A small label above one line of text.
Column {
    id: root

    property string label: ""
    property string text: ""
    property int pointSize: 12
    property int labelpointSize: 10
    property int elide: Text.ElideRight

    spacing: 0

    KVBLabel {
        objectName: "label"
        width: root.width > 0 ? root.width : implicitWidth
        text: root.label
        pointSize: root.labelpointSize
        color: Style.TextLightColor
        wrapMode: Text.NoWrap
        elide: root.elide
    }

    KVBLabel {
        objectName: "value"
        width: root.width > 0 ? root.width : implicitWidth
        text: root.text
        pointSize: root.pointSize
        wrapMode: Text.NoWrap
        elide: root.elide
    }
}
