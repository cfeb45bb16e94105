import QtQuick 2.15
import QtQuick.Controls 1.4
import QtQuick.Controls.Styles 1.4
import "../../Utils/Style.js" as Style

// The table look shared by the measurement and normalization tables: 30-pixel rows, alternating
// row colours, white header cells with bold text at the bottom, no frame and no background.
TableView {
    id: table
    property int textSize: Style.TableTextSize
    frameVisible: false
    backgroundVisible: false
    alternatingRowColors: true
    rowDelegate: Rectangle {
        height: Style.TableRowHeight
        color: styleData.selected ? Style.SelectedRowColor
                                  : (styleData.alternate ? Style.AltRowColor : Style.RowColor)
    }
    headerDelegate: Rectangle {
        height: Style.TableRowHeight
        color: Style.BackgroundColor
        Text {
            anchors.fill: parent
            anchors.bottomMargin: 3
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignBottom
            text: styleData.value !== undefined ? styleData.value : ""
            font.bold: true
            font.pointSize: table.textSize
            elide: Text.ElideRight
        }
    }
}
