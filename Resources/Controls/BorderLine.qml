import QtQuick 2.15
import "../Utils/Style.js" as Style

// A border line along one edge of its parent: `edge` is Qt.TopEdge, Qt.BottomEdge, Qt.LeftEdge
// or Qt.RightEdge.
Rectangle {
    property int edge: Qt.TopEdge
    readonly property bool horizontal: edge === Qt.TopEdge || edge === Qt.BottomEdge

    anchors.left: horizontal || edge === Qt.LeftEdge ? parent.left : undefined
    anchors.right: horizontal || edge === Qt.RightEdge ? parent.right : undefined
    anchors.top: !horizontal || edge === Qt.TopEdge ? parent.top : undefined
    anchors.bottom: !horizontal || edge === Qt.BottomEdge ? parent.bottom : undefined
    implicitWidth: Style.BorderWidth
    implicitHeight: Style.BorderWidth
    color: Style.BordersColor
}
