import QtQuick 2.15
import QtQuick.Controls 2.15

// A scrolling column of settings sections (KVBSettingsSection), 10 pixels from the edges and 20
// pixels apart; the vertical scroll bar always shows.
ScrollView {
    id: root

    default property alias sections: column.data

    clip: true
    contentWidth: availableWidth
    ScrollBar.vertical.policy: ScrollBar.AlwaysOn
    ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

    Column {
        id: column
        x: 10
        width: root.availableWidth - 20
        topPadding: 10
        bottomPadding: 10
        spacing: 20
    }
}
