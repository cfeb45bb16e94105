import QtQuick 2.15
import KVBGUI.CUnit 1.0
import "../../Controls"

// The reference of a normalization (CReferenceParameters): a reference frequency (MHz) or the
// probe array's average, and the tolerance (ppm). A reference outside the array's range only
// shows red; without the average, a reference that is no positive number makes the box invalid,
// since no probe could ever be validated against it.
ParametersBox {
    id: root

    property var model: null
    readonly property var instrumentProperties: ActiveOperation && ActiveOperation.Instrument
                                                ? ActiveOperation.Instrument.InstrumentProperties : null
    readonly property bool usePAAverage: model ? model.UsePAAverage : true
    readonly property real reference: model ? model.ReferenceFreq : NaN
    readonly property bool valid: toleranceField.valid && (usePAAverage || (isFinite(reference) && reference > 0))

    title: "Reference"

    KVBValueField {
        id: referenceField
        objectName: "referenceField"
        width: parent.width
        label: "Reference frequency"
        unit: Services.Preferences.UserPreferences.FieldUnit
        minValue: root.instrumentProperties ? root.instrumentProperties.FreqMin : NaN
        maxValue: root.instrumentProperties ? root.instrumentProperties.FreqMax : NaN
        enabled: !root.usePAAverage
        value: root.reference
        onEdited: root.model.ReferenceFreq = newValue
    }

    KVBCheckBox {
        objectName: "averageCheck"
        width: parent.width
        text: "Use probe-array average"
        checked: root.usePAAverage
        onToggled: root.model.UsePAAverage = checked
    }

    KVBValueField {
        id: toleranceField
        objectName: "toleranceField"
        width: parent.width
        label: "Relative tolerance +/-"
        unit: Unit.PPM
        minValue: 0
        value: root.model ? root.model.RelativeTolerance : NaN
        onEdited: root.model.RelativeTolerance = newValue
    }
}
