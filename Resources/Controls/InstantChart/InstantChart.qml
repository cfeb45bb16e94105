import QtQuick 2.15
import QtQuick.Controls 2.15
import QtCharts 2.15
import KVBGUI.Component.CSeriesFeeder 1.0
import KVBGUI.CUnit 1.0
import "../../Utils/Style.js" as Style
import "../../Utils/Utils.js" as UtilsScripts
import "../Chart2D/ChartScripts.js" as ChartScripts
import "../Chart2D"
import ".."

// The latest measurements against the probe number: one scatter series per kept measurement,
// the newest black and drawn on top, older ones fading to light grey.
Rectangle {
    id: root
    objectName: "instantChart"

    property var dataModel: null
    property bool axisSwapped: false
    property bool hideButtons: false
    property int unit: Unit.MHZ
    property bool mirrored: false
    property int persistence: 10

    readonly property var operation: ActiveOperation
    readonly property var pageViewModel: ActivePageViewModel
    readonly property double gyroRatio: operation && operation.OperationGyroRatio !== undefined ? operation.OperationGyroRatio : 0
    readonly property int probesCount: operation && operation.OperationProbesCount !== undefined ? operation.OperationProbesCount : 1
    readonly property alias chartView: chart
    readonly property alias feeder: feeder
    readonly property var valueAxis: axisSwapped ? axisH : axisV
    readonly property var probeAxis: axisSwapped ? axisV : axisH
    readonly property string valueTitle: "NMR f." + " [" + Utils.unitToText(unit) + "]"
    readonly property string valueFormat: ChartScripts.labelFormat(Utils.getDecimalPlacesForUnit(unit))
    readonly property var valueRange: ChartScripts.paddedValueRange(Utils, dataModel, unit, gyroRatio)
    // The value axis stands at nice numbers from the first measurement on: about five ticks, no
    // closer than the labels' last decimal.
    readonly property var niceValueRange: UtilsScripts.niceRange(valueRange.min, valueRange.max, 5,
                                                                 Math.pow(10, -Utils.getDecimalPlacesForUnit(unit)))
    readonly property double valueMin: niceValueRange.min
    readonly property double valueMax: niceValueRange.max
    readonly property int valueTicks: niceValueRange.ticks
    // Every probe has its tick. Where the ticks stand too close for the probe numbers (Qt Charts
    // elides a label wider than the space between two ticks: a large array on a narrow chart),
    // the numbers stand every 2, 5 or 10 probes and the minor ticks keep a line every half probe.
    readonly property real probeTickSpace: (axisSwapped ? chart.plotArea.height : chart.plotArea.width) / (probesCount + 1)
    readonly property int probeLabelStep: {
        var steps = [1, 2, 5, 10]
        for (var i = 0; i < steps.length; ++i)
            if (probeTickSpace * steps[i] >= 24)
                return steps[i]
        return 10
    }

    color: "white"

    function rebuildSeries() {
        feeder.clearSeries()
        chart.removeAllSeries()
        var n = persistence
        // The newest (k = 0) last, so that it is drawn on top.
        for (var k = n - 1; k >= 0; --k) {
            var series = chart.createSeries(ChartView.SeriesTypeScatter, "" + k, axisH, axisV)
            series.markerSize = 10
            var grey = Qt.hsla(0, 0, k / n, 1)
            series.color = grey
            series.borderColor = grey
            series.pointLabelsVisible = false
            feeder.addRowSeries(series, 0, k, 2, axisSwapped)
        }
        if (feeder.active)
            feeder.feed()
    }

    SeriesFeeder {
        id: feeder
        model: root.dataModel
        active: root.visible
    }

    Connections {
        target: root.pageViewModel
        function onDatasetChanged() { root.rebuildSeries() }
    }

    // The series are made once the chart is complete, from all its settings at once; later
    // changes make them anew.
    property bool completed: false
    onDataModelChanged: if (completed) rebuildSeries()
    onAxisSwappedChanged: if (completed) rebuildSeries()
    onPersistenceChanged: if (completed) rebuildSeries()
    Component.onCompleted: {
        completed = true
        rebuildSeries()
    }

    Row {
        objectName: "instantTools"
        visible: !root.hideButtons
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 5
        spacing: 5
        z: 2
        ChartToolButton { objectName: "swapButton"; label: "Swap"; image: "../../Images/Swap.svg"; onClicked: root.axisSwapped = !root.axisSwapped }
        ChartToolButton { objectName: "mirrorButton"; label: "Mirror"; image: "../../Images/Mirror.svg"; onClicked: root.mirrored = !root.mirrored }
    }

    ChartView {
        id: chart
        objectName: "instantChartView"
        anchors.top: parent.top
        anchors.topMargin: root.hideButtons ? 0 : 35
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: persistenceRow.top
        legend.visible: false
        antialiasing: true
        localizeNumbers: true
        backgroundRoundness: 0

        // The horizontal axis is the probe axis unless swapped; the two exchange their roles.
        ValueAxis {
            id: axisH
            titleText: root.axisSwapped ? root.valueTitle : "Probe"
            labelFormat: root.axisSwapped ? root.valueFormat : "%.0f"
            min: root.axisSwapped ? root.valueMin : 0
            max: root.axisSwapped ? root.valueMax : root.probesCount + 1
            tickCount: root.axisSwapped ? root.valueTicks : root.probesCount + 2
            minorTickCount: root.axisSwapped ? 0 : 2 * root.probeLabelStep - 1
            tickType: !root.axisSwapped && root.probeLabelStep > 1 ? ValueAxis.TicksDynamic : ValueAxis.TicksFixed
            tickAnchor: 0
            tickInterval: root.probeLabelStep
            reverse: root.mirrored
        }
        ValueAxis {
            id: axisV
            titleText: root.axisSwapped ? "Probe" : root.valueTitle
            labelFormat: root.axisSwapped ? "%.0f" : root.valueFormat
            min: root.axisSwapped ? 0 : root.valueMin
            max: root.axisSwapped ? root.probesCount + 1 : root.valueMax
            tickCount: root.axisSwapped ? root.probesCount + 2 : root.valueTicks
            minorTickCount: root.axisSwapped ? 2 * root.probeLabelStep - 1 : 0
            tickType: root.axisSwapped && root.probeLabelStep > 1 ? ValueAxis.TicksDynamic : ValueAxis.TicksFixed
            tickAnchor: 0
            tickInterval: root.probeLabelStep
        }
    }

    Row {
        id: persistenceRow
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 5
        spacing: 5
        Label {
            anchors.verticalCenter: parent.verticalCenter
            text: "Traces persistence"
            font.pointSize: Style.ComboBoxLabelFontSize
        }
        ComboBox {
            id: persistenceBox
            objectName: "persistenceBox"
            width: Style.ComboBoxWidth
            height: Style.ComboBoxHeight
            font.family: Style.FontFamily
            delegate: KVBComboBoxDelegate {
                comboBox: persistenceBox
                entryIndex: index
            }
            model: [1, 2, 3, 4, 5, 10, 15, 20]
            currentIndex: 5
            onActivated: root.persistence = model[index]
        }
    }
}
