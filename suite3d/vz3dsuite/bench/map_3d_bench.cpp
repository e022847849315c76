// The 3D map view's work on the display's GL (run it on an X display, e.g. under Xvfb with
// Mesa): geometry build and normals in ms, the display list compiled from the primitives beside
// a vertex buffer filled from the same vertices, and one lit solid frame while turning (list
// call beside glDrawArrays). Prints the ratios (reference / ours, above 1: ours is faster) and
// the memory per vertex of the geometry, the list and the buffer.
#define GL_GLEXT_PROTOTYPES 1
#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/glcanvas.h>
#include <wx/init.h>

#include "orv3d/client/range_map.h"
#include "ratio_reporter.h"
#include "vz3dsuite/range_map_3d_geometry.h"
#include "vz3dsuite/range_map_3d_gl.h"

namespace {

using vz3dsuite::MapGeometry;
using vz3dsuite::MapPrimitive;

// Measures a cached scene per row count in two forms, a display list and an interleaved vertex
// buffer, both drawn through the same frame setup. main makes the window and GL context, runs the
// memory comparison, then the registered benchmarks, whose times RatioReporter pairs by name. The
// GL calls need the context made current in main, and they share its state, so a benchmark that
// changes arrays or bindings affects those after it. canvas is also read for the viewport size.
wxGLCanvas* canvas = nullptr;
wxGLContext* context = nullptr;

// A wavy surface of `rows` rows of `points` points (the proportions of a 2048 x 800 scan).
orv3d::RangeMap MakeScan(int rows, int points) {
    orv3d::RangeMap map(points, rows);
    for (int r = 0; r < rows; ++r) {
        auto p = map.get_new_profile();
        // Heights run from 50 to about 59.4 (50 + 10 * 16 / 17), so no point is zero; r = 1, i = 2
        // gives 17 % 17 = 0 and height 50.
        for (int i = 0; i < points; ++i)
            p.values()[i] = 50.0f + 10.0f * static_cast<float>((i * 7 + r * 3) % 17) / 17.0f;
    }
    return map;
}

struct Scene {
    orv3d::RangeMap map;
    MapGeometry geometry;
    std::vector<MapPrimitive> primitives;
    // Multiplying before dividing keeps the proportions in integers: 200 rows give 512 points and
    // 400 give 1024, where 2048 / 800 first would truncate to 2. The map is declared first, so it
    // is complete before the body builds from it.
    explicit Scene(int rows) : map(MakeScan(rows, rows * 2048 / 800)) {
        vz3dsuite::BuildMapGeometry(map, 1, 1, 1, geometry);
        vz3dsuite::ComputeNormals(geometry, 1);
        vz3dsuite::CollectPrimitives(geometry, 2, primitives);
    }
};

// Builds the scene on the first request for a row count and keeps it until the program ends, so
// the benchmarks share one input and its construction stays outside their timed loops.
Scene& Data(int rows) {
    static std::map<int, std::unique_ptr<Scene>> scenes;
    auto& s = scenes[rows];
    if (!s)
        s = std::make_unique<Scene>(rows);
    return *s;
}

// Position, colour and normal of each vertex of each triangle, then the single points.
struct Interleaved {
    std::vector<float> data;
    // Both count vertices, not shapes, as glDrawArrays expects: two triangles make triangles 6.
    // Each vertex takes nine floats in data.
    GLsizei triangles = 0, points = 0;
};
Interleaved Expand(const Scene& s) {
    Interleaved out;
    const auto put = [&out](const vz3dsuite::Vec3& a) {
        out.data.insert(out.data.end(), {a.x, a.y, a.z});
    };
    const MapGeometry& g = s.geometry;
    for (const MapPrimitive& p : s.primitives) {
        if (!p.polygon)
            continue;
        // A polygon primitive names its last corner: vertex 7 stands for 5, 6 and 7. The index
        // must be at least 2, because the subtraction is unsigned.
        for (uint32_t k = p.vertex - 2; k <= p.vertex; ++k) {
            put(g.vertices[k]);
            put(g.colors[k]);
            // All three corners take the last corner's normal, so the normal is constant across
            // the triangle, while colours stay per corner.
            put(g.normals[p.vertex]);
        }
        out.triangles += 3;
    }
    // A second pass puts the points behind all triangles, so each kind is one contiguous range and
    // the points start at vertex index out.triangles.
    for (const MapPrimitive& p : s.primitives) {
        if (p.polygon)
            continue;
        put(g.vertices[p.vertex]);
        put(g.colors[p.vertex]);
        put(g.normals[p.vertex]);
        ++out.points;
    }
    return out;
}

// Scans the status file word by word for the process's resident size in KiB, 0 when it is not
// found. The figure covers the whole process, so only differences between two readings are
// meaningful.
long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        long value = 0;
        if (key == "VmRSS:" && status >> value)
            return value;
    }
    return 0;
}

