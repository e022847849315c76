// The ROI-element geometry: element columns and row positions in the camera's table, the counts
// and the shared element size, each refused (the standing value given back, nothing written)
// when elements would overlap or leave the sensor; and the selected row and element.
#include "camera/framework.h"
#include "camera/status_codes.h"
#include "element_table.h"
#include "g6h3/g6h3.h"
#include "g6h3/handlers.h"
#include "k5/k5.h"
#include "models/access.h"

#include <algorithm>

using namespace models;
using namespace g6h3;
using camera::status::kAffectedOther;

namespace {

// The row comes from g_roiElements_indexVer, so a caller that wants another row has to select it
// before this call.
StatusCode selected_entry(int port, int32_t element, Entry* e) {
    return read_entry(port, entry_index(g_roiElements_indexVer, element), e);
}

// Takes the element as a number and leaves g_roiElements_indexHor alone. A failed read returns
// before the caller's value is touched.
StatusCode get_x_of(int port, int32_t element, VZValue* value) {
    Entry e;
    VZ_TRY(selected_entry(port, element, &e));
    value->value.i = e.x;
    return 0;
}

// X of element `element` of the selected row, through the selected element as the neighbour
// checks do.
StatusCode x_of(int port, int32_t element, int32_t* x) {
    // Moves the selected element and does not put it back: set_x_of restores its own index after
    // each neighbour it reads.
    g_roiElements_indexHor = static_cast<uint16_t>(element);
    return read_value(port, get_roiElementsX, x);
}

// Like x_of, but for rows: the selected row stays on `row`, so callers save the index first and
// restore it afterwards.
StatusCode y_of_row(int port, int32_t row, int32_t* y) {
    g_roiElements_indexVer = static_cast<uint16_t>(row);
    return read_value(port, get_roiElementsY, y);
}

// Neighbours must stand at least one element width apart, measured from left edge to left edge.
// With width 100 and the left neighbour at 200, an X of 299 is refused and 300 is accepted.
StatusCode set_x_of(int port, int32_t k, const VZValue* value) {
    const int32_t x = value->value.i;
    Geometry g;
    VZ_TRY(read_geometry(port, &g));
    bool refused = false;
    // Element 0 has no left neighbour. An element beyond the count in use is still compared with
    // the one before it.
    if (k >= 1 && g.per_row > 1) {
        int32_t left = 0;
        VZ_TRY(x_of(port, k - 1, &left));
        refused = refused || x - left < g.width;
        // x_of left the selection on k - 1; the Y read further down goes through the selected
        // element, so k has to be selected again.
        g_roiElements_indexHor = static_cast<uint16_t>(k);
    }
    // The right neighbour counts if it is in use. The last element in use, and those beyond it,
    // skip this check.
    if (g.per_row - 1 > k && g.per_row > 1) {
        int32_t right = 0;
        VZ_TRY(x_of(port, k + 1, &right));
        refused = refused || right - x < g.width;
        g_roiElements_indexHor = static_cast<uint16_t>(k);
    }
    if (refused) {
        // A refusal is not an error code: the caller's value is overwritten with the stored X, and
        // kAffectedOther is returned as for an accepted write.
        VZ_TRY(get_x_of(port, k, writable(value)));
        return kAffectedOther;
    }
    int32_t y = 0;
    // An entry is written with X and Y together, so the row's present Y is read first and goes
    // back unchanged beside the new X.
    VZ_TRY(read_value(port, get_roiElementsY, &y));
    VZ_TRY(write_entry(port, entry_index(g_roiElements_indexVer, k), {x, y}));
    return kAffectedOther;
}

// Whether each entry of a row keeps the element width `w` from the one before it and stays
// inside the sensor (the first entry read is only a reference).
auto spaced(int32_t w, int32_t sensor_width, int32_t* previous) {
    // The lambda copies both widths but keeps the pointer, so the caller's `previous` must outlive
    // the scan and be fresh for each row.
    return [=](int32_t j, const Entry& e) {
        // Touching is allowed at both ends. With w = 100 and the previous element at 200, an X of
        // 300 passes if the sensor is at least 400 wide.
        const bool ok = j == 0 || (e.x - *previous >= w && e.x + w <= sensor_width);
        *previous = e.x;
        return ok;
    };
}

// Shared by the row and element selectors; `count_register` supplies the limit and `index` is the
// selection to change.
StatusCode choose(int port, const VZValue* value, uint32_t count_register, uint16_t* index) {
    int32_t mode = 0, count = 0;
    VZ_TRY(read_bytes(port, kElementsMode, 1, &mode));
    int32_t v = value->value.i;
    // With the mode on, the choice is cut to the last one in use and the caller sees the result: a
    // request for 6 with a count of 4 becomes 3.
    if (mode & 1) {
        VZ_TRY(read_bytes(port, count_register, 1, &count));
        v = std::min(v, count - 1);
        writable(value)->value.i = v;
    }
    *index = static_cast<uint16_t>(v);
    return kAffectedOther;
}

} // namespace

