import QtQuick 2.15
import QtTest 1.15
import "qrc:/Resources/Controls/MeasurementsTable"
import "qrc:/Resources/Controls/MeasurementsTable/TableFormat.js" as TableFormat
import "qrc:/Resources/Controls/NormalizationTable"
import "qrc:/Resources/Controls/NormalizationTable/NormScripts.js" as NormScripts
import "qrc:/Resources/Controls"

Item {
    id: window
    width: 900
    height: 600

    Component {
        id: tableComponent
        MeasurementsTable3D { anchors.fill: parent }
    }
    Component {
        id: normComponent
        NormalizationTable { anchors.fill: parent }
    }
    Component {
        id: listComponent
        MappingPositionList { height: 400 }
    }

    TestCase {
        name: "Tables"
        when: windowShown

        function test_acquisitionsText_data() {
            return [
                { tag: "all valid", n: 16, a: 16, text: "100%" },
                { tag: "some valid", n: 12, a: 16, text: "75% (12/16)" },
                { tag: "no acquisition count", n: 12, a: 0, text: "12" },
                { tag: "missing", n: NaN, a: 16, text: "--" }
            ]
        }

        function test_acquisitionsText(data) {
            compare(TableFormat.acquisitionsText(data.n, data.a), data.text)
        }

        // The measurement number of the probe-array table's first row.
        function shownMeasurement() {
            var model = Fixture.tableSingle
            return model.data(model.index(0, 0), 261 /* IndexRole */)
        }

        function test_tableFollowsTheLatestMeasurement() {
            Fixture.reset(3, 32)
            var table = createTemporaryObject(tableComponent, window,
                                              { selectorDataModel: Fixture.tableIndex, tableDataModel: Fixture.tableSingle })
            compare(table.table.rowCount, 32)
            tryCompare(table.selector, "currentIndex", 2)
            // The rows are those of the measurement the selector names, after a load and live.
            compare(shownMeasurement(), 3)
            Fixture.append()
            tryCompare(table.selector, "currentIndex", 3)
            compare(shownMeasurement(), 4)
            compare(table.table.getColumn(0).visible, false)
            compare(table.table.getColumn(1).visible, true)
            compare(table.table.getColumn(3).title, "NMR f. [MHz]")
            Fixture.saveScreenshot(table, "MeasurementsTable")
        }

        function test_choosingAMeasurementStopsFollowing() {
            Fixture.reset(3, 4)
            var table = createTemporaryObject(tableComponent, window,
                                              { selectorDataModel: Fixture.tableIndex, tableDataModel: Fixture.tableSingle })
            tryCompare(table.selector, "currentIndex", 2)
            table.selector.currentIndex = 0
            table.selector.activated(0)
            verify(!table.showLatest)
            Fixture.append()
            compare(table.selector.currentIndex, 0)
        }

        function test_barArithmetic_data() {
            return [
                // Within twice the tolerance: tolerance lines at a quarter, a probe at the
                // tolerance fills a quarter of the cell.
                { tag: "at tolerance", w: 200, e: 5, max: 8, t: 5, offset: 50, length: 50 },
                { tag: "beyond twice tolerance", w: 200, e: -20, max: 40, t: 5, offset: 12.5, length: 50 },
                { tag: "zero tolerance and error", w: 200, e: 0, max: 0, t: 0, offset: 50, length: 0 },
                { tag: "zero tolerance", w: 200, e: 1, max: 0, t: 0, offset: 50, length: 100 }
            ]
        }

        function test_barArithmetic(data) {
            compare(NormScripts.toleranceOffset(data.w, data.e, data.max, data.t), data.offset)
            compare(NormScripts.barLength(data.w, data.e, data.max, data.t), data.length)
            compare(NormScripts.toPpm(1, 0), 0)
        }

        function test_normalizationRows() {
            Fixture.setReference(63.8, 5)
            ActiveOperation.NormErrorMax = 0.0000638 * 8
            ActiveOperation.CurrentProbe = 0
            Fixture.makeNormResults([3, 1, 2], [0.0000638 * 5, -0.0000638, 0], [2, 1, 4], [0.000012, 0, 0])
            var table = createTemporaryObject(normComponent, window)
            compare(table.rowCount, 3)
            waitForRendering(table)
            mouseClick(table, table.width - 20, 45)
            compare(ActiveOperation.lastCurrentIndex(), 1)
            ActiveOperation.setCurrentIndexResult(3)
            ActiveOperation.CurrentProbe = 2
            compare(table.currentRow, 2)
            Fixture.saveScreenshot(table, "NormalizationTable")
        }

        function test_correctionEditOnlyCallsOnChange() {
            Fixture.setReference(63.8, 5)
            ActiveOperation.MeasurementInProgress = false
            ActiveOperation.PendingCorrection = false
            Fixture.makeNormResults([7], [0], [3], [0.000012])
            var table = createTemporaryObject(normComponent, window)
            var count = ActivePageViewModel.corrections().length
            waitForRendering(table)
            var editor = findChild(table, "correctionEditor0")
            verify(editor)
            mouseClick(editor)
            verify(editor.editing)
            keyClick(Qt.Key_Return)
            compare(ActivePageViewModel.corrections().length, count)
            verify(!ActiveOperation.PendingCorrection)
            mouseClick(editor)
            var input = findChild(editor, "correctionInput")
            input.selectAll()
            keyClick(Qt.Key_2)
            keyClick(Qt.Key_5)
            keyClick(Qt.Key_Return)
            var calls = ActivePageViewModel.corrections()
            compare(calls.length, count + 1)
            compare(calls[calls.length - 1][0], 7)
            fuzzyCompare(calls[calls.length - 1][1], 0.000025, 1e-12)
            verify(ActiveOperation.PendingCorrection)
        }

        function test_mappingListImagesAndClick() {
            ActiveOperation.TotalPositionsCount = 8
            ActiveOperation.IsPositionMeasured = [true, true, false, false, false, false, false, false]
            ActiveOperation.HasNanResults = [false, true, false, false, false, false, false, false]
            ActiveOperation.CurrentPosition = 0
            var list = createTemporaryObject(listComponent, window)
            compare(list.count, 8)
            var rows = [findChild(list, "positionRow0"), findChild(list, "positionRow1"), findChild(list, "positionRow2")]
            verify(String(findChild(rows[0], "positionStatus").source).endsWith("Check.svg"))
            verify(String(findChild(rows[1], "positionStatus").source).endsWith("WarningSimple.svg"))
            verify(String(findChild(rows[2], "positionStatus").source).endsWith("Refresh.svg"))
            mouseClick(rows[2])
            compare(ActiveOperation.CurrentPosition, 2)
            ActiveOperation.TotalPositionsCount = 1
        }
    }
}
