import QtQuick 2.15
import QtQuick.Controls 2.15
import KVBGUI.Component.PageDialogs 1.0
import "../Controls"
import "../Utils/Style.js" as Style

// The order in which the normalization measures the probes, one probe number a line; kept only
// when the page view-model accepts it.
Popup {
    id: popup
    objectName: "sequencePopup"

    readonly property var viewModel: ActivePageViewModel
    readonly property string exportPath: Services.Preferences.UserPreferences.ExportPath
    readonly property string fileFilter: "Text files (*.txt);;All files (*)"
    readonly property alias text: sequenceText.text

    width: Style.SequencePopupWidth
    modal: true
    closePolicy: Popup.NoAutoClose
    padding: 10
    background: Rectangle {
        color: Style.BoxBackgroundColor
        border.color: Style.BordersColor
    }

    onAboutToShow: sequenceText.text = viewModel ? viewModel.Sequence : ""

    function accept() {
        if (viewModel && viewModel.setSequence(sequenceText.text))
            close()
        else
            PageDialogs.showSequenceValidationError()
    }

    function saveToFile() {
        var path = Utils.getSaveFileName("Save sequence", exportPath, fileFilter)
        if (path !== "")
            Utils.saveFile(path, sequenceText.text)
    }

    // A file that cannot be read leaves the typed text as it is; the error box says why.
    function loadFromFile() {
        var path = Utils.getOpenFileName("Load sequence", exportPath, fileFilter)
        if (path === "")
            return
        var content = Utils.readTextFile(path)
        if (content !== undefined)
            sequenceText.text = content
    }

    contentItem: Item {
        KVBLabel {
            id: hint
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.right: parent.right
            text: "Please write down the probe numbers in the desired order, separated by newlines."
            wrapMode: Text.WordWrap
        }
        ScrollView {
            anchors.top: hint.bottom
            anchors.topMargin: 10
            anchors.bottom: buttons.top
            anchors.bottomMargin: 10
            anchors.horizontalCenter: parent.horizontalCenter
            width: 200
            TextArea {
                id: sequenceText
                objectName: "sequenceText"
                selectByMouse: true
                background: Rectangle {
                    color: Style.BackgroundColor
                    border.color: Style.BordersColor
                    border.width: Style.BorderWidth
                }
            }
        }
        Item {
            id: buttons
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: Style.ActionButtonHeightSingleBig
            Row {
                anchors.left: parent.left
                spacing: 5
                TextButton { objectName: "sequenceSaveButton"; text: "Save"; width: Style.ActionButtonWidthShort; height: parent.parent.height; onClicked: popup.saveToFile() }
                TextButton { objectName: "sequenceLoadButton"; text: "Load"; width: Style.ActionButtonWidthShort; height: parent.parent.height; onClicked: popup.loadFromFile() }
            }
            Row {
                anchors.right: parent.right
                spacing: 5
                TextButton { objectName: "sequenceOkButton"; text: "OK"; width: Style.ActionButtonWidthShort; height: parent.parent.height; onClicked: popup.accept() }
                TextButton { objectName: "sequenceCancelButton"; text: "Cancel"; width: Style.ActionButtonWidthShort; height: parent.parent.height; onClicked: popup.close() }
            }
        }
    }
}