// The view's projection and front-face lighting, the object turned by `angle` degrees.
void SetUpFrame(const MapGeometry& g, float angle) {
    const wxSize size = canvas->GetClientSize();
    glViewport(0, 0, size.x, size.y);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, static_cast<double>(size.x) / size.y, 0.1, 10000.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // The last component 0 makes this a directional light. It is set while the modelview matrix is
    // the identity, so it stays fixed to the viewer as the object turns.
    const GLfloat position[] = {0, 0, 1, 0};
    glLightfv(GL_LIGHT0, GL_POSITION, position);
    // Chosen before colour tracking is enabled, so that vertex colours drive only the front
    // diffuse material and leave the ambient one alone.
    glColorMaterial(GL_FRONT, GL_DIFFUSE);
    glEnable(GL_COLOR_MATERIAL);
    glEnable(GL_NORMALIZE);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    // Vertices meet these transforms in reverse order: the centre moves to the origin, the object
    // turns about its own z axis, tilts by 30 degrees and is then placed at the viewing distance.
    glTranslatef(0, 0, vz3dsuite::FitDistance(g.radius, size.x, size.y));
    glRotatef(-30, 1, 0, 0);
    glRotatef(angle, 0, 0, 1);
    glTranslatef(-g.centre.x, -g.centre.y, -g.centre.z);
}

void Geometry(benchmark::State& state) {
    Scene& s = Data(static_cast<int>(state.range(0)));
    MapGeometry g;
    for (auto _ : state) {
        vz3dsuite::BuildMapGeometry(s.map, 1, 1, 1, g);
        benchmark::DoNotOptimize(g.vertices.data());
    }
    state.counters["vertices"] = static_cast<double>(g.vertices.size());
}

void Normals(benchmark::State& state) {
    Scene& s = Data(static_cast<int>(state.range(0)));
    // A copy, so that recomputing normals leaves the cached scene untouched.
    MapGeometry g = s.geometry;
    for (auto _ : state) {
        vz3dsuite::ComputeNormals(g, 1);
        benchmark::DoNotOptimize(g.normals.data());
    }
}

void Ours_Compile(benchmark::State& state) {
    Scene& s = Data(static_cast<int>(state.range(0)));
    unsigned list = 0;
    for (auto _ : state) {
        // Each pass hands the previous list back, starting from 0, and the last one returned is
        // deleted after the loop.
        list = vz3dsuite::CompileMapList(s.geometry, s.primitives, 2, true, list);
        // Waits until GL has finished, so that queued work is counted in this iteration.
        glFinish();
    }
    glDeleteLists(list, 1);
}

void Vbo_Compile(benchmark::State& state) {
    Scene& s = Data(static_cast<int>(state.range(0)));
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    for (auto _ : state) {
        // Expansion belongs to the timed work, since compiling the list also starts from the
        // geometry and primitives.
        const Interleaved v = Expand(s);
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.data.size() * sizeof(float)),
                     v.data.data(), GL_STATIC_DRAW);
        glFinish();
    }
    glDeleteBuffers(1, &buffer);
}

void Ours_Frame(benchmark::State& state) {
    Scene& s = Data(static_cast<int>(state.range(0)));
    const unsigned list = vz3dsuite::CompileMapList(s.geometry, s.primitives, 2, true, 0);
    float angle = 0;
    for (auto _ : state) {
        // The angle grows by one degree per frame. Buffers are not swapped, so waiting for the
        // display's refresh does not enter the time.
        SetUpFrame(s.geometry, angle += 1.0f);
        glCallList(list);
        glFinish();
    }
    glDeleteLists(list, 1);
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void Vbo_Frame(benchmark::State& state) {
    Scene& s = Data(static_cast<int>(state.range(0)));
    const Interleaved v = Expand(s);
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.data.size() * sizeof(float)),
                 v.data.data(), GL_STATIC_DRAW);
    // 36 bytes per vertex: position at byte 0, colour at 12 and normal at 24.
    const GLsizei stride = 9 * sizeof(float);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    // With a buffer bound to GL_ARRAY_BUFFER, the pointer arguments are byte offsets into it, so
    // null means its start. The binding must precede these three calls.
    glVertexPointer(3, GL_FLOAT, stride, nullptr);
    glColorPointer(3, GL_FLOAT, stride, reinterpret_cast<void*>(3 * sizeof(float)));
    glNormalPointer(GL_FLOAT, stride, reinterpret_cast<void*>(6 * sizeof(float)));
    float angle = 0;
    for (auto _ : state) {
        SetUpFrame(s.geometry, angle += 1.0f);
        glDrawArrays(GL_TRIANGLES, 0, v.triangles);
        glDrawArrays(GL_POINTS, v.triangles, v.points);
        glFinish();
    }
    // Array state belongs to the shared context, so it is put back before the buffer goes and
    // another benchmark runs.
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDeleteBuffers(1, &buffer);
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// The argument is the row count and becomes part of the reported name, as in "Ours_Compile/200",
// which main relies on for its pairs.
BENCHMARK(Geometry)->Arg(200)->Arg(400)->Unit(benchmark::kMillisecond);
BENCHMARK(Normals)->Arg(200)->Arg(400)->Unit(benchmark::kMillisecond);
BENCHMARK(Ours_Compile)->Arg(200)->Arg(400)->Unit(benchmark::kMillisecond);
BENCHMARK(Vbo_Compile)->Arg(200)->Arg(400)->Unit(benchmark::kMillisecond);
BENCHMARK(Ours_Frame)->Arg(200)->Arg(400)->Unit(benchmark::kMillisecond);
BENCHMARK(Vbo_Frame)->Arg(200)->Arg(400)->Unit(benchmark::kMillisecond);

