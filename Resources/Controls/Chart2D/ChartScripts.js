.pragma library
// Axis arithmetic of the 2-D and 3-D charts. Every result is finite: a single position, an empty
// range or a missing gyromagnetic ratio never divides by zero.

// A value in MHz (or ppm per hour) shown in `unit`; 0 when the conversion gives no finite number
// (tesla without a gyromagnetic ratio).
function toUnit(utils, value, unit, gyroRatio) {
    var converted = utils.convertFromMHzTo(value, unit, gyroRatio)
    return isFinite(converted) ? converted : 0
}

// The model's value range with a tenth of it added on either side (so that the highest and
// lowest points are drawn whole), in the display unit: { min, max }.
function paddedValueRange(utils, model, unit, gyroRatio) {
    if (!model)
        return { min: toUnit(utils, 0, unit, gyroRatio), max: toUnit(utils, 1, unit, gyroRatio) }
    var margin = model.Range / 10
    return { min: toUnit(utils, model.Ymin - margin, unit, gyroRatio),
             max: toUnit(utils, model.Ymax + margin, unit, gyroRatio) }
}

// Probe axis of the 3-D chart over probes 1..n: labels stand at segment ends, so a segment must
// span a whole number of probes. The most segments up to maxSegments that divide n - 1 are used,
// with a sub-segment line at every probe: { segments, subSegments }.
function probeAxis3D(n, maxSegments) {
    var span = n > 1 ? n - 1 : 1
    var segments = 1
    for (var s = Math.min(span, Math.max(1, maxSegments)); s > 1; --s) {
        if (span % s === 0) {
            segments = s
            break
        }
    }
    return { segments: segments, subSegments: span / segments }
}

// Index axis over n positions: 1..n with n ticks up to 10 positions, else 0..5*ceil(n/5) with
// ceil(n/5)+1 ticks and 4 minor ticks. A single position gets the axis 1..2.
function indexAxis(n) {
    if (!(n > 1))
        return { min: 1, max: 2, ticks: 2, minor: 0 }
    if (n <= 10)
        return { min: 1, max: n, ticks: n, minor: 0 }
    var steps = Math.ceil(n / 5)
    return { min: 0, max: 5 * steps, ticks: steps + 1, minor: 4 }
}

// Ticks over an index span s: s+1 ticks up to 10, else ceil(s/5)+1 with 4 minor ticks.
function indexTicks(span) {
    if (span <= 10)
        return { ticks: Math.max(2, span + 1), minor: 0 }
    return { ticks: Math.ceil(span / 5) + 1, minor: 4 }
}

// An index range kept inside 1..n, rounded outward to multiples of 5 when it spans more than 10.
function indexRange(lo, hi, n) {
    lo = Math.max(1, Math.floor(lo))
    hi = Math.min(Math.max(n, 2), Math.ceil(hi))
    if (hi <= lo)
        hi = lo + 1
    if (hi - lo > 10) {
        lo = Math.floor(lo / 5) * 5
        if (lo < 1)
            lo = 0
        hi = Math.ceil(hi / 5) * 5
    }
    return { min: lo, max: hi }
}

// A value band at least minRange high, centred on the band's middle, never starting below 0
// when it is widened.
function valueBand(lo, hi, minRange) {
    if (hi - lo >= minRange)
        return { min: lo, max: hi }
    var middle = (lo + hi) / 2
    var start = middle - minRange / 2
    if (start < 0)
        return { min: 0, max: middle + minRange }
    return { min: start, max: middle + minRange / 2 }
}

// Position axis of the 3-D chart over n positions.
function positionAxis3D(n) {
    if (!(n >= 2))
        return { min: 1, max: 2, segments: 1 }
    if (n < 40)
        return { min: 1, max: n, segments: n - 1 }
    var steps = Math.ceil(n / 10)
    return { min: 0, max: 10 * steps, segments: steps }
}

// Label format with the unit's decimals ("%.6f").
function labelFormat(decimals) {
    return "%." + Math.max(0, decimals) + "f"
}
