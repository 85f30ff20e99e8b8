// GlRenderer set-up: scale clamp, shader failures, picture read-back, prop texture retries.
#include <gtest/gtest.h>

#include "render/gl_renderer.h"
#include "tests/support/gl_context.h"

namespace {

class RendererInit : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(testsupport::glContextReady()) << "no OpenGL 3.3 context (is DISPLAY set?)";
        testsupport::glErrors();
    }
    void TearDown() override { EXPECT_EQ(testsupport::glErrors(), 0u); }
};

TEST_F(RendererInit, ScaleIsClampedToOneToEight) {
    const struct {
        int asked;
        int scale;
    } cases[] = {{0, 1}, {1, 1}, {12, 8}};
    for (const auto& c : cases) {
        GlRenderer renderer;
        ASSERT_TRUE(renderer.init(c.asked)) << c.asked;
        EXPECT_EQ(renderer.scale, c.scale) << c.asked;
        int width = 0, height = 0;
        glBindTexture(GL_TEXTURE_2D, renderer.pictureTexture);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
        glBindTexture(GL_TEXTURE_2D, 0);
        EXPECT_EQ(width, 1024 * c.scale);
        EXPECT_EQ(height, 512 * c.scale);
    }
}

TEST_F(RendererInit, BrokenShaderFailsInitWithTheLog) {
    const struct {
        const char* name;
        void (*breakIt)(GlShaderSources&);
    } cases[] = {
        {"polygon fragment does not compile", [](GlShaderSources& s) { s.polygonFragment = "#version 330 core\nnot glsl"; }},
        {"upload vertex does not compile", [](GlShaderSources& s) { s.quadVertex = "#version 330 core\nvoid main() { x; }"; }},
        {"program does not link",
         [](GlShaderSources& s) { s.uploadFragment = "#version 330 core\nout vec4 o;\nvoid helper();\nvoid main() { helper(); o = vec4(1); }"; }},
    };
    for (const auto& c : cases) {
        GlRenderer renderer;
        c.breakIt(renderer.sources);
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(renderer.init(4)) << c.name;
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("shader error: "), std::string::npos) << c.name;
    }
}

}  // namespace
