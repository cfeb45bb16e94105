import QtQuick 2.15
import QtQuick.Controls 2.15
import KVBGUI.CUnit 1.0
import "../../Controls"

// How long a chronological run lasts (CDurationParameters): a stop condition by duration
// (hours) or by count, the minimal period between kept measurements (minutes) and the
// step-by-step mode, in which only the count can stop a run and the period does not apply.
ParametersBox {
    id: root

    property var model: null
    readonly property bool stepByStep: model ? model.StepByStepMode : false
    readonly property bool stopCondition: model ? model.StopCondition : false
    readonly property bool valid: (!stopCondition || stepByStep || countRadio.checked || durationField.valid)
                                  && (!stopCondition || durationRadio.checked || countField.valid)
                                  && (stepByStep || periodField.valid)

    title: "Duration"

    KVBCheckBox {
        id: stepCheck
        objectName: "stepByStepCheck"
        width: parent.width
        text: "Step-by-step mode"
        checked: root.model ? root.model.StepByStepMode : false
        onToggled: {
            root.model.StepByStepMode = checked
            // Only a count can end a run measured step by step.
            if (checked)
                root.model.StopConditionIsDuration = false
        }
    }

    KVBCheckBox {
        objectName: "stopConditionCheck"
        width: parent.width
        text: "Stop condition"
        checked: root.stopCondition
        onToggled: root.model.StopCondition = checked
    }

    ButtonGroup { id: stopGroup }

    Row {
        width: parent.width
        spacing: 2

        RadioButton {
            id: durationRadio
            objectName: "durationRadio"
            anchors.verticalCenter: parent.verticalCenter
            ButtonGroup.group: stopGroup
            enabled: root.stopCondition && !root.stepByStep
            checked: root.model ? root.model.StopConditionIsDuration : false
            onToggled: if (checked) root.model.StopConditionIsDuration = true
        }

        KVBValueField {
            id: durationField
            objectName: "durationField"
            width: parent.width - durationRadio.width - parent.spacing
            label: "Measurement duration"
            unit: Unit.HOUR
            minValue: 0
            enabled: root.stopCondition && !root.stepByStep
            value: root.model ? root.model.MeasurementDuration : NaN
            onEdited: root.model.MeasurementDuration = newValue
        }
    }

    Row {
        width: parent.width
        spacing: 2

        RadioButton {
            id: countRadio
            objectName: "countRadio"
            anchors.verticalCenter: parent.verticalCenter
            ButtonGroup.group: stopGroup
            enabled: root.stopCondition
            checked: root.model ? !root.model.StopConditionIsDuration : true
            onToggled: if (checked) root.model.StopConditionIsDuration = false
        }

        KVBValueField {
            id: countField
            objectName: "countField"
            wholeNumber: true
            width: parent.width - countRadio.width - parent.spacing
            label: "Measurement count"
            minValue: 1
            enabled: root.stopCondition
            value: root.model ? root.model.MeasurementCount : NaN
            onEdited: root.model.MeasurementCount = newValue
        }
    }

    KVBValueField {
        id: periodField
        objectName: "periodField"
        width: parent.width
        label: "Minimal period"
        unit: Unit.MINUTE
        minValue: 0
        enabled: !root.stepByStep
        value: root.model ? root.model.MinimalPeriod : NaN
        onEdited: root.model.MinimalPeriod = newValue
    }
}
