import QtQuick 2.15
import QtQuick.Layouts 1.15
import "../Controls"
import "../Widgets"
import "../Widgets/ParametersBoxes"

// The field-ramping display: the main frequency against the target on the gauge.
Item {
    id: page
    objectName: "fieldRampingPage"

    readonly property var operation: ActiveOperation
    readonly property var viewModel: ActivePageViewModel
    readonly property bool sessionInProgress: operation ? operation.SessionInProgress : false
    readonly property bool measurementInProgress: operation ? operation.MeasurementInProgress : false
    readonly property bool readyToOperate: operation ? operation.ReadyToOperate : false
    readonly property int fieldUnit: Services.Preferences.UserPreferences.FieldUnit
    readonly property var instrumentProperties: operation && operation.Instrument ? operation.Instrument.InstrumentProperties : null
    readonly property bool useProbeArray: operation && operation.ProbeParameters ? operation.ProbeParameters.UseProbeArray : true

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
                    enabled: !page.measurementInProgress && page.readyToOperate && rangeBox.valid && targetBox.valid
                    onClicked: page.viewModel.start()
                }
                StopActionButton {
                    enabled: page.sessionInProgress
                    onClicked: page.viewModel.stop()
                }
            }

            Item { Layout.fillHeight: true }

            KVBMirrorProgressBar {
                objectName: "rampingGauge"
                Layout.fillWidth: true
                label: "Field strength"
                unit: page.fieldUnit
                min: page.useProbeArray ? (page.instrumentProperties ? page.instrumentProperties.FreqMin : NaN) : probeBox.selectedFreqMin
                max: page.useProbeArray ? (page.instrumentProperties ? page.instrumentProperties.FreqMax : NaN) : probeBox.selectedFreqMax
                value: page.operation ? page.operation.MainFrequency : NaN
                target: page.operation && page.operation.TargetParameters ? page.operation.TargetParameters.Threshold : NaN
            }

            Item { Layout.fillHeight: true }
        }

        ParametersPanel {
            Layout.fillHeight: true
            ProbeParametersBox {
                id: probeBox
                objectName: "probeBox"
                model: page.operation ? page.operation.ProbeParameters : null
                childrenEnabled: !page.sessionInProgress
            }
            TargetParametersBox {
                id: targetBox
                objectName: "targetBox"
                model: page.operation ? page.operation.TargetParameters : null
                min: probeBox.selectedFreqMin
                max: probeBox.selectedFreqMax
                unit: page.fieldUnit
            }
            RangeParametersBox {
                id: rangeBox
                objectName: "rangeBox"
                model: page.operation ? page.operation.RangeParameters : null
                freqMin: probeBox.selectedFreqMin
                freqMax: probeBox.selectedFreqMax
                childrenEnabled: !page.sessionInProgress
            }
        }
    }
}
