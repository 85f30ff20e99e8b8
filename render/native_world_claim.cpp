// Matching the game's triangles to level polygons, the frame's extra triangles, and the draws.
#include <glad/gl.h>

#include <algorithm>
#include <cstdio>

#include "render/native_world.h"

i32 NativeWorld::lookupTriangle(const u64 (&keys)[3], bool semiTransparent, u32 picture, u32 passToken) {
    // triangleKey sorts its keys, so the order of the game triangle's corners does not affect the
    // lookup.
    const auto [begin, end] = triangleKeys.equal_range(triangleKey(keys[0], keys[1], keys[2]));
    const std::size_t candidates = static_cast<std::size_t>(std::distance(begin, end));
    if (logging) {
        ++lookups;
        if (candidates == 0) ++lookupsWithoutCandidate;
        if (candidates > 1) ++lookupsWithSeveral;
        if (semiTransparent) ++semiTransparentLookups;
    }
    // Semi-transparent game triangles and triangles with no candidate are never claimed. The
    // logging counters above still record them.
    if (semiTransparent || candidates == 0) return -1;
    i32 chosen = -1;
    i32 firstWithToken = -1;
    // The first opaque candidate whose token is not this pass's token wins. If every opaque
    // candidate already has the token, the first of them is reused. For example, with coincident
    // polygons A and B, three lookups return A, then B, then A.
    for (auto it = begin; it != end; ++it) {
        const i32 id = it->second;
        if (seeThrough[static_cast<std::size_t>(id)]) continue;
        if (passTokens[static_cast<std::size_t>(id)] != passToken) {
            chosen = id;
            break;
        }
        if (firstWithToken < 0) firstWithToken = id;
    }
    if (chosen < 0) chosen = firstWithToken;
    if (chosen < 0) return -1;
    // Every opaque candidate is stamped with this picture, not only the chosen one, so commitFrame
    // does not add coincident polygons as extra triangles.
    for (auto it = begin; it != end; ++it)
        if (!seeThrough[static_cast<std::size_t>(it->second)]) lastDrawn[static_cast<std::size_t>(it->second)] = picture;
    passTokens[static_cast<std::size_t>(chosen)] = passToken;
    return chosen;
}

