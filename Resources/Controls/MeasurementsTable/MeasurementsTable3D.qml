import QtQuick 2.15
import QtQuick.Controls 2.15
import "../../Utils/Style.js" as Style
import ".."

// The probe results of one measurement, chosen with a selector; follows the latest measurement
// until the user picks one.
Item {
    id: root
    objectName: "measurementsTable3D"

    property bool displayMeasurementSelector: true
    property bool showLatest: true
    property var selectorDataModel: null
    property var tableDataModel: null
    readonly property alias table: table
    readonly property alias selector: selector

    readonly property var operation: typeof ActiveOperation !== "undefined" ? ActiveOperation : null

    function selectLatest() {
        if (showLatest && selector.count > 0)
            selector.currentIndex = selector.count - 1
    }

    Connections {
        target: root.operation
        ignoreUnknownSignals: true
        function onDatasetChanged() { root.showLatest = true; root.selectLatest() }
    }

    Row {
        id: selectorRow
        visible: root.displayMeasurementSelector
        height: visible ? Style.ComboBoxHeight + 10 : 0
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.rightMargin: 10
        spacing: 5
        Label {
            anchors.verticalCenter: parent.verticalCenter
            text: "Selected measurement" + ":"
            font.pointSize: Style.ComboBoxLabelFontSize
            color: Style.TextLightColor
        }
        ComboBox {
            id: selector
            objectName: "measurementSelector"
            width: Style.ComboBoxWidthMedium
            height: Style.ComboBoxHeight
            font.family: Style.FontFamily
            delegate: KVBComboBoxDelegate {
                comboBox: selector
                entryIndex: index
            }
            model: root.selectorDataModel
            textRole: "Index"
            onCountChanged: root.selectLatest()
            onActivated: {
                root.showLatest = false
                if (root.tableDataModel) {
                    root.tableDataModel.selectMeasurement(index + 1)
                    root.tableDataModel.reloadData()
                }
            }
        }
    }

    MeasurementsTable {
        id: table
        anchors.top: selectorRow.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        model: root.tableDataModel
        displayProbeNumber: root.displayMeasurementSelector
    }
}
