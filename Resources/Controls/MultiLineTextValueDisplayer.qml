import QtQuick 2.15
import QtQuick.Controls 2.15
import "../Utils/Style.js" as Style

// A label over a rule and a read-only scrolling text.
Column {
    id: root

    property string label: ""
    property string text: ""
    property int pointSize: 10
    property int labelpointSize: 10
    property color labelcolor: Style.TextLightColor

    width: 100
    height: 50
    spacing: 2

    KVBLabel {
        id: caption
        objectName: "label"
        width: root.width
        text: root.label
        pointSize: root.labelpointSize
        color: root.labelcolor
    }

    Rectangle {
        width: root.width
        height: 2
        color: Style.darkColor
    }

    ScrollView {
        width: Math.max(100, root.width)
        height: Math.max(50, root.height - caption.height - 2 - 2 * root.spacing)
        clip: true
        ScrollBar.vertical.policy: ScrollBar.AlwaysOn

        TextArea {
            textFormat: TextEdit.PlainText
            objectName: "textArea"
            readOnly: true
            wrapMode: TextEdit.Wrap
            selectByMouse: true
            text: root.text
            font.family: Style.FontFamily
            font.pointSize: root.pointSize
        }
    }
}
