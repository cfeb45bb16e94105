import QtQuick 2.15
import "../Controls"

// A measurement page's Load action.
ActionButton {
    objectName: "loadButton"
    text: "Load"
    image: "../Images/Load.svg"
}
