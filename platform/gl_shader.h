// Shader programs: compiles each stage, links them and checks both steps. The caller prints
// the log under its own prefix.
#pragma once
#include <initializer_list>
#include <string>

struct ShaderStage {
    unsigned type;  // GL_VERTEX_SHADER, GL_GEOMETRY_SHADER, GL_FRAGMENT_SHADER
    const char* source;
};

struct ShaderProgram {
    unsigned program = 0;  // 0 when a stage did not compile or the program did not link
    bool compiled = true;  // false: a stage failed (log is its info log); else a link failure
    std::string log;       // the failing step's info log, empty on success
};

// Needs a current OpenGL context. Stops at the first stage that does not compile; nothing is
// left behind on failure.
ShaderProgram buildShaderProgram(std::initializer_list<ShaderStage> stages);
