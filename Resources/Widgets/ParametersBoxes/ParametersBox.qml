import QtQuick 2.15
import "../../Controls"
import "../../Utils/Style.js" as Style

// A collapsible box of parameters: a title bar that toggles the box and a content column.
Rectangle {
    id: root

    property string title: ""
    property bool expanded: true
    property bool invertArrow: false
    property bool childrenEnabled: true
    property int contentTopMargin: 0
    default property alias content: contentColumn.data

    width: Style.ParametersPanelWidth
    height: titleBar.height + (expanded ? contentColumn.implicitHeight + 10 + contentTopMargin : 0)
    color: Style.BoxBackgroundColor
    clip: true

    Item {
        id: titleBar
        objectName: "titleBar"
        width: root.width
        height: 35

        KVBLabel {
            objectName: "titleText"
            anchors.left: parent.left
            anchors.leftMargin: 10
            anchors.right: arrow.left
            anchors.verticalCenter: parent.verticalCenter
            text: root.title
            capitalization: Font.AllUppercase
            pointSize: 11
            wrapMode: Text.NoWrap
            elide: Text.ElideRight
        }

        Image {
            id: arrow
            objectName: "arrowImage"
            anchors.right: parent.right
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            width: 16
            height: 16
            sourceSize.width: 16
            sourceSize.height: 16
            source: root.expanded !== root.invertArrow ? "../../Images/ArrowUp.svg" : "../../Images/ArrowDown.svg"
        }

        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: root.expanded = !root.expanded
        }
    }

    Column {
        id: contentColumn
        objectName: "boxContent"
        anchors.top: titleBar.bottom
        anchors.topMargin: root.contentTopMargin
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        visible: root.expanded
        enabled: root.childrenEnabled
        spacing: 5
    }
}
