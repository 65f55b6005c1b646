// The census of live GL objects on a real context: it sees what is alive and nothing that was
// deleted, also after so many names that they have climbed past the first few thousand.
#include "GLTestContext.h"
#include "headless/GLObjectCensus.h"

#include <vector>

namespace vrk::headless {
namespace {

class GLObjectCensusTest : public testing::GLTest {};

TEST_F(GLObjectCensusTest, CountsLiveObjectsOfEachKindAndNothingDeleted) {
    const GLObjectCensus empty = GLObjectCensus::Take();
    GLuint texture = 0, framebuffer = 0, buffer = 0, vertexArray = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);  // a name becomes an object when first bound
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glGenVertexArrays(1, &vertexArray);
    glBindVertexArray(vertexArray);
    const GLuint program = glCreateProgram();
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindVertexArray(0);

    const GLObjectCensus live = GLObjectCensus::Take();
    EXPECT_EQ(live.GrowthSince(empty), "textures +1, framebuffers +1, buffers +1, programs +1, vertex arrays +1");
    EXPECT_EQ(live.Total(), empty.Total() + 5);

    glDeleteTextures(1, &texture);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteBuffers(1, &buffer);
    glDeleteVertexArrays(1, &vertexArray);
    glDeleteProgram(program);
    EXPECT_EQ(GLObjectCensus::Take(), empty);
}

TEST_F(GLObjectCensusTest, FindsAnObjectWhoseNameIsPastTheFirstThousands) {
    // Many textures made and freed push the driver's names up, as a long run does.
    std::vector<GLuint> names(3 * GLObjectCensus::kHighestName);
    glGenTextures(GLsizei(names.size()), names.data());
    for (GLuint n : names) glBindTexture(GL_TEXTURE_2D, n);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(GLsizei(names.size()) - 1, names.data());  // the last one stays alive
    const GLObjectCensus census = GLObjectCensus::Take();
    EXPECT_EQ(census.textures, std::vector<GLuint>{names.back()});
    glDeleteTextures(1, &names.back());
    EXPECT_GT(names.back(), GLObjectCensus::kHighestName);
}

}  // namespace
}  // namespace vrk::headless
