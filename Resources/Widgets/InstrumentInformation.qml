import QtQuick 2.15
import QtQuick.Controls 2.15
import KVBGUI.Model.Instrument.InstrumentInterface 1.0
import "../Controls"
import "../Utils/Style.js" as Style

// The instrument-selection page's content: the serial-port selections, the list of reachable
// instruments with their Connect buttons and the default instrument, and the identity of the
// connected main unit and probe array. Reads and calls "ConnectionPageViewModel".
SettingsScroll {
    id: root

    readonly property var viewModel: ConnectionPageViewModel
    readonly property var info: viewModel ? viewModel.InstrumentInfo : null
    readonly property int sectionWidth: Math.min(Style.SectionInstrumentInfoWidth, availableWidth - 20)

    function dateText(date) {
        return date && !isNaN(date.getTime()) ? Qt.formatDate(date, "yyyy-MM-dd") : ""
    }

    // The Interface role gives the InstrumentInterface value as a number.
    function interfaceImage(type) {
        switch (type) {
        case InstrumentInterface.USB: return "../Images/Usb.svg"
        case InstrumentInterface.Ethernet: return "../Images/Ethernet.svg"
        default: return "../Images/Serial.svg"
        }
    }

    KVBSettingsSection {
        objectName: "serialSection"
        width: root.sectionWidth
        title: "Serial port settings"

        Row {
            spacing: 20

            KVBComboBox {
                objectName: "serialPortCombo"
                text: "Serial port"
                comboboxWidth: Style.ComboBoxWidthMedium
                model: root.viewModel ? root.viewModel.SerialPortNames : []
                currentIndex: root.viewModel ? root.viewModel.SelectedSerialPortNameIndex : -1
                onActivated: root.viewModel.SelectedSerialPortNameIndex = index
                // The listed spelling of the port replaces the stored one; with no port
                // listed the stored one is kept.
                onCurrentTextChanged: {
                    if (root.viewModel && currentText.length > 0)
                        root.viewModel.SelectedSerialPortName = currentText
                }
            }

            KVBComboBox {
                objectName: "baudrateCombo"
                text: "Baud rate"
                comboboxWidth: Style.ComboBoxWidthMedium
                model: root.viewModel ? root.viewModel.Baudrates : []
                currentIndex: root.viewModel ? root.viewModel.SelectedBaudrateIndex : -1
                onActivated: root.viewModel.SelectedBaudrateIndex = index
                onCurrentTextChanged: {
                    if (root.viewModel && currentText.length > 0)
                        root.viewModel.SelectedBaudrate = currentText
                }
            }
        }
    }

    KVBSettingsSection {
        objectName: "listSection"
        width: root.sectionWidth
        title: "Instrument list"

        ListView {
            id: instrumentList
            objectName: "instrumentList"
            width: parent.width
            height: 200
            clip: true
            model: root.viewModel ? root.viewModel.ConnectedInstruments : null
            ScrollBar.vertical: ScrollBar {}

            delegate: Item {
                id: row
                objectName: "instrumentRow" + index
                readonly property bool active: root.viewModel && index === root.viewModel.ActiveInstrumentIndex
                width: instrumentList.width
                height: 50

                Image {
                    objectName: "interfaceImage"
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    width: 25
                    height: 25
                    sourceSize.width: 25
                    sourceSize.height: 25
                    source: root.interfaceImage(model.Interface)
                }

                KVBLabel {
                    objectName: "instrumentLabel"
                    anchors.left: parent.left
                    anchors.leftMargin: 35
                    anchors.right: connectButton.left
                    anchors.rightMargin: 10
                    anchors.verticalCenter: parent.verticalCenter
                    text: model.DisplayLabel
                    pointSize: Style.SettingsMainTextFontSize
                    elide: Text.ElideRight
                    wrapMode: Text.NoWrap
                }

                TextButton {
                    id: connectButton
                    objectName: "connectButton"
                    anchors.right: parent.right
                    anchors.rightMargin: 15
                    anchors.verticalCenter: parent.verticalCenter
                    width: Style.ActionButtonWidthShort
                    height: Style.ActionButtonHeightSingle
                    light: true
                    text: row.active ? "Connected" : "Connect"
                    down: row.active || pressed
                    onClicked: {
                        if (row.active)
                            root.viewModel.clearActiveInstrument()
                        else
                            root.viewModel.setActiveInstrument(index)
                    }
                }

                BorderLine {
                    edge: Qt.BottomEdge
                    color: Style.LineSeparatorColor
                }
            }
        }

        KVBComboBox {
            objectName: "defaultInstrumentCombo"
            text: "Default instrument"
            comboboxWidth: 250
            model: root.viewModel ? root.viewModel.ConnectedInstruments : null
            textRole: "DisplayLabel"
            currentIndex: root.viewModel ? root.viewModel.SelectedDefaultInstrumentIndex : -1
            onActivated: root.viewModel.SelectedDefaultInstrumentIndex = index
        }
    }

    KVBSettingsSection {
        objectName: "infoSection"
        width: root.sectionWidth
        title: "Connected instrument information"

        Repeater {
            model: [
                { label: "Main Unit model", value: root.info ? root.info.MUModel : "" },
                { label: "Main Unit serial number", value: root.info ? root.info.MUSerialNum : "" },
                { label: "Main Unit calibration date", value: root.info ? root.dateText(root.info.CalibrationDate) : "" },
                // The identification keeps the line feed of the unit's reply.
                { label: "Main Unit description", value: root.info ? root.info.MUDescription.trim() : "" },
                { label: "Probe Array model", value: root.info ? root.info.PAModel : "" },
                { label: "Probe Array serial number", value: root.info ? root.info.PASerialNum : "" },
                { label: "Probe Array description", value: root.info ? root.info.PADescription : "" },
                { label: "Probe Array probe count", value: root.info ? String(root.info.ProbesCount) : "" },
                { label: "Probe Array normalization date", value: root.info ? root.dateText(root.info.PANormDate) : "" }
            ]

            LabelDisplayer {
                objectName: "infoRow" + index
                width: parent ? parent.width : 0
                label: modelData.label
                value: modelData.value
            }
        }
    }
}
