import QtQuick 2.15
import QtQuick.Controls 1.4
import KVBGUI.CUnit 1.0
import "../../Utils/Style.js" as Style
import "TableFormat.js" as TableFormat

// The rows of a CDatasetListModel: index or probe number, time, frequency in the plot unit,
// standard deviation, drift slope and valid acquisitions.
Table {
    id: table
    objectName: "measurementsTable"

    property bool displayProbeNumber: false
    property bool displaySlope: true

    readonly property var operation: ActiveOperation
    readonly property var dataset: operation && operation.Dataset ? operation.Dataset : null
    readonly property int averaging: dataset && dataset.RangeParameters ? dataset.RangeParameters.Averaging : 0
    readonly property int plotUnit: typeof Services !== "undefined" && Services && Services.Preferences ? Services.Preferences.UserPreferences.PlotUnit : 1

    textSize: 10
    sortIndicatorVisible: true
    selectionMode: SelectionMode.SingleSelection

    function resizeSoon() {
        resizeTimer.settle()
    }

    onWidthChanged: fitColumns()
    onRowCountChanged: fitColumns()
    Component.onCompleted: resizeSoon()

    Connections {
        target: table.model
        function onDataReloaded() { table.resizeSoon() }
    }

    ColumnSettleTimer {
        id: resizeTimer
        onRound: table.fitColumns()
    }

    TableViewColumn {
        title: "Index"
        role: "Index"
        width: 50
        visible: !table.displayProbeNumber
        movable: false
        resizable: false
        delegate: TableTextCell { text: styleData.value !== undefined ? styleData.value : ""; textSize: table.textSize }
    }
    TableViewColumn {
        title: "Probe"
        role: "ProbeNumber"
        width: 50
        visible: table.displayProbeNumber
        movable: false
        resizable: false
        delegate: TableTextCell { text: styleData.value !== undefined ? styleData.value : ""; textSize: table.textSize }
    }
    TableViewColumn {
        title: "Time"
        role: "DateTime"
        width: 95
        movable: false
        resizable: false
        delegate: TableTextCell {
            text: styleData.value ? Qt.formatDateTime(styleData.value, "hh:mm:ss.zzz") : "--"
            textSize: table.textSize
        }
    }
    TableViewColumn {
        title: "NMR f. [" + Utils.unitToText(table.plotUnit) + "]"
        role: "Frequency"
        width: 100
        movable: false
        resizable: false
        delegate: TableTextCell {
            text: TableFormat.valueText(styleData.value, Utils.getDecimalPlacesForUnit(table.plotUnit))
            textSize: table.textSize
        }
    }
    TableViewColumn {
        title: "Std. dev. [" + Utils.unitToText(Unit.PPM) + "]"
        role: "StdDev"
        width: 80
        movable: false
        resizable: false
        delegate: TableTextCell {
            text: TableFormat.valueText(styleData.value, Utils.getDecimalPlacesForUnit(Unit.PPM))
            textSize: table.textSize
        }
    }
    TableViewColumn {
        title: "Slope [" + Utils.unitToText(Unit.PPM_HOUR) + "]"
        role: "Slope"
        width: 80
        visible: table.displaySlope
        movable: false
        resizable: false
        delegate: TableTextCell {
            text: TableFormat.valueText(styleData.value, Utils.getDecimalPlacesForUnit(Unit.PPM_HOUR))
            textSize: table.textSize
        }
    }
    TableViewColumn {
        title: "Valid acquisitions"
        role: "NbValidAcquisitions"
        width: 100
        movable: false
        resizable: false
        delegate: TableTextCell {
            text: TableFormat.acquisitionsText(styleData.value, table.averaging)
            textSize: table.textSize
        }
    }
}
