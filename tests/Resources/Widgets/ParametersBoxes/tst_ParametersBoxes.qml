import QtQuick 2.15
import QtQuick.Controls 2.15
import QtTest 1.15
import KVBGUI.CUnit 1.0
import "qrc:/Resources/Widgets/ParametersBoxes"

Item {
    id: root
    width: 800
    height: 900

    Component { id: rangeBox; RangeParametersBox {} }
    Component { id: durationBox; DurationParametersBox {} }
    Component { id: positionsBox; PositionsParametersBox {} }
    Component { id: referenceBox; ReferenceParametersBox {} }
    Component { id: driftBox; DriftParametersBox {} }
    Component { id: probeBox; ProbeParametersBox {} }
    Component { id: targetBox; TargetParametersBox {} }
    Component { id: commentBox; CommentBox {} }

    TextField { id: elsewhere; x: 600 }

    readonly property var instrumentProperties: InstrumentSupervisor.Instrument.InstrumentProperties
    readonly property var preferences: Services.Preferences.UserPreferences

    // Positioners (rows, columns) place their children when the scene is polished, some time
    // after creation; clicks need the final positions, so the test lays them out at once, the
    // innermost first.
    function layOut(item) {
        for (var i = 0; i < item.children.length; ++i)
            layOut(item.children[i])
        if (typeof item.forceLayout === "function")
            item.forceLayout()
    }

    function create(testCase, component, properties) {
        var box = testCase.createTemporaryObject(component, root, properties)
        testCase.verify(box)
        layOut(box)
        return box
    }

    function fmt(value, decimals) {
        return Number(value).toLocaleString(Qt.locale(), 'f', decimals)
    }

    // Types a number (a point for the decimal separator) into a field and presses Enter.
    function enter(field, text) {
        field.textField.forceActiveFocus()
        field.textField.text = String(text).replace(".", Qt.locale().decimalPoint)
        field.textField.accepted()
    }

    // A probe array from 60 to 70 MHz at 42.576 MHz/T, values shown in MHz.
    function benchProbeArray() {
        instrumentProperties.FreqMin = 60
        instrumentProperties.FreqMax = 70
        instrumentProperties.FreqCentral = 65
        instrumentProperties.GyroRatio = 42.576
        preferences.FieldUnit = Unit.MHZ
    }

    TestCase {
        name: "RangeBox"
        when: windowShown

        function init() {
            benchProbeArray()
            preferences.PresetFcentral = NaN
            preferences.PresetRelativeRange = NaN
        }

        function make() {
            var model = TestObjects.rangeParameters()
            return root.create(this, rangeBox, { model: model })
        }

        function test_centralAndRangeGiveBounds() {
            var box = make()
            enter(findChild(box, "centralField"), "64")
            enter(findChild(box, "relativeRangeField"), "100")
            fuzzyCompare(box.model.Fmin, 63.9936, 1e-9)
            fuzzyCompare(box.model.Fmax, 64.0064, 1e-9)
            compare(findChild(box, "minField").textField.text, fmt(63.9936, 7))
            compare(findChild(box, "maxField").textField.text, fmt(64.0064, 7))
            enter(findChild(box, "averagingField"), "5")
            compare(box.model.Averaging, 5)
            verify(box.valid)
        }

        function test_boundsGiveCentralAndRange_data() {
            return [
                { tag: "min", field: "minField", typed: 63, central: (63 + 64.0064) / 2 },
                { tag: "max", field: "maxField", typed: 65, central: (63.9936 + 65) / 2 }
            ]
        }

        function test_boundsGiveCentralAndRange(data) {
            var box = make()
            box.model.Fcentral = 64
            box.model.RelativeRange = 100
            box.model.computeFminFmax()
            enter(findChild(box, data.field), data.typed)
            fuzzyCompare(box.model.Fcentral, data.central, 1e-9)
            var half = (box.model.Fmax - box.model.Fmin) / 2
            fuzzyCompare(box.model.RelativeRange, half / data.central * 1e6, 1e-6)
            compare(findChild(box, "centralField").textField.text, fmt(data.central, 7))
        }

        function test_centralOutsideProbeArrayIsStoredAndRed() {
            var box = make()
            enter(findChild(box, "centralField"), "75")
            compare(box.model.Fcentral, 75)
            var field = findChild(box, "centralField")
            verify(!field.valid)
            verify(Qt.colorEqual(field.textField.color, "red"))
            verify(!box.valid)
        }

        function test_limitChangeRechecksFields() {
            var box = make()
            enter(findChild(box, "centralField"), "64")
            enter(findChild(box, "relativeRangeField"), "100")
            verify(box.valid)
            box.freqMin = 64.5
            verify(!findChild(box, "centralField").valid)
            verify(!box.valid)
        }

        function test_averagingBelowOneStoresOne_data() {
            return [ { tag: "zero", typed: "0" }, { tag: "negative", typed: "-3" } ]
        }

        function test_averagingBelowOneStoresOne(data) {
            var box = make()
            box.model.Averaging = 4
            enter(findChild(box, "averagingField"), data.typed)
            compare(box.model.Averaging, 1)
            compare(findChild(box, "averagingField").textField.text, "1")
            verify(findChild(box, "averagingField").valid)
            // Already 1: the field still shows what was stored.
            enter(findChild(box, "averagingField"), data.typed)
            compare(findChild(box, "averagingField").textField.text, "1")
        }

        function test_presetWaitsForSavedPreset() {
            var box = make()
            var button = findChild(box, "presetButton")
            verify(!button.enabled)
            preferences.PresetFcentral = 64
            preferences.PresetRelativeRange = 50
            verify(button.enabled)
            mouseClick(button)
            compare(box.model.Fcentral, 64)
            compare(box.model.RelativeRange, 50)
            compare(findChild(box, "centralField").textField.text, fmt(64, 7))
            fuzzyCompare(box.model.Fmin, 64 - 64 * 50e-6, 1e-9)
        }

        function test_defaultLoadsProbeArray() {
            var box = make()
            enter(findChild(box, "averagingField"), "7")
            mouseClick(findChild(box, "defaultButton"))
            compare(box.model.Fmin, 60)
            compare(box.model.Fmax, 70)
            compare(box.model.Fcentral, 65)
            compare(findChild(box, "minField").textField.text, fmt(60, 7))
            compare(findChild(box, "averagingField").textField.text, String(box.model.Averaging))
            verify(box.model.Averaging !== 7)
            verify(box.valid)
        }

        function test_teslaFieldUnit() {
            preferences.FieldUnit = Unit.TESLA
            var box = make()
            enter(findChild(box, "centralField"), "1.5")
            fuzzyCompare(box.model.Fcentral, 1.5 * 42.576, 1e-9)
            compare(findChild(box, "centralField").textField.text, fmt(1.5, 8))
            compare(findChild(findChild(box, "centralField"), "unitText").text, "Tesla")
        }

        function test_collapse() {
            var box = make()
            var content = findChild(box, "boxContent")
            verify(content.visible)
            mouseClick(findChild(box, "titleBar"))
            verify(!box.expanded)
            verify(!content.visible)
            compare(box.height, 35)
            compare(findChild(box, "titleText").text, "Measurement Range")
        }
    }

    TestCase {
        name: "DurationBox"
        when: windowShown

        function make() {
            return root.create(this, durationBox, { model: TestObjects.durationParameters() })
        }

        // Invalid entries are set on the model; the rows say which rule lets Start through.
        function test_validity_data() {
            return [
                { tag: "no stop condition ignores a bad count", stop: false, step: false, isDuration: false, count: 0, duration: 1, period: 1, valid: true },
                { tag: "count chosen needs a count", stop: true, step: false, isDuration: false, count: 0, duration: 1, period: 1, valid: false },
                { tag: "count chosen with a count", stop: true, step: false, isDuration: false, count: 5, duration: -1, period: 1, valid: true },
                { tag: "duration chosen ignores the count", stop: true, step: false, isDuration: true, count: 0, duration: 1, period: 1, valid: true },
                { tag: "duration chosen needs a duration", stop: true, step: false, isDuration: true, count: 5, duration: -1, period: 1, valid: false },
                { tag: "bad period blocks", stop: false, step: false, isDuration: false, count: 5, duration: 1, period: -1, valid: false },
                { tag: "step mode ignores period and duration", stop: true, step: true, isDuration: false, count: 5, duration: -1, period: -1, valid: true },
                { tag: "step mode needs a count", stop: true, step: true, isDuration: false, count: 0, duration: 1, period: 1, valid: false }
            ]
        }

        function test_validity(data) {
            var box = make()
            var m = box.model
            m.StopCondition = data.stop
            m.StepByStepMode = data.step
            m.StopConditionIsDuration = data.isDuration
            m.MeasurementCount = data.count
            m.MeasurementDuration = data.duration
            m.MinimalPeriod = data.period
            compare(box.valid, data.valid)
        }

        function test_stepModeSelectsCountAndDisables() {
            var box = make()
            box.model.StopCondition = true
            box.model.StopConditionIsDuration = true
            verify(findChild(box, "durationRadio").checked)
            verify(findChild(box, "durationField").enabled)
            mouseClick(findChild(findChild(box, "stepByStepCheck"), "checkBoxLabel"))
            verify(box.model.StepByStepMode)
            verify(!box.model.StopConditionIsDuration)
            verify(findChild(box, "countRadio").checked)
            verify(!findChild(box, "durationField").enabled)
            verify(!findChild(box, "periodField").enabled)
            verify(findChild(box, "countField").enabled)
        }

        function test_radioWritesChoice() {
            var box = make()
            box.model.StopCondition = true
            verify(!box.model.StopConditionIsDuration)
            mouseClick(findChild(box, "durationRadio"))
            verify(box.model.StopConditionIsDuration)
            mouseClick(findChild(box, "countRadio"))
            verify(!box.model.StopConditionIsDuration)
        }

        function test_fieldsWriteModel() {
            var box = make()
            box.model.StopCondition = true
            enter(findChild(box, "countField"), "12")
            compare(box.model.MeasurementCount, 12)
            enter(findChild(box, "periodField"), "2.5")
            compare(box.model.MinimalPeriod, 2.5)
            box.model.StopConditionIsDuration = true
            enter(findChild(box, "durationField"), "0.25")
            compare(box.model.MeasurementDuration, 0.25)
        }
    }

    TestCase {
        name: "PositionsBox"
        when: windowShown

        function make() {
            return root.create(this, positionsBox, { model: TestObjects.positionsParameters() })
        }

        function test_positions_data() {
            return [
                { tag: "7 refused", typed: "7", accepted: false },
                { tag: "16 accepted", typed: "16", accepted: true },
                { tag: "360 accepted", typed: "360", accepted: true },
                { tag: "361 refused", typed: "361", accepted: false },
                { tag: "0 refused", typed: "0", accepted: false }
            ]
        }

        function test_positions(data) {
            var box = make()
            var field = findChild(box, "countField")
            enter(field, data.typed)
            compare(box.model.PositionsCount, Number(data.typed))
            compare(field.valid, data.accepted)
            compare(box.valid, data.accepted)
            if (data.accepted)
                fuzzyCompare(box.model.AngleIncrement, 360 / Number(data.typed), 1e-12)
        }

        function test_angles_data() {
            return [
                { tag: "2.5", typed: "2.5", accepted: true, count: 144 },
                { tag: "1.5", typed: "1.5", accepted: true, count: 240 },
                { tag: "7.2", typed: "7.2", accepted: true, count: 50 },
                { tag: "45", typed: "45", accepted: true, count: 8 },
                { tag: "0.5", typed: "0.5", accepted: false },
                { tag: "7", typed: "7", accepted: false },
                { tag: "2.25", typed: "2.25", accepted: false }
            ]
        }

        function test_angles(data) {
            var box = make()
            var field = findChild(box, "angleField")
            enter(field, data.typed)
            compare(field.valid, data.accepted)
            compare(box.valid, data.accepted)
            if (data.accepted)
                compare(box.model.PositionsCount, data.count)
        }

        function test_repeatCheck() {
            var box = make()
            var check = findChild(box, "repeatCheck")
            compare(check.checked, box.model.RepeatFirstPosition)
            var before = box.model.RepeatFirstPosition
            mouseClick(findChild(check, "checkBox"))
            compare(box.model.RepeatFirstPosition, !before)
        }
    }

    TestCase {
        name: "ReferenceBox"
        when: windowShown

        function init() { benchProbeArray() }

        function test_validity_data() {
            return [
                { tag: "average, no reference", average: true, reference: NaN, tolerance: 0.1, valid: true, red: false },
                { tag: "no reference", average: false, reference: NaN, tolerance: 0.1, valid: false, red: true },
                { tag: "zero reference", average: false, reference: 0, tolerance: 0.1, valid: false, red: true },
                { tag: "negative reference", average: false, reference: -64, tolerance: 0.1, valid: false, red: true },
                { tag: "reference", average: false, reference: 64, tolerance: 0.1, valid: true, red: false },
                { tag: "reference outside the array", average: false, reference: 80, tolerance: 0.1, valid: true, red: true },
                { tag: "negative tolerance", average: true, reference: NaN, tolerance: -1, valid: false, red: false }
            ]
        }

        function test_validity(data) {
            var model = TestObjects.referenceParameters()
            model.UsePAAverage = data.average
            model.ReferenceFreq = data.reference
            model.RelativeTolerance = data.tolerance
            var box = root.create(this, referenceBox, { model: model })
            compare(box.valid, data.valid)
            var field = findChild(box, "referenceField")
            compare(field.enabled, !data.average)
            compare(Qt.colorEqual(field.textField.color, "red"), data.red)
        }

        function test_entries() {
            var model = TestObjects.referenceParameters()
            var box = root.create(this, referenceBox, { model: model })
            mouseClick(findChild(findChild(box, "averageCheck"), "checkBoxLabel"))
            verify(!model.UsePAAverage)
            verify(!box.valid)
            enter(findChild(box, "referenceField"), "64.5")
            compare(model.ReferenceFreq, 64.5)
            enter(findChild(box, "toleranceField"), "2")
            compare(model.RelativeTolerance, 2)
            verify(box.valid)
        }
    }

    TestCase {
        name: "DriftBox"
        when: windowShown

        function init() { ActivePageViewModel.reset() }

        function test_samples() {
            var box = root.create(this, driftBox, { model: TestObjects.driftParameters() })
            enter(findChild(box, "samplesField"), "1")
            compare(box.model.SlopeCalculationSamples, 1)
            verify(!box.valid)
            compare(ActivePageViewModel.ChangeSlopeCalls, 0)
            enter(findChild(box, "samplesField"), "5")
            compare(box.model.SlopeCalculationSamples, 5)
            verify(box.valid)
            compare(ActivePageViewModel.ChangeSlopeCalls, 1)
        }
    }

    TestCase {
        name: "ProbeBox"
        when: windowShown

        function init() {
            benchProbeArray()
            ActivePageViewModel.reset()
            ActivePageViewModel.ProbeProperties = [TestObjects.probe(1, 60, 62), TestObjects.probe(3, 62, 64)]
            ActivePageViewModel.SelectedProbeIndex = 0
        }

        function test_selection() {
            var model = TestObjects.probeParameters()
            model.UseProbeArray = true
            var box = root.create(this, probeBox, { model: model })
            var combo = findChild(box, "probeCombo")
            verify(!combo.enabled)
            compare(box.selectedFreqMin, 60)
            compare(box.selectedFreqMax, 70)
            mouseClick(findChild(findChild(box, "probeArrayCheck"), "checkBoxLabel"))
            verify(!model.UseProbeArray)
            verify(combo.enabled)
            compare(combo.currentText, "1")
            compare(box.selectedFreqMax, 62)
            combo.comboBox.forceActiveFocus()
            keyClick(Qt.Key_Down)
            compare(ActivePageViewModel.SelectedProbeIndex, 1)
            compare(box.currentIndex, 1)
            compare(model.SelectedProbeNumber, 3)
            compare(box.selectedFreqMin, 62)
            compare(box.selectedFreqMax, 64)
            compare(findChild(box, "selectedMax").text, fmt(64, 7))
            // The page view-model moves the selection: the box follows.
            ActivePageViewModel.SelectedProbeIndex = -1
            compare(model.SelectedProbeNumber, 1)
        }
    }

    TestCase {
        name: "TargetAndComment"
        when: windowShown

        function test_threshold() {
            var box = root.create(this, targetBox, { model: TestObjects.targetParameters(), unit: Unit.MHZ, min: 60, max: 70 })
            enter(findChild(box, "thresholdField"), "65")
            compare(box.model.Threshold, 65)
            verify(box.valid)
            enter(findChild(box, "thresholdField"), "75")
            compare(box.model.Threshold, 75)
            verify(!box.valid)
            box.max = 80
            verify(box.valid)
        }

        function test_commentWritesEveryChange() {
            var box = root.create(this, commentBox, { model: TestObjects.comment() })
            var text = findChild(box, "commentText")
            compare(text.placeholderText, "Enter comment")
            text.forceActiveFocus()
            keyClick(Qt.Key_A)
            compare(box.model.Text, "a")
            keyClick(Qt.Key_B)
            compare(box.model.Text, "ab")
            box.model.Text = "from the model"
            compare(text.text, "from the model")
        }
    }

    // Whole-number fields typed at their place: a number beyond the int property's range is
    // out of range, shown red, and nothing is stored (it would be stored wrapped).
    TestCase {
        name: "WholeNumbers"
        when: windowShown

        function test_beyondIntRangeIsNotStored_data() {
            return [
                { tag: "averaging 3e9", box: rangeBox, model: "rangeParameters", field: "averagingField",
                  property: "Averaging", before: 4, typed: "3000000000" },
                { tag: "measurement count 3e9", box: durationBox, model: "durationParameters", field: "countField",
                  property: "MeasurementCount", before: 7, typed: "3000000000", setup: { StopCondition: true } },
                { tag: "positions 2^32+16", box: positionsBox, model: "positionsParameters", field: "countField",
                  property: "PositionsCount", before: 8, typed: "4294967312", setup: { AngleIncrement: 45 } },
                { tag: "drift samples -3e9", box: driftBox, model: "driftParameters", field: "samplesField",
                  property: "SlopeCalculationSamples", before: 5, typed: "-3000000000" }
            ]
        }

        function test_beyondIntRangeIsNotStored(data) {
            benchProbeArray()
            var model = TestObjects[data.model]()
            model[data.property] = data.before
            for (var key in data.setup)
                model[key] = data.setup[key]
            var box = root.create(this, data.box, { model: model })
            var field = findChild(box, data.field)
            var input = field.textField
            waitForRendering(box)
            mouseClick(input)
            verify(input.activeFocus)
            keyClick(Qt.Key_A, Qt.ControlModifier)
            for (var i = 0; i < data.typed.length; ++i)
                keyClick(data.typed[i] === "-" ? Qt.Key_Minus : Qt.Key_0 + Number(data.typed[i]))
            keyClick(Qt.Key_Return)
            compare(model[data.property], data.before)
            verify(!field.valid)
            verify(Qt.colorEqual(input.color, "red"))
            verify(!box.valid)
            if (data.property === "PositionsCount")
                compare(model.AngleIncrement, 45)
            // A number the property holds is stored again and clears the red.
            keyClick(Qt.Key_A, Qt.ControlModifier)
            keyClick(Qt.Key_6)
            keyClick(Qt.Key_Return)
            compare(model[data.property], 6)
            verify(field.valid)
        }
    }
}
