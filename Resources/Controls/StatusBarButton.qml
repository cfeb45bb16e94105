import QtQuick 2.15
import QtQuick.Controls 2.15
import QtGraphicalEffects 1.15

// A 20-pixel image button of the status bar and the menu foot, with an optional tooltip.
Button {
    id: control

    property url imageSource
    property string toolTipText: ""

    implicitWidth: 20
    implicitHeight: 20
    padding: 0
    hoverEnabled: true

    ToolTip.visible: toolTipText !== "" && hovered
    ToolTip.delay: 1000
    ToolTip.timeout: 5000
    ToolTip.text: toolTipText

    contentItem: Item {
        Image {
            id: image

            anchors.fill: parent
            source: control.imageSource
            sourceSize.width: 20
            sourceSize.height: 20
            fillMode: Image.PreserveAspectFit
        }

        ColorOverlay {
            anchors.fill: image
            source: image
            color: "darkgray"
            visible: control.pressed
        }
    }

    background: Item {}

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.NoButton
        cursorShape: Qt.PointingHandCursor
    }
}
