import QtQuick 2.15
import "../../Utils/Style.js" as Style

// A centred text cell in the table text size.
TableCell {
    id: cell
    property alias text: label.text
    property int textSize: Style.TableTextSize
    implicitWidth: label.implicitWidth + 10
    Text {
        id: label
        anchors.centerIn: parent
        font.pointSize: cell.textSize
        color: Style.TextDarkColor
    }
}
