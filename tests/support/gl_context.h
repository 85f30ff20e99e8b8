// One invisible GLFW window with an OpenGL 3.3 core context per test program.
// glContextReady() makes it on first use and keeps it current until the program ends; the
// window system is not shut down, so the driver's libraries stay loaded for the leak report.
#pragma once
#include <glad/gl.h>
// glad first: GLFW must not pull in the system GL header.
#include <GLFW/glfw3.h>

#include <cstdio>
#include <cstdlib>

namespace testsupport {

inline bool glContextReady() {
    static GLFWwindow* window = [] {
        glfwSetErrorCallback([](int code, const char* text) { std::fprintf(stderr, "glfw error %d: %s\n", code, text); });
        if (!glfwInit()) return static_cast<GLFWwindow*>(nullptr);
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
        glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
        glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
        GLFWwindow* made = glfwCreateWindow(64, 64, "test", nullptr, nullptr);
        if (made == nullptr) return made;
        glfwMakeContextCurrent(made);
        if (gladLoadGL(glfwGetProcAddress) == 0) {
            glfwDestroyWindow(made);
            return static_cast<GLFWwindow*>(nullptr);
        }
        return made;
    }();
    return window != nullptr;
}

// Every error flag OpenGL has raised since the last call, or 0.
inline unsigned glErrors() {
    unsigned first = 0;
    for (int i = 0; i < 16; ++i) {
        const GLenum error = glGetError();
        if (error == GL_NO_ERROR) break;
        if (first == 0) first = error;
    }
    return first;
}

}  // namespace testsupport
