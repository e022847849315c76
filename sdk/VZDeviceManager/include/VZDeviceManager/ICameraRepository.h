// The feature repository interface and its items.
//
// Threads: one caller at a time. Ownership: items, lists and the map are the repository's and
// stay valid until clearRepository or its destruction; the list of getInvalidatedNodes and
// getSelectorNodes is overwritten by the next call of either.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <string>

struct FeatureItem {
    std::string* name = nullptr;
    std::string* toolTip = nullptr;
    std::string* value = nullptr;
    std::uint8_t accessFlag = 0;
    std::uint16_t accessMode = 0;
    std::uint8_t lockFlag = 0;
    std::uint8_t type = 0;
    std::uint8_t visibility = 0;
    std::uint8_t level = 0;
    std::uint32_t reservedValue = 0;
    std::uint16_t representation = 0;
    bool isSelector = false;
    bool isSelected = false;
    std::int64_t intMin = 0;
    std::int64_t intMax = 0;
    std::uint32_t intIncrement = 0;
    double floatMin = 0;
    double floatMax = 0;
    double floatIncrement = 0;
    std::list<std::string>* entries = nullptr;
};

using FeatureItemList = std::list<FeatureItem*>;

class ICameraRepository {
public:
    virtual std::int32_t loadRepository() = 0;
    virtual void clearRepository() = 0;
    virtual std::int32_t refreshRepository() = 0;
    virtual FeatureItem* getFeatureItem(std::string name) = 0;
    virtual bool updateFeature(FeatureItem* item) = 0;
    virtual FeatureItemList* getInvalidatedNodes(std::string name) = 0;
    virtual FeatureItemList* getSelectorNodes(std::string name) = 0;
    virtual FeatureItemList* getBeginnerFeatures() = 0;
    virtual FeatureItemList* getExpertFeatures() = 0;
    virtual FeatureItemList* getGuruFeatures() = 0;
    virtual std::map<std::string, bool>* getMapOfStates() = 0;

protected:
    ~ICameraRepository() = default;
};
