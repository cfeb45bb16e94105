import QtQuick 2.15
import QtQuick.Controls 2.15
import "../Utils/Style.js" as Style

// A tab of a tab bar.
TabButton {
    id: root

    property bool light: false

    implicitWidth: Style.TabWidth
    implicitHeight: 30

    contentItem: KVBLabel {
        text: root.text
        pointSize: 10
        opacity: root.enabled ? 1.0 : 0.3
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.NoWrap
    }

    background: Rectangle {
        color: root.checked || root.down
               ? (root.light ? Style.ActionButtonLightTextBg : Style.ActionButtonTextBg)
               : Style.InactiveTabColor
    }
}
