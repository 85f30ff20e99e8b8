/*
 * Builds an OpenGL shader program from source stages. Each stage is compiled in order and kept in
 * a list; the first compile failure deletes every shader made so far and returns that stage's info
 * log. Otherwise all stages are attached and linked, and the shaders are deleted right after. A
 * failed link also deletes the program and returns its log, leaving `compiled` true.
 */
#include "platform/gl_shader.h"

#include <glad/gl.h>

#include <vector>

namespace {

// Serves both shaders and programs through the matching length and log functions; the reported
// length counts the terminating NUL, so 1 or less means no log, and the text is cut at the first
// NUL.
template <typename GetLength, typename GetLog>
std::string infoLog(GLuint object, GetLength getLength, GetLog getLog) {
    GLint length = 0;
    getLength(object, GL_INFO_LOG_LENGTH, &length);
    if (length <= 1) return {};
    std::string log(static_cast<size_t>(length), '\0');
    getLog(object, length, nullptr, log.data());
    log.resize(log.find('\0') == std::string::npos ? log.size() : log.find('\0'));
    return log;
}

}  // namespace

ShaderProgram buildShaderProgram(std::initializer_list<ShaderStage> stages) {
    ShaderProgram result;
    std::vector<GLuint> shaders;
    const auto dropShaders = [&] {
        for (GLuint shader : shaders) glDeleteShader(shader);
    };
    for (const ShaderStage& stage : stages) {
        const GLuint shader = glCreateShader(stage.type);
        glShaderSource(shader, 1, &stage.source, nullptr);
        glCompileShader(shader);
        shaders.push_back(shader);
        GLint ok = GL_FALSE;
        glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
        if (ok != GL_TRUE) {
            result.compiled = false;
            result.log = infoLog(shader, glGetShaderiv, glGetShaderInfoLog);
            dropShaders();
            return result;
        }
    }
    const GLuint program = glCreateProgram();
    for (GLuint shader : shaders) glAttachShader(program, shader);
    glLinkProgram(program);
    // Deleting attached shaders only marks them; OpenGL frees them along with the program.
    dropShaders();
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
        result.log = infoLog(program, glGetProgramiv, glGetProgramInfoLog);
        glDeleteProgram(program);
        return result;
    }
    result.program = program;
    return result;
}
