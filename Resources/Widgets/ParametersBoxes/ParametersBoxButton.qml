import QtQuick 2.15
import QtQuick.Controls 2.15
import "../../Controls"
import "../../Utils/Style.js" as Style

// A plain button inside a parameter box.
Button {
    id: root

    implicitWidth: Math.max(Style.ActionButtonWidthShort, contentItem.implicitWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(Style.ActionButtonHeightSingle, contentItem.implicitHeight + topPadding + bottomPadding)

    contentItem: KVBLabel {
        text: root.text
        pointSize: Style.ActionButtonFontSizeSmall
        color: root.enabled ? Style.TextDarkColor : Style.ActionButtonDisabledText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.NoWrap
    }

    background: Rectangle {
        color: root.down ? Style.ParametersBoxButtonDownColor : Style.ParametersBoxButtonColor
        border.width: Style.BorderWidth
        border.color: Style.BordersColor
    }
}
