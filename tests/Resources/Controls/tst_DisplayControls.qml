import QtQuick 2.15
import QtTest 1.15
import KVBGUI.CUnit 1.0
import "qrc:/Resources/Controls"

Item {
    id: root
    width: 800
    height: 600

    Component { id: valueComponent; KVBValue {} }
    Component { id: unitComponent; KVBUnit {} }
    Component { id: gaugeComponent; KVBMirrorProgressBar { width: 640 } }
    Component { id: progressComponent; KVBProgressBar {} }
    Component { id: checkComponent; KVBCheckBox { text: "Stop condition" } }
    Component { id: labelComponent; KVBLabel { wrapMode: Text.NoWrap } }
    Component { id: multiLineComponent; MultiLineTextValueDisplayer { width: 300; height: 80; label: "Description" } }
    Component { id: comboComponent; KVBComboBox { text: "Field unit"; comboboxWidth: 120; model: ["MHz", "Tesla", "<b>ppm</b>"] } }

    function fmt(value, decimals) {
        return Number(value).toLocaleString(Qt.locale(), 'f', decimals)
    }

    TestCase {
        name: "ValueText"
        when: windowShown

        function test_text_data() {
            return [
                { tag: "tesla", props: { value: 127.728, unit: Unit.TESLA, gyroRatio: 42.576 }, text: fmt(3, 8) },
                { tag: "ppm against reference", props: { value: 0.000064, unit: Unit.PPM, ppmReference: 64 }, text: fmt(1, 3) },
                { tag: "not converted", props: { value: 1.5, unit: Unit.TESLA, convertValue: false }, text: fmt(1.5, 8) },
                { tag: "hidden", props: { value: 1, unit: Unit.MHZ, displayValue: false }, text: "--" },
                { tag: "no value", props: { unit: Unit.MHZ }, text: "--" },
                { tag: "ppm against zero", props: { value: 1, unit: Unit.PPM, ppmReference: 0 }, text: "--" },
                { tag: "tesla without ratio", props: { value: 1, unit: Unit.TESLA, gyroRatio: 0 }, text: "--" }
            ]
        }

        function test_text(data) {
            var value = createTemporaryObject(valueComponent, root, data.props)
            compare(value.text, data.text)
        }

        function test_unitTexts_data() {
            return [
                { unit: Unit.MHZ, text: "MHz" }, { unit: Unit.TESLA, text: "Tesla" }, { unit: Unit.PPM, text: "ppm" },
                { unit: Unit.HOUR, text: "h" }, { unit: Unit.MINUTE, text: "min" }, { unit: Unit.DEGREE, text: "\u00B0" },
                { unit: Unit.MHZ_TESLA, text: "MHz/T" }, { unit: Unit.HZ, text: "" }, { unit: 0, text: "" }
            ]
        }

        function test_unitTexts(data) {
            compare(createTemporaryObject(unitComponent, root, { unit: data.unit }).text, data.text)
        }

        function test_connectedRatioIsDefault() {
            var properties = InstrumentSupervisor.Instrument.InstrumentProperties
            properties.GyroRatio = 42.576
            var value = createTemporaryObject(valueComponent, root, { value: 127.728, unit: Unit.TESLA })
            compare(value.text, fmt(3, 8))
            properties.GyroRatio = 63.864
            compare(value.text, fmt(2, 8))
        }
    }

    TestCase {
        name: "MirrorProgressBar"
        when: windowShown

        function gauge(properties) {
            return createTemporaryObject(gaugeComponent, root, properties)
        }

        function test_targetInside() {
            // Band 600 px; R = 100 - 60 = 40 of 60 ... max - min is the largest span.
            var g = gauge({ min: 60, max: 70, target: 64, value: 62, unit: Unit.MHZ })
            verify(g.targetValid)
            verify(findChild(g, "leftBar").visible)
            verify(findChild(g, "rightBar").visible)
            verify(findChild(g, "targetMark").visible)
            fuzzyCompare(findChild(g, "leftBar").width, 600 * 0.4, 1e-6)
            fuzzyCompare(findChild(g, "rightBar").width, 600 * 0.6, 1e-6)
            // Below the target: the left fill is (t - v) / (t - min) of its bar, the right one empty.
            fuzzyCompare(findChild(g, "leftFill").width, 240 * 0.5, 1e-6)
            fuzzyCompare(findChild(g, "rightFill").width, 0, 1e-6)
            compare(findChild(g, "distanceDisplayer").text, fmt(-2 * 1e6 / 64, 3))
        }

        function test_aboveTargetFillsRightBar() {
            var g = gauge({ min: 60, max: 70, target: 64, value: 67, unit: Unit.MHZ })
            fuzzyCompare(findChild(g, "rightFill").width, 360 * 0.5, 1e-6)
            fuzzyCompare(findChild(g, "leftFill").width, 0, 1e-6)
        }

        function test_targetAboveMaxHidesRightBarAndMark() {
            var g = gauge({ min: 60, max: 70, target: 75, value: 65, unit: Unit.MHZ })
            verify(!g.targetValid)
            verify(!findChild(g, "rightBar").visible)
            verify(!findChild(g, "targetMark").visible)
            verify(!findChild(g, "targetText").visible)
            verify(findChild(g, "leftBar").visible)
        }

        function test_noProbeArrayShowsNoValue_data() {
            return [
                { tag: "NaN limits", props: { target: 64, value: 64.1 } },
                { tag: "equal limits", props: { min: 64, max: 64, target: 64, value: 64.1 } },
                { tag: "zero target", props: { min: 0, max: 0, target: 0, value: 1 } },
                { tag: "NaN target", props: { min: 60, max: 70, value: 65 } }
            ]
        }

        function test_noProbeArrayShowsNoValue(data) {
            var g = gauge(data.props)
            var widths = [findChild(g, "leftBar").width, findChild(g, "rightBar").width,
                          findChild(g, "leftFill").width, findChild(g, "rightFill").width]
            for (var i = 0; i < widths.length; ++i)
                verify(isFinite(widths[i]) && widths[i] >= 0, "width " + i + " is " + widths[i])
            if (!(g.target > 0))
                compare(findChild(g, "distanceDisplayer").text, "--")
        }

        function test_noValueLeavesBarsEmpty() {
            var g = gauge({ min: 60, max: 70, target: 64, unit: Unit.MHZ })
            compare(findChild(g, "leftFill").width, 0)
            compare(findChild(g, "rightFill").width, 0)
            compare(findChild(g, "valueDisplayer").text, "--")
        }
    }

    TestCase {
        name: "SmallControls"
        when: windowShown

        function test_progressBarColoursWhenFull() {
            var bar = createTemporaryObject(progressComponent, root, { from: 0, to: 100, value: 50, colorOnFull: true })
            var fill = findChild(bar, "progressFill")
            verify(!Qt.colorEqual(fill.color, "#74ba63"))
            bar.value = 100
            verify(Qt.colorEqual(fill.color, "#74ba63"))
        }

        function test_checkBoxLabelToggles() {
            var box = createTemporaryObject(checkComponent, root)
            var toggles = 0
            box.toggled.connect(function () { ++toggles })
            verify(!box.checked)
            mouseClick(findChild(box, "checkBoxLabel"))
            verify(box.checked)
            mouseClick(findChild(box, "checkBox"))
            verify(!box.checked)
            compare(toggles, 2)
        }
    }

    // The list of a combo box opened with a click and walked with the keys: the highlighted entry
    // is dark text on the selected-row colour, every entry in the application's font and as
    // plain text.
    TestCase {
        name: "ComboBoxList"
        when: windowShown

        function test_highlightedEntryReadable() {
            var combo = createTemporaryObject(comboComponent, root, { x: 10, y: 10 })
            var box = findChild(combo, "comboBox")
            waitForRendering(combo)
            mouseClick(box)
            tryCompare(box.popup, "opened", true)
            keyClick(Qt.Key_Down)
            compare(box.highlightedIndex, 1)
            var entries = box.popup.contentItem
            var highlighted = null
            var plain = null
            for (var i = 0; i < entries.count; ++i) {
                var entry = entries.itemAtIndex(i)
                verify(entry)
                var text = findChild(entry, "entryText")
                compare(text.font.family, "VQL Oxygen")
                compare(text.textFormat, Text.PlainText)
                if (entry.highlighted)
                    highlighted = entry
                else
                    plain = entry
            }
            verify(highlighted)
            compare(highlighted.text, "Tesla")
            var background = findChild(highlighted, "entryBackground")
            var text = findChild(highlighted, "entryText")
            verify(Qt.colorEqual(background.color, "#77c3ff"))
            verify(Qt.colorEqual(text.color, "black"))
            verify(Qt.colorEqual(findChild(plain, "entryBackground").color, "white"))
            compare(entries.itemAtIndex(2).text, "<b>ppm</b>")
            keyClick(Qt.Key_Return)
            compare(box.currentIndex, 1)
        }
    }

    // Texts that come from outside the program (identities, descriptions, log messages) are
    // shown as they are: their markup is not rendered, and no image it names is loaded.
    TestCase {
        name: "PlainTexts"
        when: windowShown

        readonly property string markup: "<img src=\"http://127.0.0.1:9/x.png\"><b>Array</b>"

        function test_labelShowsMarkupAsText() {
            var label = createTemporaryObject(labelComponent, root, { text: markup })
            var bare = createTemporaryObject(labelComponent, root, { text: "Array" })
            compare(label.textFormat, Text.PlainText)
            // Every character of the markup is drawn.
            verify(label.contentWidth > 3 * bare.contentWidth)
        }

        function test_textAreaShowsMarkupAsText() {
            var displayer = createTemporaryObject(multiLineComponent, root, { text: markup })
            var area = findChild(displayer, "textArea")
            compare(area.length, markup.length)
            compare(area.getText(0, area.length), markup)
        }
    }
}
