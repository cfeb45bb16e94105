import QtQuick 2.15
import QtQuick.Controls 2.15
import "../Utils/Style.js" as Style

// A large page action: a square image at the left, the text at the right.
Button {
    id: root

    property url image

    implicitWidth: 150
    implicitHeight: Style.ActionButtonHeightDouble
    padding: 0

    contentItem: Row {
        Rectangle {
            width: root.height
            height: root.height
            color: root.pressed ? Style.ActionButtonImageBgPressed : Style.ActionButtonImageBg

            Image {
                objectName: "actionImage"
                anchors.centerIn: parent
                width: parent.width * 0.6
                height: width
                sourceSize.width: width
                sourceSize.height: height
                source: root.image
                fillMode: Image.PreserveAspectFit
            }

            // Dims the image while the action is not available.
            Rectangle {
                anchors.fill: parent
                visible: !root.enabled
                color: "#80ffffff"
            }
        }

        Rectangle {
            width: root.width - root.height
            height: root.height
            color: !root.enabled ? Style.ActionButtonDisabledBg
                                 : (root.pressed ? Style.ActionButtonTextBgPressed : Style.ActionButtonTextBg)

            KVBLabel {
                objectName: "actionText"
                anchors.fill: parent
                anchors.margins: 5
                text: root.text
                pointSize: Style.ActionButtonFontSize
                color: root.enabled ? Style.TextDarkColor : Style.ActionButtonDisabledText
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
        }
    }

    background: Item {}
}
