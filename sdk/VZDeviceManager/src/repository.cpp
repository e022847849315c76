// The feature repository: items, selections, invalidations and visibility lists.
#include "VZDeviceManager/VZCameraRepository.h"

#include "platform/numbers.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

using VZCameraDLL::vz_feature_parameters_t;

// A load fills the maps and visibility lists, and clearRepository empties them. The items are
// owned through features; result and the visibility lists hold the same pointers, so an item must
// be deleted through features alone. invalidators leads from a feature to the names it
// invalidates, selectors from a selector to the names it selects, and states holds true for a
// feature that is read-only.
struct VZCameraRepositoryPrivate {
    std::map<std::string, FeatureItem*> features;
    std::map<std::string, std::list<std::string>> invalidators;
    std::map<std::string, std::list<std::string>> selectors;
    std::map<std::string, bool> states;
    FeatureItemList result;
    FeatureItemList beginner, expert, guru;
};

namespace {

// A load without a connected camera returns this code, while a refresh in the same state returns
// kNotConnected, so a caller that handles both has to check for two codes.
constexpr std::int32_t kNotFound = static_cast<std::int32_t>(0x80070000u);
constexpr std::int32_t kNotConnected = static_cast<std::int32_t>(0x80100000u);
constexpr std::int32_t kListFailed = static_cast<std::int32_t>(0x80300000u);
constexpr std::uint32_t kLoadHeartbeatMs = 10000;

// A feature is writable only if accessFlag is set, accessMode is neither 0 nor 0x524F, and
// lockFlag is not 1. A lockFlag of 2, for example, does not make it read-only.
bool read_only(const FeatureItem& item) {
    return !(item.accessFlag != 0 && item.accessMode != 0x524F && item.accessMode != 0 &&
             item.lockFlag != 1);
}

// The item owns its four heap objects through plain pointers, so deleting the item alone would
// leak them.
void delete_item(FeatureItem* item) {
    delete item->name;
    delete item->toolTip;
    delete item->value;
    delete item->entries;
    delete item;
}

// The four members are allocated here because loadCameraFeatures writes through them without a
// null check.
FeatureItem* new_item() {
    auto* item = new FeatureItem;
    item->name = new std::string;
    item->toolTip = new std::string;
    item->value = new std::string;
    item->entries = new std::list<std::string>;
    return item;
}

// In the C form whatever locale the program runs in: the rows read it back as such.
std::string fixed2(double v) {
    return platform::format_fixed(v, 2);
}

// Runs fn on a thread of its own, one step below normal priority, and waits for it.
template <typename Fn>
std::int32_t on_load_thread(Fn&& fn) {
    // The worker writes result and the caller reads it only after join, so no lock is needed and
    // fn may capture locals by reference. fn has to report failure through its return value, since
    // an exception leaving the thread would end the program.
    std::int32_t result = 0;
    std::thread t([&] { result = fn(); });
    t.join();
    return result;
}

// Raises the heartbeat time-out for a load and puts the saved one back on every path.
class HeartbeatHold {
public:
    explicit HeartbeatHold(VZCameraDLL::VZCamera* camera) : camera_(camera) {
        // If the present rate cannot be read, the load's own value stands in as the saved one, so
        // the destructor still writes a usable rate instead of 0.
        if (camera_->GetHeartbeatRate(saved_) != 0)
            saved_ = kLoadHeartbeatMs;
        camera_->SetHeartbeatRate(kLoadHeartbeatMs);
    }
    ~HeartbeatHold() { camera_->SetHeartbeatRate(saved_); }
    std::uint32_t saved() const { return saved_; }

private:
    VZCameraDLL::VZCamera* camera_;
    std::uint32_t saved_ = 0;
};

} // namespace

VZCameraRepository::VZCameraRepository(VZCameraDLL::VZCamera* camera)
    : priv_(new VZCameraRepositoryPrivate), camera_(camera) {}

// The containers hold plain pointers, so deleting priv_ alone would leave the items behind;
// clearRepository has to free them first.
VZCameraRepository::~VZCameraRepository() {
    if (loaded_)
        clearRepository();
    delete priv_;
}

