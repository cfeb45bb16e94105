import QtQuick 2.15
import "../Utils/Style.js" as Style

// A label at the left and its value text at the right.
Item {
    id: root

    property string label: ""
    property string value: ""
    property int textPointSize: 10
    property color valueColor: Style.TextDarkColor

    implicitWidth: caption.implicitWidth + valueText.implicitWidth + 20
    implicitHeight: Math.max(caption.implicitHeight, valueText.implicitHeight)

    KVBLabel {
        id: caption
        objectName: "labelText"
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(implicitWidth, root.width / 2)
        text: root.label
        pointSize: root.textPointSize
    }

    KVBLabel {
        id: valueText
        objectName: "valueText"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(implicitWidth, root.width - caption.width - 10)
        horizontalAlignment: Text.AlignRight
        text: root.value
        pointSize: root.textPointSize
        color: root.valueColor
    }
}
