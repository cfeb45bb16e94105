import QtQuick 2.15
import "../Utils/Style.js" as Style

// The bar under a settings page: "Save" at its fixed place, the bar's other buttons (its
// children) to its left, 20 pixels apart.
Rectangle {
    id: bar

    default property alias buttons: others.data

    signal saveClicked()

    implicitHeight: 60
    color: Style.BackgroundColor

    Row {
        id: others
        anchors.right: saveButton.left
        anchors.rightMargin: 20
        anchors.verticalCenter: parent.verticalCenter
        spacing: 20
    }

    TextButton {
        id: saveButton
        objectName: "saveButton"
        x: 495
        anchors.verticalCenter: parent.verticalCenter
        width: Style.ActionButtonWidthLong
        height: Style.ActionButtonHeightSingleBig
        text: "Save"
        onClicked: bar.saveClicked()
    }
}
