import QtQuick 2.15
import "../Controls"

// A measurement page's Save action.
ActionButton {
    objectName: "saveButton"
    text: "Save"
    image: "../Images/Save.svg"
}
