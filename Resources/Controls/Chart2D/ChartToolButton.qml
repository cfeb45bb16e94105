import QtQuick 2.15
import QtQuick.Controls 2.15
import "../../Utils/Style.js" as Style

// A 30-pixel tool button of the chart tool rows, its label shown as a tooltip after a second.
ToolButton {
    id: button
    property string label: ""
    property url image
    width: 30
    height: 30
    display: AbstractButton.IconOnly
    icon.source: image
    icon.width: 20
    icon.height: 20
    text: label
    ToolTip.text: label
    ToolTip.delay: 1000
    ToolTip.visible: hovered && label !== ""
    background: Rectangle {
        color: button.down ? Style.ParametersBoxButtonDownColor : Style.ParametersBoxButtonColor
        border.color: Style.BordersColor
        border.width: Style.BorderWidth
    }
}
