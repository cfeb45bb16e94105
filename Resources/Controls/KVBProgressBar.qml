import QtQuick 2.15
import QtQuick.Controls 2.15
import "../Utils/Style.js" as Style

// A progress bar; with `colorOnFull` it turns to the valid-state colour when the value reaches `to`.
ProgressBar {
    id: root

    property bool displayPercent: false
    property bool colorOnFull: false
    property color colorBar: Style.ProgressBarForegroundColor
    property bool barCustom: false
    property int barWidth: 200
    property int barHeight: 50
    readonly property bool full: value >= to

    implicitWidth: barCustom ? barWidth : 200
    implicitHeight: barCustom ? barHeight : 50

    background: Rectangle {
        color: Style.ProgressBarBackgroundColor
        border.width: Style.BorderWidth
        border.color: Style.BordersColor
    }

    contentItem: Item {
        Rectangle {
            objectName: "progressFill"
            width: root.visualPosition * parent.width
            height: parent.height
            color: root.colorOnFull && root.full ? Style.ValidState : root.colorBar
        }

        KVBLabel {
            objectName: "percentText"
            anchors.centerIn: parent
            visible: root.displayPercent
            text: Math.round(root.value) + " %"
            pointSize: 18
            wrapMode: Text.NoWrap
        }
    }
}
