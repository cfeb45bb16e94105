import QtQuick 2.15
import QtTest 1.15
import "qrc:/Resources/Controls/InstantChart"
import "qrc:/Resources/Controls"

Item {
    id: window
    width: 900
    height: 600

    Component {
        id: instantComponent
        InstantChart { anchors.fill: parent; unit: 1 }
    }
    Component {
        id: chart3DComponent
        Chart3D { anchors.fill: parent; unit: 1 }
    }

    TestCase {
        name: "InstantAnd3D"
        when: windowShown

        function test_persistenceKeepsTheLatestTraces() {
            ActiveOperation.OperationProbesCount = 4
            Fixture.reset(2, 4)
            var chart = createTemporaryObject(instantComponent, window, { dataModel: Fixture.chart2D, persistence: 3 })
            compare(chart.chartView.count, 3)
            // Created from the oldest down to the newest, which is drawn on top.
            compare(chart.chartView.series(0).name, "2")
            compare(chart.chartView.series(2).name, "0")
            tryCompare(chart.chartView.series(2), "count", 4)
            compare(chart.chartView.series(1).count, 4)
            compare(chart.chartView.series(0).count, 0)
            // The newest trace holds the last measurement against the probe numbers.
            var point = chart.chartView.series(2).at(0)
            compare(point.x, 11)
            fuzzyCompare(point.y, Fixture.chart2D.data(Fixture.chart2D.index(2, 2)), 1e-9)
            compare(chart.probeAxis.max, 5)
            compare(chart.probeAxis.tickCount, 6)
            // At least a tenth of the range beyond the highest and lowest values (their markers
            // are drawn whole), widened to nice numbers: whole steps of 1, 2 or 5 times a power
            // of ten, less than a step beyond that margin.
            var range = Fixture.chart2D.Range
            verify(range > 0)
            var lo = Fixture.chart2D.Ymin - range / 10
            var hi = Fixture.chart2D.Ymax + range / 10
            var axis = chart.valueAxis
            var step = (axis.max - axis.min) / (axis.tickCount - 1)
            var magnitude = Math.pow(10, Math.floor(Math.log(step * (1 + 1e-9)) / Math.LN10))
            verify([1, 2, 5].some(function(f) { return Math.abs(step / magnitude - f) < 1e-6 }), "step " + step)
            verify(Math.abs(axis.min / step - Math.round(axis.min / step)) < 1e-3, "min " + axis.min)
            verify(axis.min <= lo + 1e-12 && axis.min > lo - step, "min " + axis.min + " for " + lo)
            verify(axis.max >= hi - 1e-12 && axis.max < hi + step, "max " + axis.max + " for " + hi)
            Fixture.append()
            tryCompare(chart.chartView.series(0), "count", 4)
        }

        function test_swapExchangesTheAxes() {
            Fixture.reset(1, 3)
            var chart = createTemporaryObject(instantComponent, window, { dataModel: Fixture.chart2D, persistence: 1 })
            tryCompare(chart.chartView.series(0), "count", 3)
            mouseClick(findChild(chart, "swapButton"))
            verify(chart.axisSwapped)
            tryCompare(chart.chartView.series(0), "count", 3)
            compare(chart.chartView.series(0).at(1).y, 12)
            chart.hideButtons = true
            verify(!findChild(chart, "instantTools").visible)
        }

        function test_oneMeasurementShowsHalfASecond() {
            Fixture.reset(1, 4)
            var chart = createTemporaryObject(chart3DComponent, window, { dataModel: Fixture.chart3D, timeAxis: true })
            compare(chart.timeRangeAxis.max - chart.timeRangeAxis.min, 500)
            compare(chart.timeRangeAxis.min, 0)
            compare(chart.timeOrigin, Fixture.chart3D.getTimestampAt(0))
            compare(chart.rangeSlider.to, 2)
            // The only measurement stamped anew: the range starts at it again.
            Fixture.restampFirstMeasurement(2000)
            compare(chart.timeOrigin, Fixture.chart3D.getTimestampAt(0))
            compare(chart.timeRangeAxis.min, 0)
            compare(chart.timeRangeAxis.max - chart.timeRangeAxis.min, 500)
        }

        function test_3DChartFollowsTheRun() {
            ActiveOperation.OperationProbesCount = 32
            Fixture.reset(5, 32)
            var chart = createTemporaryObject(chart3DComponent, window, { dataModel: Fixture.chart3D, timeAxis: true })
            var proxy = chart.graph.seriesList[0].dataProxy
            tryCompare(proxy, "itemCount", 160)
            Fixture.append()
            tryCompare(proxy, "itemCount", 192)
            compare(chart.rangeSlider.second.value, 6)
            compare(chart.timeRangeAxis.max - chart.timeRangeAxis.min, 5000)
            wait(500)
            verify(Fixture.differingPixels(chart) > 1000)
            Fixture.saveScreenshot(chart, "Chart3D_time")
            // A long run keeps every second, fourth, ... measurement and the latest one.
            chart.feeder.maxPoints = 2
            chart.feeder.feed()
            // Measurements 1..6: stride 4 keeps 1 and 5, then the latest, 6.
            compare(proxy.itemCount, 96)
        }

        function test_positionAxis_data() {
            return [
                { tag: "one position", n: 1, min: 1, max: 2, segments: 1 },
                { tag: "eight positions", n: 8, min: 1, max: 8, segments: 7 },
                { tag: "45 positions", n: 45, min: 0, max: 50, segments: 5 }
            ]
        }

        function test_positionAxis(data) {
            ActiveOperation.TotalPositionsCount = data.n
            Fixture.reset(2, 2)
            var chart = createTemporaryObject(chart3DComponent, window, { dataModel: Fixture.chart3D, xAxisLabel: "Position" })
            compare(chart.graph.axisX.min, data.min)
            compare(chart.graph.axisX.max, data.max)
            compare(chart.graph.axisX.segmentCount, data.segments)
            compare(chart.graph.axisX.title, "Position")
            verify(!chart.rangeSlider.visible)
            ActiveOperation.TotalPositionsCount = 1
        }

        // Probe labels stand at segment ends, at most eight of them: few probes each have one,
        // more are labelled in nice steps from 0 with a line at every probe, the last inside.
        function test_probeAxis_data() {
            return [
                { tag: "one probe", n: 1, min: 1, max: 2, segments: 1, subSegments: 1 },
                { tag: "four probes", n: 4, min: 1, max: 4, segments: 3, subSegments: 1 },
                { tag: "16 probes", n: 16, min: 0, max: 20, segments: 4, subSegments: 5 },
                { tag: "32 probes", n: 32, min: 0, max: 35, segments: 7, subSegments: 5 }
            ]
        }

        function test_probeAxis(data) {
            ActiveOperation.OperationProbesCount = data.n
            Fixture.reset(2, data.n)
            var chart = createTemporaryObject(chart3DComponent, window, { dataModel: Fixture.chart3D })
            var axis = chart.graph.axisZ
            compare(axis.min, data.min)
            compare(axis.max, data.max)
            compare(axis.segmentCount, data.segments)
            compare(axis.subSegmentCount, data.subSegments)
        }
    }
}
