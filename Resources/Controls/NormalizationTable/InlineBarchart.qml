import QtQuick 2.15
import KVBGUI.CNormProbeResult 1.0
import "../../Utils/Style.js" as Style
import "NormScripts.js" as NormScripts

// One probe's error as a bar from the centre of its cell, against the tolerance lines.
Item {
    id: root
    // ppm
    property double error: 0
    property double maxError: 0
    property double tolerance: 0
    // The probe's NormProbeResult status.
    property int status: NormProbeResult.KNotMeasured
    // Without a reading there is no error to draw.
    property bool hasReading: status !== NormProbeResult.KNotMeasured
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
        visible: root.status !== NormProbeResult.KNotMeasured && root.hasReading
        y: 2
        height: parent.height - 4
        width: root.barLength
        x: root.error >= 0 ? root.width / 2 : root.width / 2 - root.barLength
        color: root.status === NormProbeResult.KOutOfTolerance ? Style.ErrorState : (root.status === NormProbeResult.KToBeValidated ? Style.UndefinedState : Style.ValidState)
    }
}
