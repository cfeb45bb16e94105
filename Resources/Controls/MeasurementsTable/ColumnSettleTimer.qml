import QtQuick 2.15

// The cells of a table are laid out asynchronously: after a change of its rows a table calls
// `settle()`, and the timer then emits `round` every 25 ms, 21 times, so that its column
// widths are fitted again until they have settled.
Timer {
    property int rounds: 0

    signal round()

    function settle() {
        rounds = 0
        restart()
    }

    interval: 25
    repeat: true
    onTriggered: {
        round()
        rounds += 1
        if (rounds > 20)
            stop()
    }
}
