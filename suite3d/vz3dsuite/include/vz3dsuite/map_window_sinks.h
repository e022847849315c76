#pragma once
// What the main frame hands its secondary windows while grabbing: a map window takes the newest
// map, a frame window the newest line-scan frame, a 3D window the factors and then its map. A
// window offers what it takes by deriving from these.
//
// GUI thread only.
namespace orv3d {
class Frame;
class RangeMap;
} // namespace orv3d

namespace vz3dsuite {

class RangeMapSink {
public:
    virtual ~RangeMapSink() = default;
    virtual void SetRangeMap(const orv3d::RangeMap& map) = 0;
};

class FrameSink {
public:
    virtual ~FrameSink() = default;
    virtual void SetFrame(const orv3d::Frame& frame, bool refresh) = 0;
};

class FactorsSink {
public:
    virtual ~FactorsSink() = default;
    virtual void SetFactors(float u, float v, float g) = 0;
};

} // namespace vz3dsuite