StatusCode g6h3_get_roiElementsX(int port, VZValue* value) {
    return get_x_of(port, g_roiElements_indexHor, value);
}

// set_roiElementsY gives a whole row one Y, so after it any selected element of that row reads the
// same value.
StatusCode g6h3_get_roiElementsY(int port, VZValue* value) {
    Entry e;
    VZ_TRY(selected_entry(port, g_roiElements_indexHor, &e));
    value->value.i = e.y;
    return 0;
}

// Each expansion binds a getter and a setter to a fixed element number, while the row is still the
// selected one. A set also passes through x_of, so it can leave element n selected.
#define VZ_G6H3_ELEMENT_X(n)                                                                       \
    StatusCode g6h3_get_roiElementsX##n(int p, VZValue* v) {                                       \
        return get_x_of(p, n, v);                                                                  \
    }                                                                                              \
    StatusCode g6h3_set_roiElementsX##n(int p, const VZValue* v) {                                 \
        return set_x_of(p, n, v);                                                                  \
    }

VZ_G6H3_ELEMENT_X(0)
VZ_G6H3_ELEMENT_X(1)
VZ_G6H3_ELEMENT_X(2)
VZ_G6H3_ELEMENT_X(3)
VZ_G6H3_ELEMENT_X(4)
VZ_G6H3_ELEMENT_X(5)
VZ_G6H3_ELEMENT_X(6)
VZ_G6H3_ELEMENT_X(7)
VZ_G6H3_ELEMENT_X(8)
VZ_G6H3_ELEMENT_X(9)
VZ_G6H3_ELEMENT_X(10)
VZ_G6H3_ELEMENT_X(11)
VZ_G6H3_ELEMENT_X(12)
VZ_G6H3_ELEMENT_X(13)
VZ_G6H3_ELEMENT_X(14)
VZ_G6H3_ELEMENT_X(15)

// A row's Y goes into all sixteen entries of the row, in use or not.
StatusCode g6h3_set_roiElementsY(int port, const VZValue* value) {
    // The row is copied out first because y_of_row changes g_roiElements_indexVer while the
    // neighbours are read.
    const int32_t y = value->value.i, r = g_roiElements_indexVer;
    Geometry g;
    VZ_TRY(read_geometry(port, &g));
    bool refused = false;
    // With height 50 and the row above at 100, a Y of 149 is refused and 150 is accepted. Row 0
    // has nothing above it.
    if (r != 0 && g.rows > 1) {
        int32_t above = 0;
        VZ_TRY(y_of_row(port, r - 1, &above));
        refused = refused || y - above < g.height;
        g_roiElements_indexVer = static_cast<uint16_t>(r);
    }
    // A row below that is not yet in use does not restrict the move.
    if (r < g.rows - 1 && g.rows > 1) {
        int32_t below = 0;
        VZ_TRY(y_of_row(port, r + 1, &below));
        refused = refused || below - y < g.height;
        g_roiElements_indexVer = static_cast<uint16_t>(r);
    }
    if (refused) {
        // The selection is back on row r here, so the getter returns this row's own stored Y to
        // the caller.
        VZ_TRY(get_roiElementsY(port, writable(value)));
        return kAffectedOther;
    }
    VZ_TRY(with_port(port, [&]() -> StatusCode {
        for (int32_t e = 0; e < static_cast<int32_t>(kElementsPerRowMax); ++e) {
            Entry old;
            VZ_TRY(point_at(port, entry_index(r, e)));
            VZ_TRY(next_entry(port, &old));
            // The entry is addressed a second time so that the write lands on the same entry the
            // read came from.
            VZ_TRY(point_at(port, entry_index(r, e)));
            // X is carried over from the old entry; only Y changes.
            VZ_TRY(put_entry(port, {old.x, y}));
        }
        return 0;
    }));
    return kAffectedOther;
}

