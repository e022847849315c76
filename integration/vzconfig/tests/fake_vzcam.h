#pragma once
// A scripted camera-access library: ports, one property tree shared by every port, and the codes
// its calls answer, all set by the test. Bound into the configuration library by name.
#include "vzcam_imports.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace vzconfig::testing {

struct FakeNode {
    std::string name{};
    int32_t type = VZ_INT;
    int32_t flags = 0;
    bool hidden = false;      // never returned by vzProperty_Select
    VZValue value{};          // what a get reads
    std::string text{};       // what a text get reads
    StatusCode getResult = 0; // answer of the value and text gets (also the walk's probe)
    StatusCode setResult = 0; // answer of the value and text sets
    PropertyToken parent = 0;
    std::vector<PropertyToken> children{};
};

class FakeVzcam {
public:
    // An empty tree under root token 1, two ports, every call succeeding.
    FakeVzcam();

    // Adds a property under `parent` (kRoot for the top level); returns its token.
    PropertyToken add(PropertyToken parent, FakeNode node);
    FakeNode& node(PropertyToken token) { return nodes_.at(token); }

    static constexpr PropertyToken kRoot = 1;

    // Scripted answers.
    StatusCode portInitResult = 0;
    int32_t portCount = 2;
    int32_t failPortInfoAt = -1; // vzPortInfo answers -1 from this port on
    StatusCode openResult = 0;
    StatusCode closeResult = 0;
    std::set<int32_t> supportedBauds{115200, 57600};
    StatusCode setBaudResult = 0;

    // What the library did.
    std::vector<int32_t> opened;
    std::vector<int32_t> closed;
    std::vector<int32_t> baudSets;
    std::vector<VZValue> valueSets;
    std::vector<std::string> textSets;
    int32_t portInitCalls = 0;

    // The lookup that binds this fake; `missing` names a call the lookup leaves out.
    SymbolLookup lookup(const char* missing = nullptr);

    // The single instance the bound functions reach.
    static FakeVzcam& current();

    // Text of a code: "fake text <code>".
    static std::string text_of(int32_t code);

private:
    friend struct FakeCalls;
    std::map<PropertyToken, FakeNode> nodes_;
    PropertyToken next_ = kRoot + 1;
};

} // namespace vzconfig::testing
