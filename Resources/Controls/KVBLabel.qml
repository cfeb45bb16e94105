import QtQuick 2.15
import "../Utils/Style.js" as Style

// A text in the application's font: every caption and value text is one. Plain text: many
// of them show what the instruments, files and logs hold, whose markup must not be rendered
// (nor an image it names fetched). A text the program writes with links sets its own format.
Text {
    property int pointSize: 12
    property int capitalization: Font.MixedCase
    property bool bold: false
    property string family: Style.FontFamily

    font.family: family
    font.pointSize: pointSize
    font.capitalization: capitalization
    font.bold: bold
    color: Style.TextDarkColor
    wrapMode: Text.WordWrap
    textFormat: Text.PlainText
    renderType: Text.NativeRendering
}
