import QtQuick 2.15

// The row of a measurement page's action buttons.
Row {
    width: parent ? parent.width : implicitWidth
    layoutDirection: Qt.LeftToRight
    spacing: 5
}
