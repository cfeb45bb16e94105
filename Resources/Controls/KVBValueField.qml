import QtQuick 2.15
import QtQuick.Controls 2.15
import KVBGUI.CUnit 1.0
import "../Utils/Style.js" as Style
import "ValueFormat.js" as ValueFormat

// A number entry. `value` is the model's value (MHz for field values), shown in `unit` with the
// unit's decimals in the locale's format. The field never writes its model: a finished edit hands
// the entered value, converted back into MHz, over in `edited`, and the owner applies it.
// Out-of-range entries are handed over all the same and shown red; an unreadable entry puts the
// old text back and stays red until a readable entry is made or the model's value changes.
Column {
    id: root

    property string label: "Default label "
    property real value: NaN
    property int unit: 0
    property real gyroRatio: ValueFormat.connectedGyroRatio()
    property real minValue: Number.MIN_VALUE
    property real maxValue: Number.MAX_VALUE
    property bool rangeValid: true
    property bool formatValid: true
    readonly property bool valid: rangeValid && formatValid
    // When set, a function (value in MHz) -> bool that replaces the limit test.
    property var rangeTest: null
    // For a whole-number (int) model property: a number outside its range is out of range and
    // is never handed over, since the property would store it wrapped.
    property bool wholeNumber: false

    // A finished edit: the entered value in the model's unit (MHz for field values).
    signal edited(real newValue)

    property alias text: field.text
    property alias textField: field

    // The model's value in the display unit, the text before the current edit, the last edit.
    // Plain properties that refresh() and finishEdit() write: an initial NaN would be a binding
    // (NaN is a name, not a literal), which each write overwrites.
    property real displayedValue
    property string rememberedText: ""
    property real editedValue
    // Whether the user has typed since the edit began or was last finished.
    property bool typed: false

    function storable(number) {
        return !wholeNumber || (number >= -2147483648 && number <= 2147483647)
    }

    function inRange(mhz) {
        if (!storable(mhz))
            return false
        if (rangeTest)
            return rangeTest(mhz)
        return minValue <= mhz && mhz <= maxValue
    }

    function toDisplay(mhz) {
        return unit === Unit.PPM ? mhz : Utils.convertFromMHzTo(mhz, unit, gyroRatio)
    }

    // Shows the model's value again and re-checks it, also after a change of the limits.
    function refresh() {
        displayedValue = toDisplay(value)
        rangeValid = inRange(value)
        formatValid = true
        field.text = ValueFormat.format(displayedValue, unit)
        rememberedText = field.text
        showStart()
    }

    // A text longer than the field shows its beginning (the field scrolls to its cursor, which
    // writing the text puts at the end).
    function showStart() {
        if (!field.activeFocus)
            field.cursorPosition = 0
    }

    function beginEdit() {
        typed = false
        rememberedText = field.text
        var number = ValueFormat.parse(field.text)
        if (!isNaN(number))
            field.text = ValueFormat.formatPlain(number, unit)
        field.selectAll()
    }

    function finishEdit(focusLost) {
        var number = ValueFormat.parse(field.text)
        var readable = !isNaN(number)
        if (!readable) {
            field.text = rememberedText
            number = ValueFormat.parse(rememberedText)
        }
        var rounded = Utils.roundToDecimalPlaces(number, ValueFormat.decimals(unit))
        if (!isNaN(rounded))
            field.text = ValueFormat.format(rounded, unit)
        var unchanged = field.text === rememberedText
        // A readable entry clears an earlier format error, also one typed as the very text an
        // unreadable entry put back; only confirming or leaving the put-back text untouched
        // keeps the error.
        if (!readable)
            formatValid = false
        else if (typed || !unchanged)
            formatValid = true
        typed = false
        editedValue = Utils.convertToMHzFrom(rounded, unit, gyroRatio)
        rangeValid = inRange(editedValue)
        if (focusLost)
            showStart()
        if (unchanged && focusLost)
            return
        rememberedText = field.text
        // An empty field that was never set has nothing to hand over, nor has a number its
        // whole-number property cannot hold.
        if (isNaN(editedValue) || !storable(editedValue))
            return
        edited(editedValue)
    }

    onValueChanged: refresh()
    onUnitChanged: refresh()
    onGyroRatioChanged: refresh()
    onMinValueChanged: refresh()
    onMaxValueChanged: refresh()
    Component.onCompleted: refresh()

    width: 150
    spacing: 0

    TextField {
        id: field
        objectName: "valueTextField"

        width: root.width
        // A long caption wraps and pushes the text down.
        height: topPadding + 24
        topPadding: caption.height + 4
        leftPadding: 5
        rightPadding: unitText.implicitWidth + 10
        enabled: root.enabled
        selectByMouse: true
        placeholderText: "-"
        font.family: Style.FontFamily
        font.pointSize: 10
        // Disabled, as the check boxes show it: light text, a dimmed caption and unit on the
        // disabled background.
        color: !root.enabled ? Style.TextLightColor : (!root.valid ? "red" : Style.TextDarkColor)

        onActiveFocusChanged: {
            if (activeFocus)
                root.beginEdit()
            else
                root.finishEdit(true)
        }
        onAccepted: root.finishEdit(false)
        onTextEdited: root.typed = true

        background: Rectangle {
            color: field.enabled ? Style.BackgroundColor : Style.DisabledColor
            border.width: Style.BorderWidth
            border.color: field.activeFocus ? Style.TextFieldFocusBorder : Style.BordersColor

            KVBLabel {
                id: caption
                objectName: "captionText"
                anchors.left: parent.left
                anchors.top: parent.top
                anchors.leftMargin: 5
                anchors.topMargin: 2
                width: field.width - 10
                text: root.label
                pointSize: 8
                color: Style.TextLightColor
                opacity: field.enabled ? 1.0 : 0.5
            }

            KVBUnit {
                id: unitText
                objectName: "unitText"
                anchors.right: parent.right
                anchors.rightMargin: 5
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 6
                unit: root.unit
                opacity: field.enabled ? 1.0 : 0.3
            }
        }
    }
}
