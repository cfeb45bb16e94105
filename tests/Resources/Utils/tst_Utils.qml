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

    function test_windowMinimumIsScreenLessTitleBar() {
        compare(Style.MainWindowMinWidth, 1024)
        compare(Style.MainWindowMinHeight, 768 - Style.MicrosoftTitleBarHeight)
    }
}
