// The scripted camera-access library: its property tree, the codes and texts of its calls, and
// the lookup that binds its calls (with one left out on request).
#include "fake_vzcam.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace vzconfig::testing {

namespace {

// The bound calls are plain functions without an object argument, so they reach the scripted state
// through this pointer. Constructing another FakeVzcam redirects them to the new one.
FakeVzcam* g_current = nullptr;

} // namespace

FakeVzcam::FakeVzcam() {
    FakeNode root;
    root.name = "Root";
    root.type = VZ_ROOT;
    // The root has to exist before the first add, which looks its parent up.
    nodes_.emplace(kRoot, root);
    g_current = this;
}

// A FakeVzcam must have been constructed before any bound call runs, as the pointer is not tested.
FakeVzcam& FakeVzcam::current() {
    return *g_current;
}

PropertyToken FakeVzcam::add(PropertyToken parent, FakeNode node) {
    const PropertyToken token = next_++;
    node.parent = parent;
    // The parent must already be in the tree, or at() throws. Children keep the order in which
    // they were added, which is the order the property walk meets them.
    nodes_.at(parent).children.push_back(token);
    nodes_.emplace(token, std::move(node));
    return token;
}

// The text depends on the code alone, so a test can work out what to expect: -5 gives "fake text
// -5", which codeText turns into "Error: fake text -5".
std::string FakeVzcam::text_of(int32_t code) {
    return "fake text " + std::to_string(code);
}

// The bound functions. Ports are valid while below portCount.
struct FakeCalls {
    static FakeVzcam& f() { return FakeVzcam::current(); }
    static FakeNode* find(PropertyToken token) {
        auto it = f().nodes_.find(token);
        return it == f().nodes_.end() ? nullptr : &it->second;
    }

