import QtQuick 2.15
import QtTest 1.15
import "qrc:/Resources/Controls/Chart2D"

Item {
    id: window
    width: 900
    height: 600

    Component {
        id: chartComponent
        Chart2D {
            anchors.fill: parent
            verticalAxisLabel: "NMR f."
            unit: 1
        }
    }

    SignalSpy {
        id: fedSpy
        signalName: "fed"
    }

    TestCase {
        name: "Chart2D"
        when: windowShown

        function makeChart(properties) {
            var chart = createTemporaryObject(chartComponent, window, properties)
            verify(chart)
            return chart
        }

        function test_timeChartHasOneSeriesPerProbe() {
            Fixture.reset(5, 32)
            var chart = makeChart({ dataModel: Fixture.chart2D, useProbeArray: true, timeAxis: true })
            compare(chart.seriesCount, 32)
            compare(chart.chartView.count, 32)
            compare(chart.chartView.series(0).name, "Probe 11")
            compare(chart.chartView.series(31).name, "Probe 42")
            tryCompare(chart.chartView.series(0), "count", 5)
            tryCompare(chart.chartView.series(31), "count", 5)
            // The points carry the date-time of each measurement and its frequency.
            var first = chart.chartView.series(0).at(0)
            compare(first.x, Fixture.chart2D.data(Fixture.chart2D.index(1, 1)).getTime())
            fuzzyCompare(first.y, Fixture.chart2D.data(Fixture.chart2D.index(1, 2)), 1e-9)
            wait(300)
            verify(Fixture.differingPixels(chart.chartView) > 1000)
            Fixture.saveScreenshot(chart, "Chart2D_time")
        }

        function test_appendFeedsOnePointPerSeries() {
            Fixture.reset(3, 4)
            var chart = makeChart({ dataModel: Fixture.chart2D, useProbeArray: true, timeAxis: true })
            tryCompare(chart.chartView.series(3), "count", 3)
            Fixture.append()
            Fixture.append()
            tryCompare(chart.chartView.series(3), "count", 5)
            compare(chart.feeder.fedRows(chart.chartView.series(3)), 6)
        }

        // A long run is thinned to every second, fourth, ... measurement, always with the latest.
        function test_longRunIsThinned() {
            Fixture.reset(10, 2)
            var chart = makeChart({ dataModel: Fixture.chart2D, useProbeArray: true, timeAxis: true })
            chart.feeder.maxPoints = 4
            // Rows 1..10: stride 4 keeps measurements 1, 5 and 9, then the latest (10).
            tryCompare(chart.chartView.series(0), "count", 4)
            var series = chart.chartView.series(0)
            compare(series.at(1).x, Fixture.chart2D.data(Fixture.chart2D.index(5, 1)).getTime())
            compare(series.at(3).x, Fixture.chart2D.data(Fixture.chart2D.index(10, 1)).getTime())
            Fixture.append()
            var latest = Fixture.chart2D.data(Fixture.chart2D.index(11, 1)).getTime()
            tryVerify(function() { return series.count === 4 && series.at(3).x === latest })
            chart.feeder.maxPoints = 0
            tryCompare(series, "count", 11)
        }

        function test_hiddenChartIsNotFed() {
            Fixture.reset(2, 2)
            var chart = makeChart({ dataModel: Fixture.chart2D, useProbeArray: true, timeAxis: true })
            tryCompare(chart.chartView.series(0), "count", 2)
            chart.visible = false
            Fixture.append()
            wait(chart.feeder.interval * 2)
            compare(chart.chartView.series(0).count, 2)
            chart.visible = true
            tryCompare(chart.chartView.series(0), "count", 3)
        }

        // Shown again, the chart is fed at once, and then still once per interval however many
        // measurements come in it: a run redraws the chart a few times a second, not per measurement.
        function test_feedsKeepTheirIntervalAfterShowing() {
            Fixture.reset(2, 2)
            var chart = makeChart({ dataModel: Fixture.chart2D, useProbeArray: true, timeAxis: true })
            tryCompare(chart.chartView.series(0), "count", 2)
            var interval = chart.feeder.interval
            verify(interval >= 100)
            chart.visible = false
            Fixture.append()
            chart.visible = true
            tryCompare(chart.chartView.series(0), "count", 3)
            compare(chart.feeder.interval, interval)
            fedSpy.target = chart.feeder
            fedSpy.clear()
            for (var i = 0; i < 5; ++i)
                Fixture.append()
            fedSpy.wait(interval * 10)
            compare(chart.chartView.series(0).count, 8)
            compare(fedSpy.count, 1)
        }

        function test_singleProbeWithoutProbeArray() {
            Fixture.reset(4, 8)
            var chart = makeChart({ dataModel: Fixture.chart2D, useProbeArray: false, timeAxis: true })
            compare(chart.seriesCount, 1)
            tryCompare(chart.chartView.series(0), "count", 4)
        }

        function test_datasetChangedRebuildsSeries() {
            Fixture.reset(2, 3)
            var chart = makeChart({ dataModel: Fixture.chart2D, useProbeArray: true, timeAxis: true })
            compare(chart.seriesCount, 3)
            chart.removeSeries()
            compare(chart.seriesCount, 0)
            ActivePageViewModel.datasetChanged()
            compare(chart.seriesCount, 3)
            Fixture.reset(2, 5)
            chart.dataModel = Fixture.chart2D
            compare(chart.seriesCount, 5)
        }

        function test_indexAxis_data() {
            return [
                { tag: "one position", n: 1, min: 1, max: 2, ticks: 2, minor: 0 },
                { tag: "eight positions", n: 8, min: 1, max: 8, ticks: 8, minor: 0 },
                { tag: "ten positions", n: 10, min: 1, max: 10, ticks: 10, minor: 0 },
                { tag: "36 positions", n: 36, min: 0, max: 40, ticks: 9, minor: 4 }
            ]
        }

        function test_indexAxis(data) {
            ActiveOperation.TotalPositionsCount = data.n
            Fixture.reset(2, 2)
            var chart = makeChart({ dataModel: Fixture.chart2D, useProbeArray: true, timeAxis: false })
            compare(chart.indexAxis.min, data.min)
            compare(chart.indexAxis.max, data.max)
            compare(chart.indexAxis.tickCount, data.ticks)
            compare(chart.indexAxis.minorTickCount, data.minor)
            // The axis follows a changed position count.
            ActiveOperation.TotalPositionsCount = 8
            compare(chart.indexAxis.max, 8)
            compare(chart.indexAxis.tickCount, 8)
            ActiveOperation.TotalPositionsCount = 1
        }

        function test_valueAxisInTesla() {
            Fixture.reset(2, 2, 42.0)
            var chart = makeChart({ dataModel: Fixture.chart2D, useProbeArray: true, timeAxis: true, unit: 2 })
            fuzzyCompare(chart.valueAxis.min, Fixture.chart2D.Ymin / 42.0, 1e-9)
            fuzzyCompare(chart.valueAxis.max, Fixture.chart2D.Ymax / 42.0, 1e-9)
            compare(chart.valueAxis.titleText, "NMR f. [T]")
        }

        function test_valueAxisWithoutGyroRatioStaysFinite() {
            Fixture.reset(2, 2, 0)
            var chart = makeChart({ dataModel: Fixture.chart2D, useProbeArray: true, timeAxis: true, unit: 2 })
            verify(isFinite(chart.valueAxis.min))
            verify(isFinite(chart.valueAxis.max))
        }

        function test_zoomOutDoesNothingWhileAllIsVisible() {
            Fixture.reset(5, 2)
            var chart = makeChart({ dataModel: Fixture.chart2D, useProbeArray: true, timeAxis: true })
            tryCompare(chart.chartView.series(0), "count", 5)
            var min = chart.dateAxis.min.getTime()
            var max = chart.dateAxis.max.getTime()
            chart.zoomOut()
            compare(chart.dateAxis.min.getTime(), min)
            compare(chart.dateAxis.max.getTime(), max)
        }

        function test_rubberBandOverFlatTraceOpensMinimalBand() {
            ActiveOperation.TotalPositionsCount = 8
            Fixture.setFlatFrequency(63.8)
            Fixture.reset(8, 2)
            Fixture.setFlatFrequency(NaN)
            var chart = makeChart({ dataModel: Fixture.chart2D, useProbeArray: true, timeAxis: false })
            tryCompare(chart.chartView.series(0), "count", 8)
            var area = findChild(chart, "rubberBandArea")
            var y = area.height / 2
            mousePress(area, area.width * 0.3, y, Qt.LeftButton)
            mouseMove(area, area.width * 0.6, y + 1)
            mouseRelease(area, area.width * 0.6, y + 1, Qt.LeftButton)
            fuzzyCompare(chart.valueAxis.max - chart.valueAxis.min, 0.000001, 1e-8)
            compare(chart.indexAxis.min, Math.floor(chart.indexAxis.min))
            // A right click resets the display.
            mousePress(area, 10, 10, Qt.RightButton)
            mouseRelease(area, 10, 10, Qt.RightButton)
            compare(chart.indexAxis.min, 1)
            compare(chart.indexAxis.max, 8)
            ActiveOperation.TotalPositionsCount = 1
        }

        function zoomInByButton(chart) {
            var button = findChild(chart, "zoomInButton")
            mouseClick(button)
            verify(chart.zoomed)
        }

        // The wheel at the chart's place: away from the user (a positive angle) scrolls right,
        // towards the user scrolls left; neither beyond the data.
        function test_wheelScrollsAwayToTheRight() {
            Fixture.reset(20, 2)
            var chart = makeChart({ dataModel: Fixture.chart2D, useProbeArray: true, timeAxis: true })
            tryCompare(chart.chartView.series(0), "count", 20)
            var area = findChild(chart, "rubberBandArea")
            // All of it visible: the wheel does nothing.
            var min = chart.dateAxis.min.getTime()
            mouseWheel(area, area.width / 2, area.height / 2, 0, 120)
            compare(chart.dateAxis.min.getTime(), min)
            verify(!chart.zoomed)

            zoomInByButton(chart)
            min = chart.dateAxis.min.getTime()
            var max = chart.dateAxis.max.getTime()
            mouseWheel(area, area.width / 2, area.height / 2, 0, 120)
            verify(chart.dateAxis.min.getTime() > min)
            verify(chart.dateAxis.max.getTime() > max)
            var scrolled = chart.dateAxis.min.getTime()
            mouseWheel(area, area.width / 2, area.height / 2, 0, -120)
            verify(chart.dateAxis.min.getTime() < scrolled)
        }

        function test_wheelOnIndexAxis() {
            ActiveOperation.TotalPositionsCount = 40
            Fixture.reset(40, 2)
            var chart = makeChart({ dataModel: Fixture.chart2D, useProbeArray: true, timeAxis: false })
            tryCompare(chart.chartView.series(0), "count", 40)
            zoomInByButton(chart)
            var area = findChild(chart, "rubberBandArea")
            var min = chart.indexAxis.min
            mouseWheel(area, area.width / 2, area.height / 2, 0, 120)
            verify(chart.indexAxis.min > min)
            min = chart.indexAxis.min
            mouseWheel(area, area.width / 2, area.height / 2, 0, -120)
            verify(chart.indexAxis.min < min)
            ActiveOperation.TotalPositionsCount = 1
        }

        // A zoomed view stays where the user put it while measurements come in, until Reset.
        function test_zoomStaysUntilReset_data() {
            return [
                { tag: "zoom-in button", band: false },
                { tag: "rubber band", band: true }
            ]
        }

        function test_zoomStaysUntilReset(data) {
            ActiveOperation.SessionInProgress = true
            Fixture.reset(10, 2)
            var chart = makeChart({ dataModel: Fixture.chart2D, useProbeArray: true, timeAxis: true })
            tryCompare(chart.chartView.series(0), "count", 10)
            var area = findChild(chart, "rubberBandArea")
            if (data.band) {
                mousePress(area, area.width * 0.3, area.height * 0.3, Qt.LeftButton)
                mouseMove(area, area.width * 0.6, area.height * 0.6)
                mouseRelease(area, area.width * 0.6, area.height * 0.6, Qt.LeftButton)
                verify(chart.zoomed)
            } else {
                zoomInByButton(chart)
            }
            var view = [chart.dateAxis.min.getTime(), chart.dateAxis.max.getTime(),
                        chart.valueAxis.min, chart.valueAxis.max]
            var end = Fixture.chart2D.XmaxDateTime.getTime()
            // Far off the range so far: the model's ranges grow.
            Fixture.setFlatFrequency(63.9)
            Fixture.append()
            Fixture.setFlatFrequency(NaN)
            Fixture.append()
            tryCompare(chart.chartView.series(0), "count", 12)
            verify(Fixture.chart2D.XmaxDateTime.getTime() > end)
            compare([chart.dateAxis.min.getTime(), chart.dateAxis.max.getTime(),
                     chart.valueAxis.min, chart.valueAxis.max], view)

            mouseClick(findChild(chart, "resetZoomButton"))
            verify(!chart.zoomed)
            compare(chart.dateAxis.min.getTime(), Fixture.chart2D.XminDateTime.getTime())
            fuzzyCompare(chart.valueAxis.min, Fixture.chart2D.Ymin, 1e-9)
            fuzzyCompare(chart.valueAxis.max, Fixture.chart2D.Ymax, 1e-9)
            // The axes follow the run again.
            Fixture.append()
            tryCompare(chart.chartView.series(0), "count", 13)
            tryVerify(function() { return chart.dateAxis.max.getTime() === Fixture.chart2D.XmaxDateTime.getTime() })
            ActiveOperation.SessionInProgress = false
        }

        // Reset display: the time axis starts at the data's start; its end is set to the data's
        // end only while no session is in progress (in a session the next measurement sets it).
        function test_resetFollowsSessionRule_data() {
            return [
                { tag: "no session", session: false },
                { tag: "session in progress", session: true }
            ]
        }

        function test_resetFollowsSessionRule(data) {
            ActiveOperation.SessionInProgress = data.session
            Fixture.reset(10, 2)
            var chart = makeChart({ dataModel: Fixture.chart2D, useProbeArray: true, timeAxis: true })
            tryCompare(chart.chartView.series(0), "count", 10)
            var endBefore = chart.dateAxis.max.getTime()
            zoomInByButton(chart)
            Fixture.append()
            tryCompare(chart.chartView.series(0), "count", 11)
            var end = Fixture.chart2D.XmaxDateTime.getTime()
            verify(end > endBefore)
            mouseClick(findChild(chart, "resetZoomButton"))
            compare(chart.dateAxis.min.getTime(), Fixture.chart2D.XminDateTime.getTime())
            compare(chart.dateAxis.max.getTime(), data.session ? endBefore : end)
            // The next measurement of the session moves the end.
            Fixture.append()
            tryVerify(function() { return chart.dateAxis.max.getTime() === Fixture.chart2D.XmaxDateTime.getTime() })
            ActiveOperation.SessionInProgress = false
        }

        // No measurement: no series (none named "Probe" without a number); the first
        // measurement brings them.
        function test_emptyDatasetHasNoSeries() {
            Fixture.reset(0, 3)
            var chart = makeChart({ dataModel: Fixture.chart2D, useProbeArray: true, timeAxis: true })
            // At most an empty series without a name, which keeps the axes drawn.
            var noProbeSeries = function() {
                for (var i = 0; i < chart.chartView.count; ++i) {
                    var series = chart.chartView.series(i)
                    if (series.name !== "" || series.count !== 0)
                        return false
                }
                return chart.chartView.count <= 1
            }
            compare(chart.seriesCount, 0)
            verify(noProbeSeries())
            compare(findChild(chart, "probeList").count, 0)
            ActivePageViewModel.datasetChanged()
            verify(noProbeSeries())
            compare(findChild(chart, "probeList").count, 0)
            verify(chart.valueAxis.visible)
            wait(300)
            Fixture.saveScreenshot(chart, "Chart2D_empty")
            Fixture.append()
            tryCompare(chart, "seriesCount", 3)
            compare(chart.chartView.count, 3)
            compare(chart.chartView.series(0).name, "Probe 11")
            tryCompare(chart.chartView.series(2), "count", 1)
        }

        function test_probeSelectorHidesAndShows() {
            Fixture.reset(2, 3)
            var chart = makeChart({ dataModel: Fixture.chart2D, useProbeArray: true, timeAxis: true })
            mouseClick(findChild(chart, "selectNoneButton"))
            verify(!chart.chartView.series(0).visible)
            verify(!chart.chartView.series(2).visible)
            mouseClick(findChild(chart, "selectAllButton"))
            verify(chart.chartView.series(1).visible)
            mouseClick(findChild(chart, "probesButton"))
            verify(!findChild(chart, "probeSelector").visible)
        }
    }
}
