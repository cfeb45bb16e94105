import QtQuick 2.15
import QtQuick.Layouts 1.15
import KVBGUI.CUnit 1.0
import "../Controls"
import "../Widgets"
import "../Widgets/ParametersBoxes"
import "../Utils/Style.js" as Style

// The field search: its progress, the field found (in the field unit and in the other unit) and
// its peak-to-peak discrepancy.
Item {
    id: page
    objectName: "fieldSearchPage"

    readonly property var operation: ActiveOperation
    readonly property var viewModel: ActivePageViewModel
    readonly property bool measurementInProgress: operation ? operation.MeasurementInProgress : false
    readonly property bool readyToOperate: operation ? operation.ReadyToOperate : false
    readonly property var result: operation ? operation.Result : null
    readonly property int progress: operation ? operation.ProgressPercent : 0
    readonly property bool done: progress === 100
    readonly property int fieldUnit: Services.Preferences.UserPreferences.FieldUnit
    // Tesla beside MHz, MHz beside any other unit.
    readonly property int otherUnit: fieldUnit === Unit.MHZ ? Unit.TESLA : Unit.MHZ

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
                    enabled: !page.measurementInProgress && page.readyToOperate && rangeBox.valid
                    onClicked: page.viewModel.start()
                }
                StopActionButton {
                    enabled: page.measurementInProgress
                    onClicked: page.viewModel.stop()
                }
            }

            KVBLabel {
                text: "Search progress"
                pointSize: 12
            }
            KVBProgressBar {
                objectName: "searchProgress"
                Layout.fillWidth: true
                from: 0
                to: 100
                value: page.progress
                displayPercent: true
                colorOnFull: true
            }

            Item { Layout.fillHeight: true }

            ValueDisplayer {
                objectName: "frequencyDisplayer"
                Layout.alignment: Qt.AlignHCenter
                pointSize: 64
                unit: page.fieldUnit
                value: page.result ? page.result.Frequency : NaN
                displayValue: page.done
                displayLabel: false
            }
            ValueDisplayer {
                objectName: "fieldStrengthDisplayer"
                Layout.alignment: Qt.AlignHCenter
                pointSize: 28
                unit: page.otherUnit
                label: "Field strength"
                value: page.result ? page.result.Frequency : NaN
                displayValue: page.done
            }
            ValueDisplayer {
                objectName: "discrepancyDisplayer"
                Layout.alignment: Qt.AlignHCenter
                pointSize: 64
                unit: Unit.PPM
                label: "Peak-to-peak field discrepancy"
                value: page.result ? page.result.StdDev : NaN
                convertValue: false
                displayValue: page.done
            }
            TextButton {
                objectName: "saveAsPresetButton"
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredHeight: 40
                Layout.preferredWidth: 100
                text: "Save as preset"
                visible: page.result ? page.result.Frequency > 0 : false
                enabled: page.operation && !page.operation.SavedAsPreset && !page.measurementInProgress
                onClicked: page.operation.saveAsPreset()
            }

            Item { Layout.fillHeight: true }
        }

        ParametersPanel {
            Layout.fillHeight: true
            RangeParametersBox {
                id: rangeBox
                objectName: "rangeBox"
                title: "Search Range"
                model: page.operation ? page.operation.RangeParameters : null
                childrenEnabled: !page.operation || !page.operation.SessionInProgress
                averagingShown: false
                presetShown: false
            }
        }
    }
}
