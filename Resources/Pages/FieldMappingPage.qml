import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import KVBGUI.CUnit 1.0
import "../Controls"
import "../Controls/Chart2D"
import "../Controls/MeasurementsTable"
import "../Widgets"
import "../Widgets/ParametersBoxes"
import "../Utils/Style.js" as Style

// The field mapping: the current position and angle, and the results by position.
Item {
    id: page
    objectName: "fieldMappingPage"

    readonly property var operation: ActiveOperation
    readonly property var viewModel: ActivePageViewModel
    readonly property bool sessionInProgress: operation ? operation.SessionInProgress : false
    readonly property bool measurementInProgress: operation ? operation.MeasurementInProgress : false
    readonly property bool readyToOperate: operation ? operation.ReadyToOperate : false
    readonly property int position: operation ? operation.CurrentPosition : 0
    readonly property var dataset: operation ? operation.Dataset : null
    readonly property double angleIncrement: dataset && dataset.PositionsParameters ? dataset.PositionsParameters.AngleIncrement : 0
    readonly property int plotUnit: Services.Preferences.UserPreferences.PlotUnit
    readonly property bool resultsExpanded: resultsBox.expanded
    readonly property alias tabBar: viewTabs

    RowLayout {
        anchors.fill: parent
        spacing: 10

        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 10

            ActionBar {
                Layout.fillWidth: true
                StartActionButton {
                    stepping: page.sessionInProgress
                    enabled: !page.measurementInProgress && page.readyToOperate && rangeBox.valid && positionsBox.valid
                    onClicked: page.viewModel.start()
                }
                StopActionButton {
                    enabled: page.sessionInProgress
                    onClicked: page.viewModel.stop()
                }
                SaveActionButton {
                    enabled: !page.measurementInProgress
                    onClicked: page.viewModel.save()
                }
                LoadActionButton {
                    enabled: !page.sessionInProgress
                    onClicked: page.viewModel.load()
                }
            }

            // Side by side over the expanded results, one above the other, larger, without them.
            GridLayout {
                Layout.alignment: Qt.AlignHCenter
                columns: page.resultsExpanded ? 2 : 1
                columnSpacing: 40
                ValueDisplayer {
                    objectName: "positionDisplayer"
                    Layout.alignment: Qt.AlignHCenter
                    label: "Position"
                    pointSize: page.resultsExpanded ? 60 : 120
                    value: page.position + 1
                    convertValue: false
                }
                ValueDisplayer {
                    objectName: "angleDisplayer"
                    Layout.alignment: Qt.AlignHCenter
                    label: "Angle"
                    pointSize: page.resultsExpanded ? 60 : 144
                    unit: Unit.DEGREE
                    unitAlignment: Text.AlignTop
                    value: page.position * page.angleIncrement
                    convertValue: false
                }
            }

            ResultsBox {
                id: resultsBox

                RowLayout {
                    width: parent.width
                    height: resultsBox.bodyHeight
                    spacing: 10
                    MappingPositionList {
                        Layout.preferredWidth: 140
                        Layout.fillHeight: true
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        spacing: 0
                        StackLayout {
                            id: views
                            objectName: "mappingViews"
                            Layout.fillWidth: true
                            Layout.fillHeight: true
                            currentIndex: viewTabs.currentIndex
                            Loader {
                                objectName: "angularLoader"
                                asynchronous: true
                                active: views.currentIndex === 0
                                sourceComponent: Chart2D {
                                    objectName: "angularChart"
                                    dataModel: page.viewModel ? page.viewModel.Chart2DData : null
                                    verticalAxisLabel: "NMR f."
                                    horizontalAxisLabel: "Position"
                                    useProbeArray: true
                                    unit: page.plotUnit
                                    timeAxis: false
                                }
                            }
                            Loader {
                                active: views.currentIndex === 1
                                sourceComponent: Chart3D {
                                    dataModel: page.viewModel ? page.viewModel.Chart3DData : null
                                    xAxisLabel: "Position"
                                    unit: page.plotUnit
                                }
                            }
                            Loader {
                                active: views.currentIndex === 2
                                sourceComponent: MeasurementsTable {
                                    model: page.viewModel ? page.viewModel.TableData : null
                                    displayProbeNumber: true
                                    displaySlope: false
                                }
                            }
                            Loader {
                                active: views.currentIndex === 3
                                sourceComponent: MeasurementsInfo { mappingPage: true }
                            }
                        }
                        TabBar {
                            id: viewTabs
                            objectName: "mappingTabs"
                            Layout.fillWidth: true
                            Layout.preferredHeight: 30
                            KVBTabButton { text: "Angular"; light: true; width: Style.TabWidth }
                            KVBTabButton { objectName: "mapping3DTab"; text: "3D"; light: true; width: Style.TabWidth }
                            KVBTabButton { objectName: "mappingTableTab"; text: "Table"; light: true; width: Style.TabWidth }
                            KVBTabButton { objectName: "mappingInformationTab"; text: "Information"; light: true; width: Style.TabWidth }
                        }
                    }
                }
            }

            Item {
                visible: !resultsBox.expanded
                Layout.fillHeight: true
            }
        }

        ParametersPanel {
            Layout.fillHeight: true
            PositionsParametersBox {
                id: positionsBox
                objectName: "positionsBox"
                expanded: true
                model: page.operation ? page.operation.PositionsParameters : null
                childrenEnabled: !page.sessionInProgress
            }
            RangeParametersBox {
                id: rangeBox
                objectName: "rangeBox"
                model: page.operation ? page.operation.RangeParameters : null
                childrenEnabled: !page.sessionInProgress
            }
            CommentBox {
                objectName: "commentBox"
                model: page.operation ? page.operation.Comment : null
            }
        }
    }
}
