import QtQuick 2.15
import "../Utils/Style.js" as Style

// A title above a 2-pixel rule.
Column {
    id: root

    property alias text: title.text
    property alias pointSize: title.pointSize
    property alias bold: title.bold

    spacing: 2

    KVBLabel {
        id: title
        objectName: "titleText"
        width: root.width
    }

    Rectangle {
        width: root.width
        height: 2
        color: Style.darkColor
    }
}
