import QtQuick 2.15

// The drift measurement page: the advanced page without the index and the probe-array views.
ChronologicalPage {
    objectName: "driftPage"
    advanced: false
}
