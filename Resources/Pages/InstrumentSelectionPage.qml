import QtQuick 2.15
import QtQuick.Layouts 1.15
import "../Controls"
import "../Widgets"
import "../Utils/Style.js" as Style

// The instrument-selection page: instrument list, serial-port and default-instrument choices,
// and the identity of the connected instrument. Connecting acts at once; the selections reach
// the preferences only through "Save".
Item {
    id: page

    objectName: "instrumentSelectionPage"

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        InstrumentInformation {
            objectName: "instrumentInformation"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: Style.SectionInstrumentInfoHeight
        }

        SettingsSaveBar {
            Layout.fillWidth: true
            onSaveClicked: ConnectionPageViewModel.apply()
        }
    }
}