StatusCode g6h3_get_roiElementsNbrElementsHor(int port, VZValue* value) {
    return read_bytes(port, kElementsPerRow, 1, &value->value.i);
}

StatusCode g6h3_get_roiElementsNbrElementsVer(int port, VZValue* value) {
    return read_bytes(port, kElementRows, 1, &value->value.i);
}

// More rows: the added rows' elements must fit the sensor and stand one element height apart.
StatusCode g6h3_set_roiElementsNbrElementsVer(int port, const VZValue* value) {
    const int32_t n = value->value.i;
    Geometry g;
    VZ_TRY(read_geometry(port, &g));
    const int32_t width = k5::sensor_width(port), height = k5::sensor_height(port);
    bool refused = false;
    // The last row already in use is the reference for the first added one. Going from 2 rows to 4
    // scans rows 1, 2 and 3, and row 1 is not measured against the row above it.
    const int32_t first = std::max(g.rows - 1, 0);
    int32_t y_previous = 0;
    // A count that stays the same or falls skips the loop, since no row is added that could
    // overlap.
    for (int32_t i = first; n > g.rows && i <= n - 1 && !refused; ++i) {
        int32_t x_previous = 0;
        VZ_TRY(
            scan_row(port, entry_index(i, 0), g.per_row, &refused, [&](int32_t j, const Entry& e) {
                bool ok;
                if (j == 0) {
                    // A row's Y is judged on its first entry; the entries after it are checked for
                    // X alone.
                    ok = e.x + g.width <= width && e.y + g.height <= height &&
                         (i == first || e.y - y_previous >= g.height);
                    // y_previous lives outside the loop and carries over to the next row, while
                    // x_previous starts anew in every row.
                    y_previous = e.y;
                } else {
                    ok = e.x - x_previous >= g.width && e.x + g.width <= width;
                }
                x_previous = e.x;
                return ok;
            }));
    }
    if (refused) {
        writable(value)->value.i = g.rows;
    } else {
        VZ_TRY(write_bytes(port, kElementRows, 1, n));
        // The selected row must stay among those in use: with row 5 selected, lowering the count
        // to 3 selects row 2.
        if (g_roiElements_indexVer > n - 1)
            g_roiElements_indexVer = static_cast<uint16_t>(n - 1);
    }
    // The header length depends on the row count, so it is worked out again after a change.
    return roiElementsUpdateFrameHeaderLenght(port);
}

// More elements per row: the added ones must keep their spacing in every row; fewer must still
// give a packed width that is a multiple of 16.
StatusCode g6h3_set_roiElementsNbrElementsHor(int port, const VZValue* value) {
    const int32_t n = value->value.i;
    Geometry g;
    VZ_TRY(read_geometry(port, &g));
    const int32_t width = k5::sensor_width(port);
    bool refused = false;
    if (n > g.per_row) {
        // The scan starts on the last element in use, as a reference. From 4 to 6 elements it
        // reads entries 3, 4 and 5 and checks 4 and 5.
        const int32_t first = std::max(g.per_row - 1, 0);
        for (int32_t i = 0; i < g.rows && !refused; ++i) {
            int32_t previous = 0;
            VZ_TRY(scan_row(port, entry_index(i, first), n - first, &refused,
                            spaced(g.width, width, &previous)));
        }
    } else {
        // With a width of 24, two elements pack to 48 and are accepted; three pack to 72, which
        // leaves 8 over 16, and are refused.
        refused = (n * g.width) % 16 != 0;
    }
    if (refused) {
        writable(value)->value.i = g.per_row;
    } else {
        VZ_TRY(write_bytes(port, kElementsPerRow, 1, n));
        // As with rows, a selected element beyond the new count falls back to the last one in use.
        if (g_roiElements_indexHor > n - 1)
            g_roiElements_indexHor = static_cast<uint16_t>(n - 1);
    }
    return roiElementsUpdateFrameHeaderLenght(port);
}