void NativeWorld::commitFrame(u32 picture, bool commit, const float (&camera)[3], float farDistance) {
    // Cleared first so that a frame that is not committed draws no stale extra triangles.
    extraIndexCount = 0;
    if (program == 0 || triangleCount == 0 || !commit) return;
    std::vector<u8> seen(sectionCount, 0);
    for (std::size_t id = 0; id < lastDrawn.size(); ++id) {
        const u32 drawn = lastDrawn[id];
        // lastDrawn starts at 0, so 0 means never drawn. A section counts as seen if one of its
        // polygons was drawn in this picture or the one before; for picture 10, that is 9 or 10.
        if (drawn != 0 && (drawn == picture || drawn + 1 == picture)) seen[sections[id]] = 1;
    }
    // Squared distances are compared, so no square root is needed.
    const double limit = static_cast<double>(farDistance) * farDistance;
    for (u32 s = 0; s < sectionCount; ++s) {
        if (seen[s]) continue;
        double sum = 0.0;
        for (int a = 0; a < 3; ++a) {
            // The distance along each axis is zero inside the box's span. For example, a box
            // spanning 100 to 200 with the camera at 250 gives 50.
            const double d = std::max({static_cast<double>(sectionBoxes[s][a]) - camera[a], 0.0,
                                       static_cast<double>(camera[a]) - sectionBoxes[s][3 + a]});
            sum += d * d;
        }
        if (sum < limit) seen[s] = 1;
    }
    std::vector<u32> indices;
    for (std::size_t id = 0; id < lastDrawn.size(); ++id) {
        // Extras are the polygons of seen sections that were not drawn in this picture. The mesh
        // holds three vertices per triangle, so triangle t uses vertices 3t to 3t+2 without an
        // index table.
        if (lastDrawn[id] == picture || !seen[sections[id]]) continue;
        for (u32 j = 0; j < triangleCounts[id]; ++j)
            for (u32 k = 0; k < 3; ++k) indices.push_back(3 * (firstTriangles[id] + j) + k);
    }
    extraIndexCount = static_cast<u32>(indices.size());
    if (logging) {
        std::printf("[nw] commit frame %u: %zu game triangles looked up (%zu not in the level, %zu with several "
                    "polygons, %zu see-through), %zu extra triangles\n",
                    picture, static_cast<std::size_t>(lookups), static_cast<std::size_t>(lookupsWithoutCandidate),
                    static_cast<std::size_t>(lookupsWithSeveral), static_cast<std::size_t>(semiTransparentLookups),
                    indices.size() / 3);
        lookups = lookupsWithoutCandidate = lookupsWithSeveral = semiTransparentLookups = 0;
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glBindVertexArray(0);
    // The upload goes through the GL_ARRAY_BUFFER target with vertexArray unbound. bindDrawState
    // later binds this buffer as the element buffer.
    glBindBuffer(GL_ARRAY_BUFFER, extraIndexBuffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(u32)), indices.data(),
                 GL_DYNAMIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

// Leaves the program, vertexArray and the given element buffer bound for the caller's
// glDrawElements. Pages go on texture unit 3, the unit build used.
void NativeWorld::bindDrawState(const WorldCamera& camera, float squeeze, unsigned indexBuffer) {
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glUseProgram(program);
    glUniformMatrix3fv(uRot, 1, GL_TRUE, camera.rotation);
    glUniform3fv(uCam, 1, camera.position);
    glUniform1f(uH, camera.projectionDistance);
    glUniform1f(uWiden, squeeze);
    glUniform2f(uOfs, camera.screenOffsetX, camera.screenOffsetY);
    // Undoes the division by 400 that emitWorldVertex applied to positions.
    glUniform1f(uWorld, 400.0f);
    glUniform1f(uMinZ, minDepth);
    glUniform1f(uMaxZ, farLimit);
    // 0 turns off the geometry shader's facing test.
    glUniform1i(uCull, 0);
    glActiveTexture(GL_TEXTURE3);
    glBindTexture(GL_TEXTURE_2D, pageTexture);
    glUniform1i(uPages, 3);
    glBindVertexArray(vertexArray);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
}

void NativeWorld::drawExtraTriangles(const WorldCamera& camera, float squeeze) {
    // A ZT2_NWPART value of 1 suppresses this draw. A value of 2 suppresses the claimed polygons.
    if (partOnly == 1) return;
    // Set before the early return. The extras are cut at the camera's far distance, while
    // drawClaimedPolygons resets this to 1e9.
    farLimit = camera.farDistance;
    if (program == 0 || triangleCount == 0 || !camera.valid || extraIndexCount == 0) return;
    // Clearing depth makes the extras test only against each other. The depth test is turned off
    // again at the end.
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    bindDrawState(camera, squeeze, extraIndexBuffer);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(extraIndexCount), GL_UNSIGNED_INT, nullptr);
    glBindVertexArray(0);
    glActiveTexture(GL_TEXTURE0);
    glDisable(GL_DEPTH_TEST);
}

void NativeWorld::drawClaimedPolygons(const WorldCamera& camera, const std::vector<i32>& ids, float squeeze) {
    if (partOnly == 2) return;
    farLimit = 1e9f;
    if (program == 0 || triangleCount == 0 || !camera.valid || ids.empty()) return;
    scratchIndices.clear();
    for (i32 id : ids) {
        // Ids from claims against another mesh are skipped.
        if (id < 0 || static_cast<std::size_t>(id) >= firstTriangles.size()) continue;
        for (u32 j = 0; j < triangleCounts[static_cast<std::size_t>(id)]; ++j)
            for (u32 k = 0; k < 3; ++k) scratchIndices.push_back(3 * (firstTriangles[static_cast<std::size_t>(id)] + j) + k);
    }
    // When every id was skipped, nothing is bound or uploaded.
    if (scratchIndices.empty()) return;
    glDisable(GL_DEPTH_TEST);
    bindDrawState(camera, squeeze, claimedIndexBuffer);
    // The indices are uploaded into claimedIndexBuffer on each call, after bindDrawState has bound
    // it as the element buffer.
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(scratchIndices.size() * sizeof(u32)),
                 scratchIndices.data(), GL_STREAM_DRAW);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(scratchIndices.size()), GL_UNSIGNED_INT, nullptr);
    glBindVertexArray(0);
    glActiveTexture(GL_TEXTURE0);
}
