import QtQuick 2.15
import QtQuick.Controls 2.15
import KVBGUI.CUnit 1.0
import "../Utils/Style.js" as Style

// The positions of a field mapping: status image, number and angle; a click makes a position
// current.
ListView {
    id: list
    objectName: "mappingPositionList"
    readonly property var operation: ActiveOperation
    readonly property var dataset: operation && operation.Dataset ? operation.Dataset : null
    readonly property double angleIncrement: dataset && dataset.PositionsParameters ? dataset.PositionsParameters.AngleIncrement : 0
    readonly property var measured: operation && operation.IsPositionMeasured ? operation.IsPositionMeasured : []
    readonly property var nanResults: operation && operation.HasNanResults ? operation.HasNanResults : []

    width: 140
    clip: true
    model: operation ? operation.TotalPositionsCount : 0
    ScrollBar.vertical: ScrollBar {}

    // The image of a position: warning when measured with a missing value, check when measured,
    // refresh when not measured yet.
    function statusImage(position) {
        var isMeasured = position < measured.length && measured[position]
        if (isMeasured && position < nanResults.length && nanResults[position])
            return "../Images/WarningSimple.svg"
        return isMeasured ? "../Images/Check.svg" : "../Images/Refresh.svg"
    }

    delegate: Rectangle {
        objectName: "positionRow" + index
        width: list.width
        height: Style.TableRowHeight
        color: list.operation && list.operation.CurrentPosition === index ? Style.SelectedRowColor
                                                                          : (index % 2 ? Style.AltRowColor : Style.RowColor)
        property alias statusSource: statusImage.source
        Image {
            id: statusImage
            objectName: "positionStatus"
            width: 20
            height: 20
            sourceSize.width: 20
            sourceSize.height: 20
            anchors.left: parent.left
            anchors.leftMargin: 5
            anchors.verticalCenter: parent.verticalCenter
            source: list.statusImage(index)
        }
        Text {
            anchors.left: statusImage.right
            anchors.leftMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            text: index + 1
            font.pointSize: Style.TableTextSize
        }
        Text {
            objectName: "positionAngle"
            anchors.right: parent.right
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            text: Number(index * list.angleIncrement).toLocaleString(Qt.locale(), 'f', Utils.getDecimalPlacesForUnit(Unit.DEGREE)) + "°"
            font.pointSize: Style.TableTextSize
        }
        MouseArea {
            anchors.fill: parent
            onClicked: if (list.operation) list.operation.CurrentPosition = index
        }
    }
}
