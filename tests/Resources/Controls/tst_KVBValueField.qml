import QtQuick 2.15
import QtQuick.Controls 2.15
import QtTest 1.15
import KVBGUI.CUnit 1.0
import "qrc:/Resources/Controls"

Item {
    id: root
    width: 400
    height: 300

    Component {
        id: fieldComponent
        KVBValueField {
            width: 200
        }
    }

    // Takes the focus away from a field, as a click elsewhere does.
    TextField {
        id: elsewhere
        y: 200
    }

    function fmt(value, decimals) {
        return Number(value).toLocaleString(Qt.locale(), 'f', decimals)
    }

    // What the field last handed over in `edited`.
    function lastEdit(spy) {
        return spy.signalArguments[spy.count - 1][0]
    }

    function type(field, text) {
        var input = field.textField
        input.forceActiveFocus()
        input.text = text
        return input
    }

    TestCase {
        name: "ValueField"
        when: windowShown

        SignalSpy {
            id: edits
            signalName: "edited"
        }

        function make(properties) {
            var field = createTemporaryObject(fieldComponent, root, properties)
            verify(field)
            edits.target = field
            edits.clear()
            return field
        }

        // Each row: the field's settings, what it shows, what is typed, what is handed over (MHz)
        // and whether the field is then valid.
        function test_entry_data() {
            return [
                { tag: "tesla at 42.576 MHz/T", props: { unit: Unit.TESLA, gyroRatio: 42.576, value: 127.728 },
                  shown: fmt(3, 8), typed: "2", handed: 85.152, valid: true },
                { tag: "MHz out of range", props: { unit: Unit.MHZ, minValue: 10, maxValue: 20, value: 15 },
                  shown: fmt(15, 7), typed: "25", handed: 25, valid: false },
                { tag: "MHz below range", props: { unit: Unit.MHZ, minValue: 10, maxValue: 20, value: 15 },
                  shown: fmt(15, 7), typed: "9", handed: 9, valid: false },
                { tag: "ppm unchanged", props: { unit: Unit.PPM, value: 12.5 },
                  shown: fmt(12.5, 3), typed: "20", handed: 20, valid: true },
                { tag: "no unit shows whole numbers", props: { unit: 0, value: 12 },
                  shown: "12", typed: "7", handed: 7, valid: true },
                { tag: "hours pass through", props: { unit: Unit.HOUR, value: 1.5 },
                  shown: fmt(1.5, 4), typed: "2", handed: 2, valid: true }
            ]
        }

        function test_entry(data) {
            var field = make(data.props)
            var input = findChild(field, "valueTextField")
            compare(input.text, data.shown)
            type(field, data.typed)
            keyClick(Qt.Key_Return)
            compare(edits.count, 1)
            fuzzyCompare(lastEdit(edits), data.handed, 1e-9)
            compare(field.valid, data.valid)
            compare(Qt.colorEqual(input.color, "red"), !data.valid)
        }

        function test_unreadableKeepsOldValueUntilModelChanges() {
            var field = make({ unit: Unit.MHZ, value: 64 })
            var input = type(field, "abc")
            keyClick(Qt.Key_Return)
            compare(input.text, fmt(64, 7))
            verify(!field.formatValid)
            verify(!field.valid)
            verify(Qt.colorEqual(input.color, "red"))
            // Enter hands the old value again.
            compare(edits.count, 1)
            fuzzyCompare(lastEdit(edits), 64, 1e-12)
            edits.clear()
            elsewhere.forceActiveFocus()
            verify(!field.valid)
            field.value = 65
            verify(field.valid)
            compare(input.text, fmt(65, 7))
        }

        function test_readableEntryClearsFormatError() {
            var field = make({ unit: Unit.MHZ, value: 64 })
            type(field, "x1")
            keyClick(Qt.Key_Return)
            verify(!field.valid)
            type(field, "63")
            keyClick(Qt.Key_Return)
            verify(field.valid)
            fuzzyCompare(lastEdit(edits), 63, 1e-12)
        }

        // Typed at the field's place: the readable entry after an unreadable one is the very
        // text the unreadable one put back.
        function test_typedEntryAfterUnreadableClearsFormatError() {
            var field = make({ unit: 0, value: 10, minValue: 1 })
            var input = findChild(field, "valueTextField")
            mouseClick(input)
            keyClick(Qt.Key_A, Qt.ControlModifier)
            keyClick(Qt.Key_X)
            keyClick(Qt.Key_Return)
            compare(input.text, "10")
            verify(!field.valid)
            verify(Qt.colorEqual(input.color, "red"))
            edits.clear()
            keyClick(Qt.Key_A, Qt.ControlModifier)
            keyClick(Qt.Key_1)
            keyClick(Qt.Key_0)
            keyClick(Qt.Key_Return)
            verify(field.valid)
            verify(!Qt.colorEqual(input.color, "red"))
            compare(edits.count, 1)
            compare(lastEdit(edits), 10)
        }

        // A value longer than a narrow field shows its first digits, when shown and after an
        // entry typed at the field's place and left with Tab.
        function test_longValueShowsItsStart() {
            var field = make({ unit: Unit.MHZ, value: 123456.5, width: 80 })
            var input = findChild(field, "valueTextField")
            verify(input.contentWidth > input.width - input.leftPadding - input.rightPadding)
            compare(input.positionToRectangle(0).x, 0)
            mouseClick(input)
            keyClick(Qt.Key_A, Qt.ControlModifier)
            keyClick(Qt.Key_9)
            keyClick(Qt.Key_8)
            keyClick(Qt.Key_7)
            keyClick(Qt.Key_6)
            keyClick(Qt.Key_5)
            keyClick(Qt.Key_4)
            keyClick(Qt.Key_Tab)
            verify(!input.activeFocus)
            compare(lastEdit(edits), 987654)
            compare(input.text, fmt(987654, 7))
            compare(input.positionToRectangle(0).x, 0)
        }

        function test_leavingUnchangedHandsNothing() {
            var field = make({ unit: Unit.MHZ, value: 64 })
            var input = findChild(field, "valueTextField")
            input.forceActiveFocus()
            elsewhere.forceActiveFocus()
            compare(edits.count, 0)
            compare(input.text, fmt(64, 7))
        }

        function test_enterOnUnchangedHandsSameValue() {
            var field = make({ unit: Unit.MHZ, value: 64 })
            findChild(field, "valueTextField").forceActiveFocus()
            keyClick(Qt.Key_Return)
            compare(edits.count, 1)
            fuzzyCompare(lastEdit(edits), 64, 1e-12)
            // Leaving afterwards hands nothing more.
            edits.clear()
            elsewhere.forceActiveFocus()
            compare(edits.count, 0)
        }

        function test_leavingChangedHandsOver() {
            var field = make({ unit: Unit.MHZ, value: 64 })
            type(field, "70")
            elsewhere.forceActiveFocus()
            compare(edits.count, 1)
            fuzzyCompare(lastEdit(edits), 70, 1e-12)
        }

        function test_focusShowsPlainNumberSelected() {
            var field = make({ unit: Unit.MHZ, value: 1234.5 })
            var input = findChild(field, "valueTextField")
            compare(input.text, fmt(1234.5, 7))
            input.forceActiveFocus()
            var plain = fmt(1234.5, 7).split(Qt.locale().groupSeparator).join("")
            compare(input.text, plain)
            compare(input.selectedText, plain)
            elsewhere.forceActiveFocus()
            compare(input.text, fmt(1234.5, 7))
            compare(edits.count, 0)
        }

        function test_roundsToUnitDecimals() {
            var field = make({ unit: Unit.PPM, value: 1 })
            type(field, "1" + Qt.locale().decimalPoint + "23456")
            keyClick(Qt.Key_Return)
            fuzzyCompare(lastEdit(edits), 1.235, 1e-12)
            compare(findChild(field, "valueTextField").text, fmt(1.235, 3))
        }

        function test_noValueShowsPlaceholder() {
            var field = make({ unit: Unit.MHZ })
            var input = findChild(field, "valueTextField")
            compare(input.text, "")
            compare(input.placeholderText, "-")
        }

        function test_disabledIsNotRed() {
            var field = make({ unit: Unit.MHZ, minValue: 10, maxValue: 20, value: 30 })
            var input = findChild(field, "valueTextField")
            verify(!field.valid)
            verify(Qt.colorEqual(input.color, "red"))
            field.enabled = false
            verify(!Qt.colorEqual(input.color, "red"))
        }

        function test_ownerRangeTestReplacesLimits() {
            var field = make({ unit: 0, value: 16, rangeTest: function (v) { return v % 2 === 0 } })
            verify(field.valid)
            type(field, "7")
            keyClick(Qt.Key_Return)
            verify(!field.rangeValid)
            field.value = 7
            verify(!field.rangeValid)
        }

        function test_refreshRechecksNewLimits() {
            var field = make({ unit: Unit.MHZ, value: 64 })
            verify(field.valid)
            field.maxValue = 60
            field.refresh()
            verify(!field.valid)
        }

        // The owner binds the limits; a change of either re-checks the shown value.
        function test_newLimitsRecheck() {
            var field = make({ unit: Unit.MHZ, value: 64 })
            field.maxValue = 60
            verify(!field.valid)
            verify(Qt.colorEqual(findChild(field, "valueTextField").color, "red"))
            field.minValue = 10
            field.maxValue = 70
            verify(field.valid)
            field.minValue = 65
            verify(!field.valid)
        }

        function test_captionAndUnit() {
            var field = make({ unit: Unit.TESLA, label: "Central value", gyroRatio: 42.576, value: 1 })
            compare(findChild(field, "captionText").text, "Central value")
            compare(findChild(field, "unitText").text, "Tesla")
        }
    }

    TestCase {
        name: "ValueFieldLocale"
        when: windowShown

        SignalSpy {
            id: localeEdits
            signalName: "edited"
        }

        function test_decimalSeparatorBothWays() {
            compare(Qt.locale().decimalPoint, ExpectedDecimalPoint)
            var field = createTemporaryObject(fieldComponent, root, { unit: Unit.MHZ, value: 2.25 })
            localeEdits.target = field
            var input = findChild(field, "valueTextField")
            compare(input.text, "2" + ExpectedDecimalPoint + "2500000")
            type(field, "2" + ExpectedDecimalPoint + "5")
            keyClick(Qt.Key_Return)
            verify(field.valid)
            fuzzyCompare(lastEdit(localeEdits), 2.5, 1e-12)
            compare(input.text, "2" + ExpectedDecimalPoint + "5000000")
        }
    }
}
