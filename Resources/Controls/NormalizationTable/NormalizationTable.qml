import QtQuick 2.15
import QtQuick.Controls 1.4
import KVBGUI.CUnit 1.0
import KVBGUI.CNormProbeResult 1.0
import "../../Utils/Style.js" as Style
import "../MeasurementsTable"
import "../MeasurementsTable/TableFormat.js" as TableFormat
import "NormScripts.js" as NormScripts

// The probes of the normalization with their corrections, status, measured frequency, error and
// an inline bar of the error against the tolerance.
Table {
    id: table
    objectName: "normalizationTable"

    readonly property var operation: ActiveOperation
    readonly property var pageViewModel: ActivePageViewModel
    readonly property var results: pageViewModel && pageViewModel.NormProbeResults ? pageViewModel.NormProbeResults : []
    readonly property bool selectionAllowed: !(operation && operation.MeasurementInProgress)
    readonly property double referenceFreq: operation && operation.ReferenceParameters ? operation.ReferenceParameters.ReferenceFreq : 0
    readonly property double tolerance: operation && operation.ReferenceParameters ? operation.ReferenceParameters.RelativeTolerance : 0
    readonly property double maxError: Math.abs(NormScripts.toPpm(operation && operation.NormErrorMax !== undefined ? operation.NormErrorMax : 0, referenceFreq))

    model: results
    sortIndicatorVisible: false
    selectionMode: selectionAllowed ? SelectionMode.SingleSelection : SelectionMode.NoSelection

    function selectRow(r) {
        if (r < 1 || r > rowCount)
            return
        selection.clear()
        selection.select(r - 1)
        currentRow = r - 1
        if (operation)
            operation.setCurrentIndex(r)
        positionViewAtRow(r - 1, ListView.End)
    }

    function resizeBars() {
        fitColumns()
        var others = 0
        for (var i = 0; i < columnCount - 1; ++i)
            others += getColumn(i).width
        barColumn.width = Math.max(0, width - others - 50)
    }

    function isMeasured(result) {
        return !!result && result.ProbeStatus !== NormProbeResult.KNotMeasured
    }

    // A probe that has a reading: measured, and its corrected frequency and error are numbers
    // (a failed reading, or a stored correction applied to no reading yet, gives NaN).
    function hasReading(result) {
        return !!result && isMeasured(result) && isFinite(result.CorrectedFrequency) && isFinite(result.Error)
    }

    onWidthChanged: resizeBars()
    onRowCountChanged: resizeTimer.settle()
    Component.onCompleted: {
        resizeTimer.settle()
        if (operation && operation.CurrentProbe > 0)
            selectRow(operation.getCurrentIndex())
    }
    onClicked: if (selectionAllowed) selectRow(row + 1)

    ColumnSettleTimer {
        id: resizeTimer
        onRound: table.resizeBars()
    }

    readonly property int currentProbe: operation && operation.CurrentProbe !== undefined ? operation.CurrentProbe : 0
    onCurrentProbeChanged: if (currentProbe > 0) selectRow(operation.getCurrentIndex())

    TableViewColumn {
        width: 40
        movable: false
        resizable: false
        delegate: TableTextCell { separator: true; text: table.results[styleData.row] ? table.results[styleData.row].Index : "" }
    }
    TableViewColumn {
        title: "Probe #"
        width: 60
        movable: false
        resizable: false
        delegate: TableTextCell { text: table.results[styleData.row] ? table.results[styleData.row].ProbeNumber : "" }
    }
    TableViewColumn {
        title: "Corr. [Hz]"
        width: Style.NormTableCorrWidth
        movable: false
        resizable: false
        delegate: CorrectionEditor {
            objectName: "correctionEditor" + styleData.row
            result: table.results[styleData.row] ? table.results[styleData.row] : null
            selected: styleData.selected
            editable: table.selectionAllowed
            onClicked: if (table.selectionAllowed) table.selectRow(styleData.row + 1)
            onEdited: table.resizeBars()
        }
    }
    TableViewColumn {
        title: "Status"
        width: 40
        movable: false
        resizable: false
        delegate: TableCell {
            separator: true
            readonly property int status: table.results[styleData.row] ? table.results[styleData.row].ProbeStatus : NormProbeResult.KNotMeasured
            Image {
                anchors.centerIn: parent
                width: 20
                height: 20
                sourceSize.width: 20
                sourceSize.height: 20
                source: parent.status === NormProbeResult.KOutOfTolerance ? "../../Images/Cross.svg"
                                            : (parent.status === NormProbeResult.KValidated ? "../../Images/Check.svg" : "../../Images/Refresh.svg")
            }
        }
    }
    TableViewColumn {
        title: "NMR f. [MHz]"
        width: 80
        movable: false
        resizable: false
        delegate: TableTextCell {
            readonly property var result: table.results[styleData.row]
            objectName: "normFrequency" + styleData.row
            text: table.hasReading(result) ? TableFormat.valueText(result.CorrectedFrequency, Utils.getDecimalPlacesForUnit(Unit.MHZ)) : "--"
        }
    }
    TableViewColumn {
        title: "Error [ppm]"
        width: 80
        movable: false
        resizable: false
        delegate: TableTextCell {
            readonly property var result: table.results[styleData.row]
            objectName: "normError" + styleData.row
            text: table.hasReading(result) && table.referenceFreq > 0
                  ? TableFormat.valueText(NormScripts.toPpm(result.Error, table.referenceFreq), Utils.getDecimalPlacesForUnit(Unit.PPM)) : "--"
        }
    }
    TableViewColumn {
        id: barColumn
        movable: false
        resizable: false
        delegate: InlineBarchart {
            readonly property var result: table.results[styleData.row]
            height: Style.TableRowHeight
            objectName: "normBar" + styleData.row
            error: table.hasReading(result) ? NormScripts.toPpm(result.Error, table.referenceFreq) : 0
            maxError: table.maxError
            tolerance: table.tolerance
            status: result ? result.ProbeStatus : NormProbeResult.KNotMeasured
            hasReading: table.hasReading(result)
        }
    }
}
