.pragma library
// Cell texts of the measurement tables.

// A value with the given decimals in the locale; "--" for a missing (non-finite) value.
function valueText(value, decimals) {
    if (value === undefined || value === null || !isFinite(value))
        return "--"
    return Number(value).toLocaleString(Qt.locale(), 'f', Math.max(0, decimals))
}

// n valid acquisitions of A: the rounded percentage, followed by " (n/A)" when they differ.
// Without a known acquisition count (A of 0) only the count is shown, as there is no percentage.
function acquisitionsText(n, averaging) {
    if (n === undefined || n === null || !isFinite(n))
        return "--"
    if (!(averaging > 0))
        return "" + n
    var text = Math.round(n / averaging * 100) + "%"
    if (n !== averaging)
        text += " (" + n + "/" + averaging + ")"
    return text
}
