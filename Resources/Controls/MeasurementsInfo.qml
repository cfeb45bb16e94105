import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import "../Utils/Style.js" as Style

// The information sheet of the operation's dataset: instrument, parameters and comment.
Rectangle {
    id: root
    objectName: "measurementsInfo"
    property bool mappingPage: false

    readonly property var operation: typeof ActiveOperation !== "undefined" ? ActiveOperation : null
    readonly property var dataset: operation && operation.Dataset ? operation.Dataset : null
    readonly property var instrument: dataset ? dataset.InstrumentProperties : null
    readonly property var range: dataset ? dataset.RangeParameters : null
    readonly property int fieldUnit: typeof Services !== "undefined" && Services ? Services.Preferences.UserPreferences.FieldUnit : 1
    readonly property double gyroRatio: instrument ? instrument.GyroRatio : 0

    color: Style.BoxBackgroundColor

    function field(mhz) {
        if (mhz === undefined || !isFinite(mhz))
            return "--"
        var value = Utils.convertFromMHzTo(mhz, fieldUnit, gyroRatio)
        if (!isFinite(value))
            return "--"
        return Number(value).toLocaleString(Qt.locale(), 'f', Utils.getDecimalPlacesForUnit(fieldUnit)) + " " + Utils.unitToText(fieldUnit)
    }
    function text(value) {
        return value === undefined || value === null ? "--" : "" + value
    }

    component InfoRow: RowLayout {
        property string label
        property string value
        spacing: 10
        Label { text: label; font.pointSize: Style.SettingsMainTextFontSize; color: Style.TextLightColor; Layout.preferredWidth: 170 }
        Label { text: value; font.pointSize: Style.SettingsMainTextFontSize; color: Style.TextDarkColor }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 15
        spacing: 10
        Label {
            text: "MEASUREMENT INFORMATION"
            font.pointSize: Style.SettingsTitleFontSize
            font.bold: true
        }
        RowLayout {
            spacing: 40
            ColumnLayout {
                Layout.alignment: Qt.AlignTop
                Label { text: "Instrument"; font.bold: true; font.pointSize: Style.SettingsMainTextFontSize }
                InfoRow { label: "Main Unit:"; value: root.text(root.instrument ? root.instrument.MUModel : undefined) }
                InfoRow { label: "Main Unit - serial number:"; value: root.text(root.instrument ? root.instrument.MUSerialNum : undefined) }
                InfoRow { label: "Probe Array:"; value: root.text(root.instrument ? root.instrument.PAModel : undefined) }
                InfoRow { label: "PA - serial number:"; value: root.text(root.instrument ? root.instrument.PASerialNum : undefined) }
                InfoRow { label: "PA - Desc:"; value: root.text(root.instrument ? root.instrument.PADescription : undefined) }
                InfoRow { label: "PA - min freq.:"; value: root.field(root.instrument ? root.instrument.FreqMin : undefined) }
                InfoRow { label: "PA - max freq.:"; value: root.field(root.instrument ? root.instrument.FreqMax : undefined) }
                InfoRow { label: "PA - gyromag. ratio:"; value: root.instrument ? root.instrument.GyroRatio + " MHz/T" : "--" }
                InfoRow { label: "PA - number of probes:"; value: root.text(root.instrument ? root.instrument.ProbesCount : undefined) }
            }
            ColumnLayout {
                Layout.alignment: Qt.AlignTop
                Label { text: "Parameters"; font.bold: true; font.pointSize: Style.SettingsMainTextFontSize }
                InfoRow { label: "Mode:"; value: root.text(root.dataset ? root.dataset.Scenario : undefined) }
                InfoRow { label: "Date:"; value: root.text(root.dataset ? root.dataset.MeasurementDate : undefined) }
                InfoRow { label: "Number of used probes:"; value: root.text(root.dataset && root.dataset.ProbeParameters ? root.dataset.ProbeParameters.MeasProbesCount : undefined) }
                InfoRow { label: "Central Frequency:"; value: root.field(root.range ? root.range.Fcentral : undefined) }
                InfoRow { label: "Relative range: +/-"; value: root.range ? root.range.RelativeRange + " " + Utils.unitToText(3) : "--" }
                InfoRow { label: "Min Freq.:"; value: root.field(root.range ? root.range.Fmin : undefined) }
                InfoRow { label: "Max Freq.:"; value: root.field(root.range ? root.range.Fmax : undefined) }
                InfoRow { label: "Averaging:"; value: root.text(root.range ? root.range.Averaging : undefined) }
                InfoRow {
                    visible: !root.mappingPage
                    label: "Drift:"
                    value: root.text(root.dataset && root.dataset.DriftParameters ? root.dataset.DriftParameters.SlopeCalculationSamples : undefined)
                }
                InfoRow {
                    visible: root.mappingPage
                    label: "Number of positions:"
                    value: root.dataset && root.dataset.PositionsParameters
                           ? "" + (root.dataset.PositionsParameters.PositionsCount + (root.dataset.PositionsParameters.RepeatFirstPosition ? 1 : 0)) : "--"
                }
            }
        }
        Label { text: "Comment"; font.bold: true; font.pointSize: Style.SettingsMainTextFontSize }
        ScrollView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            TextArea {
                objectName: "datasetComment"
                readOnly: true
                text: root.dataset ? root.dataset.Comment : ""
                wrapMode: TextEdit.Wrap
                background: Rectangle { color: Style.BackgroundColor; border.color: Style.BordersColor }
            }
        }
    }
}
