import QtQuick 2.15
import QtQuick.Controls 2.15
import QtDataVisualization 1.15
import KVBGUI.Component.CDate3DAxisFormatter 1.0
import KVBGUI.Component.CSeriesFeeder 1.0
import KVBGUI.CUnit 1.0
import "../Utils/Style.js" as Style
import "../Utils/Utils.js" as UtilsScripts
import "Chart2D/ChartScripts.js" as ChartScripts
import "Chart2D"

// 3-D scatter chart of every probe result of a CAllProbeResultsListModel: time or position
// across, frequency up, probe number in depth. The proxy's array is fed by a SeriesFeeder while
// the chart is visible.
Rectangle {
    id: root
    objectName: "chart3D"

    property var dataModel: null
    property int unit: Unit.MHZ
    property string xAxisLabel: ""
    property bool timeAxis: false

    readonly property var operation: ActiveOperation
    readonly property var pageViewModel: ActivePageViewModel
    readonly property double gyroRatio: operation && operation.OperationGyroRatio !== undefined ? operation.OperationGyroRatio : 0
    readonly property int probesCount: operation && operation.OperationProbesCount !== undefined ? operation.OperationProbesCount : 1
    readonly property int positionsCount: operation && operation.TotalPositionsCount !== undefined ? operation.TotalPositionsCount : 1
    readonly property int measurementsCount: dataModel ? dataModel.MeasurementsCount : 0
    readonly property var positionRange: ChartScripts.positionAxis3D(positionsCount)
    // At most 8 probe labels fit along the depth axis: few probes have one label each, more run
    // from 0 in nice steps, so that the labels stand apart and the last probe is inside.
    readonly property var probeSegments: UtilsScripts.wholeNumberAxis3D(probesCount, 7)
    // The scene, labels included, scales with the graph's width: the font grows as the graph
    // narrows, so that the labels keep one readable size (that of a 650-pixel-wide graph).
    // Labels turn towards the camera, so that those lying along the floor stay readable.
    readonly property real labelRotation: 90
    // The time axis's long labels stand whole in the view only a little farther away than the
    // position axis's short ones.
    readonly property real defaultZoom: timeAxis ? 80 : 90
    readonly property int labelPointSize: Math.round(Math.max(30, Math.min(90, 40 * 650 / Math.max(1, scatter.width))))
    readonly property int unitDecimals: Math.min(5, Utils.getDecimalPlacesForUnit(unit))
    readonly property alias graph: scatter
    readonly property alias feeder: feeder
    readonly property alias timeRangeAxis: axisTime
    readonly property alias rangeSlider: slider
    // ms since 1970 of the run's first measurement: the time axis plots time stamps less this.
    readonly property double timeOrigin: timeAxis && dataModel ? dataModel.FirstTimestamp : 0
    property double timeStart: 0
    property double timeEnd: 500
    readonly property var valueRange: ChartScripts.paddedValueRange(Utils, dataModel, unit, gyroRatio)
    readonly property double valueMin: valueRange.min
    readonly property double valueMax: valueRange.max

    color: "transparent"

    // Sets an axis range without passing through an empty one (the axis would widen it itself).
    // The axis keeps its ends as floats: far from 0 (a time stamp less the origin before the
    // time range has followed a new origin) ends 1 apart would be one float.
    function applyRange(axis, lo, hi) {
        if (!(Math.fround(hi) > Math.fround(lo)))
            hi = lo + Math.max(1, Math.abs(lo) * 1e-6)
        if (lo >= axis.max) {
            axis.max = hi
            axis.min = lo
        } else {
            axis.min = lo
            axis.max = hi
        }
    }

    function applyAxes() {
        if (timeAxis)
            applyRange(axisTime, timeStart - timeOrigin, timeEnd - timeOrigin)
        applyRange(axisValue, valueMin, valueMax)
        applyRange(axisPosition, positionRange.min, positionRange.max)
        applyRange(axisProbe, probeSegments.min, probeSegments.max)
    }
    onPositionRangeChanged: applyAxes()
    onProbeSegmentsChanged: applyAxes()

    onTimeStartChanged: applyAxes()
    onTimeEndChanged: applyAxes()
    // Another first measurement, or the only one stamped anew: the range is read again.
    onTimeOriginChanged: {
        updateTimeRange()
        applyAxes()
    }
    onValueMinChanged: applyAxes()
    onValueMaxChanged: applyAxes()

    function updateTimeRange() {
        if (!dataModel)
            return
        var start = dataModel.getTimestampAt(Math.round(slider.first.value) - 1)
        var end = dataModel.getTimestampAt(Math.round(slider.second.value) - 1)
        if (!(end > start))
            end = start + 500
        timeStart = start
        timeEnd = end
    }

    function resetSlider() {
        slider.to = Math.max(2, measurementsCount)
        slider.setValues(1, slider.to)
        updateTimeRange()
    }

    function resetZoom() {
        scatter.scene.activeCamera.zoomLevel = root.defaultZoom
    }

    SeriesFeeder {
        id: feeder
        model: root.dataModel
        active: root.visible
        xOrigin: root.timeOrigin
        Component.onCompleted: setScatterProxy(series.dataProxy, root.timeAxis ? "Timestamp" : "Index", "Frequency", "ProbeNumber")
    }

    Connections {
        target: root.pageViewModel
        function onDatasetChanged() { root.resetSlider() }
    }

    onMeasurementsCountChanged: {
        slider.to = Math.max(2, measurementsCount)
        slider.second.value = slider.to
        updateTimeRange()
    }
    // The graph's floor sits low in the isometric view: looking below its centre keeps the
    // nearest labels above the range slider. (Set once the graph is complete: the camera's
    // preset is applied first.)
    readonly property vector3d cameraTarget: Qt.vector3d(0, -0.6, 0)
    Component.onCompleted: {
        resetSlider()
        applyAxes()
        scatter.scene.activeCamera.target = cameraTarget
    }

    ValueAxis3D {
        id: axisTime
        labelAutoRotation: 0
        title: "Time [d, h:m:s]"
        titleVisible: true
        labelFormat: "'day' d, hh:mm:ss.zzz"
        formatter: Date3DAxisFormatter { origin: root.timeOrigin }
        // Long labels: three of them stand apart along the axis.
        segmentCount: 2
        subSegmentCount: 2
    }
    ValueAxis3D {
        id: axisPosition
        labelAutoRotation: root.labelRotation
        title: root.xAxisLabel
        titleVisible: true
        labelFormat: "%.0f"
        subSegmentCount: 1
        segmentCount: root.positionRange.segments
    }
    ValueAxis3D {
        id: axisValue
        labelAutoRotation: root.labelRotation
        title: "NMR f." + " [" + Utils.unitToText(root.unit) + "]"
        titleVisible: true
        segmentCount: 2
        subSegmentCount: 2
        labelFormat: ChartScripts.labelFormat(root.unitDecimals)
    }
    ValueAxis3D {
        id: axisProbe
        labelAutoRotation: root.labelRotation
        title: "Probe"
        titleVisible: true
        labelFormat: "%.0f"
        segmentCount: root.probeSegments.segments
        subSegmentCount: root.probeSegments.subSegments
    }

    Scatter3D {
        id: scatter
        objectName: "scatter3D"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: slider.visible ? slider.top : parent.bottom
        theme: Theme3D {
            type: Theme3D.ThemeDigia
            font.family: "Segoe UI"
            font.pointSize: root.labelPointSize
            backgroundEnabled: false
        }
        shadowQuality: AbstractGraph3D.ShadowQualitySoftLow
        aspectRatio: 5
        horizontalAspectRatio: 1.25
        selectionMode: AbstractGraph3D.SelectionItem
        scene.activeCamera.cameraPreset: Camera3D.CameraPresetIsometricRight
        scene.activeCamera.zoomLevel: root.defaultZoom

        axisX: root.timeAxis ? axisTime : axisPosition
        axisY: axisValue
        axisZ: axisProbe

        // The series' own data proxy (a QScatterDataProxy) takes the fed items.
        Scatter3DSeries {
            id: series
            objectName: "scatterSeries"
            baseColor: "#88000000"
            colorStyle: Theme3D.ColorStyleUniform
            itemSize: scatter.scene.activeCamera.zoomLevel < 80 ? 0.05 : 0.05 * 100 / scatter.scene.activeCamera.zoomLevel
            itemLabelFormat: (root.timeAxis ? "@xLabel, probe @zLabel : @yLabel" : " Position @xLabel, probe @zLabel : @yLabel")
                             + " " + Utils.unitToText(root.unit)
        }
    }

    Column {
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 5
        spacing: 5
        ChartToolButton { objectName: "resetZoom3DButton"; label: "Reset zoom"; image: "../Images/ZoomReset.svg"; onClicked: root.resetZoom() }
        ChartToolButton {
            objectName: "perspectiveButton"
            label: "Side"
            image: "../Images/ViewPerspective.svg"
            onClicked: scatter.scene.activeCamera.cameraPreset = Camera3D.CameraPresetIsometricRight
        }
        ChartToolButton {
            objectName: "frontButton"
            label: "Front"
            image: "../Images/ViewFront.svg"
            onClicked: scatter.scene.activeCamera.cameraPreset = Camera3D.CameraPresetFrontLow
        }
        ChartToolButton {
            objectName: "rightButton"
            label: "Side"
            image: "../Images/ViewRight.svg"
            onClicked: scatter.scene.activeCamera.cameraPreset = Camera3D.CameraPresetRightLow
        }
    }

    RangeSlider {
        id: slider
        objectName: "measurementRangeSlider"
        visible: root.timeAxis
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 30
        from: 1
        to: 2
        stepSize: 1
        snapMode: RangeSlider.SnapAlways
        first.onMoved: root.updateTimeRange()
        second.onMoved: root.updateTimeRange()
    }
}
