import QtQuick 2.15
import QtQuick.Controls 2.15

import "../Utils/Style.js" as Style

// A progress bar on the progress background; optionally with its percentage, and in the valid
// colour once full.
ProgressBar {
    id: control

    property bool displayPercent: false
    property bool colorOnFull: false
    property color colorBar: Style.ProgressBarForegroundColor
    property bool barCustom: false
    property int barWidth: 200
    property int barHeight: 50

    implicitWidth: barCustom ? barWidth : 200
    implicitHeight: barCustom ? barHeight : 50
    from: 0
    to: 100

    background: Rectangle {
        implicitWidth: control.implicitWidth
        implicitHeight: control.implicitHeight
        color: Style.ProgressBarBackgroundColor
        // Visible also on a background of the same colour (the status bar).
        border.width: Style.BorderWidth
        border.color: Style.BordersColor
    }

    contentItem: Item {
        implicitWidth: control.implicitWidth
        implicitHeight: control.implicitHeight

        Rectangle {
            width: control.visualPosition * parent.width
            height: parent.height
            color: control.colorOnFull && control.value >= control.to ? Style.ValidState : control.colorBar
        }

        Text {
            anchors.centerIn: parent
            visible: control.displayPercent
            text: Math.round(control.value) + " %"
            font.family: Style.FontFamily
            font.pointSize: 18
        }
    }
}
