// "GameScene": the level. The controller with its HUD and settings panel, the end panels, the
// spawner and its spawn points, the sound cues, the death objects and camera path, the skies,
// the launcher slot and the map slot (a flat ground with a navigation mesh and the enemies'
// destination). Every widget is sized in reference pixels of a 720-pixel-high canvas, so the
// whole HUD scales with the window height.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/app/Application.h"
#include "engine/app/SceneManager.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/Synth.h"
#include "engine/core/Core.h"
#include "engine/nav/NavMeshSurface.h"
#include "engine/physics/Collider.h"
#include "engine/render/Camera.h"
#include "engine/render/CameraPath.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/PostProcess.h"
#include "engine/render/RenderSettings.h"
#include "engine/ui/Animator.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/Slider.h"
#include "engine/ui/TargetMarker.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "level/Aiming.h"
#include "level/AudioManager.h"
#include "level/EnemySpawner.h"
#include "level/InGameControls.h"
#include "level/LevelBot.h"
#include "profile/GameManager.h"
#include "scenes/Authoring.h"
#include "scenes/Templates.h"
#include "services/AdsController.h"

namespace korvath {

namespace {

using namespace engine;
using authoring::Child;
using authoring::Label;
using authoring::Solid;
using authoring::TextButton;
using authoring::Widget;

// ---- pictures: button faces and rank insignia, drawn into small textures ----

std::shared_ptr<Texture> Picture(Color ink, bool (*shape)(float, float), bool crossed) {
    const int n = 64;
    auto t = std::make_shared<Texture>(n, n, Color(0, 0, 0, 0));
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            float x = (i + 0.5f) / n * 2 - 1, y = (j + 0.5f) / n * 2 - 1;
            bool cross = crossed && std::fabs(x + y) < 0.12f && std::fabs(x) < 0.8f;
            if (cross)
                t->SetPixel(i, j, Color(0.95f, 0.25f, 0.2f, 1));
            else if (shape(x, y))
                t->SetPixel(i, j, ink);
        }
    t->Apply();
    return t;
}

bool NoteShape(float x, float y) {
    float hx = x + 0.25f, hy = y + 0.45f;
    bool head = hx * hx / 0.07f + hy * hy / 0.04f < 1;
    bool stem = x > -0.06f && x < 0.04f && y > -0.45f && y < 0.65f;
    bool flag = x >= 0.04f && x < 0.4f && y > 0.35f - x * 0.6f && y < 0.65f - x * 0.6f;
    return head || stem || flag;
}

bool SpeakerShape(float x, float y) {
    bool box = x > -0.7f && x < -0.35f && std::fabs(y) < 0.22f;
    bool cone = x >= -0.35f && x < 0.05f && std::fabs(y) < 0.22f + (x + 0.35f) * 1.2f;
    float r = std::sqrt((x - 0.05f) * (x - 0.05f) + y * y);
    bool wave = x > 0.15f && ((r > 0.3f && r < 0.4f) || (r > 0.52f && r < 0.62f)) && std::fabs(y) < x;
    return box || cone || wave;
}

// Rank k: k + 1 chevrons.
std::shared_ptr<Texture> RankPicture(int k) {
    const int n = 96;
    auto t = std::make_shared<Texture>(n, n, Color(0, 0, 0, 0));
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            float x = (i + 0.5f) / n * 2 - 1, y = (j + 0.5f) / n * 2 - 1;
            for (int c = 0; c <= k; ++c) {
                float top = 0.55f - c * 0.38f;
                float v = top - std::fabs(x) * 0.6f;
                if (std::fabs(x) < 0.8f && y < v && y > v - 0.2f) t->SetPixel(i, j, Color(0.95f, 0.78f, 0.25f, 1));
            }
        }
    t->Apply();
    return t;
}

// ---- widgets ----

// The lowest row of the HUD keeps clear of the advertising banner along the bottom edge.
constexpr float kBottomRow = 84;

Image* Panel(const char* name, Transform* ui, Vector2 size) {
    auto* p = Widget<Image>(name, ui, {0.5f, 0.5f}, {0, 0}, size);
    p->color = {0.06f, 0.08f, 0.10f, 0.88f};
    return p;
}

