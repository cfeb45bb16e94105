import QtQuick 2.15
import "../Controls"

// A measurement page's Stop action.
ActionButton {
    objectName: "stopButton"
    text: "Stop"
    image: "../Images/Stop.svg"
}