StatusCode g6h3_get_roiElementsElementWidth(int port, VZValue* value) {
    return read_bytes(port, kElementWidth, 2, &value->value.i);
}

// A packed width that is no multiple of the window step is refused with 0.
StatusCode g6h3_set_roiElementsElementWidth(int port, const VZValue* value) {
    const int32_t w = value->value.i;
    Geometry g;
    VZ_TRY(read_geometry(port, &g));
    if ((w * g.per_row) % ROI_W_MODULO != 0) {
        writable(value)->value.i = g.width;
        return 0;
    }
    const int32_t width = k5::sensor_width(port);
    bool refused = false;
    // Only wider elements can newly collide, so the table is scanned just for growth. The new
    // width w is tested, not the stored one.
    for (int32_t i = 0; w > g.width && i < g.rows && !refused; ++i) {
        int32_t previous = 0;
        VZ_TRY(scan_row(port, entry_index(i, 0), g.per_row, &refused, spaced(w, width, &previous)));
    }
    if (refused)
        writable(value)->value.i = g.width;
    else
        VZ_TRY(write_bytes(port, kElementWidth, 2, w));
    return kAffectedOther;
}

StatusCode g6h3_get_roiElementsElementHeight(int port, VZValue* value) {
    return read_bytes(port, kElementHeight, 2, &value->value.i);
}

// Works through the stored Y of each row in use, because a taller element needs more room below
// every row.
StatusCode g6h3_set_roiElementsElementHeight(int port, const VZValue* value) {
    const int32_t h = value->value.i;
    Geometry g;
    VZ_TRY(read_geometry(port, &g));
    const int32_t height = k5::sensor_height(port);
    bool refused = false;
    if (h > g.height) {
        // y_of_row moves the selected row during the scan, so the client's choice is saved here
        // and restored after the last read.
        const uint16_t saved = g_roiElements_indexVer;
        int32_t y0 = 0;
        VZ_TRY(y_of_row(port, 0, &y0));
        int32_t previous = y0;
        for (int32_t r = 1; r < g.rows && !refused; ++r) {
            int32_t y = 0;
            VZ_TRY(y_of_row(port, r, &y));
            // With rows at 0 and 90, a height of 100 is refused because the gap is 90. The bottom
            // edge may touch the sensor's end but not pass it.
            refused = y - previous < h || y + h > height;
            previous = y;
        }
        // The loop starts at row 1, so row 0 gets its bottom check here; with a single row this is
        // the whole test.
        refused = refused || y0 + h > height;
        g_roiElements_indexVer = saved;
    }
    if (refused)
        writable(value)->value.i = g.height;
    else
        VZ_TRY(write_bytes(port, kElementHeight, 2, h));
    return kAffectedOther;
}

// The selection lives in the program, not in a camera register, so reading it needs no transfer
// and cannot fail.
StatusCode g6h3_get_roiElementsIndexHor(int, VZValue* value) {
    value->value.i = g_roiElements_indexHor;
    return 0;
}

StatusCode g6h3_get_roiElementsIndexVer(int, VZValue* value) {
    value->value.i = g_roiElements_indexVer;
    return 0;
}

// While the mode is off any row or element may be chosen, so that rows beyond those in use can be
// prepared before the count is raised.
StatusCode g6h3_set_roiElementsIndexHor(int port, const VZValue* value) {
    return choose(port, value, kElementsPerRow, &g_roiElements_indexHor);
}

StatusCode g6h3_set_roiElementsIndexVer(int port, const VZValue* value) {
    return choose(port, value, kElementRows, &g_roiElements_indexVer);
}
