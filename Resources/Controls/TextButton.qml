import QtQuick 2.15
import QtQuick.Controls 2.15
import "../Utils/Style.js" as Style

// A button with only a text, darker while pressed.
Button {
    id: root

    property bool light: false
    property int pointSize: Style.ActionButtonFontSize

    implicitWidth: Style.ActionButtonWidthLong
    implicitHeight: Style.ActionButtonHeightDouble
    padding: 2

    contentItem: KVBLabel {
        text: root.text
        pointSize: root.pointSize
        color: root.enabled ? Style.TextDarkColor : Style.ActionButtonDisabledText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }

    background: Rectangle {
        color: root.down ? Style.ActionButtonTextBgPressed
                         : (root.light ? Style.ActionButtonLightTextBg : Style.ActionButtonTextBg)
        border.width: Style.BorderWidth
        border.color: Style.BordersColor
    }
}
