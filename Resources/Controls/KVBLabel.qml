import QtQuick 2.15
import "../Utils/Style.js" as Style

// A text in the application's font: every caption and value text is one.
Text {
    property int pointSize: 12
    property int capitalization: Font.MixedCase
    property bool bold: false
    property string family: Style.FontFamily
    property int wrap: Text.WordWrap

    font.family: family
    font.pointSize: pointSize
    font.capitalization: capitalization
    font.bold: bold
    color: Style.TextDarkColor
    wrapMode: wrap
    renderType: Text.NativeRendering
}
