// Token resolution. A token names a record only when its table exists in g_cameras and its record
// index is reachable from that table's root through the child lists; anything else (a forged or
// stale token) names nothing, so no lookup ever reads outside a table.
#include "camera/framework.h"

#include <bitset>
#include <mutex>
#include <vector>

namespace camera {
namespace {

constexpr int kMaxTables = 16;
constexpr size_t kMaxRecords = 0x1000;

struct Table {
    PropertyRecord* records;
    std::bitset<kMaxRecords> reachable;
};

std::vector<Table> build_tables() {
    std::vector<Table> tables;
    for (int t = 0; t < kMaxTables && g_cameras[t].records; ++t) {
        Table table{g_cameras[t].records, {}};
        std::vector<uint16_t> todo{0};
        table.reachable.set(0);
        while (!todo.empty()) {
            const PropertyRecord& r = table.records[todo.back()];
            todo.pop_back();
            for (const uint16_t* c = r.children; c && *c; ++c) {
                if (*c < kMaxRecords && !table.reachable.test(*c)) {
                    table.reachable.set(*c);
                    todo.push_back(*c);
                }
            }
        }
        tables.push_back(std::move(table));
    }
    return tables;
}

const std::vector<Table>& tables() {
    static const std::vector<Table> t = build_tables();
    return t;
}

} // namespace
} // namespace camera

PropertyRecord* getProperty_ByToken(PropertyToken token) {
    const auto& tables = camera::tables();
    const size_t table = token >> 28;
    const size_t index = token & 0xFFF;
    if (table >= tables.size() || !tables[table].reachable.test(index))
        return nullptr;
    return &tables[table].records[index];
}
