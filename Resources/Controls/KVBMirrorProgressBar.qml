import QtQuick 2.15
import KVBGUI.CUnit 1.0
import "../Utils/Style.js" as Style

// The field-ramping gauge: how far the field `value` is from the `target` between the limits
// `min` and `max` (all MHz). Below the target a left bar fills from the target towards min as
// the field rises; above it a right bar fills from the target towards max. Widths are fractions
// of the largest of the three spans; with no usable span (no probe array, NaN or equal limits)
// the bars stay empty and the values show the no-value text.
Item {
    id: root

    property string label: ""
    property int unit: 0
    property real min: NaN
    property real max: NaN
    property real value: NaN
    property real target: NaN

    readonly property bool targetValid: min <= target && target <= max
    readonly property real distance: target > 0 ? value - target : NaN
    readonly property real range: Math.max(max - min, max - target, target - min)
    readonly property bool leftBarShown: target > min
    readonly property bool rightBarShown: target <= max
    readonly property real leftFrom: min
    readonly property real leftTo: target < max ? target : max
    readonly property real leftValue: isNaN(value) ? 0 : (target > max ? max - value + min : target - value + min)
    readonly property real rightFrom: target < min ? min : target
    readonly property real rightTo: max
    readonly property real rightValue: isNaN(value) || !(target < max) ? 0 : value

    // part / whole clamped to [0, 1]; 0 when the whole is not a positive number.
    function fraction(part, whole) {
        if (!isFinite(part) || !isFinite(whole) || whole <= 0)
            return 0
        return Math.max(0, Math.min(1, part / whole))
    }

    readonly property real bandWidth: Math.max(0, width - 40)
    readonly property real leftWidth: leftBarShown ? bandWidth * fraction(target - min, range) : 0
    readonly property real rightWidth: rightBarShown ? bandWidth * fraction(max - target, range) : 0

    implicitWidth: 600
    implicitHeight: content.implicitHeight

    Column {
        id: content
        width: root.width
        spacing: 5

        Item {
            width: parent.width
            height: minText.height

            KVBValue {
                id: minText
                objectName: "minText"
                anchors.left: parent.left
                anchors.leftMargin: 20
                value: root.min
                unit: root.unit
                pointSize: 10
                color: Style.TextLightColor
            }

            KVBValue {
                objectName: "maxText"
                anchors.right: parent.right
                anchors.rightMargin: 20
                value: root.max
                unit: root.unit
                pointSize: 10
                color: Style.TextLightColor
            }
        }

        Item {
            id: band
            x: 20
            width: root.bandWidth
            height: 50

            Rectangle {
                anchors.fill: parent
                color: Style.lightColor
            }

            Item {
                id: leftBar
                objectName: "leftBar"
                visible: root.leftBarShown
                width: root.leftWidth
                height: parent.height
                clip: true

                // Mirrored: the fill grows from the target (the right end) towards min.
                Rectangle {
                    objectName: "leftFill"
                    anchors.right: parent.right
                    width: parent.width * root.fraction(root.leftValue - root.leftFrom, root.leftTo - root.leftFrom)
                    height: parent.height
                    color: Style.UnderTarget
                }
            }

            Item {
                id: rightBar
                objectName: "rightBar"
                visible: root.rightBarShown
                x: root.leftWidth
                width: root.rightWidth
                height: parent.height
                clip: true

                Rectangle {
                    objectName: "rightFill"
                    width: parent.width * root.fraction(root.rightValue - root.rightFrom, root.rightTo - root.rightFrom)
                    height: parent.height
                    color: Style.OverTarget
                }
            }

            Rectangle {
                id: mark
                objectName: "targetMark"
                visible: root.targetValid
                x: root.leftWidth - 1
                anchors.verticalCenter: parent.verticalCenter
                width: 2
                height: parent.height * 1.2
                color: "black"
            }

            // Centred in the band; where the target mark would cross its text it moves to the
            // middle of the wider side of the mark, kept inside the band.
            InlineValueDisplayer {
                objectName: "bandDistance"
                readonly property real gap: 10
                readonly property real centredX: (band.width - width) / 2
                readonly property bool crossesMark: mark.visible && mark.x + mark.width + gap > centredX
                                                    && mark.x - gap < centredX + width
                readonly property real rightSide: band.width - mark.x - mark.width
                readonly property real besideMarkX: mark.x > rightSide ? (mark.x - width) / 2
                                                                       : mark.x + mark.width + (rightSide - width) / 2
                x: Math.max(0, Math.min(band.width - width, crossesMark ? besideMarkX : centredX))
                anchors.verticalCenter: parent.verticalCenter
                label: "To target"
                value: root.distance
                unit: Unit.PPM
                ppmReference: root.target
            }
        }

        Item {
            width: parent.width
            height: targetText.height

            KVBValue {
                id: targetText
                objectName: "targetText"
                visible: root.targetValid
                readonly property real shift: {
                    var span = root.max - root.min
                    if (!(span > 0))
                        return 0
                    if (root.target - root.min < span / 10)
                        return 40
                    if (root.max - root.target < span / 10)
                        return -40
                    return 0
                }
                x: 20 + root.leftWidth - width / 2 + shift
                value: root.target
                unit: root.unit
                pointSize: 10
            }
        }

        // Side by side where the gauge is wide enough, else one above the other; centred.
        Grid {
            readonly property real rowWidth: valueDisplayer.width + distanceDisplayer.width + columnSpacing
            x: Math.max(0, (parent.width - width) / 2)
            columns: rowWidth <= parent.width ? 2 : 1
            columnSpacing: 40
            rowSpacing: 10
            horizontalItemAlignment: Grid.AlignHCenter

            ValueDisplayer {
                id: valueDisplayer
                objectName: "valueDisplayer"
                pointSize: 64
                value: root.value
                unit: root.unit
                label: root.label
            }

            ValueDisplayer {
                id: distanceDisplayer
                objectName: "distanceDisplayer"
                pointSize: 64
                value: root.distance
                unit: Unit.PPM
                ppmReference: root.target
                label: "To target"
            }
        }
    }
}
