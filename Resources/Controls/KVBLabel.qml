import QtQuick 2.15

import "../Utils/Style.js" as Style

// The text of every page: the style's family, 12 pt, dark, wrapping.
Text {
    property int pointSize: 12
    property bool bold: false

    font.family: Style.FontFamily
    font.pointSize: pointSize
    font.bold: bold
    color: Style.TextDarkColor
    wrapMode: Text.WordWrap
    renderType: Text.NativeRendering
}
