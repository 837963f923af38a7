// The title screen: the parallax background and the scrolling voxel text whose letters the pointer shoots off.
#include "game/Title.h"

#include "app/GameManager.h"
#include "assets/Resources.h"
#include "foundation/Locale.h"
#include "foundation/PathBuilder.h"
#include "foundation/Random.h"
#include "foundation/SafeFormat.h"
#include "foundation/Settings.h"
#include "game/Achievements.h"
#include "game/HighscoreScreens.h"
#include "game/MenuScreens.h"
#include "game/ParallaxBackground.h"
#include "game/ScreenIds.h"
#include "graphics/RalMatrix.h"
#include "layout/Layout.h"
#include "voxel/VoxelChunk.h"
#include "voxel/VoxelModel.h"

#include <cmath>
#include <cstring>

namespace Skimwing {

using QV::Vector3D;
using QV::Vector3Dui;

namespace {

bool s_welcomePending = true;

float RandomUnit() {
    return float(QV::RandomUInt() & 0x7FFFFFu) * (1.0f / 8388608.0f);
}

// The text space's flag set before Init.
constexpr uint32_t TextSpaceFlags = 16;

} // namespace

DebrisPool &TextDynamicVoxel::Pool() {
    static DebrisPool *pool = new DebrisPool(sizeof(TextDynamicVoxel), Slots);
    return *pool;
}

void *TextDynamicVoxel::operator new(size_t size) noexcept {
    return size == sizeof(TextDynamicVoxel) ? Pool().Take() : nullptr;
}

void TextDynamicVoxel::operator delete(void *p) noexcept {
    Pool().Give(p);
}

void TextDynamicVoxel::Update() {
    const float d = QV::DynamicVoxelFrameDelta;
    const float s = d * spinSpeed;
    angle += s;
    position.y += verticalSpeed * d;
    position.z += 20.0f * d;
    verticalSpeed -= 0.2f * s;
}

const char *const Title::ModelNames[ModelCount] = {"vxl_text2", "vxl_text1", "vxl_coin", "blume1", "bomb", "pilz2"};

void Title::SetWelcomePending(bool pending) {
    s_welcomePending = pending;
}

bool Title::IsWelcomePending() {
    return s_welcomePending;
}

Title::Title() : QV::GameState(ScreenId_Title) {
    // Every way on (play, options, quitting) starts from here: a title that cannot be entered ends the program.
    SetEssential(true);
    GetChildren().Add(new Options(false));
    GetChildren().Add(new Highscores());
    GetChildren().Add(new Achievements());
    GetChildren().Add(new Welcome());
}

Title::~Title() {
    // Left without Leave (the machine deletes screens at shutdown): the owned pieces still go.
    delete m_text;
    delete m_background;
    for (QV::VoxelModel *&model : m_models)
        if (model) {
            model->Release();
            model = nullptr;
        }
}

bool Title::Enter() {
    QV::GameState *previous = m_gameManager->GetStates().GetPrevious();
    const bool loaded =
        previous && previous != this
            ? LoadLayouts("layout_enter_rollo.xml", "layout_title.xml", "layout_exit_rollo.xml", nullptr, nullptr)
            : LoadLayouts("layout_enter_fade.xml", "layout_title.xml", "layout_exit_rollo.xml", nullptr, nullptr);
    if (!loaded)
        return false;

    m_background = new ParallaxBackground(*m_resources, false);
    m_text = new QV::VoxelSpace2();
    m_text->SetFlags(TextSpaceFlags);
    m_text->Init(Vector3Dui(320, 16, 2), Vector3Dui(32, 16, 2), 512);
    for (unsigned i = 0; i < ModelCount; ++i) {
        // A model missing from the resources is skipped wherever it would be placed.
        m_models[i] = m_resources->GetVoxelModel(ModelNames[i]);
        if (m_models[i])
            m_models[i]->AddRef();
    }
    m_scroll = Vector3D<float>(100000.0f, 0.0f, 0.0f);
    m_text->SetCallbacksEnabled(true);
    m_text->SetRemoveCallback(QV::VoxelSpace2::RemoveCallback(this, &Title::OnTextVoxelRemoved));
    m_picture = QV::RandomUInt();
    ShowSaveNote();
    return QV::GameState::Enter();
}

bool Title::HasSaveNote() const {
    const QV::Settings *settings = m_gameManager->GetSettings();
    return m_gameManager->GetUnwritableDataFolder().GetLength() != 0 || m_gameManager->HasPlaySaveFailed() ||
           m_gameManager->HasPlaySettingsRefused() ||
           (settings && (settings->KeepsUnreadFile() || settings->WasSetAside()));
}

void Title::ShowSaveNote() {
    // A data folder that cannot be written loses every score and setting of the session: the title says so, naming
    // the folder as it is. A save that failed later in the session is said with the cause that save found (a full
    // disk, a folder that cannot be written, an older scores file whose copy names are all taken), until a later
    // save succeeds. A settings file this run could not read, and so saves nothing over, is named as such, and so is
    // one that did not read whole and was moved aside, from the first title on.
    const QV::StringDyn &folder = m_gameManager->GetUnwritableDataFolder();
    const QV::SaveOutcome &failed = m_gameManager->GetPlaySaveFailure();
    const QV::Settings *settings = m_gameManager->GetSettings();
    QV::LocaleManager &locale = QV::LocaleManager::Instance();
    const char *dataFolder = QV::PathBuilder::Instance().GetFolder(QV::PathKind_Dat).c_str();
    char text[4352];
    text[0] = '\0';
    if (folder.GetLength() != 0) {
        QV::SafeFormat(text, sizeof(text), locale.GetByName("save_unwritable").c_str(), folder.c_str());
    } else if (failed.Failed()) {
        switch (failed.failure) {
        case QV::SaveFailure_DiskFull:
            QV::SafeFormat(text, sizeof(text), locale.GetByName("save_failed_full").c_str(), dataFolder);
            break;
        case QV::SaveFailure_NotWritable:
            QV::SafeFormat(text, sizeof(text), locale.GetByName("save_failed").c_str(), dataFolder);
            break;
        case QV::SaveFailure_CopyNamesTaken:
            QV::SafeFormat(text, sizeof(text), locale.GetByName("save_failed_copies").c_str(), failed.path.c_str());
            break;
        case QV::SaveFailure_FileKept:
            QV::SafeFormat(text, sizeof(text), locale.GetByName("save_scores_kept").c_str(), failed.path.c_str());
            break;
        default:
            QV::SafeFormat(text, sizeof(text), locale.GetByName("save_failed_other").c_str(), dataFolder,
                           failed.error != 0 ? strerror(failed.error) : "the write failed");
            break;
        }
    } else if (m_gameManager->HasPlaySettingsRefused() || (settings && settings->KeepsUnreadFile())) {
        QV::SafeFormat(text, sizeof(text), locale.GetByName("save_settings_kept").c_str(),
                       settings ? settings->GetKeptPath().c_str() : "");
    } else if (settings && settings->WasSetAside()) {
        // A refused file brought no value; a damaged one brought those before its damage.
        const char *key = settings->WasSetAsideRefused() ? "save_settings_refused" : "save_settings_set_aside";
        QV::SafeFormat(text, sizeof(text), locale.GetByName(key).c_str(), settings->GetSetAsideFrom().c_str(),
                       settings->GetSetAsideTo().c_str());
    }
    ScreenVars::SetText(GetLayout(QV::GameStateLayout_Main), "save_note", text);
}

void Title::Leave() {
    for (QV::VoxelModel *&model : m_models)
        if (model) {
            model->Release();
            model = nullptr;
        }
    delete m_text;
    m_text = nullptr;
    delete m_background;
    m_background = nullptr;
    QV::GameState::Leave();
}

void Title::Rebuild() {
    m_picture = (m_picture + 1) % 4;
    m_text->SetCallbacksEnabled(false);
    m_text->Clear();
    if (m_models[0])
        m_text->PlaceModel(*m_models[0], Vector3Dui(16, 0, 0), Vector3Dui(0, 0, 0));
    if (m_models[1])
        m_text->PlaceModel(*m_models[1], Vector3Dui(16, 0, 1), Vector3Dui(0, 0, 0));
    if (QV::VoxelModel *picture = m_models[2 + m_picture])
        m_text->PlaceModel(*picture, Vector3Dui(0, 0, 0), Vector3Dui(0, 0, 0));
    m_scroll.x = ScrollStart;
    m_text->SetCallbacksEnabled(true);
}

int32_t Title::CarveColumn(float scrollX, float pointerX, float aspect) {
    const float x = scrollX + ((pointerX - 0.5f) * 0.5625024f * aspect + 0.5f) * 55.0f + 4.0f;
    if (!(x > -2147483520.0f && x < 2147483520.0f))
        return INT32_MIN;
    return int32_t(x);
}

int32_t Title::CarveRow(float pointerY) {
    return int32_t(10.0f - (3.0f * pointerY - 2.0f) * 10.0f);
}

void Title::Update() {
    QV::GameState::Update();
    // The layout fades the row of buttons out while a panel stands over the title and back in after it closed:
    // panels of every size and screen shape then leave no part of a button sticking out beside them.
    const bool panelOpen = GetChildren().GetCurrentOrNext() != nullptr;
    ScreenVars::SetInt(GetLayout(QV::GameStateLayout_Main), "panel_open", panelOpen ? 1 : 0);
    ScreenVars::SetInt(GetLayout(QV::GameStateLayout_Main), "save_note_shown", !panelOpen && HasSaveNote() ? 1 : 0);
    const float dt = m_dt;
    if (m_background)
        m_background->Update(0.1f * dt);
    if (!m_text)
        return;
    m_text->UpdateDynamicVoxels(dt);
    if (m_scroll.x >= ScrollEnd)
        Rebuild();
    m_scroll.x += ScrollSpeed * dt;

    if (m_input->IsPointerDown(0)) {
        QV::Layout *main = GetLayout(QV::GameStateLayout_Main);
        const QV::Vector2D<float> &p = m_input->GetPointerPosition(0);
        float aspect = 16.0f / 9.0f;
        if (main) {
            const float *view = main->GetViewArea();
            const float h = view[3] - view[1];
            if (h != 0.0f)
                aspect = (view[2] - view[0]) / h;
        }
        const int32_t x = CarveColumn(m_scroll.x, p.x, aspect);
        const int32_t y = CarveRow(p.y);
        // Signed positions reach the space as their two's-complement pattern, which it reads back as signed.
        if (x != INT32_MIN)
            m_text->Carve(Vector3Dui(uint32_t(x), uint32_t(y), 0), 2, true);
    }

    if (s_welcomePending) {
        s_welcomePending = false;
        GetChildren().ChangeTo(ScreenId_Welcome);
        return;
    }
    if (TopLevelSwitching() || HasChildOpen(this))
        return;
    QV::Layout *main = GetLayout(QV::GameStateLayout_Main);
    if (ScreenVars::IsSet(main, "play_click")) {
        ScreenVars::SetInt(main, "play_click", 0);
        m_gameManager->ChangeState(ScreenId_Game);
    } else if (ScreenVars::IsSet(main, "options_click")) {
        ScreenVars::SetInt(main, "options_click", 0);
        GetChildren().ChangeTo(ScreenId_Options);
    } else if (ScreenVars::IsSet(main, "hiscore_click")) {
        ScreenVars::SetInt(main, "hiscore_click", 0);
        GetChildren().ChangeTo(ScreenId_Highscores);
    } else if (ScreenVars::IsSet(main, "achievements_click")) {
        ScreenVars::SetInt(main, "achievements_click", 0);
        GetChildren().ChangeTo(ScreenId_Achievements);
    } else if (ScreenVars::IsSet(main, "exit_click")) {
        ScreenVars::SetInt(main, "exit_click", 0);
        m_gameManager->Shutdown(false);
    }
}

bool Title::OnTextVoxelRemoved(QV::VoxelChunk *chunk, const QV::Voxel2 &voxel, const Vector3D<unsigned int> &position) {
    TextDynamicVoxel *piece = new TextDynamicVoxel;
    if (!piece || !m_text)
        return true;
    const Vector3Dui origin = chunk ? chunk->GetOrigin() : Vector3Dui(0, 0, 0);
    const Vector3D<float> world(float(origin.x + position.x), float(origin.y + position.y),
                                float(origin.z + position.z));
    if ((QV::RandomUInt() & 15u) > 8) {
        piece->halfSize = 0.5f;
        piece->position = Vector3D<float>(world.x + 0.5f, world.y + 0.5f, world.z + 0.5f);
    } else {
        piece->halfSize = 0.25f;
        piece->position = Vector3D<float>(world.x + 0.75f, world.y + 0.75f, world.z + 0.75f);
    }
    const uint32_t c = voxel.colour;
    piece->colour = QV::Color4b{uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), uint8_t(c >> 24)};
    piece->lifetime = 0.2f + 0.3f * RandomUnit();
    piece->spinSpeed = 900.0f + 800.0f * RandomUnit();
    piece->verticalSpeed = 40.0f + 0.8f * RandomUnit();
    piece->axis = RandomAxis();
    piece->angle = 0.0f;
    m_text->AddDynamicVoxel(piece);
    return true;
}

