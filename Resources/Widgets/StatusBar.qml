import QtQuick 2.15
import QtQuick.Layouts 1.15

import KVBGUI.CUnit 1.0

import "../Utils/Style.js" as Style
import "../Controls"

// The instrument summary below the page: main unit, probe array, frequency limits, probes,
// angle, status and the active operation's progress.
Rectangle {
    id: statusBar

    readonly property var instrument: InstrumentSupervisor.Instrument
    readonly property var properties: instrument.InstrumentProperties
    readonly property int fieldUnit: Services.Preferences.UserPreferences.FieldUnit

    // A text that is not known yet shows empty but keeps its line: the row does not position an
    // item without height, and the values after it would move.
    function shown(text) {
        return text ? text : " "
    }

    implicitHeight: Style.StatusBarHeight
    color: Style.BoxBackgroundColor

    BorderLine { edge: Qt.TopEdge }

    Row {
        anchors.left: parent.left
        anchors.leftMargin: 10
        anchors.top: parent.top
        anchors.topMargin: 5
        spacing: 20

        StatusBarButton {
            objectName: "instrumentSelectionButton"
            anchors.verticalCenter: parent.verticalCenter
            imageSource: "../Images/Connection.svg"
            toolTipText: "Instrument selection"
            onClicked: MainViewModel.displayInstrumentSelectionPage()
        }

        Column {
            width: 60

            KVBLabel { objectName: "muModel"; text: statusBar.shown(statusBar.properties.MUModel); pointSize: 10; wrapMode: Text.NoWrap }
            KVBLabel { objectName: "muSerialNum"; text: statusBar.shown(statusBar.properties.MUSerialNum); pointSize: 10; wrapMode: Text.NoWrap }
        }

        Column {
            width: 60

            KVBLabel { objectName: "paModel"; text: statusBar.shown(statusBar.properties.PAModel); pointSize: 10; wrapMode: Text.NoWrap }
            KVBLabel { objectName: "paSerialNum"; text: statusBar.shown(statusBar.properties.PASerialNum); pointSize: 10; wrapMode: Text.NoWrap }
        }

        InlineValueDisplayer {
            objectName: "freqMin"
            width: 130
            label: "Min"
            value: statusBar.properties.FreqMin
            unit: statusBar.fieldUnit
        }

        InlineValueDisplayer {
            objectName: "freqMax"
            width: 130
            label: "Max"
            value: statusBar.properties.FreqMax
            unit: statusBar.fieldUnit
        }

        InlineValueDisplayer {
            objectName: "probesCount"
            width: 40
            label: "Probes"
            // No probe array known yet: no value, as the limits show none.
            value: statusBar.properties.ProbesCount > 0 ? statusBar.properties.ProbesCount : NaN
        }

        InlineValueDisplayer {
            objectName: "angle"
            width: 40
            label: "Angle"
            value: statusBar.instrument.Angle
            unit: Unit.DEGREE
        }

        Column {
            width: 100

            KVBLabel { text: "Status"; pointSize: 10; color: Style.TextLightColor; wrapMode: Text.NoWrap }
            KVBLabel {
                objectName: "statusString"
                width: parent.width
                text: statusBar.instrument.StatusString
                pointSize: 10
                elide: Text.ElideRight
                wrapMode: Text.NoWrap
            }
        }

        Column {
            spacing: 6

            KVBLabel { text: "Search Progress"; pointSize: 10; color: Style.TextLightColor; wrapMode: Text.NoWrap }
            KVBProgressBar {
                objectName: "searchProgress"
                barCustom: true
                barWidth: 80
                barHeight: 10
                from: 0
                to: 100
                colorOnFull: true
                value: ActiveOperation ? ActiveOperation.ProgressPercent : 0
            }
        }
    }

    BorderLine { edge: Qt.BottomEdge }
}
