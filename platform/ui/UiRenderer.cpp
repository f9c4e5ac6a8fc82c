/*
 * Draws a Painter's quads with OpenGL ES 3, using one vertex shader and four fragment shaders
 * chosen by batch kind. The first draw call runs init, which builds the programs, buffers and
 * sampler; if that fails, draw returns false from then on. Each frame uploads the painter's
 * vertices in one go, then walks the batches in order, each drawing its own range of a shared
 * index buffer. The GL context must be current for init, draw and release.
 */
#include "platform/ui/UiRenderer.h"

#include "platform/core/Log.h"
#include "platform/ui/Painter.h"
#include "platform/ui/Texture.h"

#include <GLES3/gl3.h>

#include <cstddef>
#include <vector>

namespace ic::ui {

namespace {

// Shared by all four programs, so the locations here must match the attrib calls in init.
// Positions are window pixels with y down, and the last line flips y for GL: on a 1280x720 screen
// (0, 0) becomes (-1, 1) and (640, 360) becomes (0, 0).
const char* kVertexShader = R"(#version 300 es
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec4 aOutline;
layout(location = 4) in vec4 aShape;
layout(location = 5) in vec4 aParams;
uniform vec2 uScreen;
// What is the same at the four corners of a quad is not interpolated: the software rasteriser
// pays for every interpolated value at every pixel.
out vec2 vUv;
out vec4 vColor;
flat out vec4 vOutline;
out vec2 vLocal;     // position from the shape's centre
flat out vec2 vHalf;  // the shape's half size
flat out vec4 vParams;
void main() {
    vUv = aUv;
    vColor = aColor;
    vOutline = aOutline;
    vLocal = aShape.xy;
    vHalf = aShape.zw;
    vParams = aParams;
    gl_Position = vec4(aPos.x / uScreen.x * 2.0 - 1.0, 1.0 - aPos.y / uScreen.y * 2.0, 0.0, 1.0);
}
)";

// Every stage works in full precision: the software rasteriser carries medium precision as
// 16-bit floats and converts at each step, which made these shaders two to three times dearer.

// Shapes: coverage from the signed distance to a rounded box, in pixels, anti-aliased over one
// pixel or blurred over `softness` for shadows; the outline ring is laid over the fill.
const char* kShapeShader = R"(#version 300 es
precision highp float;
in vec4 vColor;
flat in vec4 vOutline;
in vec2 vLocal;
flat in vec2 vHalf;
flat in vec4 vParams;
out vec4 fragColor;
float roundedBox(vec2 p, vec2 halfSize, float r) {
    vec2 q = abs(p) - halfSize + vec2(r);
    return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
}
void main() {
    float d = roundedBox(vLocal, vHalf, vParams.x);
    float soft = max(vParams.z, 1.0);
    float cover = clamp(0.5 - d / soft, 0.0, 1.0);
    if (soft > 1.5) cover = smoothstep(0.0, 1.0, cover);
    float ring = vParams.y > 0.0 ? clamp(0.5 + d + vParams.y, 0.0, 1.0) * vOutline.a : 0.0;
    float a = ring + vColor.a * (1.0 - ring);
    vec3 rgb = (vOutline.rgb * ring + vColor.rgb * vColor.a * (1.0 - ring)) / max(a, 1e-4);
    a *= cover;
    if (a <= 0.002) discard;
    fragColor = vec4(rgb, a);
}
)";

// Images: the texture tinted, clipped to the rounded box.
const char* kImageShader = R"(#version 300 es
precision highp float;
in vec2 vUv;
in vec4 vColor;
in vec2 vLocal;
flat in vec2 vHalf;
flat in vec4 vParams;
uniform sampler2D uTex;
out vec4 fragColor;
float roundedBox(vec2 p, vec2 halfSize, float r) {
    vec2 q = abs(p) - halfSize + vec2(r);
    return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
}
void main() {
    vec4 c = vColor * texture(uTex, vUv);
    c.a *= clamp(0.5 - roundedBox(vLocal, vHalf, vParams.x), 0.0, 1.0);
    if (c.a <= 0.002) discard;
    fragColor = c;
}
)";

// Plain fills: the middles of shapes, where the edge is out of reach.
const char* kPlainShader = R"(#version 300 es
precision highp float;
in vec4 vColor;
out vec4 fragColor;
void main() { fragColor = vColor; }
)";

// Glyphs: the atlas holds coverage.
const char* kGlyphShader = R"(#version 300 es
precision highp float;
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTex;
out vec4 fragColor;
void main() {
    float a = vColor.a * texture(uTex, vUv).r;
    if (a <= 0.002) discard;
    fragColor = vec4(vColor.rgb, a);
}
)";

