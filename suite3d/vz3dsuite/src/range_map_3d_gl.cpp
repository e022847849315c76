// The display list compiled from the map's primitives.
#include "vz3dsuite/range_map_3d_gl.h"

#include <GL/gl.h>

namespace vz3dsuite {

namespace {

// Compiles the map's vertices into one OpenGL display list, which needs a current context. Mode 0
// draws points only; the other modes draw a triangle for each primitive marked as a polygon and a
// point for the rest. Colours are recorded only when asked for, so otherwise the caller sets one
// before replaying. The previous list is deleted first, so the caller must keep the returned id
// instead.
void Colour(const Vec3& c) {
    glColor3f(c.x, c.y, c.z);
}
void Vertex(const Vec3& p) {
    glVertex3f(p.x, p.y, p.z);
}

} // namespace

unsigned CompileMapList(const MapGeometry& g, const std::vector<MapPrimitive>& primitives,
                        int32_t renderMode, bool coloured, unsigned previous) {
    if (previous != 0)
        glDeleteLists(previous, 1);
    const unsigned list = glGenLists(1);
    glNewList(list, GL_COMPILE);
    if (renderMode == 0) {
        glBegin(GL_POINTS);
        for (const MapPrimitive& p : primitives) {
            if (coloured)
                Colour(g.colors[p.vertex]);
            Vertex(g.vertices[p.vertex]);
        }
        glEnd();
    } else {
        glShadeModel(GL_SMOOTH);
        for (const MapPrimitive& p : primitives) {
            if (!p.polygon) {
                glBegin(GL_POINTS);
                if (coloured)
                    Colour(g.colors[p.vertex]);
                Vertex(g.vertices[p.vertex]);
                glEnd();
                continue;
            }
            glBegin(GL_POLYGON);
            const Vec3& n = g.normals[p.vertex];
            glNormal3f(n.x, n.y, n.z);
            // Only run positions of 2 or more are marked as polygons, so the subtraction cannot
            // wrap: vertex 7 draws 5, 6 and 7.
            for (uint32_t k = p.vertex - 2; k <= p.vertex; ++k) {
                if (coloured)
                    Colour(g.colors[k]);
                Vertex(g.vertices[k]);
            }
            glEnd();
        }
    }
    glEndList();
    return list;
}

} // namespace vz3dsuite
