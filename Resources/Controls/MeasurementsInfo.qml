import QtQuick 2.15
import QtQuick.Controls 2.15
import KVBGUI.CUnit 1.0
import "../Utils/Style.js" as Style

// The information sheet of the operation's dataset: instrument, parameters and comment. The two
// sections stand side by side where there is room for both, else one above the other; long
// values wrap within their column, and the sheet scrolls when it is taller than its place.
Rectangle {
    id: root
    objectName: "measurementsInfo"
    property bool mappingPage: false

    readonly property var operation: ActiveOperation
    readonly property var dataset: operation && operation.Dataset ? operation.Dataset : null
    readonly property var instrument: dataset ? dataset.InstrumentProperties : null
    readonly property var range: dataset ? dataset.RangeParameters : null
    readonly property int fieldUnit: typeof Services !== "undefined" && Services ? Services.Preferences.UserPreferences.FieldUnit : 1
    readonly property double gyroRatio: instrument ? instrument.GyroRatio : 0

    // The narrowest a section is laid out, and the width of one section.
    readonly property real sectionMinWidth: 260
    readonly property bool sideBySide: content.width >= 2 * sectionMinWidth + sections.columnSpacing
    readonly property real sectionWidth: sideBySide ? (content.width - sections.columnSpacing) / 2 : content.width
    readonly property real labelWidth: Math.min(170, sectionWidth / 2)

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
        return value === undefined || value === null || (typeof value === "number" && !isFinite(value)) ? "--" : "" + value
    }
    // A stored number with its unit text, "--" while there is none.
    function withUnit(value, unitText) {
        return value === undefined || value === null || !isFinite(value) ? "--" : value + " " + unitText
    }

    // A label and its value; the value wraps within the rest of the row. Positioned by hand
    // (not by a layout), so that the wrapped heights feed the sheet's height without a loop.
    component InfoRow: Item {
        property string label
        property string value
        width: root.sectionWidth
        height: Math.max(rowLabel.height, rowValue.height)
        KVBLabel {
            id: rowLabel
            objectName: "infoLabel"
            width: root.labelWidth
            text: label
            pointSize: Style.SettingsMainTextFontSize
            color: Style.TextLightColor
            wrapMode: Text.Wrap
        }
        KVBLabel {
            id: rowValue
            objectName: "infoValue"
            x: root.labelWidth + 10
            width: parent.width - x
            text: value
            pointSize: Style.SettingsMainTextFontSize
            wrapMode: Text.Wrap
        }
    }

    component SectionTitle: KVBLabel {
        pointSize: Style.SettingsMainTextFontSize
        bold: true
    }

    Flickable {
        id: sheet
        objectName: "infoSheet"
        anchors.fill: parent
        clip: true
        contentWidth: width
        contentHeight: content.height + 30
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {
            id: sheetBar
            policy: sheet.contentHeight > sheet.height ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
        }

        Column {
            id: content
            x: 15
            y: 15
            // The scroll bar's room is kept whether it shows or not: a width that followed it
            // would change the height that decides whether it shows.
            width: sheet.width - 30 - sheetBar.width
            spacing: 10

            KVBLabel {
                width: content.width
                text: "MEASUREMENT INFORMATION"
                pointSize: Style.SettingsTitleFontSize
                bold: true
            }

            Grid {
                id: sections
                columns: root.sideBySide ? 2 : 1
                columnSpacing: 30
                rowSpacing: 10

                Column {
                    objectName: "instrumentSection"
                    width: root.sectionWidth
                    spacing: 5
                    SectionTitle { text: "Instrument" }
                    InfoRow { label: "Main Unit:"; value: root.text(root.instrument ? root.instrument.MUModel : undefined) }
                    InfoRow { label: "Main Unit - serial number:"; value: root.text(root.instrument ? root.instrument.MUSerialNum : undefined) }
                    InfoRow { label: "Probe Array:"; value: root.text(root.instrument ? root.instrument.PAModel : undefined) }
                    InfoRow { label: "PA - serial number:"; value: root.text(root.instrument ? root.instrument.PASerialNum : undefined) }
                    InfoRow { label: "PA - Desc:"; value: root.text(root.instrument ? root.instrument.PADescription : undefined) }
                    InfoRow { label: "PA - min freq.:"; value: root.field(root.instrument ? root.instrument.FreqMin : undefined) }
                    InfoRow { label: "PA - max freq.:"; value: root.field(root.instrument ? root.instrument.FreqMax : undefined) }
                    InfoRow { label: "PA - gyromag. ratio:"; value: root.withUnit(root.instrument ? root.instrument.GyroRatio : undefined, "MHz/T") }
                    InfoRow { label: "PA - number of probes:"; value: root.text(root.instrument ? root.instrument.ProbesCount : undefined) }
                }
                Column {
                    objectName: "parametersSection"
                    width: root.sectionWidth
                    spacing: 5
                    SectionTitle { text: "Parameters" }
                    InfoRow { label: "Mode:"; value: root.text(root.dataset ? root.dataset.Scenario : undefined) }
                    InfoRow { label: "Date:"; value: root.text(root.dataset ? root.dataset.MeasurementDate : undefined) }
                    InfoRow { label: "Number of used probes:"; value: root.text(root.dataset && root.dataset.ProbeParameters ? root.dataset.ProbeParameters.MeasProbesCount : undefined) }
                    InfoRow { label: "Central Frequency:"; value: root.field(root.range ? root.range.Fcentral : undefined) }
                    InfoRow { label: "Relative range: +/-"; value: root.withUnit(root.range ? root.range.RelativeRange : undefined, Utils.unitToText(Unit.PPM)) }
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

            SectionTitle { text: "Comment" }

            // The comment scrolls in its own area; the text is as wide as the area, so its
            // wrapping does not feed back into the area's width.
            ScrollView {
                id: commentView
                width: content.width
                height: 100
                contentWidth: availableWidth
                clip: true

                TextArea {
                    objectName: "datasetComment"
                    width: commentView.availableWidth
                    readOnly: true
                    selectByMouse: true
                    textFormat: TextEdit.PlainText
                    text: root.dataset ? root.dataset.Comment : ""
                    wrapMode: TextEdit.Wrap
                    font.family: Style.FontFamily
                    font.pointSize: Style.SettingsMainTextFontSize
                    background: Rectangle { color: Style.BackgroundColor; border.color: Style.BordersColor }
                }
            }
        }
    }
}
