import QtQuick 2.15
import "../../Controls"

// The number of measurements in each drift-slope window (CDriftParameters); a usable count
// recomputes the slopes of the page at once.
ParametersBox {
    id: root

    property var model: null
    readonly property bool valid: samplesField.valid

    title: "Drift"

    KVBValueField {
        id: samplesField
        objectName: "samplesField"
        wholeNumber: true
        width: parent.width
        label: "Number of measurements for drift calculation"
        minValue: 2
        value: root.model ? root.model.SlopeCalculationSamples : NaN
        onEdited: {
            root.model.SlopeCalculationSamples = newValue
            if (newValue >= 2)
                ActivePageViewModel.changeSlope()
        }
    }
}
