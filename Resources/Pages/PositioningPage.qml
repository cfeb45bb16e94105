import QtQuick 2.15

// Stand-in until the page itself is built.
Rectangle {
    objectName: "positioningPage"
    color: "white"

    Text {
        anchors.centerIn: parent
        text: "PositioningPage"
    }
}
