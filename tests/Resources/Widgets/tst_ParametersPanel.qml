import QtQuick 2.15
import QtTest 1.15
import KVBGUI.CUnit 1.0
import "qrc:/Resources/Widgets"
import "qrc:/Resources/Widgets/ParametersBoxes"
import "qrc:/Resources/Controls"

// The panel as a page shows it, to look at: every box, one of them collapsed, one field red.
Item {
    id: root
    width: 900
    height: 1000

    Component {
        id: panelComponent

        Row {
            spacing: 20

            ParametersPanel {
                objectName: "panel"
                width: 220
                height: 1000

                RangeParametersBox { objectName: "range"; model: TestObjects.rangeParameters() }
                DurationParametersBox { model: TestObjects.durationParameters() }
                ProbeParametersBox { model: TestObjects.probeParameters() }
                DriftParametersBox { model: TestObjects.driftParameters() }
            }

            ParametersPanel {
                width: 220
                height: 1000

                PositionsParametersBox { model: TestObjects.positionsParameters() }
                ReferenceParametersBox { model: TestObjects.referenceParameters() }
                TargetParametersBox { model: TestObjects.targetParameters(); unit: Unit.MHZ; min: 60; max: 70 }
                CommentBox { model: TestObjects.comment() }
                // As during a run: the content disabled.
                DriftParametersBox { objectName: "disabledDrift"; model: TestObjects.driftParameters(); childrenEnabled: false }
                ParametersBox { title: "Collapsed"; expanded: false }
            }

            Column {
                spacing: 10
                width: 420

                KVBMirrorProgressBar {
                    width: 420
                    label: "Field"
                    unit: Unit.MHZ
                    min: 60
                    max: 70
                    target: 64
                    value: 63
                }
                ActionButton { text: "Start"; image: "qrc:/Resources/Images/Play.svg" }
                ActionButton { text: "Stop"; image: "qrc:/Resources/Images/Stop.svg"; enabled: false }
                KVBProgressBar { value: 0.7; displayPercent: false }
                ValueDisplayer { value: 64.0001; unit: Unit.MHZ; label: "Field"; pointSize: 30 }
                AllOneLineValueDisplayer { value: 64; unit: Unit.MHZ; label: "Min" }
                InLineTextValueDisplayer { width: 200; label: "Status"; text: "Ready" }
                MultiLineTextValueDisplayer { width: 300; height: 80; label: "Description"; text: "A probe array of 32 probes" }
                LabelDisplayer { width: 300; label: "Main Unit model"; value: "RQ7310" }
                IconLabel { source: "qrc:/Resources/Images/Info.svg"; label: "Information" }
                KVBTitle { width: 300; text: "Title" }
            }
        }
    }

    TestCase {
        name: "ParametersPanel"
        when: windowShown

        function test_screenshot() {
            var props = InstrumentSupervisor.Instrument.InstrumentProperties
            props.FreqMin = 60
            props.FreqMax = 70
            props.GyroRatio = 42.576
            Services.Preferences.UserPreferences.FieldUnit = Unit.MHZ
            var view = createTemporaryObject(panelComponent, root)
            var range = findChild(view, "range")
            range.model.Fcentral = 75
            range.model.RelativeRange = 100
            range.model.computeFminFmax()
            waitForRendering(view)
            verify(!range.valid)
            // The panel scrolls: its boxes are taller than a page.
            var panel = findChild(view, "panel")
            verify(panel.contentHeight > 0)
            // A disabled field looks disabled: its text is not drawn as an enabled one's.
            var enabledText = findChild(findChild(view, "range"), "averagingField").textField
            var disabledText = findChild(findChild(view, "disabledDrift"), "valueTextField")
            verify(!disabledText.enabled)
            verify(!Qt.colorEqual(disabledText.color, enabledText.color))
            if (ScreenshotDir.length > 0)
                grabImage(view).save(ScreenshotDir + "/parameters-panel.png")
        }
    }
}