void Title::Draw() {
    QV::Layout *main = GetLayout(QV::GameStateLayout_Main);
    float width = 960.0f, height = 540.0f;
    if (main) {
        const float *view = main->GetViewArea();
        if (view[2] - view[0] > 0.0f && view[3] - view[1] > 0.0f) {
            width = view[2] - view[0];
            height = view[3] - view[1];
        }
    }
    using namespace QV::RAL;
    SetMatrixMode(MatrixMode::Projection);
    LoadIdentity();
    Perspective(width, height, 52.5f, 1.0f, 100.0f, width / height);
    SetMatrixMode(MatrixMode::ModelView);
    LoadIdentity();
    Translate(0.0f, 0.0f, -43.5f);
    Translate(0.0f, 0.0f, 11.0f);
    if (m_text) {
        const bool pushed = PushMatrix();
        Translate(-32.0f, -14.0f, 0.0f);
        Translate(0.0f, m_scroll.y, m_scroll.z);
        m_text->Draw(Vector3D<float>(m_scroll.x, 0.0f, 0.0f), Vector3Dui(96, 10, 1), 11110);
        if (pushed)
            PopMatrix();
    }
    if (m_background)
        m_background->Draw(1.2f, false);
    QV::GameState::Draw();
}

} // namespace Skimwing
