import QtQuick 2.15
import QtQuick.Controls 2.15
import QtCharts 2.15
import KVBGUI.Component.CSeriesFeeder 1.0
import KVBGUI.CUnit 1.0
import "../../Utils/Style.js" as Style
import "ChartScripts.js" as ChartScripts

// 2-D chart of a CChart2DData over time or over mapping positions, one series per probe. The
// series are fed in bulk by a SeriesFeeder while the chart is visible. The axes follow the model's
// ranges in step with the feeds, so that a run redraws the chart once per feed and not once per
// measurement; once the user zooms or scrolls, the axes stay where the user put them until the
// display is reset.
Rectangle {
    id: root
    objectName: "chart2D"

    property var dataModel: null
    property string verticalAxisLabel: "Value"
    property string horizontalAxisLabel: "Index"
    property bool useProbeArray: false
    property int selectedProbe: 0
    property int unit: Unit.MHZ
    property bool hasToolbar: true
    property bool timeAxis: false
    property bool useOpenGLForCharts: false
    property int seriesCount: 0
    // Set by a zoom or a scroll: the axes no longer follow the model, until the display is reset.
    property bool zoomed: false

    readonly property var operation: ActiveOperation
    readonly property var pageViewModel: ActivePageViewModel
    readonly property double gyroRatio: operation && operation.OperationGyroRatio !== undefined ? operation.OperationGyroRatio : 0
    readonly property int positionsCount: operation && operation.TotalPositionsCount !== undefined ? operation.TotalPositionsCount : 1
    readonly property bool sessionInProgress: operation && operation.SessionInProgress !== undefined ? operation.SessionInProgress : false
    readonly property var indexAxisRange: ChartScripts.indexAxis(positionsCount)
    readonly property alias chartView: chart
    readonly property alias feeder: feeder
    readonly property alias valueAxis: axisY
    readonly property alias indexAxis: axisIndex
    readonly property alias dateAxis: axisTime

    color: "white"

    function seriesAt(i) {
        return chart.series(useOpenGLForCharts ? 2 * i + 1 : i)
    }

    function probeNameAt(i) {
        var number = dataModel ? dataModel.data(dataModel.index(0, i + 2)) : undefined
        return "Probe" + " " + ((number === undefined || number === null || number === 0) ? " " : number)
    }

    function removeSeries() {
        feeder.clearSeries()
        chart.removeAllSeries()
        probeEntries.clear()
        seriesCount = 0
    }

    function createSeries() {
        removeSeries()
        if (!dataModel)
            return
        // No measurement yet: no probe to name and no probe series (they come with the first
        // row); an empty series without a name keeps the axes drawn.
        if (dataModel.rowCount() === 0) {
            chart.createSeries(ChartView.SeriesTypeLine, "", timeAxis ? axisTime : axisIndex, axisY)
            return
        }
        // The probes of the first measurement (ProbeArraySize is set only by a reload, a run that
        // starts empty brings its columns with its first measurement).
        var probes = dataModel.columnCount() - 2
        var count = useProbeArray ? Math.max(1, probes > 0 ? probes : dataModel.ProbeArraySize) : 1
        var horizontal = timeAxis ? axisTime : axisIndex
        for (var i = 0; i < count; ++i) {
            var name = probeNameAt(i)
            var colour = Qt.hsva(i / (count + 1), 1.0, 0.9, 1.0)
            if (useOpenGLForCharts) {
                var markers = chart.createSeries(ChartView.SeriesTypeScatter, name, horizontal, axisY)
                markers.markerSize = 5
                markers.color = colour
                markers.borderColor = colour
                markers.useOpenGL = true
                feeder.addColumnSeries(markers, timeAxis ? 1 : 0, 2 + i, 1, timeAxis)
                name = name + "b"
            }
            var line = chart.createSeries(ChartView.SeriesTypeLine, name, horizontal, axisY)
            line.pointsVisible = true
            line.pointLabelsVisible = false
            line.color = colour
            line.useOpenGL = useOpenGLForCharts
            feeder.addColumnSeries(line, timeAxis ? 1 : 0, 2 + i, 1, timeAxis)
            probeEntries.append({ "name": probeNameAt(i), "colour": colour.toString(), "shown": true })
        }
        seriesCount = count
        if (feeder.active)
            feeder.feed()
    }

    function setIndexTicks(lo, hi) {
        var ticks = ChartScripts.indexTicks(hi - lo)
        axisIndex.tickCount = ticks.ticks
        axisIndex.minorTickCount = ticks.minor
    }

    // Zooms into the value rectangle (index or time on x, displayed unit on y).
    function zoomToValues(x1, x2, y1, y2) {
        var reference = seriesAt(0)
        if (!reference)
            return
        var topLeft = chart.mapToPosition(Qt.point(x1, y2), reference)
        var bottomRight = chart.mapToPosition(Qt.point(x2, y1), reference)
        zoomed = true
        chart.zoomIn(Qt.rect(topLeft.x, topLeft.y, bottomRight.x - topLeft.x, bottomRight.y - topLeft.y))
        if (!timeAxis)
            setIndexTicks(axisIndex.min, axisIndex.max)
    }

    function mappingZoom(factor) {
        var w = axisIndex.max - axisIndex.min
        var h = axisY.max - axisY.min
        var range = ChartScripts.indexRange(axisIndex.min + factor * w, axisIndex.max - factor * w, positionsCount)
        zoomToValues(range.min, range.max, axisY.min + factor * h, axisY.max - factor * h)
    }

    function zoomIn() {
        if (timeAxis) {
            zoomed = true
            chart.zoomIn()
        } else
            mappingZoom(0.25)
    }

    function zoomOut() {
        if (timeAxis) {
            if (!dataModel)
                return
            if (axisTime.min > dataModel.XminDateTime || axisTime.max < dataModel.XmaxDateTime) {
                zoomed = true
                chart.zoomOut()
            }
        } else {
            mappingZoom(-0.5)
        }
    }

    // The axes to the model's ranges (the index axis to the positions), unless the user zoomed.
    // withEnd false leaves the time axis's end as it is.
    function followModel(withEnd) {
        if (zoomed)
            return
        if (timeAxis) {
            axisTime.min = dataModel ? dataModel.XminDateTime : new Date(0)
            if (withEnd !== false)
                axisTime.max = dataModel ? dataModel.XmaxDateTime : new Date(2000)
        } else {
            axisIndex.min = indexAxisRange.min
            axisIndex.max = indexAxisRange.max
            axisIndex.tickCount = indexAxisRange.ticks
            axisIndex.minorTickCount = indexAxisRange.minor
        }
        axisY.min = ChartScripts.toUnit(Utils, dataModel ? dataModel.Ymin : 0, unit, gyroRatio)
        axisY.max = ChartScripts.toUnit(Utils, dataModel ? dataModel.Ymax : 1, unit, gyroRatio)
    }

    // Back to the data's whole range, the axes following the model again. While a session is in
    // progress the time axis's end is left to the next measurement.
    function resetDisplay() {
        chart.zoomReset()
        zoomed = false
        followModel(!sessionInProgress)
    }

    function highlight(index) {
        for (var i = 0; i < seriesCount; ++i) {
            var series = seriesAt(i)
            if (!series)
                continue
            if (useOpenGLForCharts)
                series.color = (index < 0 || i === index) ? probeEntries.get(i).colour : "lightgrey"
            else
                series.opacity = (index < 0 || i === index) ? 1.0 : 0.1
        }
    }

    function showSeries(i, shown) {
        probeEntries.setProperty(i, "shown", shown)
        var series = seriesAt(i)
        if (series)
            series.visible = shown
        if (useOpenGLForCharts && chart.series(2 * i))
            chart.series(2 * i).visible = shown
    }

    function showAll(shown) {
        for (var i = 0; i < seriesCount; ++i)
            showSeries(i, shown)
    }

    SeriesFeeder {
        id: feeder
        model: root.dataModel
        active: root.visible && chart.visible
        onFed: root.followModel()
    }

    ListModel {
        id: probeEntries
    }

    Connections {
        target: root.pageViewModel
        function onDatasetChanged() { root.createSeries() }
        function onResetChartZoom() { root.resetDisplay() }
    }

    Connections {
        target: root.dataModel
        function onClearCharts() { root.removeSeries() }
        function onRowsInserted() {
            if (root.seriesCount === 0)
                root.createSeries()
        }
        function onModelReset() {
            if (root.seriesCount === 0)
                root.createSeries()
        }
    }

    onUnitChanged: resetDisplay()
    onGyroRatioChanged: followModel()
    onIndexAxisRangeChanged: followModel()

    // Another model or axis: its whole range, whatever the session.
    function showAnew() {
        createSeries()
        chart.zoomReset()
        zoomed = false
        followModel()
    }

    // The chart is built once it is complete, from all its settings at once; later changes
    // rebuild it.
    property bool completed: false
    onDataModelChanged: if (completed) showAnew()
    onUseProbeArrayChanged: if (completed) createSeries()
    onTimeAxisChanged: if (completed) showAnew()
    Component.onCompleted: {
        completed = true
        showAnew()
    }

    Row {
        id: toolRow
        objectName: "chartTools"
        visible: root.hasToolbar
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 5
        spacing: 5
        z: 2
        ChartToolButton { objectName: "zoomInButton"; label: "Zoom in"; image: "../../Images/ZoomIn.svg"; onClicked: root.zoomIn() }
        ChartToolButton { objectName: "zoomOutButton"; label: "Zoom out"; image: "../../Images/ZoomOut.svg"; onClicked: root.zoomOut() }
        ChartToolButton { objectName: "resetZoomButton"; label: "Reset zoom"; image: "../../Images/ZoomReset.svg"; onClicked: root.resetDisplay() }
        ChartToolButton {
            objectName: "probesButton"
            label: "Probes"
            image: "../../Images/ProbeList.svg"
            onClicked: probePanel.visible = !probePanel.visible
        }
    }

    ChartView {
        id: chart
        objectName: "chartView"
        anchors.top: parent.top
        anchors.topMargin: root.hasToolbar ? 35 : 0
        anchors.left: parent.left
        anchors.bottom: parent.bottom
        anchors.right: probePanel.visible ? probePanel.left : parent.right
        visible: root.dataModel ? root.dataModel.Visible : false
        legend.visible: false
        antialiasing: true
        localizeNumbers: true
        backgroundRoundness: 0

        ValueAxis {
            id: axisIndex
            visible: !root.timeAxis
            titleText: root.horizontalAxisLabel
            labelFormat: "%.0f"
        }
        DateTimeAxis {
            id: axisTime
            visible: root.timeAxis
            titleText: "Time  [d, h:m:s]"
            format: "'day' d<br>hh:mm:ss.zzz"
        }
        ValueAxis {
            id: axisY
            titleText: root.verticalAxisLabel + " [" + Utils.unitToText(root.unit) + "]"
            labelFormat: ChartScripts.labelFormat(Utils.getDecimalPlacesForUnit(root.unit) - (root.useOpenGLForCharts ? 1 : 0))
        }

        MouseArea {
            id: rubberArea
            objectName: "rubberBandArea"
            anchors.fill: parent
            acceptedButtons: Qt.LeftButton | Qt.RightButton
            property point start
            onPressed: {
                if (mouse.button === Qt.LeftButton) {
                    start = Qt.point(mouse.x, mouse.y)
                    band.x = mouse.x
                    band.y = mouse.y
                    band.width = 0
                    band.height = 0
                    band.visible = true
                }
            }
            onPositionChanged: {
                if (!band.visible)
                    return
                band.x = Math.min(start.x, mouse.x)
                band.y = Math.min(start.y, mouse.y)
                band.width = Math.abs(mouse.x - start.x)
                band.height = Math.abs(mouse.y - start.y)
            }
            onReleased: {
                if (mouse.button === Qt.RightButton) {
                    band.visible = false
                    root.resetDisplay()
                    return
                }
                var reference = root.seriesAt(0)
                if (band.visible && band.width > 0 && band.height > 0 && reference) {
                    var topLeft = chart.mapToValue(Qt.point(band.x, band.y), reference)
                    var bottomRight = chart.mapToValue(Qt.point(band.x + band.width, band.y + band.height), reference)
                    var x1 = topLeft.x
                    var x2 = bottomRight.x
                    if (!root.timeAxis) {
                        var range = ChartScripts.indexRange(x1, x2, root.positionsCount)
                        x1 = range.min
                        x2 = range.max
                    }
                    var values = ChartScripts.valueBand(bottomRight.y, topLeft.y, Style.AxisYMinRange)
                    root.zoomToValues(x1, x2, values.min, values.max)
                }
                band.visible = false
            }
            // Turning the wheel away from the user (a positive angle) scrolls right.
            onWheel: {
                var distance = wheel.y
                if (!root.dataModel)
                    return
                if (wheel.angleDelta.y > 0) {
                    var atEnd = root.timeAxis ? !(axisTime.max < root.dataModel.XmaxDateTime) : !(axisIndex.max < root.positionsCount)
                    if (!atEnd) {
                        root.zoomed = true
                        chart.scrollRight(distance)
                    }
                } else if (wheel.angleDelta.y < 0) {
                    var atStart = root.timeAxis ? !(axisTime.min > root.dataModel.XminDateTime) : !(axisIndex.min > 1)
                    if (!atStart) {
                        root.zoomed = true
                        chart.scrollLeft(distance)
                    }
                }
            }
        }

        Rectangle {
            id: band
            objectName: "rubberBand"
            visible: false
            color: "black"
            opacity: 0.2
        }
    }

    Rectangle {
        id: probePanel
        objectName: "probeSelector"
        width: 100
        anchors.top: parent.top
        anchors.topMargin: root.hasToolbar ? 35 : 0
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        color: Style.ProbeSelectorBackground
        visible: true

        Row {
            id: selectButtons
            spacing: 5
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: parent.top
            anchors.topMargin: 5
            ChartToolButton { objectName: "selectAllButton"; label: "Select all"; image: "../../Images/All.svg"; onClicked: root.showAll(true) }
            ChartToolButton { objectName: "selectNoneButton"; label: "Select none"; image: "../../Images/None.svg"; onClicked: root.showAll(false) }
        }

        ListView {
            id: probeList
            objectName: "probeList"
            anchors.top: selectButtons.bottom
            anchors.topMargin: 5
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            clip: true
            model: probeEntries
            delegate: Item {
                objectName: "probeRow" + index
                width: probeList.width
                height: 25
                Rectangle {
                    id: square
                    width: 15
                    height: 15
                    anchors.left: parent.left
                    anchors.leftMargin: 5
                    anchors.verticalCenter: parent.verticalCenter
                    color: model.shown ? model.colour : "transparent"
                    border.color: model.colour
                    border.width: 1
                }
                Text {
                    anchors.left: square.right
                    anchors.leftMargin: 5
                    anchors.verticalCenter: parent.verticalCenter
                    text: model.name
                    color: model.colour
                    font.bold: rowArea.containsMouse
                    font.pointSize: Style.TableTextSize
                }
                MouseArea {
                    id: rowArea
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: root.showSeries(index, !model.shown)
                    onEntered: root.highlight(index)
                    onExited: root.highlight(-1)
                }
            }
        }
    }
}
