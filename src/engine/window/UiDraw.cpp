/*
 * Turns UI elements and immediate-mode GUI calls into ImGui draw lists on the main thread, then
 * renders them with OpenGL on the thread that holds the context. Init comes first; after that
 * BuildFrame fills a UiFrame with copies of ImGui's output and DrawFrame renders it. Textures
 * cross between the sides as tagged handles: the build side queues an upload when a texture is new
 * or changed and a free when it has died, and the draw side maps handles to GL names. Each upload
 * or free is listed in one frame only, so frames must reach DrawFrame in build order with none
 * skipped.
 */
#include "engine/window/UiDraw.h"

#include <SDL.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <epoxy/gl.h>
#include <imgui.h>

#include <cmath>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/app/Application.h"
#include "engine/core/Debug.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/GUI.h"
#include "engine/ui/Image.h"
#include "engine/ui/Joystick.h"
#include "engine/ui/Slider.h"
#include "engine/ui/TargetMarker.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/UiSystem.h"

namespace engine::UiDraw {

namespace {

// BuildFrame tests this flag and DrawFrame tests the one below. ShutdownGpu clears only the
// second, so the GL side can stop before the ImGui context is destroyed.
bool gReady = false;
bool gGpuReady = false;
// Owned by ImGui's font atlas, so it dies with the context and Shutdown resets it.
ImFont* gFont = nullptr;
// Font files are rasterised once at this size and AlignedText scales the glyphs, so text of size
// 64 is magnified by two.
constexpr float kFontBakeSize = 32.0f;

// Main thread: which texture versions the draw side has, by handle. Handles carry a tag bit
// so they never collide with a GL texture name (the font atlas's id is one).
constexpr uint64_t kHandleTag = uint64_t{1} << 62;
// The weak pointer keeps this cache from prolonging a texture's life; once it expires,
// BuildFrame's sweep drops the entry. A handle of 0 means none has been assigned yet.
struct UiTexture {
    std::weak_ptr<Texture> source;
    uint64_t version = 0;
    uint64_t handle = 0;
};
// Keyed by address, which a new texture may reuse after an old one is destroyed; TextureId
// compares `source` to tell the two apart.
std::unordered_map<const Texture*, UiTexture> gTextures;
uint64_t gNextHandle = 1;
// Counts valid frames only, to time the sweep of dead textures.
uint64_t gBuilt = 0;
UiFrame* gBuilding = nullptr;  // the frame whose uploads TextureId adds to

// Returns the handle to put in a draw command and queues an upload if the draw side's copy is out
// of date. The texture must not be null, so callers test the sprite first.
ImTextureID TextureId(const std::shared_ptr<Texture>& t) {
    UiTexture& u = gTextures[t.get()];
    // For a new entry, or one whose texture died and left its address to another, lock() gives
    // null and differs from `t`, which forces an upload even if the version numbers match.
    if (u.source.lock() != t || u.version != t->version()) {
        // The handle outlives version changes, so new pixels replace the old ones under the same
        // GL name. The first handle given out is the tag bit with 1 in the low bits.
        if (!u.handle) u.handle = kHandleTag | gNextHandle++;
        u.source = t;
        u.version = t->version();
        if (gBuilding) gBuilding->uploads.push_back({u.handle, std::make_shared<const Texture>(*t)});
    }
    return reinterpret_cast<ImTextureID>(static_cast<intptr_t>(u.handle));
}

// Draw side (the context's thread): GL names by handle, and the lists handed to the backend.
std::unordered_map<uint64_t, GLuint> gGpuTextures;
// Empty shells whose buffers point into a frame only during DrawFrame. They must be detached
// before destruction, because ImGui's vectors free whatever they point at.
std::vector<std::unique_ptr<ImDrawList>> gGpuLists;

// The element's alpha multiplies the colour's own: 0.8 with a multiplier of 0.5 gives 0.4. The
// product is clamped, so a multiplier above 1 cannot exceed full opacity.
ImU32 Col(Color c, float alpha = 1.0f) {
    return ImGui::ColorConvertFloat4ToU32(ImVec4(c.r, c.g, c.b, Mathf::Clamp01(c.a * alpha)));
}

// Screen pixels (origin bottom-left) to ImGui points (origin top-left).
struct Mapper {
    // Screen height in pixels, then pixels per point on each axis. With h = 1080 and sy = 2, pixel
    // y 1080 maps to point 0 and pixel y 0 to point 540.
    float h, sx, sy;
    ImVec2 P(float x, float y) const { return ImVec2(x / sx, (h - y) / sy); }
    // A Rect's y is its bottom edge, so the top edge is y + height.
    ImVec2 TopLeft(const Rect& r) const { return P(r.x, r.y + r.height); }
    ImVec2 BottomRight(const Rect& r) const { return P(r.x + r.width, r.y); }
};

// Takes the rectangle and text size in screen pixels and works in points from there on. Text is
// neither wrapped nor clipped to the rectangle.
void AlignedText(ImDrawList* dl, const Mapper& m, const Rect& r, const std::string& text, float sizePx, Color c,
                 TextAnchor a, float alpha) {
    if (text.empty()) return;
    float size = sizePx / m.sy;
    ImVec2 ts = gFont->CalcTextSizeA(size, 1e9f, 0, text.c_str());
    ImVec2 tl = m.TopLeft(r), br = m.BottomRight(r);
    // Relies on the anchors being numbered row by row, three to a row, from the top left. Value 5
    // gives column 2 and row 1: right-aligned, vertically centred.
    int col = static_cast<int>(a) % 3, row = static_cast<int>(a) / 3;
    // Centred text that is too wide spills equally on both sides: between 100 and 200, text 120
    // wide starts at 90.
    float x = col == 0 ? tl.x : (col == 1 ? (tl.x + br.x - ts.x) * 0.5f : br.x - ts.x);
    float y = row == 0 ? tl.y : (row == 1 ? (tl.y + br.y - ts.y) * 0.5f : br.y - ts.y);
    dl->AddText(gFont, size, ImVec2(std::floor(x), std::floor(y)), Col(c, alpha), text.c_str());
}

void DrawImage(ImDrawList* dl, const Mapper& m, const Image& img, float alpha) {
    Rect r = img.ScreenRect();
    // The fill amount counts only for Filled images; other types are drawn whole.
    float fill = img.type == ImageType::Filled ? img.fillAmount() : 1.0f;
    if (fill <= 0) return;
    ImU32 c = Col(img.color, alpha);
    if (img.type == ImageType::Filled && img.fillMethod == FillMethod::Radial360 && fill < 1.0f) {
        // A pie from twelve o'clock, clockwise.
        ImVec2 centre = m.P(r.x + r.width * 0.5f, r.y + r.height * 0.5f);
        float radius = std::fmin(r.width / m.sx, r.height / m.sy) * 0.5f;
        // With y pointing down, -90 degrees is straight up and growing angles turn clockwise. A
        // fill of 0.25 ends at angle 0, three o'clock.
        float a0 = -Mathf::PI * 0.5f, a1 = a0 + 2 * Mathf::PI * fill;
        dl->PathLineTo(centre);
        dl->PathArcTo(centre, radius, a0, a1, 48);
        dl->PathFillConvex(c);
        return;
    }
    Rect shown = r;
    float u1 = 1, v0 = 0;
    if (img.type == ImageType::Filled && fill < 1.0f) {
        // Shrinking the height keeps the bottom edge in place, since y is the bottom; shrinking
        // the width keeps the left edge.
        if (img.fillMethod == FillMethod::Vertical) {
            shown.height *= fill;
            v0 = 1 - fill;
        } else {
            shown.width *= fill;
            u1 = fill;
        }
    }
    if (img.sprite) {
        // Texture rows start at the bottom; ImGui's v grows downwards.
        float vTop = img.fillMethod == FillMethod::Vertical && img.type == ImageType::Filled ? fill : 1.0f;
        (void)v0;
        // v runs from vTop at the upper edge to 0 at the lower, which turns the bottom-up rows
        // upright. A vertical fill of 0.25 shows the sprite's lower quarter on the rectangle's
        // lower quarter, so nothing is stretched; u1 cuts a horizontal fill the same way.
        dl->AddImage(TextureId(img.sprite), m.TopLeft(shown), m.BottomRight(shown), ImVec2(0, vTop), ImVec2(u1, 0), c);
    } else {
        dl->AddRectFilled(m.TopLeft(shown), m.BottomRight(shown), c);
    }
}

void DrawArrow(ImDrawList* dl, ImVec2 at, float angleDeg, float size, ImU32 c) {
    // Screen angles are counter-clockwise with y up; ImGui's y points down.
    float a = -angleDeg * Mathf::Deg2Rad;
    // `d` is the heading and `n` its perpendicular. At angle 0 and size 10 the tip is 10 to the
    // right of `at`, and the base corners are 6 to the left, 7 above and below.
    ImVec2 d(std::cos(a), std::sin(a)), n(-d.y, d.x);
    ImVec2 tip(at.x + d.x * size, at.y + d.y * size);
    ImVec2 b1(at.x - d.x * size * 0.6f + n.x * size * 0.7f, at.y - d.y * size * 0.6f + n.y * size * 0.7f);
    ImVec2 b2(at.x - d.x * size * 0.6f - n.x * size * 0.7f, at.y - d.y * size * 0.6f - n.y * size * 0.7f);
    dl->AddTriangleFilled(tip, b1, b2, c);
}

void DrawMarkers(ImDrawList* dl, const Mapper& m, const TargetMarkerDisplay& d, float alpha) {
    float s = d.HeightScale();
    for (const MarkerIndicator* mk : d.Markers()) {
        ImU32 c = Col(mk->color, alpha);
        if (mk->kind == MarkerKind::Box) {
            ImVec2 tl = m.TopLeft(mk->box), br = m.BottomRight(mk->box);
            // One arm length, 30% of the box's width, serves both directions; a box 100 wide keeps
            // a gap of 40 between its upper brackets.
            float k = (br.x - tl.x) * 0.3f;
            float th = 2.5f * s;
            // Corner brackets read better over busy backgrounds than a closed frame.
            dl->AddLine(tl, ImVec2(tl.x + k, tl.y), c, th);
            dl->AddLine(tl, ImVec2(tl.x, tl.y + k), c, th);
            dl->AddLine(ImVec2(br.x, tl.y), ImVec2(br.x - k, tl.y), c, th);
            dl->AddLine(ImVec2(br.x, tl.y), ImVec2(br.x, tl.y + k), c, th);
            dl->AddLine(ImVec2(tl.x, br.y), ImVec2(tl.x + k, br.y), c, th);
            dl->AddLine(ImVec2(tl.x, br.y), ImVec2(tl.x, br.y - k), c, th);
            dl->AddLine(br, ImVec2(br.x - k, br.y), c, th);
            dl->AddLine(br, ImVec2(br.x, br.y - k), c, th);
            if (mk->showDistance) {
                // In bottom-left pixels, so subtracting from y moves down. With s = 1 and a box at
                // y = 100, the label spans 76 to 98, and the 40 added on each side leaves room for
                // text wider than the box.
                Rect below{mk->box.x - 40 * s, mk->box.y - 24 * s, mk->box.width + 80 * s, 22 * s};
                AlignedText(dl, m, below, mk->distanceText, 18 * s, mk->color, TextAnchor::UpperCenter, alpha);
            }
        } else {
            ImVec2 at = m.P(mk->arrowPosition.x, mk->arrowPosition.y);
            DrawArrow(dl, at, mk->arrowAngle, 16 * s, c);
            if (mk->showDistance) {
                // Centred on the arrow horizontally, with its middle 30 * s pixels below it.
                Rect near{mk->arrowPosition.x - 50 * s, mk->arrowPosition.y - 40 * s, 100 * s, 20 * s};
                AlignedText(dl, m, near, mk->distanceText, 16 * s, mk->color, TextAnchor::MiddleCenter, alpha);
            }
        }
    }
}

}  // namespace

// Needs the GL context current on the calling thread. On failure both ready flags stay false, so
// BuildFrame yields an invalid frame and DrawFrame returns 0.
bool Init(void* sdlWindow, void* glContext) {
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // no imgui.ini next to the player's working folder
    const char* fonts[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
                           "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"};
    // Probed with fopen first, because ImGui can assert on a font file it cannot open. The first
    // font that loads wins.
    for (const char* f : fonts)
        if (FILE* fp = std::fopen(f, "rb")) {
            std::fclose(fp);
            gFont = io.Fonts->AddFontFromFileTTF(f, kFontBakeSize);
            if (gFont) break;
        }
    // AlignedText uses gFont without a null test, so there has to be some font.
    if (!gFont) gFont = io.Fonts->AddFontDefault();
    if (!ImGui_ImplSDL2_InitForOpenGL(static_cast<SDL_Window*>(sdlWindow), glContext) ||
        !ImGui_ImplOpenGL3_Init("#version 330 core")) {
        Debug::LogError("Cannot start the UI renderer");
        return false;
    }
    // The font atlas and shaders are made here, where the context is current, so that building
    // a frame never has to.
    if (!ImGui_ImplOpenGL3_CreateDeviceObjects()) {
        Debug::LogError("Cannot start the UI renderer");
        return false;
    }
    gReady = true;
    gGpuReady = true;
    return true;
}

// Must run where the GL context is current and while the ImGui context still exists. A second call
// does nothing, so the draw thread can run it before Shutdown does.
void ShutdownGpu() {
    if (!gGpuReady) return;
    for (auto& [k, id] : gGpuTextures) glDeleteTextures(1, &id);
    gGpuTextures.clear();
    // The lists only borrowed their buffers from a frame.
    for (auto& l : gGpuLists) {
        // Without this the list destructors would free memory that belongs to the frame's vectors.
        l->VtxBuffer.Data = nullptr, l->IdxBuffer.Data = nullptr, l->CmdBuffer.Data = nullptr;
        l->VtxBuffer.Size = l->IdxBuffer.Size = l->CmdBuffer.Size = 0;
        l->VtxBuffer.Capacity = l->IdxBuffer.Capacity = l->CmdBuffer.Capacity = 0;
    }
    gGpuLists.clear();
    ImGui_ImplOpenGL3_Shutdown();
    gGpuReady = false;
}

void Shutdown() {
    if (!gReady) return;
    ShutdownGpu();
    gTextures.clear();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
    gReady = false;
    gFont = nullptr;
}

// The output is reset before the ready test, so an early return leaves an empty, invalid frame and
// no uploads from its previous use.
void BuildFrame(UiFrame& out) {
    out.valid = false;
    out.lists.clear();
    out.uploads.clear();
    out.frees.clear();
    if (!gReady) return;
    gBuilding = &out;
    // The backend writes its own display size here, so the override below must come after this
    // call and before NewFrame, which reads it.
    ImGui_ImplSDL2_NewFrame();
    ImGuiIO& io = ImGui::GetIO();
    // The engine's pixel size rules; ImGui's display size follows it.
    io.DisplaySize = ImVec2(static_cast<float>(Screen::width()) / io.DisplayFramebufferScale.x,
                            static_cast<float>(Screen::height()) / io.DisplayFramebufferScale.y);
    ImGui::NewFrame();
    // Everything goes into this one list, so call order is paint order: UI elements, then GUI
    // boxes, then GUI labels on top.
    ImDrawList* dl = ImGui::GetForegroundDrawList();
    Mapper m{static_cast<float>(Screen::height()), io.DisplayFramebufferScale.x > 0 ? io.DisplayFramebufferScale.x : 1,
             io.DisplayFramebufferScale.y > 0 ? io.DisplayFramebufferScale.y : 1};

    if (UiSystem* ui = UiSystem::Current()) {
        // The first cast that matches decides how an element is drawn, so a type derived from
        // another in this chain must be tested before its base. Elements of no listed type draw
        // nothing.
        for (UIElement* e : ui->DrawOrder()) {
            float alpha = e->alphaMultiplier;
            float s = e->ScaleFactor();
            Rect r = e->ScreenRect();
            if (auto* img = dynamic_cast<Image*>(e))
                DrawImage(dl, m, *img, alpha);
            else if (auto* t = dynamic_cast<Text*>(e))
                AlignedText(dl, m, r, t->text, t->fontSize * s, t->color, t->alignment, alpha);
            else if (auto* b = dynamic_cast<Button*>(e)) {
                Color face =
                    !b->IsInteractable() ? b->disabledColor : (b->isPressed() ? b->pressedColor : b->normalColor);
                if (b->sprite)
                    dl->AddImage(TextureId(b->sprite), m.TopLeft(r), m.BottomRight(r), ImVec2(0, 1), ImVec2(1, 0),
                                 Col(face, alpha));
                else
                    dl->AddRectFilled(m.TopLeft(r), m.BottomRight(r), Col(face, alpha), 8 * s / m.sy);
                Color lc = b->labelColor;
                // Combines with the element's alpha: an opaque label at multiplier 0.5 ends up at
                // 0.25.
                if (!b->IsInteractable()) lc.a *= 0.5f;
                AlignedText(dl, m, r, b->label, b->fontSize * s, lc, TextAnchor::MiddleCenter, alpha);
            } else if (auto* sl = dynamic_cast<Slider*>(e)) {
                dl->AddRectFilled(m.TopLeft(r), m.BottomRight(r), Col(sl->backgroundColor, alpha), 4 * s / m.sy);
                float t = sl->normalizedValue();
                Rect f = r;
                switch (sl->direction) {
                    case SliderDirection::LeftToRight:
                        f.width *= t;
                        break;
                    case SliderDirection::RightToLeft:
                        // Moves the start by the unfilled part so the right edge stays put; this
                        // must precede the width change. For x = 10, width 100 and t = 0.3, the
                        // fill starts at 80, is 30 wide and still ends at 110.
                        f.x += f.width * (1 - t);
                        f.width *= t;
                        break;
                    case SliderDirection::BottomToTop:
                        f.height *= t;
                        break;
                    case SliderDirection::TopToBottom:
                        // Same shift on y, which keeps the top edge fixed.
                        f.y += f.height * (1 - t);
                        f.height *= t;
                        break;
                }
                if (t > 0) dl->AddRectFilled(m.TopLeft(f), m.BottomRight(f), Col(sl->fillColor, alpha), 4 * s / m.sy);
                if (sl->showHandle && sl->IsInteractable()) {
                    bool horizontal =
                        sl->direction == SliderDirection::LeftToRight || sl->direction == SliderDirection::RightToLeft;
                    // The handle sits on the moving end of the fill, so at t = 0 it rests on the
                    // starting edge. Its radius is 0.75 of the slider's thickness, which makes it
                    // overhang the bar.
                    ImVec2 c = horizontal ? m.P(sl->direction == SliderDirection::LeftToRight ? f.x + f.width : f.x,
                                                r.y + r.height * 0.5f)
                                          : m.P(r.x + r.width * 0.5f,
                                                sl->direction == SliderDirection::BottomToTop ? f.y + f.height : f.y);
                    dl->AddCircleFilled(c, (horizontal ? r.height : r.width) * 0.75f / m.sy, Col(Color::White(), alpha),
                                        20);
                }
            } else if (auto* tg = dynamic_cast<Toggle*>(e)) {
                float side = r.height;
                Rect box{r.x, r.y, side, side};
                Color face = tg->IsInteractable() ? tg->normalColor : tg->disabledColor;
                dl->AddRectFilled(m.TopLeft(box), m.BottomRight(box), Col(face, alpha), 4 * s / m.sy);
                if (tg->isOn()) {
                    // An inset of 0.22 on each side leaves 0.56 for the mark: a box of side 50 has
                    // a mark of 28, starting 11 in.
                    Rect in{box.x + side * 0.22f, box.y + side * 0.22f, side * 0.56f, side * 0.56f};
                    dl->AddRectFilled(m.TopLeft(in), m.BottomRight(in), Col(tg->checkColor, alpha), 2);
                }
                Rect text{r.x + side * 1.3f, r.y, r.width - side * 1.3f, r.height};
                AlignedText(dl, m, text, tg->label, tg->fontSize * s, Color::White(), TextAnchor::MiddleLeft, alpha);
            } else if (auto* j = dynamic_cast<FloatingJoystick*>(e)) {
                if (j->isHeld()) {
                    float radius = j->handleRange * s / m.sy;
                    ImVec2 o = m.P(j->origin().x, j->origin().y), h = m.P(j->handlePosition().x, j->handlePosition().y);
                    dl->AddCircleFilled(o, radius, Col(j->baseColor, alpha), 40);
                    dl->AddCircle(o, radius, Col(j->handleColor, alpha), 40, 2.0f);
                    dl->AddCircleFilled(h, radius * 0.4f, Col(j->handleColor, alpha), 32);
                }
            } else if (auto* d = dynamic_cast<TargetMarkerDisplay*>(e)) {
                DrawMarkers(dl, m, *d, alpha);
            }
        }
    }
    // These rectangles are already measured from the top-left, so they are only scaled to points
    // and skip the Mapper's flip.
    for (const GuiBoxCall& b : GUI::boxes())
        dl->AddRectFilled(ImVec2(b.rect.x / m.sx, b.rect.y / m.sy),
                          ImVec2((b.rect.x + b.rect.width) / m.sx, (b.rect.y + b.rect.height) / m.sy), Col(b.color));
    for (const GuiLabelCall& l : GUI::labels()) {
        // Immediate-mode rectangles are measured from the top-left; convert to the bottom-left frame.
        Rect r{l.rect.x, static_cast<float>(Screen::height()) - l.rect.y - l.rect.height, l.rect.width, l.rect.height};
        AlignedText(dl, m, r, l.text, static_cast<float>(l.style.fontSize), l.style.textColor, l.style.alignment, 1.0f);
    }

    ImGui::Render();
    gBuilding = nullptr;
    const ImDrawData* data = ImGui::GetDrawData();
    out.valid = data && data->Valid;
    if (!out.valid) return;
    out.displayPos = data->DisplayPos;
    out.displaySize = data->DisplaySize;
    out.framebufferScale = data->FramebufferScale;
    // ImGui reuses its buffers on the next NewFrame, so the frame takes its own copies and can be
    // drawn while the next one is built. Commands still carry texture handles here.
    out.lists.resize(static_cast<size_t>(data->CmdListsCount));
    for (int i = 0; i < data->CmdListsCount; ++i) {
        const ImDrawList& src = *data->CmdLists[i];
        UiFrame::List& dst = out.lists[static_cast<size_t>(i)];
        dst.vertices.assign(src.VtxBuffer.Data, src.VtxBuffer.Data + src.VtxBuffer.Size);
        dst.indices.assign(src.IdxBuffer.Data, src.IdxBuffer.Data + src.IdxBuffer.Size);
        dst.commands.assign(src.CmdBuffer.Data, src.CmdBuffer.Data + src.CmdBuffer.Size);
    }
    // Textures dropped by the game free their GL copies.
    if (++gBuilt % 120 == 0) {
        for (auto it = gTextures.begin(); it != gTextures.end();)
            if (it->second.source.expired()) {
                // Handles are not given out again, so a free cannot hit a newer texture.
                out.frees.push_back(it->second.handle);
                it = gTextures.erase(it);
            } else
                ++it;
    }
}

// Returns the number of draw commands submitted. Uploads and frees are applied even when the frame
// is invalid, because no later frame repeats them.
int DrawFrame(const UiFrame& frame) {
    if (!gGpuReady) return 0;
    for (const UiFrame::Upload& u : frame.uploads) {
        // A handle seen for the first time is inserted as 0 and gets a new GL name; a known one
        // keeps its name and has its image replaced, even at another size.
        GLuint& id = gGpuTextures[u.handle];
        if (!id) glGenTextures(1, &id);
        const Texture& t = *u.pixels;
        glBindTexture(GL_TEXTURE_2D, id);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t.width(), t.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     t.pixels().data());
        // Mipmapped: sprites drawn smaller than their pixels do not shimmer.
        glGenerateMipmap(GL_TEXTURE_2D);
        // This filter needs a full mip chain, so the mipmaps are rebuilt after every upload.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, t.smooth ? GL_LINEAR : GL_NEAREST);
    }
    for (uint64_t h : frame.frees)
        if (auto it = gGpuTextures.find(h); it != gGpuTextures.end()) {
            glDeleteTextures(1, &it->second);
            gGpuTextures.erase(it);
        }
    if (!frame.valid) return 0;
    // The backend reads plain draw lists: these borrow the frame's arrays (no ImGui allocation
    // here, which would touch the context the main thread is using), texture handles swapped
    // for GL names.
    static std::vector<std::vector<ImDrawCmd>> commands;
    // A separate copy, because texture ids are rewritten below and the frame is const. It stays
    // allocated between calls to reuse the memory.
    commands.resize(frame.lists.size());
    while (gGpuLists.size() < frame.lists.size()) gGpuLists.push_back(std::make_unique<ImDrawList>(nullptr));
    std::vector<ImDrawList*> lists;
    int count = 0, vertices = 0, indices = 0;
    for (size_t i = 0; i < frame.lists.size(); ++i) {
        const UiFrame::List& src = frame.lists[i];
        std::vector<ImDrawCmd>& cmds = commands[i];
        cmds = src.commands;
        for (ImDrawCmd& c : cmds) {
            const auto id = static_cast<uint64_t>(reinterpret_cast<intptr_t>(c.TextureId));
            // Ids without the tag, such as the font atlas's, are GL names already and pass
            // through. A handle with no uploaded texture becomes name 0.
            if (id & kHandleTag) {
                auto it = gGpuTextures.find(id);
                c.TextureId =
                    reinterpret_cast<ImTextureID>(static_cast<intptr_t>(it != gGpuTextures.end() ? it->second : 0));
            }
        }
        ImDrawList& l = *gGpuLists[i];
        // The const_cast only satisfies the field types; the backend reads these buffers and does
        // not write them.
        l.VtxBuffer.Data = const_cast<ImDrawVert*>(src.vertices.data());
        l.VtxBuffer.Size = l.VtxBuffer.Capacity = static_cast<int>(src.vertices.size());
        l.IdxBuffer.Data = const_cast<ImDrawIdx*>(src.indices.data());
        l.IdxBuffer.Size = l.IdxBuffer.Capacity = static_cast<int>(src.indices.size());
        l.CmdBuffer.Data = cmds.data();
        l.CmdBuffer.Size = l.CmdBuffer.Capacity = static_cast<int>(cmds.size());
        lists.push_back(&l);
        count += static_cast<int>(cmds.size());
        vertices += l.VtxBuffer.Size;
        indices += l.IdxBuffer.Size;
    }
    ImDrawData data;
    data.Valid = true;
    data.CmdLists = lists.data();
    data.CmdListsCount = static_cast<int>(lists.size());
    data.TotalVtxCount = vertices;
    data.TotalIdxCount = indices;
    data.DisplayPos = frame.displayPos;
    data.DisplaySize = frame.displaySize;
    data.FramebufferScale = frame.framebufferScale;
    ImGui_ImplOpenGL3_RenderDrawData(&data);
    // The borrowed pointers are dropped at once, since the frame may change or be destroyed after
    // this call returns.
    for (ImDrawList* l : lists) {
        l->VtxBuffer.Data = nullptr, l->IdxBuffer.Data = nullptr, l->CmdBuffer.Data = nullptr;
        l->VtxBuffer.Size = l->IdxBuffer.Size = l->CmdBuffer.Size = 0;
        l->VtxBuffer.Capacity = l->IdxBuffer.Capacity = l->CmdBuffer.Capacity = 0;
    }
    return count;
}

}  // namespace engine::UiDraw
