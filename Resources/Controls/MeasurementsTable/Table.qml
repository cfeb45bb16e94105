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
    // Cells of columns without their own delegate; a cell value that is an object shows nothing.
    itemDelegate: TableTextCell {
        text: styleData.value === undefined || styleData.value === null || typeof styleData.value === "object" ? "" : styleData.value
        textSize: table.textSize
    }
    // Each shown column as wide as its widest loaded cell and its title.
    function fitColumns() {
        for (var i = 0; i < columnCount; ++i) {
            var column = getColumn(i)
            if (!column.visible)
                continue
            column.resizeToContents()
            headerMetrics.text = column.title
            column.width = Math.max(column.width, Math.ceil(headerMetrics.width) + 12)
        }
    }

    TextMetrics {
        id: headerMetrics
        font.bold: true
        font.pointSize: table.textSize
    }

    rowDelegate: Rectangle {
        height: Style.TableRowHeight
        color: styleData.selected ? Style.SelectedRowColor
                                  : (styleData.alternate ? Style.AltRowColor : Style.RowColor)
    }
    headerDelegate: Rectangle {
        height: Style.TableRowHeight
        implicitWidth: headerText.implicitWidth + 10
        color: Style.BackgroundColor
        Text {
            id: headerText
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