// Returns 0 on failure, which GL does not use as a shader name, so link can test for it.
GLuint compile(Log& log, GLenum kind, const char* src) {
    GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char buf[1024] = {};
        glGetShaderInfoLog(s, sizeof buf, nullptr, buf);
        log.error("UI shader did not compile: {}", buf);
        glDeleteShader(s);
        return 0;
    }
    return s;
}

}  // namespace

UiRenderer::~UiRenderer() = default;

uint32_t UiRenderer::link(const char* fragment, const char* name) {
    GLuint vs = compile(log_, GL_VERTEX_SHADER, kVertexShader);
    GLuint fs = compile(log_, GL_FRAGMENT_SHADER, fragment);
    // Both shaders are compiled before this test, so one run logs the errors of both.
    if (!vs || !fs) {
        if (vs) glDeleteShader(vs);
        if (fs) glDeleteShader(fs);
        return 0;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    // An attached shader is only marked for deletion, so the program keeps working and the shaders
    // go when it does.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        char buf[1024] = {};
        glGetProgramInfoLog(program, sizeof buf, nullptr, buf);
        log_.error("UI {} shader did not link: {}", name, buf);
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

bool UiRenderer::init() {
    // Set before anything can fail, so a broken shader is logged once and not compiled again each
    // frame.
    tried_ = true;
    // In the order of BatchKind.
    const char* sources[kPrograms] = {kShapeShader, kPlainShader, kImageShader, kGlyphShader};
    const char* names[kPrograms] = {"shape", "plain", "image", "glyph"};
    for (int i = 0; i < kPrograms; ++i) {
        programs_[i].id = link(sources[i], names[i]);
        if (!programs_[i].id) {
            // Deletes the programs linked so far; names that are still 0 are skipped.
            release();
            return false;
        }
        programs_[i].screen = glGetUniformLocation(programs_[i].id, "uScreen");
        // The shape and plain shaders have no uTex, so this is -1 for them and draw skips setting
        // it.
        programs_[i].tex = glGetUniformLocation(programs_[i].id, "uTex");
    }

    glGenVertexArrays(1, &vao_);
    glGenBuffers(1, &vbo_);
    glGenBuffers(1, &ibo_);
    glBindVertexArray(vao_);
    // glVertexAttribPointer records the buffer bound at the time of the call, so vbo_ has to be
    // bound before the attrib calls.
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    auto attrib = [](GLuint loc, GLint n, GLenum type, GLboolean norm, size_t offset) {
        glEnableVertexAttribArray(loc);
        glVertexAttribPointer(loc, n, type, norm, sizeof(UiVertex), reinterpret_cast<const void*>(offset));
    };
    attrib(0, 2, GL_FLOAT, GL_FALSE, offsetof(UiVertex, x));
    attrib(1, 2, GL_FLOAT, GL_FALSE, offsetof(UiVertex, u));
    // Colours are four bytes, normalised on the way in: 255 reaches the shader as 1.0.
    attrib(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, offsetof(UiVertex, rgba));
    attrib(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, offsetof(UiVertex, outline));
    // Reads four floats in a row from lx: the position from the shape's centre, then its half
    // size. UiVertex must keep them adjacent and in that order, and likewise the four from radius.
    attrib(4, 4, GL_FLOAT, GL_FALSE, offsetof(UiVertex, lx));
    attrib(5, 4, GL_FLOAT, GL_FALSE, offsetof(UiVertex, radius));
    // The index buffer binding is part of the vertex array's state, so it is made while vao_ is
    // bound and draw gets it back by binding vao_.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
    glBindVertexArray(0);
    // A bound sampler overrides the texture's own filter settings, so the same texture can be
    // drawn filtered in one batch and unfiltered in another.
    glGenSamplers(1, &unfiltered_);
    glSamplerParameteri(unfiltered_, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glSamplerParameteri(unfiltered_, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glSamplerParameteri(unfiltered_, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(unfiltered_, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    ready_ = true;
    return true;
}

bool UiRenderer::draw(const Painter& painter, int screenWidth, int screenHeight) {
    drawCalls_ = 0;
    if (!tried_) init();
    if (!ready_) return false;
    // Having nothing to draw counts as success; false means the renderer could not be set up.
    if (painter.vertices().empty() || screenWidth <= 0 || screenHeight <= 0) return true;

    auto quads = static_cast<uint32_t>(painter.quadCount());
    // Must come before the index buffer is bound below, or that binding would land in another
    // vertex array.
    glBindVertexArray(vao_);
    if (quads > indexQuads_) {
        // The indices depend only on the quad's number, so they are kept between frames and
        // rebuilt only to grow, at least doubling. A first frame of 300 quads makes room for 1024;
        // a later one of 1500 makes it 2048.
        uint32_t n = std::max<uint32_t>(quads, indexQuads_ * 2);
        n = std::max<uint32_t>(n, 1024);
        std::vector<uint32_t> idx(static_cast<size_t>(n) * 6);
        for (uint32_t q = 0; q < n; ++q) {
            // Four vertices per quad, two triangles sharing a diagonal: quad 2 starts at vertex 8
            // and gives 8, 9, 10 and 8, 10, 11.
            uint32_t b = q * 4;
            uint32_t* o = &idx[static_cast<size_t>(q) * 6];
            o[0] = b, o[1] = b + 1, o[2] = b + 2, o[3] = b, o[4] = b + 2, o[5] = b + 3;
        }
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * sizeof(uint32_t)), idx.data(),
                     GL_STATIC_DRAW);
        indexQuads_ = n;
    }
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(painter.vertices().size() * sizeof(UiVertex)),
                 painter.vertices().data(), GL_STREAM_DRAW);

    // Read before the changes below so that these four switches can be put back at the end. The
    // blend function, viewport and active texture unit stay as set here.
    GLboolean depth = glIsEnabled(GL_DEPTH_TEST), cull = glIsEnabled(GL_CULL_FACE),
              scissor = glIsEnabled(GL_SCISSOR_TEST), blend = glIsEnabled(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    glEnable(GL_BLEND);
    // Colours are not premultiplied, so they are scaled by alpha here. Alpha itself uses GL_ONE to
    // keep an opaque target opaque: 0.5 over 1 gives 0.5 + 1 * 0.5 = 1, where GL_SRC_ALPHA would
    // give 0.75.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glViewport(0, 0, screenWidth, screenHeight);
    glActiveTexture(GL_TEXTURE0);
    for (auto& p : programs_) {
        glUseProgram(p.id);
        // Uniforms belong to a program, so each one needs the screen size, set every frame because
        // it may change.
        glUniform2f(p.screen, static_cast<float>(screenWidth), static_cast<float>(screenHeight));
        if (p.tex >= 0) glUniform1i(p.tex, 0);
    }

    // Matches no kind, so the first batch selects its program; the loop above left the last one in
    // use.
    int current = -1;
    for (const UiBatch& b : painter.batches()) {
        int which = static_cast<int>(b.kind);
        if (which != current) {
            glUseProgram(programs_[which].id);
            current = which;
        }
        // May upload the texture first. It binds to unit 0, made active above, which is where uTex
        // points.
        if (b.texture && (b.kind == BatchKind::Image || b.kind == BatchKind::Glyph)) TextureStore::bind(*b.texture);
        glBindSampler(0, b.texelPerPixel ? unfiltered_ : 0);
        // The last argument is a byte offset into the index buffer: firstQuad 10 starts at 10 * 6
        // * 4 = 240.
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(b.quadCount * 6), GL_UNSIGNED_INT,
                       reinterpret_cast<const void*>(static_cast<size_t>(b.firstQuad) * 6 * sizeof(uint32_t)));
        ++drawCalls_;
    }

    // A sampler left on unit 0 would override the filters of whatever is drawn there next.
    glBindSampler(0, 0);
    glBindVertexArray(0);
    glUseProgram(0);
    if (depth) glEnable(GL_DEPTH_TEST);
    if (cull) glEnable(GL_CULL_FACE);
    if (scissor) glEnable(GL_SCISSOR_TEST);
    // Blending was switched on above, so it only needs undoing if it was off; the other three were
    // switched off.
    if (!blend) glDisable(GL_BLEND);
    return true;
}

// Also cleans up after a partly finished init. Names are zeroed so that a second call deletes
// nothing, and indexQuads_ goes to 0 because a new index buffer would start out empty.
void UiRenderer::release() {
    for (auto& p : programs_) {
        if (p.id) glDeleteProgram(p.id);
        p = {};
    }
    if (vao_) glDeleteVertexArrays(1, &vao_);
    if (unfiltered_) glDeleteSamplers(1, &unfiltered_);
    unfiltered_ = 0;
    if (vbo_) glDeleteBuffers(1, &vbo_);
    if (ibo_) glDeleteBuffers(1, &ibo_);
    vao_ = vbo_ = ibo_ = 0;
    indexQuads_ = 0;
    ready_ = false;
}

}  // namespace ic::ui