// A square button whose face is a picture (the controller swaps the picture).
Image* IconButton(const char* name, Transform* parent, Vector2 anchor, Vector2 pos, float side,
                  std::shared_ptr<Texture> face, Button** button) {
    *button = Widget<Button>(name, parent, anchor, pos, {side, side});
    auto* img = Widget<Image>("Face", (*button)->transform(), {0.5f, 0.5f}, {0, 0}, {side * 0.72f, side * 0.72f});
    img->sprite = std::move(face);
    img->raycastTarget = false;
    return img;
}

Toggle* Choice(const char* name, Transform* parent, Vector2 pos, const char* label) {
    auto* t = Widget<Toggle>(name, parent, {0.5f, 0.5f}, pos, {150, 40});
    t->label = label;
    t->fontSize = 24;
    return t;
}

// ---- the world ----

// The camera path of the death sequence: up and back from the launcher, looking down at it.
std::vector<CameraPose> DeathPath() {
    // Aimed below the wreck, which so sits in the upper half of the view, above the lose panel.
    Vector3 wreck{0, -9, -2};
    std::vector<CameraPose> path;
    const Vector3 points[] = {{4, 8, -10}, {12, 16, -6}, {14, 22, 6}};
    for (Vector3 p : points) path.push_back({p, Quaternion::LookRotation(wreck - p, {0, 1, 0})});
    return path;
}

