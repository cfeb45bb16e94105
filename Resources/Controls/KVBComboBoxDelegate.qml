import QtQuick 2.15
import QtQuick.Controls 2.15
import "../Utils/Style.js" as Style

// An entry of a drop-down list in the application's font and colours; the entry under the
// mouse or the keyboard is on the selected-row colour, its text dark.
ItemDelegate {
    id: entry

    // The combo box whose list this entry belongs to, and the entry's index in it.
    property ComboBox comboBox: null
    property int entryIndex: -1

    width: comboBox ? comboBox.popup.width : implicitWidth
    height: Style.ComboBoxHeight
    highlighted: comboBox && comboBox.highlightedIndex === entryIndex
    leftPadding: 5
    rightPadding: 5
    text: comboBox ? comboBox.textAt(entryIndex) : ""
    font.family: Style.FontFamily
    font.pointSize: comboBox ? comboBox.font.pointSize : Style.ComboBoxTextFontSize

    contentItem: Text {
        objectName: "entryText"
        text: entry.text
        font: entry.font
        color: Style.TextDarkColor
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        textFormat: Text.PlainText
        renderType: Text.NativeRendering
    }

    background: Rectangle {
        objectName: "entryBackground"
        color: entry.highlighted || entry.pressed ? Style.SelectedRowColor : Style.BackgroundColor
    }
}
