import QtQuick 2.15
import "../../Utils/Style.js" as Style
import "NormScripts.js" as NormScripts

// One probe's error as a bar from the centre of its cell, against the tolerance lines.
Item {
    id: root
    // ppm
    property double error: 0
    property double maxError: 0
    property double tolerance: 0
    // 1 validated, 2 out of tolerance, 3 to be validated, 4 not measured
    property int status: 4
    // Without a reading there is no error to draw.
    property bool hasReading: status !== 4
    readonly property double toleranceOffset: NormScripts.toleranceOffset(width, error, maxError, tolerance)
    readonly property double barLength: NormScripts.barLength(width, error, maxError, tolerance)

    Rectangle {
        objectName: "centreLine"
        width: 1
        height: parent.height
        x: root.width / 2
        color: "black"
    }
    Rectangle {
        objectName: "toleranceLineLeft"
        width: 1
        height: parent.height / 2
        anchors.verticalCenter: parent.verticalCenter
        x: root.width / 2 - root.toleranceOffset
        color: "grey"
    }
    Rectangle {
        objectName: "toleranceLineRight"
        width: 1
        height: parent.height / 2
        anchors.verticalCenter: parent.verticalCenter
        x: root.width / 2 + root.toleranceOffset
        color: "grey"
    }
    Rectangle {
        objectName: "bar"
        visible: root.status !== 4 && root.hasReading
        y: 2
        height: parent.height - 4
        width: root.barLength
        x: root.error >= 0 ? root.width / 2 : root.width / 2 - root.barLength
        color: root.status === 2 ? Style.ErrorState : (root.status === 3 ? Style.UndefinedState : Style.ValidState)
    }
}
