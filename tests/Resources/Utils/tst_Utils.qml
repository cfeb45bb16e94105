import QtQuick 2.15
import QtTest 1.15
import "../../../Resources/Utils/Utils.js" as Utils
import "../../../Resources/Utils/Style.js" as Style

TestCase {
    name: "UtilsScripts"

    function test_isInt_data() {
        return [
            { tag: "integer", value: 3, expected: true },
            { tag: "negative integer", value: -12, expected: true },
            { tag: "fraction", value: 3.5, expected: false },
            { tag: "text", value: "3", expected: false },
            { tag: "not a number", value: NaN, expected: false },
            { tag: "infinity", value: Infinity, expected: false },
            { tag: "undefined", value: undefined, expected: false }
        ]
    }

    function test_isInt(data) {
        compare(Utils.isInt(data.value), data.expected)
    }

    function test_niceRange_data() {
        return [
            { tag: "probe frequencies", lo: 63.8660041, hi: 63.8660927, ticks: 5, minStep: 1e-7,
              min: 63.866, max: 63.8661, step: 0.00002, count: 6 },
            { tag: "whole numbers", lo: 3, hi: 97, ticks: 5, minStep: 1, min: 0, max: 100, step: 20, count: 6 },
            { tag: "flat trace", lo: 63.866, hi: 63.866, ticks: 5, minStep: 1e-7, min: 63.866, max: 63.8660001, step: 1e-7, count: 2 },
            { tag: "below the label step", lo: 1.00000001, hi: 1.00000004, ticks: 5, minStep: 1e-7, min: 1, max: 1.0000001, step: 1e-7, count: 2 },
            { tag: "reversed", lo: 10, hi: -10, ticks: 5, minStep: 0.1, min: -10, max: 10, step: 5, count: 5 },
            { tag: "not a number", lo: NaN, hi: 1, ticks: 5, minStep: 0, min: 0, max: 1, step: 1, count: 2 }
        ]
    }

    function test_niceRange(data) {
        var range = Utils.niceRange(data.lo, data.hi, data.ticks, data.minStep)
        fuzzyCompare(range.min, data.min, 1e-12)
        fuzzyCompare(range.max, data.max, 1e-12)
        fuzzyCompare(range.step, data.step, 1e-15)
        compare(range.ticks, data.count)
        verify(range.min <= Math.min(data.lo, data.hi) || !isFinite(data.lo))
        verify(range.max >= Math.max(data.lo, data.hi) || !isFinite(data.lo))
    }

    function test_wholeNumberAxis3D_data() {
        return [
            { tag: "one probe", n: 1, min: 1, max: 2, segments: 1, sub: 1 },
            { tag: "five probes", n: 5, min: 1, max: 5, segments: 4, sub: 1 },
            { tag: "seven probes", n: 7, min: 1, max: 7, segments: 6, sub: 1 },
            { tag: "32 probes", n: 32, min: 0, max: 35, segments: 7, sub: 5 },
            { tag: "100 probes", n: 100, min: 0, max: 100, segments: 5, sub: 1 }
        ]
    }

    function test_wholeNumberAxis3D(data) {
        var axis = Utils.wholeNumberAxis3D(data.n, 7)
        compare(axis.min, data.min)
        compare(axis.max, data.max)
        compare(axis.segments, data.segments)
        compare(axis.subSegments, data.sub)
    }

    function test_windowMinimumIsScreenLessTitleBar() {
        compare(Style.MainWindowMinWidth, 1024)
        compare(Style.MainWindowMinHeight, 768 - Style.MicrosoftTitleBarHeight)
    }
}
