import QtQuick 2.15
import "../Controls"

// A measurement page's Start action; `stepping` shows it as Step while a session measured step
// by step runs.
ActionButton {
    property bool stepping: false

    objectName: "startButton"
    text: stepping ? "Step" : "Start"
    image: stepping ? "../Images/Step.svg" : "../Images/Play.svg"
}
