import QtQuick 2.15
import QtQuick.Layouts 1.15
import "../Controls"
import "../Widgets"
import "../Widgets/ParametersBoxes"
import "../Utils/Style.js" as Style

// The advanced and drift pages: Start/Step, Stop, Save and Load over the results area, and the
// duration, probe, range, drift and comment boxes.
Item {
    id: page

    // The advanced page shows the measurement index and the probe-array views.
    property bool advanced: true
    readonly property var operation: ActiveOperation
    readonly property var viewModel: ActivePageViewModel
    readonly property bool sessionInProgress: operation ? operation.SessionInProgress : false
    readonly property bool measurementInProgress: operation ? operation.MeasurementInProgress : false
    readonly property bool readyToOperate: operation ? operation.ReadyToOperate : false
    readonly property bool boxesValid: durationBox.valid && rangeBox.valid && driftBox.valid
    readonly property alias startButton: startButton
    readonly property alias results: results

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
                    id: startButton
                    stepping: page.sessionInProgress
                    enabled: !page.measurementInProgress && page.readyToOperate && page.boxesValid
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

            ValueDisplayer {
                objectName: "indexDisplayer"
                visible: page.advanced
                Layout.alignment: Qt.AlignHCenter
                label: "Index"
                pointSize: 60
                value: page.operation ? page.operation.MeasureIndex : 0
                displayValue: value > 0
                convertValue: false
            }

            ChronologicalResults {
                id: results
                Layout.fillWidth: true
                Layout.fillHeight: true
                probeArrayViews: page.advanced
            }
        }

        ParametersPanel {
            Layout.fillHeight: true
            DurationParametersBox {
                id: durationBox
                objectName: "durationBox"
                model: page.operation ? page.operation.DurationParameters : null
                childrenEnabled: !page.sessionInProgress
            }
            ProbeParametersBox {
                id: probeBox
                objectName: "probeBox"
                model: page.operation ? page.operation.ProbeParameters : null
                childrenEnabled: !page.sessionInProgress
            }
            RangeParametersBox {
                id: rangeBox
                objectName: "rangeBox"
                model: page.operation ? page.operation.RangeParameters : null
                freqMin: probeBox.selectedFreqMin
                freqMax: probeBox.selectedFreqMax
                childrenEnabled: !page.sessionInProgress
            }
            DriftParametersBox {
                id: driftBox
                objectName: "driftBox"
                model: page.operation ? page.operation.DriftParameters : null
                childrenEnabled: !page.sessionInProgress
            }
            CommentBox {
                objectName: "commentBox"
                model: page.operation ? page.operation.Comment : null
            }
        }
    }
}
