// The tutorial hints: registering them, the done flags in tutorials.dat and the hint window's text and arrow.
#include "app/Tutorials.h"

#include "app/GameManager.h"
#include "app/LayoutPort.h"
#include "assets/Resources.h"
#include "foundation/Files.h"
#include "foundation/Locale.h"
#include "foundation/NumberText.h"
#include "foundation/PathBuilder.h"
#include "foundation/ProtectedText.h"
#include "foundation/StringHash.h"
#include "graphics/Font.h"
#include "input/Input.h"

#include <cmath>

namespace QV {

namespace {

// At 2.5 per second, a full fade in or out takes 0.4 seconds, for example 24 steps of 1/60 second.
constexpr float FadePerSecond = 2.5f;
// Compared with the hash of each element name while parsing, so only elements named "item" set
// done flags.
constexpr uint32_t ItemHash = StringHash("item");
const char *const WindowFile = "layout_tutorial_item.xml";
const char *const ProgressFile = "tutorials.dat";

// A function-local static, so GetText can return a reference that stays valid between windows;
// OpenWindow overwrites it for each window it builds.
StringDyn &HintText() {
    static StringDyn text;
    return text;
}

// The five generated macros in front of the window file: where the window goes, its size and the wrap width.
void BuildWindowText(StringDyn &out, float x, float y, float width, float height, float wrap, const StringDyn &file) {
    // Each macro body is printed with %f, so x = 12.5 becomes "12.500000". The window file is
    // appended after the five definitions so that its content can use them.
    PrintfC(out,
            "#define tut_window_x\n%f\n#enddef\n\n#define tut_window_y\n%f\n#enddef\n\n"
            "#define tut_window_width\n%f\n#enddef\n\n#define tut_window_height\n%f\n#enddef\n\n"
            "#define tut_word_wrap\n%f\n#enddef\n\n",
            double(x), double(y), double(width), double(height), double(wrap));
    out.AppendString(file);
}

// Zero, negative and NaN values all give the fallback, because NaN > 0 is false.
float PositiveOr(float value, float fallback) {
    return value > 0.0f ? value : fallback;
}

} // namespace

Tutorials *Tutorials::GetInstance() {
    static Tutorials instance;
    return &instance;
}

const StringDyn &Tutorials::GetText() {
    return HintText();
}

Tutorials::Tutorials() = default;

Tutorials::~Tutorials() {
    RemoveAll();
}

// Returns the object to its freshly built state, except for the trigger. The queue holds pointers
// it does not own and is cleared first. The items array then deletes each item through its delete
// policy.
void Tutorials::RemoveAll() {
    if (m_window)
        GetLayoutPort()->Delete(m_window);
    m_window = nullptr;
    m_blocking = false;
    m_state = 0;
    m_fade = 0.0f;
    m_queue.Clear();
    m_items.Clear();
}

void Tutorials::AddItem(Tutorial_Item *item) {
    if (item)
        m_items.Add(item);
}

// Done hints and hints already queued are skipped, so a hint is in the queue at most once. The
// target is stored on the item and compared when the hint reaches the front.
void Tutorials::Enqueue(Tutorial_Item *item, Layout *target) {
    if (!item || item->done || m_queue.Contains(item))
        return;
    item->targetLayout = target;
    m_queue.Add(item);
}

// Opens a window when none is showing, then steps a four-state machine. State 0 fades in, state 1
// waits for idle input, state 2 waits for any input, and state 3 fades out and closes the window.
bool Tutorials::Update(float dt, Input *input, Layout *target) {
    LayoutPort *port = GetLayoutPort();
    if (!m_window) {
        if (m_trigger.IsSet()) {
            // Only the first not-done item whose trigger returns true is queued, so at most one
            // hint is added per step.
            for (unsigned i = 0; i < m_items.GetCount(); ++i) {
                Tutorial_Item *item = m_items.Get(i);
                if (!item->done && m_trigger.Invoke(item)) {
                    Enqueue(item, nullptr);
                    break;
                }
            }
        }
        if (m_queue.GetCount() == 0)
            return false;
        Tutorial_Item *hint = m_queue.Get(0);
        // A front hint queued for a different layout is removed, not kept for later.
        if (hint->targetLayout != target) {
            m_queue.DetachAt(0);
            return false;
        }
        GameState *screen = GameManager::Instance()->GetStates().GetCurrent();
        if (!screen)
            return false; // the hint waits for a screen
        // The window goes over the current screen when that screen is the hint's own and has no
        // active child. It goes over the active child screen when the child is the hint's screen.
        // Any other case drops the hint.
        GameState *windowScreen = screen;
        GameState *child = screen->GetChildren().GetCurrentOrNext();
        if (screen->GetId() == hint->screenId) {
            if (child)
                return false; // waits until the sub-screen closes
        } else {
            if (!child || child->GetId() != hint->screenId) {
                m_queue.DetachAt(0);
                return false;
            }
            windowScreen = child;
        }
        m_queue.DetachAt(0);
        // A target layout passed in takes precedence over the screen's main layout.
        m_window = OpenWindow(hint, target ? target : windowScreen->GetLayout(GameStateLayout_Main));
        hint->done = true; // shown once, even when its window could not be opened
        if (!m_window)
            return false;
        m_state = 0;
        m_fade = 0.0f;
        // m_blocking is what IsShowing reports, so only hints marked blocksInput count as showing.
        m_blocking = hint->blocksInput;
    }
    if (target)
        dt = 0.0f;
    // A null input counts as idle. Input already held when the fade-in ends must be released and
    // then given again before the fade-out starts.
    const bool idle = !input || input->IsIdle();
    switch (m_state) {
    case 0:
        m_fade += dt * FadePerSecond;
        if (m_fade >= 1.0f) {
            m_fade = 1.0f;
            m_state = 1;
        }
        break;
    case 1:
        if (idle)
            m_state = 2;
        break;
    case 2:
        if (!idle)
            m_state = 3;
        break;
    // State 3, which Dismiss also sets, fades out; at zero the window is deleted before the next
    // hint is tried.
    default:
        m_fade -= dt * FadePerSecond;
        if (m_fade <= 0.0f) {
            m_fade = 0.0f;
            port->Delete(m_window);
            m_window = nullptr;
            m_blocking = false;
            // The next queued hint may open in the same frame; this call still counts as showing a window, and a
            // window that opened gets this frame's step below like any other.
            Update(0.0f, input, target);
            if (!m_window)
                return true;
        }
        break;
    }
    port->SetAlpha(m_window, m_fade);
    port->Update(m_window, dt, input);
    return true;
}

void Tutorials::Draw() {
    if (m_window)
        GetLayoutPort()->Draw(m_window);
}

// This jumps to the fade-out from any state, including mid-fade-in, where the fade-out starts from
// the current alpha.
void Tutorials::Dismiss() {
    if (m_window)
        m_state = 3;
}

void Tutorials::ReloadLayout() {
    if (m_window)
        m_window = GetLayoutPort()->Reload(m_window);
}

// Loads the window text twice. The first load uses placeholder 1.0 values to read the tuning
// variables and the arrow size. The second uses the computed position, size and wrap.
Layout *Tutorials::OpenWindow(Tutorial_Item *item, Layout *target) {
    GameManager *manager = GameManager::Instance();
    if (!manager->GetStates().GetCurrent() || !target)
        return nullptr;
    Font *font = manager->GetResources()->GetFont("tut_font");
    if (!font)
        return nullptr;
    StringDyn file;
    // The window file is read with a size cap and decoded; either failure means no window.
    if (!ReadTextFileCapped(PathBuilder::Instance().GetPath(WindowFile, PathKind_Res).c_str(), file,
                            kMaxDataFileBytes) ||
        !DecodeProtectedText(file))
        return nullptr;

    LayoutPort *port = GetLayoutPort();
    SoundManager *sounds = manager->GetSoundManager();
    MusicManager *music = manager->GetMusicManager();
    Leaderboards *boards = manager->GetLeaderboards();
    StringDyn text;
    BuildWindowText(text, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, file);
    Layout *measure = port->LoadText(text.c_str(), sounds, music, boards);
    if (!measure)
        return nullptr;
    // Each tuning value that is missing or not positive falls back: scale 1, borders 64.
    const float scale = PositiveOr(port->GetVariableFloat(measure, "tut_font_scale"), 1.0f);
    const float borderX = PositiveOr(port->GetVariableFloat(measure, "tut_border_x"), 64.0f);
    const float borderY = PositiveOr(port->GetVariableFloat(measure, "tut_border_y"), 64.0f);

    float coords[4];
    port->GetCoordRect(target, coords);
    const float layoutW = coords[2] - coords[0];
    const float layoutH = coords[3] - coords[1];

    // Localize may hand back its scratch text, which the second call overwrites: the first result is copied.
    StringDyn &hint = HintText();
    LocaleManager &locale = LocaleManager::Instance();
    hint.Assign(locale.Localize(item->firstTextKey.c_str()));
    if (hint.GetLength() != 0)
        hint.Append("\n\n");
    StringDyn second(locale.Localize(item->secondTextKey.c_str()));
    hint.AppendString(second);

    font->SetDrawScale(scale);
    font->SetPenPosition(Vector3D<float>(0.0f, 0.0f, 0.0f));
    // For example, a layout 1280 wide with border 64 gives a wrap of 0.4 × 1280 − 64 = 448.
    const float wrap = 0.4f * layoutW - borderX;
    float textW = 0.0f;
    // The return value and the width written to textW, each plus its border, give the window's
    // height and width.
    const float textH = font->DrawText(hint.c_str(), wrap, true, &textW, 0.0f);
    const float w = borderX + textW;
    const float h = borderY + textH;

    float tx = 0.0f, ty = 0.0f;
    const bool hasTarget =
        item->arrowTargetTag != 0 && port->GetTaggedItemPosition(target, item->arrowTargetTag, &tx, &ty);
    float x, y, angle = 0.0f, offsetX = 0.0f, offsetY = 0.0f;
    if (!hasTarget) {
        // With no arrow the window is centred: a layout from 0 to 1280 and w = 500 give x = 390.
        x = coords[0] + (layoutW - w) * 0.5f;
        y = coords[1] + (layoutH - h) * 0.5f;
    } else {
        float dx = tx - (coords[0] + coords[2]) * 0.5f;
        float dy = ty - (coords[1] + coords[3]) * 0.5f;
        float len = std::sqrt(dx * dx + dy * dy);
        // A target within one unit of the centre makes the arrow point straight down (dx 0, dy 1)
        // and keeps the division below away from a near-zero length.
        if (len < 1.0f) {
            len = 1.0f;
            dx = 0.0f;
            dy = 1.0f;
        }
        // Directions count from up, clockwise, with y growing downwards.
        angle = float(std::atan2(double(dx), double(-dy)) * (180.0 / 3.14159265358979323846));
        // These values stay as defaults when the measuring layout has no "arrow" item, because
        // GetItemSize leaves them untouched on failure.
        float sizeX = 128.0f, sizeY = 128.0f;
        port->GetItemSize(measure, "arrow", &sizeX, &sizeY);
        const float side = sizeX > sizeY ? sizeX : sizeY;
        // For a 128 side the diagonal is about 181.
        const float diagonal = std::sqrt(side * side + side * side);
        dx /= len;
        dy /= len;
        // The arrow is offset by half the diagonal back along the unit direction.
        offsetX = dx * (-0.5f * diagonal);
        offsetY = dy * (-0.5f * diagonal);
        dx *= diagonal;
        dy *= diagonal;
        // For example, a target straight below the centre, a diagonal of 181 and h = 200 give dy =
        // 281, so the window's centre sits 281 above the target.
        dy += dy > 0.0f ? h * 0.5f : -h * 0.5f;
        x = tx - dx - w * 0.5f;
        y = ty - dy - h * 0.5f;
        float view[4];
        port->GetViewArea(target, view);
        // The right and bottom clamps run last, so a window larger than the view is aligned to the
        // view's right or bottom edge.
        if (x < view[0])
            x = view[0];
        if (y < view[1])
            y = view[1];
        if (x > view[2] - w)
            x = view[2] - w;
        if (y > view[3] - h)
            y = view[3] - h;
    }
    // The measuring layout is deleted only here, because GetItemSize above still reads it.
    port->Delete(measure);

    BuildWindowText(text, x, y, w, h, wrap, file);
    Layout *window = port->LoadText(text.c_str(), sounds, music, boards);
    if (!window)
        return nullptr;
    // The window takes the target's view, so the arrow coordinates computed in the target's space
    // line up.
    port->CopyViewFrom(window, target);
    port->SetVariableText(window, "tut_text", hint.c_str());
    port->SetVariableFloat(window, "tut_arrow_x", tx);
    port->SetVariableFloat(window, "tut_arrow_y", ty);
    port->SetVariableFloat(window, "tut_arrow_angle", angle);
    // The value is 1 only when the hint has a tag and an item with that tag was found.
    port->SetVariableInt(window, "tut_arrow_visible", hasTarget ? 1 : 0);
    port->SetVariableFloat(window, "tut_arrow_offset_x", offsetX);
    port->SetVariableFloat(window, "tut_arrow_offset_y", offsetY);
    return window;
}

// A missing or unreadable file leaves the current flags. A file that fails to parse resets every
// item to not done.
void Tutorials::Load() {
    if (m_items.GetCount() == 0)
        return;
    StringDyn text;
    if (!ReadTextFileCapped(PathBuilder::Instance().GetPath(ProgressFile, PathKind_Dat).c_str(), text,
                            kMaxDataFileBytes))
        return;
    if (!Parse(text.c_str()))
        for (unsigned i = 0; i < m_items.GetCount(); ++i)
            m_items.Get(i)->done = false;
}

// Writes one element per registered item; for example, id 7 done gives <item id="7" value="1"/>.
void Tutorials::Save() {
    if (m_items.GetCount() == 0)
        return;
    StringDyn text;
    text.Assign("<tutorials>");
    for (unsigned i = 0; i < m_items.GetCount(); ++i) {
        const Tutorial_Item *item = m_items.Get(i);
        text.AppendPrintf("<item id=\"%u\" value=\"%u\"/>", item->id, item->done ? 1u : 0u);
    }
    text.Append("</tutorials>");
    WriteTextFile(text, PathBuilder::Instance().GetPath(ProgressFile, PathKind_Dat).c_str());
}

// Always returns true, so parsing continues past other elements. Ids that are not registered are
// ignored, and when the file repeats an id the last value wins.
bool Tutorials::OnStartElement(const StringDyn &name, const StringPairs &attributes) {
    if (StringHash(name.c_str()) != ItemHash)
        return true;
    const uint32_t id = uint32_t(attributes.GetValue("id").ToUInt());
    for (unsigned i = 0; i < m_items.GetCount(); ++i)
        if (m_items.Get(i)->id == id)
            m_items.Get(i)->done = attributes.GetValue("value").ToBool();
    return true;
}

} // namespace QV
