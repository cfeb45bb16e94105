import QtQuick 2.15
import QtQuick.Controls 2.15
import "../../Utils/Style.js" as Style
import ".."

// The probe results of one measurement, chosen with a selector; follows the latest measurement
// until the user picks one. The table always shows the measurement the selector names: every
// change of the selector's index (the user's choice, a new latest entry, a fresh selector after a
// load) selects that measurement in the table model and reloads it.
Item {
    id: root
    objectName: "measurementsTable3D"

    property bool displayMeasurementSelector: true
    property bool showLatest: true
    property var selectorDataModel: null
    property var tableDataModel: null
    readonly property alias table: table
    readonly property alias selector: selector

    readonly property var operation: ActiveOperation

    function selectLatest() {
        if (showLatest && selector.count > 0)
            selector.currentIndex = selector.count - 1
    }

    // The table model of a single-probe run lists every measurement and has no selection.
    function showSelected() {
        if (!displayMeasurementSelector || !tableDataModel || typeof tableDataModel.selectMeasurement !== "function"
                || selector.currentIndex < 0)
            return
        tableDataModel.selectMeasurement(selector.currentIndex + 1)
        tableDataModel.reloadData()
    }

    onTableDataModelChanged: showSelected()
    onDisplayMeasurementSelectorChanged: showSelected()

    // A changed dataset (a load, a new run) shows its latest measurement again. The operation's
    // own signal begins with a capital letter, which a Connections handler cannot name: a new
    // dataset comes with new models, and a load is announced by the page view-model.
    function followLatest() {
        showLatest = true
        selectLatest()
    }

    onSelectorDataModelChanged: followLatest()

    Connections {
        target: ActivePageViewModel
        function onDatasetChanged() { root.followLatest() }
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
            onCurrentIndexChanged: root.showSelected()
            onActivated: root.showLatest = false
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
