import QtQuick 2.15

// The advanced measurement page.
ChronologicalPage {
    objectName: "advancedPage"
    advanced: true
}
