import QtQuick 2.15
import QtQuick.Controls 2.15
import KVBGUI.CUnit 1.0
import "../../Utils/Style.js" as Style
import "../MeasurementsTable"

// A probe's correction in Hz; a click on the selected row opens an input field. The new value
// goes to the page view-model only when it differs from the shown one.
TableCell {
    id: cell
    property var result: null
    property bool selected: false
    property bool editable: true
    property bool editing: false
    readonly property int hzDecimals: Utils.getDecimalPlacesForUnit(Unit.HZ)
    readonly property double correctionHz: result ? Utils.convertFromMHzTo(Utils.roundToDecimalPlaces(result.Correction, hzDecimals + 6), Unit.HZ) : 0
    readonly property string shownText: Number(Utils.roundToDecimalPlaces(correctionHz, hzDecimals)).toLocaleString(Qt.locale(), 'f', hzDecimals)
    signal clicked()
    signal edited()
    separator: false

    function finishEditing() {
        if (!editing)
            return
        editing = false
        var entered = Number.fromLocaleString(Qt.locale(), input.text)
        var shown = Number.fromLocaleString(Qt.locale(), shownText)
        if (isNaN(entered)) {
            console.log("Invalid Correction format value")
        } else if (entered !== shown) {
            var correction = Utils.roundToDecimalPlaces(Utils.convertToMHzFrom(entered, Unit.HZ), hzDecimals + 6)
            if (ActivePageViewModel)
                ActivePageViewModel.setCorrection(result.ProbeNumber, correction)
            if (ActiveOperation)
                ActiveOperation.PendingCorrection = true
        }
        cell.edited()
    }

    Text {
        id: label
        objectName: "correctionText"
        visible: !cell.editing
        anchors.centerIn: parent
        text: cell.shownText
        font.pointSize: Style.TableTextSize
    }
    Image {
        visible: cell.selected && !cell.editing
        source: "../../Images/Edit.svg"
        width: 15
        height: 15
        sourceSize.width: 15
        sourceSize.height: 15
        anchors.right: parent.right
        anchors.rightMargin: 3
        anchors.verticalCenter: parent.verticalCenter
    }
    TextField {
        id: input
        objectName: "correctionInput"
        visible: cell.editing
        anchors.fill: parent
        anchors.margins: 2
        font.pointSize: Style.TableTextSize
        horizontalAlignment: Text.AlignHCenter
        validator: DoubleValidator { locale: Qt.locale().name }
        onAccepted: cell.finishEditing()
        onActiveFocusChanged: if (!activeFocus) cell.finishEditing()
    }
    MouseArea {
        anchors.fill: parent
        visible: !cell.editing
        onClicked: {
            cell.clicked()
            if (cell.editable) {
                input.text = cell.shownText
                cell.editing = true
                input.forceActiveFocus()
            }
        }
    }
}