    static StatusCode vzDeviceClose(int port) {
        // Recorded whatever the result, so a test can see a camera closed twice or not at all.
        f().closed.push_back(port);
        return f().closeResult;
    }
    static StatusCode vzDeviceOpen(int port) {
        f().opened.push_back(port);
        return f().openResult;
    }
    static StatusCode vzDevice_GetProperty(int, PropertyToken token, VZValue* value) {
        FakeNode* n = find(token);
        if (!n)
            return -1000;
        // The walk zeroes the record first; the library's gets do as well.
        static const VZValue zero{};
        // Compares the whole record byte by byte, so a caller that forgets to zero it fails with
        // -997.
        if (std::memcmp(value, &zero, sizeof zero) != 0)
            return -997;
        *value = n->value;
        // The value has been copied even when this is an error, which lets a test check that
        // get_float and get_int return 0 and not the copied value.
        return n->getResult;
    }
    static StatusCode vzDevice_GetProperty_String(int, PropertyToken token, char* buffer,
                                                  int size) {
        FakeNode* n = find(token);
        // The size must match kValueTextBytes in the property access; with another size each text
        // read would fail with -1000.
        if (!n || size != 64)
            return -1000;
        std::snprintf(buffer, static_cast<size_t>(size), "%s", n->text.c_str());
        return n->getResult;
    }
    static PropertyToken vzDevice_GetRoot(int) { return FakeVzcam::kRoot; }
    static StatusCode vzDevice_SetProperty(int, PropertyToken token, const VZValue* value) {
        FakeNode* n = find(token);
        if (!n)
            return -1000;
        // The attempt is recorded before the result is known, so refused writes can be seen too.
        // The node changes only on status 0, not on a warning.
        f().valueSets.push_back(*value);
        if (n->setResult == 0)
            n->value = *value;
        return n->setResult;
    }
    static StatusCode vzDevice_SetProperty_String(int, PropertyToken token, const char* text) {
        FakeNode* n = find(token);
        if (!n)
            return -1000;
        f().textSets.push_back(text);
        // Text and value of a node are separate: a text written here does not change what
        // vzDevice_GetProperty returns.
        if (n->setResult == 0)
            n->text = text;
        return n->setResult;
    }
    // Answers 9600 until a rate is set, then the last one passed to vzSetBaudRate, even if that
    // call was scripted to fail.
    static StatusCode vzGetBaudRate(int, int* baud) {
        *baud = f().baudSets.empty() ? 9600 : f().baudSets.back();
        return 0;
    }
    static const char* vzGetErrorString(int code) {
        // The map keeps the strings alive, so the pointer returned stays valid after the call,
        // also when texts for other codes are added.
        static std::map<int, std::string> texts;
        return texts.emplace(code, FakeVzcam::text_of(code)).first->second.c_str();
    }
    static StatusCode vzIsBaudRateSupported(int, int baud) {
        return f().supportedBauds.count(baud) ? 1 : 0;
    }
    static StatusCode vzPortInfo(int port, char* manufacturer, int* mbytes, char* name, int* nbytes,
                                 int* version, int* type) {
        // A negative failPortInfoAt turns the failure off. With 1, port 0 still answers and the
        // enumeration stops at port 1.
        if (f().failPortInfoAt >= 0 && port >= f().failPortInfoAt)
            return -1;
        *mbytes = std::snprintf(manufacturer, 64, "Maker%d", port);
        *nbytes = std::snprintf(name, 64, "Fake port %d", port);
        *version = 10 + port;
        *type = 2;
        return 0;
    }
    static StatusCode vzPortInit(int* count) {
        // The count shows a test whether an enumeration was really repeated or answered from the
        // port table.
        ++f().portInitCalls;
        *count = f().portCount;
        return f().portInitResult;
    }
    static uint16_t vzProperty_GetFlags(int, PropertyToken token) {
        FakeNode* n = find(token);
        return n ? static_cast<uint16_t>(n->flags) : 0;
    }
    static const char* vzProperty_GetName(int, PropertyToken token) {
        FakeNode* n = find(token);
        return n ? n->name.c_str() : nullptr;
    }
    static int32_t vzProperty_GetType(int, PropertyToken token) {
        FakeNode* n = find(token);
        return n ? n->type : VZ_INVALID;
    }
    // Takes the path apart at the dots: "Window.X" looks for "Window" below the root, then for "X"
    // below that. An empty path ends at the root and gives 0. Hidden nodes are found by name,
    // although vzProperty_Select passes over them.
    static PropertyToken vzProperty_ParseName(int, const char* path) {
        PropertyToken at = FakeVzcam::kRoot;
        std::string rest = path;
        while (!rest.empty()) {
            const size_t dot = rest.find('.');
            const std::string part = rest.substr(0, dot);
            rest = dot == std::string::npos ? "" : rest.substr(dot + 1);
            const auto& kids = find(at)->children;
            auto it = std::find_if(kids.begin(), kids.end(),
                                   [&](PropertyToken k) { return find(k)->name == part; });
            if (it == kids.end())
                return 0;
            at = *it;
        }
        return at == FakeVzcam::kRoot ? 0 : at;
    }
    static PropertyToken vzProperty_Select(int, PropertyToken parent, PropertyToken previous) {
        FakeNode* p = find(parent);
        if (!p)
            return 0;
        // Starting with the parent as previous makes the first visible child eligible at once;
        // otherwise the search takes effect after the previous child. With A, hidden B and C,
        // previous A gives C.
        bool take = previous == parent;
        for (PropertyToken k : p->children) {
            if (take && !find(k)->hidden)
                return k;
            // Comes after the return test, so the previous child is not handed out again.
            if (k == previous)
                take = true;
        }
        return 0;
    }
    static StatusCode vzSetBaudRate(int, int baud) {
        f().baudSets.push_back(baud);
        return f().setBaudResult;
    }
};

SymbolLookup FakeVzcam::lookup(const char* missing) {
    return [missing](const char* name) -> void* {
        // Leaving out one name makes bind_vzcam return no calls at all, which is how a test gets
        // an unbound state. The lambda holds the pointer only, so the text must outlive it.
        if (missing && std::strcmp(name, missing) == 0)
            return nullptr;
// Built from the same table as the real binding, so an import added there does not compile until
// FakeCalls has a function of that name.
#define FAKE_ENTRY(ordinal, function)                                                              \
    if (std::strcmp(name, #function) == 0)                                                         \
        return reinterpret_cast<void*>(&FakeCalls::function);
        VZCONFIG_VZCAM_IMPORTS(FAKE_ENTRY)
#undef FAKE_ENTRY
        return nullptr;
    };
}

} // namespace vzconfig::testing
