import QtQuick 2.15

// Five pixels of empty height between the rows of a box.
Item {
    width: 1
    height: 5
}
