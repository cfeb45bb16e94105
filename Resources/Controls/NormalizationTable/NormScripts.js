.pragma library
// Arithmetic of the normalization table's inline bar chart. Errors and tolerance in ppm, widths
// in pixels; every result is finite, also for a zero tolerance, a zero largest error or a
// missing reference.

// An error in MHz as ppm of the reference frequency (MHz); 0 without a usable reference.
function toPpm(errorMHz, referenceMHz) {
    if (!isFinite(errorMHz) || !(referenceMHz !== 0) || !isFinite(referenceMHz))
        return 0
    return errorMHz * 1e6 / referenceMHz
}

// Whether the scale follows the largest error (it exceeds twice the tolerance) rather than the
// tolerance.
function scaledByMaximum(maxError, tolerance) {
    return maxError > 2 * tolerance && maxError > 0
}

// Distance of each tolerance line from the centre.
function toleranceOffset(width, error, maxError, tolerance) {
    if (scaledByMaximum(maxError, tolerance))
        return width / 2 * tolerance / maxError
    return width / 4
}

// Length of the bar of the error e.
function barLength(width, e, maxError, tolerance) {
    var magnitude = Math.abs(e)
    if (!isFinite(magnitude))
        return 0
    if (scaledByMaximum(maxError, tolerance))
        return magnitude > maxError ? width / 2 : width / 2 * magnitude / maxError
    if (magnitude > 2 * tolerance || !(tolerance > 0))
        return magnitude > 0 ? width / 2 : 0
    return width / 4 * magnitude / tolerance
}