// Only the pointer changes. Items read from the former camera stay until the next successful load,
// and the repository does not own either camera.
void VZCameraRepository::setCamera(VZCameraDLL::VZCamera* camera) {
    camera_ = camera;
}

std::int32_t VZCameraRepository::loadRepository() {
    return on_load_thread([&] { return loadRepositoryThread(); });
}

std::int32_t VZCameraRepository::loadRepositoryThread() {
    // The checks up to the feature list come before clearRepository, so a load that fails there
    // keeps the items of the former load. Once that call has run, item pointers a caller still
    // holds from before are dangling.
    if (camera_ == nullptr || camera_->IsConnected() == 0)
        return kNotFound;
    if (camera_->GetFeatureList(featureList_, featureCount_) != 0)
        return kListFailed;
    clearRepository(); // a second load replaces what the first one read
    HeartbeatHold heartbeat(camera_);
    // The camera lists a selector directly before the features it selects, one level deeper. With
    // a selector at level 3, the following level 4 features are selected by it, and the first
    // feature at another level, 3 or 5 alike, closes the group. A further selector opens a group
    // of its own instead.
    bool inGroup = false;
    std::uint8_t groupLevel = 0;
    std::string groupSelector;
    for (std::uint32_t i = 0; i < featureCount_; ++i) {
        // The name may fill its whole array without a terminator, so the length is bounded by the
        // array size.
        const std::string name(featureList_[i].name,
                               strnlen(featureList_[i].name, sizeof featureList_[i].name));
        const std::uint8_t level = featureList_[i].level;
        vz_feature_parameters_t params{};
        if (camera_->GetFeatureParams(name.c_str(), &params) != 0)
            continue;
        FeatureItem* item = new_item();
        loadCameraInvalidators(name, params);
        // The result is ignored on purpose of the flag passed here: with keepValueOnError false, a
        // feature whose value cannot be read still enters the repository, with a fallback value.
        loadCameraFeatures(name, level, params, item, false);
        if (item->isSelector) {
            inGroup = true;
            groupLevel = level;
            groupSelector = name;
        } else if (inGroup) {
            // The subtraction is done in int, so level 0 gives -1 and matches no group instead of
            // wrapping to 255.
            if (level - 1 == groupLevel) {
                item->isSelected = true;
                loadCameraSelectors(name, groupSelector);
            } else {
                inGroup = false;
            }
        }
        // The camera reports the raised rate while the hold is active, so the value just read is
        // replaced by the one that will be restored.
        if (name.find("Heartbeat") != std::string::npos)
            *item->value = std::to_string(heartbeat.saved());
        // The lists are cumulative: visibility 1 enters all three, 2 enters expert and guru, 3
        // only guru. An item above 3 is in none of them but can still be found by name.
        if (item->visibility <= 1)
            priv_->beginner.push_back(item);
        if (item->visibility <= 2)
            priv_->expert.push_back(item);
        if (item->visibility <= 3)
            priv_->guru.push_back(item);
    }
    // This has to wait for the end of the loop, because a selector's features come after it in the
    // list.
    removeOneItemSelectors();
    loaded_ = true;
    return 0;
}

