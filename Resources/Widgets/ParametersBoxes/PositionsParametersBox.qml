import QtQuick 2.15
import KVBGUI.CUnit 1.0
import "../../Controls"
import "../../Utils/Utils.js" as UtilsScripts

// The angular positions of a field mapping (CPositionsParameters). A count is accepted when it
// divides 3600 (so the derived increment has at most one decimal), an increment (degrees) when
// it has at most one decimal and divides 360.
ParametersBox {
    id: root

    property var model: null
    readonly property bool valid: countField.valid && angleField.valid

    // Whole up to rounding noise of the division (1e-9), as isInt sees it.
    function whole(value) {
        return isFinite(value) && UtilsScripts.isInt(Number(value.toFixed(9)))
    }

    function countAccepted(count) {
        return count >= 1 && count <= 360 && UtilsScripts.isInt(count) && whole(3600 / count)
    }

    function angleAccepted(angle) {
        return angle >= 1 && angle <= 360 && whole(angle * 10) && whole(360 / angle)
    }

    title: "Positions / angles"

    KVBValueField {
        id: countField
        objectName: "countField"
        wholeNumber: true
        width: parent.width
        label: "Positions per turn"
        rangeTest: root.countAccepted
        value: root.model ? root.model.PositionsCount : NaN
        onEdited: {
            root.model.PositionsCount = newValue
            root.model.computeAngleIncrement()
        }
    }

    KVBValueField {
        id: angleField
        objectName: "angleField"
        width: parent.width
        label: "Angle increment"
        unit: Unit.DEGREE
        rangeTest: root.angleAccepted
        value: root.model ? root.model.AngleIncrement : NaN
        onEdited: {
            root.model.AngleIncrement = newValue
            root.model.computePositionsCount()
        }
    }

    KVBCheckBox {
        objectName: "repeatCheck"
        width: parent.width
        text: "Repeat first angle / position"
        checked: root.model ? root.model.RepeatFirstPosition : false
        onToggled: root.model.RepeatFirstPosition = checked
    }
}
