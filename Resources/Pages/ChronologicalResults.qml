import QtQuick 2.15
import QtQuick.Controls 2.15
import KVBGUI.CUnit 1.0
import "../Controls"
import "../Controls/Chart2D"
import "../Controls/InstantChart"
import "../Controls/MeasurementsTable"
import "../Utils/Style.js" as Style

// The results area of the advanced and drift pages: one view at a time, built asynchronously by
// a loader, above the tab bar that chooses it.
Rectangle {
    id: root
    objectName: "resultsArea"

    // Whether the "Instant" and "3D" tabs exist (the advanced page).
    property bool probeArrayViews: true
    readonly property var operation: ActiveOperation
    readonly property var viewModel: ActivePageViewModel
    readonly property var datasetViewModel: viewModel && viewModel.DatasetViewModel ? viewModel.DatasetViewModel : null
    readonly property var dataset: operation ? operation.Dataset : null
    // The "Probe-Array" box: the parameters of the next run.
    readonly property bool boxUsesProbeArray: operation && operation.ProbeParameters ? operation.ProbeParameters.UseProbeArray : true
    // What the shown measurements were taken with; a dataset without measurements has no
    // parameters of its own yet, and the next run takes the box's.
    readonly property bool hasMeasurements: operation && operation.MeasureIndex !== undefined ? operation.MeasureIndex > 0 : false
    readonly property bool useProbeArray: hasMeasurements && dataset && dataset.ProbeParameters
                                          ? dataset.ProbeParameters.UseProbeArray : boxUsesProbeArray
    // The probe-array views follow the box, so that unticking it takes them away at once.
    readonly property bool showProbeArrayTabs: probeArrayViews && boxUsesProbeArray
    readonly property int plotUnit: Services.Preferences.UserPreferences.PlotUnit
    readonly property string currentView: tabs.currentItem ? tabs.currentItem.view : "Time"
    readonly property alias loader: viewLoader
    readonly property alias tabBar: tabs
    // Set once the component is complete; views are built from then on.
    property bool completed: false

    color: Style.BoxBackgroundColor

    function showView() {
        viewLoader.active = false
        viewLoader.sourceComponent = ({ "Instant": instantView, "Time": timeView, "Slope": slopeView,
                                        "3D": view3D, "Table": tableView, "Information": infoView })[currentView]
        viewLoader.active = true
    }

    onCurrentViewChanged: if (completed) showView()
    onShowProbeArrayTabsChanged: {
        if (!showProbeArrayTabs && (currentView === "Instant" || currentView === "3D"))
            tabs.currentIndex = 1
    }
    // "Time" comes first on both pages; it is the second tab also where the hidden "Instant"
    // tab stands before it. The first view is built once, here: the tab bar's current tab
    // changes while it fills, before this.
    Component.onCompleted: {
        tabs.currentIndex = 1
        completed = true
        showView()
    }

    Connections {
        target: root.viewModel
        // The table's rows are loaded once, by a fresh table.
        function onDatasetChanged() {
            if (root.currentView === "Table")
                root.showView()
        }
    }

    Loader {
        id: viewLoader
        objectName: "viewLoader"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: tabs.top
        asynchronous: true
    }

    KVBLabel {
        anchors.centerIn: viewLoader
        visible: viewLoader.status !== Loader.Ready
        text: "Loading..."
    }

    TabBar {
        id: tabs
        objectName: "resultsTabs"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 30
        KVBTabButton {
            objectName: "instantTab"
            readonly property string view: "Instant"
            text: view
            visible: root.showProbeArrayTabs
            width: visible ? Style.TabWidth : 0
        }
        KVBTabButton { objectName: "timeTab"; readonly property string view: "Time"; text: view; width: Style.TabWidth }
        KVBTabButton { objectName: "slopeTab"; readonly property string view: "Slope"; text: view; width: Style.TabWidth }
        KVBTabButton {
            objectName: "tab3D"
            readonly property string view: "3D"
            text: view
            visible: root.showProbeArrayTabs
            width: visible ? Style.TabWidth : 0
        }
        KVBTabButton { objectName: "tableTab"; readonly property string view: "Table"; text: view; width: Style.TabWidth }
        KVBTabButton { objectName: "informationTab"; readonly property string view: "Information"; text: view; width: Style.TabWidth }
    }

    Component {
        id: instantView
        InstantChart {
            dataModel: root.datasetViewModel ? root.datasetViewModel.Chart2DData : null
            unit: root.plotUnit
        }
    }
    Component {
        id: timeView
        Chart2D {
            objectName: "timeChart"
            dataModel: root.datasetViewModel ? root.datasetViewModel.Chart2DData : null
            verticalAxisLabel: "NMR f."
            useProbeArray: root.useProbeArray
            unit: root.plotUnit
            timeAxis: true
            useOpenGLForCharts: false
        }
    }
    Component {
        id: slopeView
        Chart2D {
            objectName: "slopeChart"
            dataModel: root.datasetViewModel ? root.datasetViewModel.Chart2DSlopeData : null
            verticalAxisLabel: "Slope"
            useProbeArray: root.useProbeArray
            unit: Unit.PPM_HOUR
            timeAxis: true
        }
    }
    Component {
        id: view3D
        Chart3D {
            dataModel: root.datasetViewModel && root.datasetViewModel.Chart3DData ? root.datasetViewModel.Chart3DData : null
            unit: root.plotUnit
            timeAxis: true
        }
    }
    Component {
        id: tableView
        MeasurementsTable3D {
            selectorDataModel: root.datasetViewModel ? root.datasetViewModel.TableIndexData : null
            tableDataModel: root.datasetViewModel ? root.datasetViewModel.TableData : null
            displayMeasurementSelector: root.useProbeArray
        }
    }
    Component {
        id: infoView
        MeasurementsInfo {}
    }
}
