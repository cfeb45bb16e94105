import QtQuick 2.15
import QtQuick.Layouts 1.15
import "../Controls"
import "../Controls/InstantChart"
import "../Widgets"
import "../Widgets/ParametersBoxes"

// The positioning aid: the latest measurements against the probe number.
Item {
    id: page
    objectName: "positioningPage"

    readonly property var operation: ActiveOperation
    readonly property var viewModel: ActivePageViewModel
    readonly property bool measurementInProgress: operation ? operation.MeasurementInProgress : false
    readonly property bool readyToOperate: operation ? operation.ReadyToOperate : false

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

            InstantChart {
                objectName: "positioningChart"
                Layout.fillWidth: true
                Layout.fillHeight: true
                dataModel: page.viewModel ? page.viewModel.Chart2DData : null
                unit: Services.Preferences.UserPreferences.PlotUnit
            }
        }

        ParametersPanel {
            Layout.fillHeight: true
            RangeParametersBox {
                id: rangeBox
                objectName: "rangeBox"
                model: page.operation ? page.operation.RangeParameters : null
                childrenEnabled: !page.operation || !page.operation.SessionInProgress
            }
        }
    }
}
