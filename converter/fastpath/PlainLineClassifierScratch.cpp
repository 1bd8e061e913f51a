// SCRATCH: temporary scalar classifier for local testing; not committed.
#include "PlainLineClassifier.h"
namespace m2q {
// One index moves forward through the line, and the first byte that breaks the form returns false,
// with *out possibly partly filled.
bool ClassifyPlainLine(const char* p, size_t cbAvailable, PlainLine* out)
{
    size_t lim = cbAvailable < size_t(PLAIN_LINE_MAX) ? cbAvailable : size_t(PLAIN_LINE_MAX);
    size_t i = 0;
    for (int f = 0; f < PLAIN_LINE_FIELDS; ++f) {
        size_t b = i;
        if (i < lim && p[i] == '-') ++i;
        size_t ds = i;
        while (i < lim && p[i] >= '0' && p[i] <= '9') ++i;
        // "-05.5" gives ds = 1 and i = 3, two digits from a '0', so it fails; "0.5" has one and
        // passes.
        if (i == ds || (p[ds] == '0' && i - ds > 1)) return false;
        if (i >= lim || p[i] != '.') return false;
        size_t pt = i++;
        size_t fs = i;
        while (i < lim && p[i] >= '0' && p[i] <= '9') ++i;
        // Reaching lim fails even after a digit, so the read of p[i] for the ';' below needs no
        // bound test.
        if (i == fs || i - b > PLAIN_FIELD_MAX || i >= lim) return false;
        out->aFields[f] = {uint8_t(b), uint8_t(pt), uint8_t(i)};
        if (f + 1 < PLAIN_LINE_FIELDS) { if (p[i] != ';') return false; ++i; }
    }
    if (i < lim && p[i] == '\r') ++i;
    // After a skipped '\r' the terminator must still stand below lim, which also keeps its offset
    // within uint8_t.
    if (i >= lim || (p[i] != '\n' && p[i] != '\0')) return false;
    out->iTerminator = uint8_t(i); out->chTerminator = p[i];
    return true;
}
PlainLineClassifier ChoosePlainLineClassifier(void) { return ClassifyPlainLine; }
}