// Reads the value by type and copies the parameters into the item, for a first load and for
// updateFeature. Returns true if the value could not be read; the parameters are stored even then.
bool VZCameraRepository::loadCameraFeatures(const std::string& name, std::uint8_t level,
                                            const vz_feature_parameters_t& p, FeatureItem* item,
                                            bool keepValueOnError) {
    char tip[512] = "";
    *item->toolTip = camera_->GetFeatureToolTip(name.c_str(), tip, sizeof tip) == 0
                         ? std::string(tip, strnlen(tip, sizeof tip))
                         : name;
    std::string value;
    bool error = false, selector = false;
    char text[512] = "";
    switch (p.type) {
    case 2: {
        std::int64_t v = 0;
        if (camera_->GetFeatureInt(name.c_str(), v) == 0)
            value = std::to_string(v);
        else {
            value = std::to_string(p.intMin);
            error = true;
        }
        break;
    }
    case 3: {
        double v = 0;
        // Rounds up to two decimals, so 1.234 becomes 1.24 and -1.239 becomes -1.23.
        if (camera_->GetFeatureFloat(name.c_str(), v) == 0)
            value = fixed2(std::ceil(v * 100) / 100);
        else {
            value = fixed2(p.floatMin);
            error = true;
        }
        break;
    }
    case 4:
        if (camera_->GetFeatureString(name.c_str(), text) == 0) {
            std::size_t n = 0;
            // The text is cut at the first byte above 127. The cast matters where char is signed,
            // because such bytes would be negative there and pass the comparison.
            while (text[n] != '\0' && static_cast<unsigned char>(text[n]) <= 127)
                ++n;
            value.assign(text, n);
        } else {
            error = true;
        }
        break;
    case 5:
        if (camera_->GetFeatureEnum(name.c_str(), text) != 0) {
            value = "0";
            error = true;
            break;
        } else {
            const std::string current = text;
            // updateFeature passes an item that already has entries, which would otherwise be
            // listed twice.
            item->entries->clear();
            unsigned index = 0;
            for (unsigned i = 0; i < p.enumCount; ++i) {
                char entry[512] = ""; // an unreadable name stays an empty entry
                camera_->GetFeatureEnumName(name.c_str(), i, entry);
                item->entries->emplace_back(entry);
                // The stored value is the position in entries, not the name. If no entry matches
                // the current name, the index stays 0.
                if (current == entry)
                    index = i;
            }
            value = std::to_string(index);
            selector = name.find("Selector") != std::string::npos;
        }
        break;
    case 6:
        value = "Push to Execute Command";
        break;
    case 7: {
        bool v = false;
        if (camera_->GetFeatureBool(name.c_str(), v) == 0) {
            // The digits are positions in entries, as for an enumeration: 0 is False and 1 is
            // True.
            value = v ? "1" : "0";
            *item->entries = {"False", "True"};
        } else {
            value = "0";
            error = true;
        }
        break;
    }
    default:
        break;
    }
    if (!(error && keepValueOnError))
        *item->value = value;
    item->isSelector = selector;
    *item->name = name;
    item->accessFlag = p.available;
    item->lockFlag = p.locked;
    item->accessMode = p.access;
    item->type = p.type;
    item->visibility = p.visibility;
    item->reservedValue = p.commandValue;
    item->representation = p.representation;
    item->intMin = p.intMin;
    item->intMax = p.intMax;
    item->intIncrement = p.increment;
    item->floatMin = p.floatMin;
    item->floatMax = p.floatMax;
    item->floatIncrement = p.floatIncrement;
    item->level = level;
    priv_->features[name] = item;
    priv_->states[name] = read_only(*item);
    return error;
}

void VZCameraRepository::loadCameraInvalidators(const std::string& name,
                                                const vz_feature_parameters_t& p) {
    for (unsigned i = 0; i < p.invalidatorCount; ++i) {
        char text[512] = "";
        if (camera_->GetFeatureInvalidator(name.c_str(), i, text) != 0)
            continue;
        std::string feature = text;
        // The key has to equal a feature's own name for getInvalidatedNodes to find it, so the
        // first "Reg" is cut out: "WidthReg" is stored under "Width".
        if (const auto at = feature.find("Reg"); at != std::string::npos)
            feature.erase(at, 3);
        priv_->invalidators[feature].push_back(name);
    }
}

void VZCameraRepository::loadCameraSelectors(const std::string& selected,
                                             const std::string& selector) {
    priv_->selectors[selector].push_back(selected);
}

// Loading marks an enumeration as a selector by its name alone. The mark is taken back here if no
// feature followed in its group; one selected feature is enough to keep it.
void VZCameraRepository::removeOneItemSelectors() {
    for (auto& [name, item] : priv_->features)
        if (item->isSelector && getSelectorNodes(name)->empty())
            item->isSelector = false;
}

