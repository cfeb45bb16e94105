import QtQuick 2.15
import "../../Utils/Style.js" as Style
import ".."

// A table cell with an optional thin separator line at its right.
Item {
    id: cell
    property bool separator: false
    implicitHeight: Style.TableRowHeight
    BorderLine {
        visible: cell.separator
        edge: Qt.RightEdge
        color: Style.LineSeparatorColor
    }
}