void BuildGameScene() {
    // ---- atmosphere ----
    RenderSettings::fog = true;
    RenderSettings::fogMode = FogMode::ExponentialSquared;
    RenderSettings::fogDensity = 0.0035f;
    RenderSettings::fogColor = {0.70f, 0.76f, 0.84f, 1};
    RenderSettings::ambientLight = {0.40f, 0.42f, 0.46f, 1};
    GameObject* sun = GameObject::Create("Sun");
    sun->transform()->SetEulerAngles({40, -30, 0});
    sun->AddComponent<Light>([](Light& l) { l.intensity = 1.1f; });

    GameObject* volumeObj = GameObject::Create("Post Process Volume");
    auto* volume = volumeObj->AddComponent<PostProcessVolume>([](PostProcessVolume& v) {
        authoring::NightVision(*v.profile, {1.0f, 0.5f, 0.55f, 0.7f, 25});
    });

    // ---- cameras ----
    GameObject* mainCam = GameObject::Create("Main Camera");
    mainCam->tag = "MainCamera";
    mainCam->transform()->SetPosition({0, 3.2f, -6});
    mainCam->transform()->SetEulerAngles({6, 0, 0});
    mainCam->AddComponent<Camera>([](Camera& c) {
        c.fieldOfView = 60;
        c.farClipPlane = 1500;
        c.usePostProcessing = true;
    });
    // Device-orientation aiming of the main camera on a phone; the death sequence switches it
    // off. Off a phone the launcher is aimed with the mouse's right button, the keys or a gamepad
    // (DesktopAim) and the camera rides on it; a mouse-look of its own would swing the view
    // whenever the pointer goes to a button.
    mainCam->AddComponent<MoveWithGyro>()->SetEnabled(Application::isMobilePlatform());
    mainCam->AddComponent<CameraPathFollower>([](CameraPathFollower& f) {
        f.path = DeathPath();
        f.duration = 5;
        f.SetEnabled(false);
    });

    // ---- UI root ----
    GameObject* canvasObj = GameObject::Create("Canvas");
    canvasObj->AddComponent<Canvas>([](Canvas& c) {
        c.referenceResolution = {1280, 720};
        c.matchWidthOrHeight = 1;   // sizes follow the window height
        c.shrinkToFitWidth = true;  // ... but on 4:3 the width: the HUD stays whole
    });
    Transform* ui = canvasObj->transform();
    Widget<TargetMarkerDisplay>("Target Markers", ui, {0.5f, 0.5f}, {0, 0}, {0, 0})->Stretch();

    // ---- launcher and map slots ----
    GameObject* guns = GameObject::Create("Guns");
    std::vector<templates::LauncherParts> launchers = templates::Launchers(guns->transform(), ui);
    // The player looks through the main camera, which rides on the chosen launcher's pitch pivot
    // where the launcher's own camera sits: it turns with the launcher, the aim zoom is what the
    // player sees, and the lock markers are drawn for that view. The launcher's camera is the
    // night-vision view, off until night vision is switched on.
    {
        const int chosen = GameManager::GetCurrentGun();
        const size_t g = chosen >= 0 && static_cast<size_t>(chosen) < launchers.size() ? chosen : 0;
        Transform* mount = launchers[g].camera->transform();
        mainCam->transform()->SetParent(mount->parent(), false);
        mainCam->transform()->SetLocalPosition(mount->localPosition());
        mainCam->transform()->SetLocalRotation(mount->localRotation());
        for (const templates::LauncherParts& l : launchers) l.camera->SetActive(false);
    }
    GameObject* maps = GameObject::Create("Maps");
    std::vector<GameObject*> mapList = templates::Maps(maps->transform());
    GameObject* checkpoint = GameObject::Create("Checkpoint");
    checkpoint->transform()->SetPosition({0, 0, -2});

    // ---- enemies ----
    GameObject* spawnPoint = GameObject::Create("Spawn Point");
    spawnPoint->transform()->SetPosition({0, 0.5f, 280});
    GameObject* heliSpawn = GameObject::Create("Heli Spawn Point");
    heliSpawn->transform()->SetPosition({80, 60, 340});
    GameObject* spawnerObj = GameObject::Create("Enemy Spawner");
    spawnerObj->AddComponent<EnemySpawner>([&](EnemySpawner& s) {
        GameObject* routes = GameObject::Create("Air Routes");
        s.enemyTanks = {templates::Tank(), templates::ArmoredVehicle()};
        s.enemySoldier = {templates::Soldier(), templates::Vehicle()};
        s.enemyHeli = {templates::Helicopter(templates::HelicopterCircuit(routes->transform())),
                       templates::Jet(templates::JetCircuit(routes->transform()))};
        s.enemyVehicle = {templates::Vehicle(), templates::ArmoredVehicle()};
        s.spawnPos = spawnPoint->transform();
        s.heliSpawnPos = heliSpawn->transform();
        s.player = launchers[0].gun->transform();
        s.waitForGround = true;  // the map's landscape is generated as the level starts
    });

    // ---- sound cues ----
    GameObject* audio = GameObject::Create("Audio Manager");
    audio->AddComponent<AudioSource>([](AudioSource& s) { s.playOnAwake = false; });
    audio->AddComponent<AudioManager>([](AudioManager& m) {
        m.enemyShootDown = {Synth::Explosion(11), Synth::Explosion(12), Synth::Explosion(13)};
    });

    // ---- the controller and its music ----
    GameObject* controllerObj = GameObject::Create("Level Controller");
    controllerObj->AddComponent<AudioSource>([](AudioSource& s) {
        s.clip = Synth::MusicLoop();
        s.loop = true;
        s.volume = 0.35f;
    });
    InGameControls* c = controllerObj->AddComponent<InGameControls>();
    Ref<InGameControls> ctl(c);

    // ---- HUD ----
    c->scoreText = Label("Kill Label", ui, {0.5f, 1}, {0, -22}, {560, 44}, "", 32);
    Label("Health Caption", ui, {0, 1}, {24, -18}, {300, 26}, "HEALTH", 20, Color::White(), TextAnchor::MiddleLeft);
    auto* health = Widget<Slider>("Health Bar", ui, {0, 1}, {24, -50}, {300, 22});
    health->SetMinValue(0);
    health->SetMaxValue(100);
    health->SetValueWithoutNotify(100);
    health->showHandle = false;
    health->interactable = false;
    health->fillColor = {0.25f, 0.80f, 0.30f, 1};
    health->gameObject()->AddComponent<Animator>([](Animator& a) {
        a.states = {Animator::BlinkState(2.5f)};
        a.SetEnabled(false);
    });
    c->healthBar = health;

    c->musicOn = Picture(Color::White(), NoteShape, false);
    c->musicOff = Picture(Color(1, 1, 1, 0.6f), NoteShape, true);
    c->soundOn = Picture(Color::White(), SpeakerShape, false);
    c->soundOff = Picture(Color(1, 1, 1, 0.6f), SpeakerShape, true);
    Button* settingsButton = TextButton("Settings Button", ui, {1, 1}, {-24, -24}, {150, 56}, "SETTINGS", 22);
    Button* soundButton = nullptr;
    Button* musicButton = nullptr;
    c->soundButton = IconButton("Sound Button", ui, {1, 1}, {-24, -96}, 64, c->soundOn, &soundButton);
    c->musicButton = IconButton("Music Button", ui, {1, 1}, {-98, -96}, 64, c->musicOn, &musicButton);
    Button* aimButton = TextButton("Aim Button", ui, {1, 0}, {-24, kBottomRow + 136}, {120, 90}, "AIM", 30);
    soundButton->onClick.AddListener([ctl] {
        if (ctl) ctl->ControlSound();
    });
    musicButton->onClick.AddListener([ctl] {
        if (ctl) ctl->ControlMusic();
    });
    aimButton->onClick.AddListener([ctl] {
        if (ctl) ctl->ControlAim();
    });

    // ---- settings panel ----
    Image* settings = Panel("Settings Panel", ui, {600, 440});
    Transform* sp = settings->transform();
    Label("Title", sp, {0.5f, 1}, {0, -24}, {560, 44}, "SETTINGS", 34);
    Label("Quality Caption", sp, {0.5f, 1}, {0, -70}, {560, 30}, "Quality", 24);
    const char* presetNames[] = {"Low", "Medium", "High"};
    for (int i = 0; i < 3; ++i) {
        Toggle* t = Choice(presetNames[i], sp, {-170.0f + 170.0f * i, 96}, presetNames[i]);
        t->onValueChanged.AddListener([ctl, i](bool) {
            if (ctl) ctl->SetQuality(i);
        });
        c->qualityToggles.emplace_back(t);
    }
    GameObject* nightVision = Child("Night Vision", sp);
    c->nightVisionButton = nightVision;
    Toggle* nv = Choice("Night Vision Toggle", nightVision->transform(), {0, 30}, "Night vision");
    nv->sizeDelta = {240, 40};
    nv->onValueChanged.AddListener([ctl](bool) {
        if (ctl) ctl->NightVisionControl();
    });
    c->nightVisionToggle = nv;
    Label("Control Caption", sp, {0.5f, 0.5f}, {0, -30}, {560, 30}, "Control", 24);
    const char* controlNames[] = {"Swipe", "Joystick"};
    for (int i = 0; i < 2; ++i) {
        Toggle* t = Choice(controlNames[i], sp, {-90.0f + 180.0f * i, -76}, controlNames[i]);
        t->onValueChanged.AddListener([ctl, i](bool) {
            if (ctl) ctl->SetControl(i);
        });
        c->controlToggles.emplace_back(t);
    }
    Button* close = TextButton("Close", sp, {0.5f, 0}, {0, 28}, {200, 56}, "CLOSE", 26);
    Ref<GameObject> settingsPanel(settings->gameObject());
    close->onClick.AddListener([settingsPanel] {
        if (settingsPanel) settingsPanel->SetActive(false);
    });
    settingsButton->onClick.AddListener([settingsPanel] {
        if (settingsPanel) settingsPanel->SetActive(!settingsPanel->activeSelf());
    });
    settings->gameObject()->SetActive(false);

    // ---- end panels ----
    auto leaveButtons = [&](Transform* panel, bool withNext) {
        float x = withNext ? -200.0f : -110.0f;
        Button* restart = TextButton("Restart", panel, {0.5f, 0}, {x, 30}, {180, 60}, "RESTART", 26);
        restart->onClick.AddListener([ctl] {
            if (ctl) ctl->Restart();
        });
        x += withNext ? 200.0f : 220.0f;
        Button* home = TextButton("Home", panel, {0.5f, 0}, {x, 30}, {180, 60}, "HOME", 26);
        home->onClick.AddListener([ctl] {
            if (ctl) ctl->Home();
        });
        if (withNext) {
            Button* next = TextButton("Next Level", panel, {0.5f, 0}, {200, 30}, {180, 60}, "NEXT LEVEL", 26);
            next->normalColor = {0.16f, 0.50f, 0.24f, 0.95f};
            next->onClick.AddListener([ctl] {
                if (ctl) ctl->NextLevel();
            });
        }
    };

    Image* win = Panel("Win Panel", ui, {660, 480});
    Transform* wp = win->transform();
    Label("Title", wp, {0.5f, 1}, {0, -26}, {620, 50}, "MISSION COMPLETE", 40)->color = {0.55f, 0.95f, 0.55f, 1};
    c->finalEnemyDestroyed = Label("Kill Count", wp, {0.5f, 1}, {0, -100}, {600, 34}, "", 28);
    c->finalOperationDuration = Label("Operation Duration", wp, {0.5f, 1}, {0, -142}, {600, 34}, "", 28);
    c->finalHitRate = Label("Hit Rate", wp, {0.5f, 1}, {0, -184}, {600, 34}, "", 28);
    c->finalEarning = Label("Earned", wp, {0.5f, 1}, {0, -234}, {600, 44}, "", 36);
    c->finalEarning->color = {1.0f, 0.85f, 0.3f, 1};
    Button* reward = TextButton("Reward Button", wp, {0.5f, 0}, {0, 112}, {380, 60}, "WATCH AD: EARNINGS x3", 24);
    reward->normalColor = {0.75f, 0.55f, 0.10f, 0.95f};
    reward->onClick.AddListener([ctl] {
        if (ctl) ctl->StartRewarded();
    });
    reward->gameObject()->SetActive(false);
    c->rewardButton = reward->gameObject();
    leaveButtons(wp, true);
    win->gameObject()->SetActive(false);
    c->winPanel = win->gameObject();

    Image* lose = Panel("Lose Panel", ui, {560, 280});
    lose->anchoredPosition = {0, -130};  // below the wreck the camera flies over
    Label("Title", lose->transform(), {0.5f, 1}, {0, -40}, {520, 56}, "MISSION FAILED", 44)->color = {1.0f, 0.4f, 0.35f,
                                                                                                      1};
    Label("Hint", lose->transform(), {0.5f, 1}, {0, -100}, {520, 30}, "The line did not hold.", 24);
    leaveButtons(lose->transform(), false);
    lose->gameObject()->SetActive(false);
    c->losePanel = lose->gameObject();

    Image* rank = Panel("Rank Panel", ui, {520, 440});
    Label("Title", rank->transform(), {0.5f, 1}, {0, -34}, {480, 50}, "PROMOTED", 42)->color = {1.0f, 0.85f, 0.3f, 1};
    c->rankImage = Widget<Image>("Rank Image", rank->transform(), {0.5f, 0.5f}, {0, 10}, {180, 180});
    Button* claim = TextButton("Claim", rank->transform(), {0.5f, 0}, {0, 30}, {220, 64}, "CLAIM", 30);
    claim->onClick.AddListener([ctl] {
        if (ctl) ctl->RankClaim();
    });
    rank->gameObject()->SetActive(false);
    c->rankPanel = rank->gameObject();
    for (int k = 0; k < 4; ++k) c->armyRanks.push_back(RankPicture(k));

    // ---- the controller's remaining references ----
    c->loseObject = templates::LoseObject();
    c->looseEffect = templates::LoseEffect();
    c->checkpoint = checkpoint;
    for (const templates::LauncherParts& l : launchers) {
        c->guns.emplace_back(l.gun);
        c->gunButtons.emplace_back(l.fireButton);
        c->gunCameras.emplace_back(l.camera);
    }
    for (GameObject* m : mapList) c->maps.emplace_back(m);
    templates::LinkControlToggles(guns->transform(), c->controlToggles);
    templates::LastKillView(guns->transform());
    // The run's level report, and the bot when the run plays itself.
    controllerObj->AddComponent<LevelRunRecorder>();
    if (Application::autoplay()) controllerObj->AddComponent<LevelBot>();
    c->skyboxes = {SkyMaterial::Day(), SkyMaterial::Dusk(), SkyMaterial::Overcast()};
    c->postProcessVolume = volume;
    c->mainCamera = mainCam;

    // ---- advertising: the reward button's advertisement and its two events ----
    auto* ads = authoring::DeployedAdsController();
    ads->makeRewardActive.AddListener([ctl] {
        if (ctl) ctl->EnableRewarded();
    });
    ads->rewardAction.AddListener([ctl] {
        if (ctl) ctl->GetReward();
    });
}

}  // namespace

void RegisterGameScene() { SceneManager::Register("GameScene", BuildGameScene); }

}  // namespace korvath
