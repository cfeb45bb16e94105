import QtQuick 2.15
import QtQuick.Controls 2.15
import "../Utils/Style.js" as Style

// A small image button of a chart's tool row; `label` is its tooltip.
Button {
    id: root

    property url image
    property string label

    implicitWidth: 30
    implicitHeight: 30
    padding: 3
    hoverEnabled: true

    ToolTip.visible: hovered && label.length > 0
    ToolTip.delay: 1000
    ToolTip.text: label

    contentItem: Image {
        source: root.image
        sourceSize.width: width
        sourceSize.height: height
        fillMode: Image.PreserveAspectFit
        opacity: root.enabled ? 1.0 : 0.3
    }

    background: Rectangle {
        color: root.down ? Style.ActionButtonTextBgPressed : "transparent"
    }
}
