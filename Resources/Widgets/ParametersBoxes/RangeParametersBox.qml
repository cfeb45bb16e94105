import QtQuick 2.15
import QtQuick.Controls 2.15
import KVBGUI.CUnit 1.0
import "../../Controls"
import "../../Utils/Style.js" as Style

// The frequency range and the averaging of a run (CRangeParameters). Frequencies in MHz,
// shown in the user's field unit; the relative range in ppm. Editing the centre or the range
// recomputes the bounds, editing a bound recomputes the centre and the range.
ParametersBox {
    id: root

    property var model: null
    readonly property var instrument: ActiveOperation ? ActiveOperation.Instrument : null
    readonly property var instrumentProperties: instrument ? instrument.InstrumentProperties : null
    property real freqMin: instrumentProperties ? instrumentProperties.FreqMin : NaN
    property real freqMax: instrumentProperties ? instrumentProperties.FreqMax : NaN
    readonly property int fieldUnit: Services.Preferences.UserPreferences.FieldUnit
    // A page that has no use for the averaging hides its field; a hidden field does not make
    // the box invalid.
    property bool averagingShown: true
    // A page that offers no preset hides its button.
    property bool presetShown: true
    readonly property bool valid: centralField.valid && rangeField.valid && minField.valid && maxField.valid
                                  && (averagingField.valid || !averagingShown)
    property alias averagingInput: averagingField

    function refreshFrequencies() {
        centralField.refresh()
        minField.refresh()
        maxField.refresh()
    }

    function round3(mhz) {
        return Utils.roundToDecimalPlaces(Utils.convertFromMHzTo(mhz, fieldUnit, instrumentProperties
                                                                 ? instrumentProperties.GyroRatio : NaN), 3)
    }

    title: "Measurement Range"

    KVBValueField {
        id: centralField
        objectName: "centralField"
        width: parent.width
        label: "Central value"
        unit: root.fieldUnit
        value: root.model ? root.model.Fcentral : NaN
        minValue: root.freqMin
        maxValue: root.freqMax
        onEdited: {
            root.model.Fcentral = newValue
            root.model.computeFminFmax()
        }
    }

    KVBValueField {
        id: rangeField
        objectName: "relativeRangeField"
        width: parent.width
        label: "Relative range +/-"
        unit: Unit.PPM
        value: root.model ? root.model.RelativeRange : NaN
        minValue: 1
        onEdited: {
            root.model.RelativeRange = newValue
            root.model.computeFminFmax()
        }
    }

    KVBValueField {
        id: minField
        objectName: "minField"
        width: parent.width
        label: "Minimal value"
        unit: root.fieldUnit
        value: root.model ? root.model.Fmin : NaN
        minValue: root.freqMin
        maxValue: root.freqMax
        onEdited: {
            root.model.Fmin = newValue
            root.model.computeFcentralRelativeRange()
        }
    }

    KVBValueField {
        id: maxField
        objectName: "maxField"
        width: parent.width
        label: "Maximal value"
        unit: root.fieldUnit
        value: root.model ? root.model.Fmax : NaN
        minValue: root.freqMin
        maxValue: root.freqMax
        onEdited: {
            root.model.Fmax = newValue
            root.model.computeFcentralRelativeRange()
        }
    }

    KVBValueField {
        id: averagingField
        objectName: "averagingField"
        wholeNumber: true
        visible: root.averagingShown
        width: parent.width
        label: "Averaging"
        value: root.model ? root.model.Averaging : NaN
        minValue: 1
        onEdited: {
            // A count below 1 means no averaging.
            root.model.Averaging = newValue > 0 ? newValue : 1
            refresh()
        }
    }

    Spacer {}

    Row {
        width: parent.width
        spacing: parent.width / 5

        ParametersBoxButton {
            id: presetButton
            objectName: "presetButton"
            width: parent.width * 2 / 5
            visible: root.presetShown
            text: "Preset"
            hoverEnabled: true
            enabled: !isNaN(Services.Preferences.UserPreferences.PresetFcentral)
            ToolTip.visible: hovered && enabled
            ToolTip.delay: 1000
            ToolTip.text: "Preset range<br />Central value : "
                          + root.round3(Services.Preferences.UserPreferences.PresetFcentral) + " "
                          + Utils.unitToText(root.fieldUnit)
                          + "<br />Relative range : +/- " + Services.Preferences.UserPreferences.PresetRelativeRange + " ppm"
            onClicked: {
                root.model.loadFromPreset()
                root.refreshFrequencies()
                rangeField.refresh()
            }
        }

        ParametersBoxButton {
            id: defaultButton
            objectName: "defaultButton"
            width: parent.width * 2 / 5
            text: "Default"
            hoverEnabled: true
            ToolTip.visible: hovered
            ToolTip.delay: 1000
            ToolTip.text: {
                var p = root.instrumentProperties
                if (!p)
                    return "Probe Array range "
                var unit = " " + Utils.unitToText(root.fieldUnit)
                return "Probe Array range <br />Central value : " + root.round3(p.FreqCentral) + unit
                        + "<br />Min value : " + root.round3(p.FreqMin) + unit
                        + "<br />Max value : " + root.round3(p.FreqMax) + unit
                        + "<br />Gyromag. ratio: " + p.GyroRatio + " MHz/T"
            }
            onClicked: {
                root.model.loadFromProbeArray(root.instrument)
                root.refreshFrequencies()
                rangeField.refresh()
                averagingField.refresh()
            }
        }
    }
}
