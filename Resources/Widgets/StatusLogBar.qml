import QtQuick 2.15

import "../Utils/Style.js" as Style
import "../Controls"

// The last shown log message in one line; a click opens the log dialog.
Rectangle {
    id: bar

    signal clicked()

    implicitHeight: Style.LogBarHeight
    color: Style.BoxBackgroundColor

    KVBLabel {
        objectName: "lastLogMessage"
        anchors.left: parent.left
        anchors.leftMargin: 10
        anchors.right: arrow.left
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        // The status text ends with a line break; one line is shown.
        text: MainViewModel.LastLogMessageStr.trim()
        pointSize: 8
        wrapMode: Text.NoWrap
        maximumLineCount: 1
        elide: Text.ElideRight
    }

    Image {
        id: arrow

        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        width: 21
        height: 21
        sourceSize.width: 21
        sourceSize.height: 21
        source: "../Images/ArrowUp.svg"
    }

    MouseArea {
        objectName: "logBarArea"
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: bar.clicked()
    }
}