FeatureItem* VZCameraRepository::getFeatureItem(std::string name) {
    const auto it = priv_->features.find(name);
    return it != priv_->features.end() ? it->second : nullptr;
}

// Returns a list shared with getSelectorNodes, so the next call of either overwrites it. An
// unknown name gives an empty list, not null.
FeatureItemList* VZCameraRepository::getInvalidatedNodes(std::string name) {
    priv_->result.clear();
    if (const auto it = priv_->invalidators.find(name); it != priv_->invalidators.end())
        for (const auto& n : it->second)
            priv_->result.push_back(getFeatureItem(n));
    return &priv_->result;
}

FeatureItemList* VZCameraRepository::getSelectorNodes(std::string name) {
    priv_->result.clear();
    if (const auto it = priv_->selectors.find(name); it != priv_->selectors.end())
        for (const auto& n : it->second)
            priv_->result.push_back(getFeatureItem(n));
    return &priv_->result;
}

// These lists are built by a load only. A refresh may change an item's visibility but does not
// move it to another list.
FeatureItemList* VZCameraRepository::getBeginnerFeatures() {
    return &priv_->beginner;
}
FeatureItemList* VZCameraRepository::getExpertFeatures() {
    return &priv_->expert;
}
FeatureItemList* VZCameraRepository::getGuruFeatures() {
    return &priv_->guru;
}
std::map<std::string, bool>* VZCameraRepository::getMapOfStates() {
    return &priv_->states;
}

std::int32_t VZCameraRepository::refreshRepository() {
    return on_load_thread([&] { return refreshRepositoryThread(); });
}

std::int32_t VZCameraRepository::refreshRepositoryThread() {
    if (camera_ == nullptr || camera_->IsConnected() == 0)
        return kNotConnected;
    if (camera_->GetFeatureList(featureList_, featureCount_) != 0)
        return kListFailed;
    HeartbeatHold heartbeat(camera_);
    for (std::uint32_t i = 0; i < featureCount_; ++i) {
        const std::string name(featureList_[i].name,
                               strnlen(featureList_[i].name, sizeof featureList_[i].name));
        vz_feature_parameters_t params{};
        if (camera_->GetFeatureParams(name.c_str(), &params) != 0)
            continue;
        // A feature that was not there at the last load is skipped, since only a load creates
        // items.
        if (FeatureItem* item = getFeatureItem(name))
            refreshFeatureState(name, params, item);
    }
    return 0;
}

// Renews access, type and visibility but leaves the value, limits and entries alone; updateFeature
// reads those.
void VZCameraRepository::refreshFeatureState(const std::string& name,
                                             const vz_feature_parameters_t& p, FeatureItem* item) {
    item->accessFlag = p.available;
    item->lockFlag = p.locked;
    item->accessMode = p.access;
    item->type = p.type;
    item->visibility = p.visibility;
    priv_->features[name] = item;
    priv_->states[name] = read_only(*item);
}

bool VZCameraRepository::updateFeature(FeatureItem* item) {
    if (item == nullptr || camera_ == nullptr)
        return false;
    vz_feature_parameters_t params{};
    if (camera_->GetFeatureParams(item->name->c_str(), &params) != 0)
        return false;
    // With true as the last argument a failed read keeps the former value while the limits and
    // access state are still renewed. The level is handed back from the item so that it stays as
    // loaded.
    return !loadCameraFeatures(*item->name, item->level, params, item, true);
}

void VZCameraRepository::clearRepository() {
    if (!loaded_)
        return;
    // The items are freed through this map only; the lists cleared below hold the same pointers
    // and must not delete them again.
    for (auto& [name, item] : priv_->features)
        delete_item(item);
    priv_->features.clear();
    priv_->selectors.clear();
    priv_->invalidators.clear();
    priv_->result.clear();
    priv_->beginner.clear();
    priv_->expert.clear();
    priv_->guru.clear();
    priv_->states.clear();
    loaded_ = false;
}
