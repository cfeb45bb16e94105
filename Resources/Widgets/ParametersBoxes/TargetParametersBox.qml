import QtQuick 2.15
import "../../Controls"

// The field-ramping threshold (CTargetParameters, MHz); the page gives its unit and limits.
ParametersBox {
    id: root

    property var model: null
    property int unit: 0
    property real min: Number.MIN_VALUE
    property real max: Number.MAX_VALUE
    readonly property bool valid: thresholdField.valid

    title: "Target"

    KVBValueField {
        id: thresholdField
        objectName: "thresholdField"
        width: parent.width
        label: "Threshold"
        unit: root.unit
        minValue: root.min
        maxValue: root.max
        value: root.model ? root.model.Threshold : NaN
        onEdited: root.model.Threshold = newValue
    }
}