// Resident memory each way of holding the scene adds, per vertex of the geometry.
void PrintMemory(int rows) {
    Scene& s = Data(rows);
    const MapGeometry& g = s.geometry;
    const double vertices = static_cast<double>(g.vertices.size());
    // Counts capacity rather than size, so memory reserved but unused is included.
    const double geometry =
        static_cast<double>((g.vertices.capacity() + g.colors.capacity() + g.normals.capacity()) *
                                sizeof(vz3dsuite::Vec3) +
                            g.runPositions.capacity() * sizeof(int32_t));
    // Read after the scene exists, so that building it is not charged to the list.
    const long beforeList = ResidentKiB();
    const unsigned list = vz3dsuite::CompileMapList(s.geometry, s.primitives, 2, true, 0);
    glFinish();
    const long listKiB = ResidentKiB() - beforeList;
    const long beforeBuffer = ResidentKiB();
    GLuint buffer = 0;
    {
        // The block frees the expanded CPU copy before the second reading, leaving the buffer's
        // own cost as the aim of the difference.
        const Interleaved v = Expand(s);
        glGenBuffers(1, &buffer);
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.data.size() * sizeof(float)),
                     v.data.data(), GL_STATIC_DRAW);
        glFinish();
    }
    const long bufferKiB = ResidentKiB() - beforeBuffer;
    // KiB become bytes per geometry vertex: growth of 1000 KiB over 102400 vertices would print
    // 10.
    std::printf("rows %4d: %.0f vertices; bytes per vertex: geometry %.0f, display list %.0f, "
                "vertex buffer %.0f\n",
                rows, vertices, geometry / vertices, listKiB * 1024.0 / vertices,
                bufferKiB * 1024.0 / vertices);
    // Both are deleted only after the last reading; freeing the list earlier could let the buffer
    // reuse its pages and seem smaller.
    glDeleteBuffers(1, &buffer);
    glDeleteLists(list, 1);
}

class BenchApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    wxApp::SetInstance(new BenchApp);
    // The toolkit sees just the program name, so benchmark flags never reach its own command-line
    // handling.
    int wxArgc = 1;
    char* wxArgv[] = {argv[0], nullptr};
    if (!wxEntryStart(wxArgc, wxArgv) || !wxTheApp->CallOnInit()) {
        std::fprintf(stderr, "no display for GL\n");
        return 1;
    }
    auto* frame =
        new wxFrame(nullptr, wxID_ANY, "3D map view", wxDefaultPosition, wxSize(640, 480));
    const int attributes[] = {WX_GL_RGBA, WX_GL_DOUBLEBUFFER, WX_GL_DEPTH_SIZE, 16, 0};
    canvas = new wxGLCanvas(frame, wxID_ANY, attributes, wxDefaultPosition, wxSize(640, 480));
    frame->Show();
    // No main loop runs here, so these idle rounds let the toolkit process the shown window before
    // the context is made current on its canvas.
    for (int i = 0; i < 50; ++i)
        wxTheApp->ProcessIdle();
    context = new wxGLContext(canvas);
    if (!canvas->SetCurrent(*context)) {
        std::fprintf(stderr, "no GL context\n");
        return 1;
    }
    std::printf("GL: %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    // Runs before the benchmarks, whose allocations would otherwise blur the resident-size
    // differences.
    PrintMemory(200);
    std::vector<vz3dsuite_bench::RatioPair> pairs;
    for (const char* rows : {"200", "400"}) {
        // The names must match the registered ones including the argument; RatioReporter skips a
        // pair when either name has no result.
        pairs.push_back({std::string("compile, rows ") + rows, std::string("Ours_Compile/") + rows,
                         std::string("Vbo_Compile/") + rows, "VBO"});
        pairs.push_back({std::string("frame, rows ") + rows, std::string("Ours_Frame/") + rows,
                         std::string("Vbo_Frame/") + rows, "VBO"});
    }
    vz3dsuite_bench::RatioReporter reporter(pairs);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The context goes first, while the canvas it was made for still exists.
    delete context;
    frame->Destroy();
    wxEntryCleanup();
    return 0;
}
