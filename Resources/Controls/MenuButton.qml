import QtQuick 2.15
import QtQuick.Controls 2.15

import "../Utils/Style.js" as Style

// One entry of the main menu: an image over its text; the current page's entry opens into the
// page area (no right border, the white window behind it).
Button {
    id: control

    property url imageSource
    property bool isCurrentPage: false

    implicitWidth: Style.MainMenuWidth
    implicitHeight: Style.MainMenuButtonHeight
    hoverEnabled: true

    contentItem: Item {
        Image {
            id: image

            anchors.horizontalCenter: parent.horizontalCenter
            y: 20 - control.topPadding
            width: 55
            height: 55
            sourceSize.width: 55
            sourceSize.height: 55
            source: control.imageSource
            fillMode: Image.PreserveAspectFit
        }

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: image.bottom
            anchors.topMargin: 5
            text: control.text
            font.family: Style.FontFamily
            font.pointSize: 12
            color: Style.TextDarkColor
        }
    }

    background: Rectangle {
        color: control.pressed || control.isCurrentPage ? "transparent" : Style.BoxBackgroundColor

        BorderLine { edge: Qt.BottomEdge }

        BorderLine {
            edge: Qt.RightEdge
            visible: !control.isCurrentPage
        }
    }

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.NoButton
        cursorShape: Qt.PointingHandCursor
    }
}
