import QtQuick 2.15
import "../../Utils/Style.js" as Style

// A table cell with an optional thin separator line at its right.
Item {
    id: cell
    property bool separator: false
    implicitHeight: Style.TableRowHeight
    Rectangle {
        visible: cell.separator
        width: 1
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.right: parent.right
        color: Style.LineSeparatorColor
    }
}
