// "Lobby": the launcher carousel on a lit stage, and around it the money, level and rank, the
// launcher's stats with the upgrade, the lock with the price and the buy button, the maps, the
// ranks, the quality and control settings, the reward, share, rate, privacy and play buttons,
// the rating panel, and the services that run at start (advertising, update check, reminder).
// Widgets are sized in reference pixels of a 720-pixel-high canvas; the bottom 56 pixels are
// left to the advertising banner.
#include <fmt/format.h>

#include "engine/app/Application.h"
#include "engine/app/SceneManager.h"
#include "engine/core/Core.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/QualitySettings.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/Sky.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "lobby/LobbyBot.h"
#include "lobby/LobyMenuManager.h"
#include "profile/GameManager.h"
#include "scenes/Authoring.h"
#include "scenes/Templates.h"
#include "services/AdsController.h"
#include "services/MenuWidgets.h"
#include "services/NotificationService.h"
#include "services/RateMechanics.h"
#include "services/UpdateService.h"

namespace korvath {

using namespace engine;
using authoring::Child;
using authoring::Label;
using authoring::Solid;
using authoring::TextButton;
using authoring::Widget;

namespace {

// Default back for PanelImage. The alpha of 0.72 lets the stage show through the panels.
const Color kPanel{0.05f, 0.06f, 0.08f, 0.72f};
const Color kGold{0.96f, 0.78f, 0.25f, 1};
const Color kMuted{0.72f, 0.75f, 0.80f, 1};

// A plain backing panel. It takes no raycasts, so it never catches a press itself, and callers use
// the returned image's transform as the parent of what stands on it.
Image* PanelImage(const char* name, Transform* parent, Vector2 anchor, Vector2 pos, Vector2 size, Color c = kPanel) {
    auto* i = Widget<Image>(name, parent, anchor, pos, size);
    i->color = c;
    i->raycastTarget = false;
    return i;
}

// A stat row: its name, the preview bar (one upgrade further) and the stat bar over it.
std::pair<Slider*, Slider*> StatRow(const char* name, Transform* panel, float y, float max) {
    Label(name, panel, {0, 1}, {16, y}, {120, 28}, name, 22, kMuted, TextAnchor::MiddleLeft);
    // Builds one of the two sliders of a row. Both get the same place, size and maximum, so equal
    // values fill to the same point and the bars can lie on top of each other.
    auto bar = [&](const char* n, Color fill, Color back) {
        auto* s = Widget<Slider>(n, panel, {0, 1}, {16, y - 30}, {268, 16});
        s->SetMaxValue(max);
        // These sliders only display a value: no handle, and the player can't drag them.
        s->showHandle = false;
        s->interactable = false;
        s->fillColor = fill;
        s->backgroundColor = back;
        return s;
    };
    // The preview is made first so that the stat bar is drawn over it. The stat bar's own
    // background is fully transparent, which leaves the preview visible past its end: with a
    // maximum of 100, a stat of 40 and a preview of 50, orange covers 0 to 40 and green shows from
    // 40 to 50.
    Slider* preview =
        bar((std::string(name) + " Preview").c_str(), {0.45f, 0.85f, 0.45f, 0.85f}, {0.1f, 0.1f, 0.1f, 0.8f});
    Slider* stat = bar(name, {0.95f, 0.70f, 0.20f, 1}, {0, 0, 0, 0});
    // The stat comes first in the pair although it was created second. Callers unpack the pair in
    // this order.
    return {stat, preview};
}

// Builds the whole scene in one pass: stage, carousel, widgets, then the menu controller, and last
// the listeners and services. The controller comes after the widgets because it is handed pointers
// to them, and the listeners come after the controller because they call into it. A new widget the
// controller needs must therefore be created before the controller block.
void BuildLobby() {
    // These settings are static and not tied to an object here, so the lobby sets each one it
    // relies on.
    RenderSettings::skybox = SkyMaterial::Dusk();
    RenderSettings::fog = true;
    RenderSettings::fogMode = FogMode::ExponentialSquared;
    // With squared exponential fog the share of an object's own colour left is exp(-(density *
    // distance)^2): at 50 units that is exp(-1), about 37 percent, while the stage a few units
    // away stays almost clear.
    RenderSettings::fogDensity = 0.02f;
    RenderSettings::fogColor = {0.42f, 0.40f, 0.44f, 1};
    RenderSettings::ambientLight = {0.42f, 0.42f, 0.48f, 1};

    // ---- the stage ----
    GameObject* camObj = GameObject::Create("Main Camera");
    camObj->tag = "MainCamera";
    camObj->transform()->SetPosition({0, 2.5f, -5.4f});
    // LookAt works from the current position, so it has to follow SetPosition. The camera ends up
    // looking down by about 13 degrees: 1.25 units of drop over 5.4 units of distance.
    camObj->transform()->LookAt({0, 1.25f, 0});
    camObj->AddComponent<Camera>([](Camera& c) {
        c.fieldOfView = 50;
        c.farClipPlane = 300;
    });
    GameObject* sun = GameObject::Create("Key Light");
    sun->transform()->SetEulerAngles({40, -30, 0});
    sun->AddComponent<Light>([](Light& l) { l.intensity = 1.15f; });
    GameObject* rim = GameObject::Create("Stage Light");
    rim->transform()->SetPosition({0, 4, 1.5f});
    rim->AddComponent<Light>([](Light& l) {
        l.type = LightType::Point;
        l.range = 12;
        l.intensity = 1.4f;
        l.color = {1.0f, 0.86f, 0.62f, 1};
        l.shadows = LightShadows::None;
    });
    // White as the base colour leaves the greys of the noise texture untinted.
    auto concrete = Material::Create({1, 1, 1});
    concrete->mainTexture = Texture::Noise(256, 10, {0.23f, 0.23f, 0.25f}, {0.33f, 0.33f, 0.35f}, 11);
    concrete->textureScale = {30, 30};
    Solid("Floor", PrimitiveMesh::Plane(300, 4), concrete, {0, 0, 0});
    auto plinth = Material::Create({0.16f, 0.17f, 0.20f});
    plinth->smoothness = 0.6f;
    auto trim = Material::Create({0.95f, 0.70f, 0.20f});
    trim->emissionColor = {0.35f, 0.22f, 0.04f};
    Solid("Plinth", PrimitiveMesh::Cylinder(1.3f, 0.3f, 48), plinth, {0, 0.15f, 0});
    // The ring is 0.05 wider than the plinth, so it stands out from the side, and it spans heights
    // 0.21 to 0.27, just under the plinth's top at 0.3.
    Solid("Plinth Trim", PrimitiveMesh::Cylinder(1.35f, 0.06f, 48), trim, {0, 0.24f, 0});
    auto crate = Material::Create({0.34f, 0.36f, 0.22f});
    // Three pairs of crates, one of each pair on either side. i % 2 picks the side and the integer
    // division i / 2 the pair, each pair further out and further back. For i = 3 the side is +1
    // and the pair 1, which gives x = 7.1, z = 5.5 and a turn of 69 degrees.
    for (int i = 0; i < 6; ++i) {
        float side = i % 2 ? 1.0f : -1.0f;
        Solid("Crate", PrimitiveMesh::Box({1.2f, 1.2f, 1.2f}), crate,
              {side * (5.5f + (i / 2) * 1.6f), 0.6f, 4.0f + (i / 2) * 1.5f}, {0, i * 23.0f, 0});
    }

    // ---- the carousel: launcher i sits 10 units along the container's x ----
    std::vector<GunScriptable> catalogue = templates::LauncherCatalogue();
    GameObject* guns = GameObject::Create("Guns Container");
    // 0.3 is the height of the plinth's top, so the launchers stand on it. Change both together.
    guns->transform()->SetPosition({0, 0.3f, 0});
    for (int i = 0; i < static_cast<int>(catalogue.size()); ++i) {
        GameObject* model = Instantiate(templates::LobbyLauncherModel(i), guns->transform(), false);
        model->name = catalogue[i].name;
        // Launcher 0 stands on the plinth and launcher 3 at x = 30. The positions are local, so
        // moving the container along x brings another launcher to the plinth.
        model->transform()->SetLocalPosition({10.0f * i, 0, 0});
        model->transform()->SetLocalEulerAngles({0, -35, 0});
        model->transform()->SetLocalScale({0.4f, 0.4f, 0.4f});
    }
    GameObject* effect = templates::GunUnlockEffect();

    // ---- the interface ----
    GameObject* canvasObj = GameObject::Create("Lobby Canvas");
    canvasObj->AddComponent<Canvas>();
    Transform* ui = canvasObj->transform();

    // Top left: money, level, rank badge.
    Text* account = Label("Account", ui, {0, 1}, {24, -18}, {280, 52}, "$0", 44, kGold, TextAnchor::MiddleLeft);
    Text* level = Label("Level", ui, {0, 1}, {24, -70}, {160, 34}, "Lvl.0", 28, Color::White(), TextAnchor::MiddleLeft);
    Image* rankBadge = Widget<Image>("Army Rank", ui, {0, 1}, {190, -64}, {46, 46});
    rankBadge->raycastTarget = false;

    // Top centre: the launcher's name; top right: share, rate, privacy.
    Text* gunName = Label("Gun Name", ui, {0.5f, 1}, {0, -20}, {620, 56}, "", 44);
    // The three buttons step by 160 pixels: 150 of width and a gap of 10.
    Button* share = TextButton("Share", ui, {1, 1}, {-344, -20}, {150, 46}, "Share", 22);
    Button* rate = TextButton("Rate", ui, {1, 1}, {-184, -20}, {150, 46}, "Rate", 22);
    Button* privacy = TextButton("Privacy", ui, {1, 1}, {-24, -20}, {150, 46}, "Privacy", 22);
    // Sharing cools down for two seconds, so one press makes one share.
    Image* shareFill = Widget<Image>("Share Cooldown", share->transform(), {0.5f, 0}, {0, 0}, {150, 4});
    shareFill->color = kGold;
    shareFill->type = ImageType::Filled;
    // The strip lies on the button, so it must not take the press meant for the button.
    shareFill->raycastTarget = false;
    auto* shareCooldown =
        share->gameObject()->AddComponent<ButtonPressBehaviour>([&](ButtonPressBehaviour& b) { b.filler = shareFill; });

    // Carousel arrows beside the model.
    Button* left = TextButton("Previous Launcher", ui, {0.5f, 0.5f}, {-262, 30}, {64, 110}, "<", 48);
    Button* right = TextButton("Next Launcher", ui, {0.5f, 0.5f}, {262, 30}, {64, 110}, ">", 48);

    // Left: the stats and the upgrade.
    Image* stats = PanelImage("Stats Panel", ui, {0, 1}, {24, -120}, {300, 350});
    Transform* sp = stats->transform();
    Label("Stats Title", sp, {0, 1}, {16, -10}, {268, 32}, "LAUNCHER", 24, kGold, TextAnchor::MiddleLeft);
    // Each row takes 60 pixels, and the last argument is the full length of its bars: a scope
    // value of 20 fills its bar just as 100 fills the other two.
    auto [accuracy, accuracyUpdate] = StatRow("Accuracy", sp, -50, 100);
    auto [reload, reloadUpdate] = StatRow("Reload", sp, -110, 100);
    auto [scope, scopeUpdate] = StatRow("Scope", sp, -170, 20);
    Button* upgrade = TextButton("Upgrade", sp, {0.5f, 0}, {0, 16}, {268, 58}, "UPGRADE", 26);
    upgrade->normalColor = {0.16f, 0.42f, 0.62f, 0.95f};
    // Above the button (and hidden with it): what the next upgrade is priced at.
    Label("Upgrade Caption", upgrade->transform(), {0, 1}, {0, 34}, {150, 30}, "NEXT LEVEL", 20, kMuted,
          TextAnchor::MiddleLeft);
    // Being a child of the upgrade button, the price disappears with it. It starts empty and is
    // handed to the controller as gunUpgradePrice.
    Text* upgradePrice = Label("Upgrade Price", upgrade->transform(), {1, 1}, {0, 34}, {130, 30}, "", 24, kGold,
                               TextAnchor::MiddleRight);

    // Centre, under the model: the lock with the price and the buy button.
    GameObject* gunLock = Child("Gun Lock", ui);
    Image* lockBack =
        PanelImage("Lock Panel", gunLock->transform(), {0.5f, 0}, {0, 150}, {420, 120}, {0.10f, 0.04f, 0.04f, 0.78f});
    Label("Locked", lockBack->transform(), {0.5f, 1}, {0, -8}, {400, 34}, "LOCKED", 28, {1, 0.35f, 0.3f, 1});
    Text* gunPrice =
        Label("Gun Price", lockBack->transform(), {0, 0}, {20, 14}, {170, 52}, "$0", 36, kGold, TextAnchor::MiddleLeft);
    Button* buy = TextButton("Buy", lockBack->transform(), {1, 0}, {-16, 14}, {190, 56}, "BUY", 28);
    buy->normalColor = {0.20f, 0.55f, 0.25f, 0.95f};

    // Right: maps and ranks.
    int mapCount = templates::MapCount();
    std::vector<std::string> mapNames = templates::MapNames();
    // The panel grows with the number of maps: a button is 46 high with a gap of 8, hence 54 each,
    // plus 60 for the title and margins. Three maps give 222.
    Image* mapsPanel = PanelImage("Maps Panel", ui, {1, 1}, {-24, -90}, {300, 60.0f + 54.0f * mapCount});
    Label("Maps Title", mapsPanel->transform(), {0, 1}, {16, -10}, {268, 32}, "MAPS", 24, kGold,
          TextAnchor::MiddleLeft);
    std::vector<Ref<Button>> mapButtons;
    std::vector<Ref<GameObject>> mapLocks;
    for (int m = 0; m < mapCount; ++m) {
        // If there are fewer names than maps, the rest are numbered from one: index 2 becomes "Map
        // 3". The object names below count from zero.
        std::string name = m < static_cast<int>(mapNames.size()) ? mapNames[m] : fmt::format("Map {}", m + 1);
        Button* b = TextButton(("Map " + std::to_string(m)).c_str(), mapsPanel->transform(), {0.5f, 1},
                               {0, -48.0f - 54.0f * m}, {268, 46}, "", 22);
        b->label = name;
        // At the start only the first map can be chosen.
        b->interactable = m == 0;
        mapButtons.push_back(b);
        GameObject* lock = Child(("Map Lock " + std::to_string(m)).c_str(), b->transform());
        // The shade covers the whole button but takes no raycasts. What stops a press on a locked
        // map is the button's interactable flag, not this image.
        lock->AddComponent<Image>([](Image& i) {
            i.Stretch();
            i.color = {0, 0, 0, 0.55f};
            i.raycastTarget = false;
        });
        // Caption only: map 2 reads "Lvl.10". Nothing here compares the player's level with it, so
        // a change of the 5 changes the text and not the condition.
        Label("Needs", lock->transform(), {1, 0.5f}, {-10, 0}, {150, 30}, fmt::format("Lvl.{}", 5 * m), 20, kMuted,
              TextAnchor::MiddleRight);
        // Pushed once per map like the button, so the same index finds a map's button and its
        // lock.
        mapLocks.push_back(lock);
    }
    std::vector<std::shared_ptr<Texture>> badges = templates::RankBadges();
    // Puts the ranks 12 pixels below the maps panel by repeating that panel's offset of 90 and its
    // height formula, so a change there must be made here too. With three maps: -90 - 222 - 12 =
    // -324.
    float ranksTop = -90 - (60.0f + 54.0f * mapCount) - 12;
    Image* ranksPanel = PanelImage("Ranks Panel", ui, {1, 1}, {-24, ranksTop}, {300, 170});
    Label("Ranks Title", ranksPanel->transform(), {0, 1}, {16, -8}, {268, 30}, "RANKS", 24, kGold,
          TextAnchor::MiddleLeft);
    // A transparent container that holds nothing but the rank rows. The title is kept outside it,
    // so child r of the container is rank r; another child put in before the rows would shift
    // every index.
    GameObject* rows = Child("Ranks", ranksPanel->transform());
    rows->AddComponent<Image>([](Image& i) {
        i.Stretch();
        i.color = {0, 0, 0, 0};
        i.raycastTarget = false;
    });
    for (int r = 0; r < static_cast<int>(badges.size()); ++r) {
        GameObject* row = Child(("Rank " + std::to_string(r)).c_str(), rows->transform());
        row->AddComponent<Image>([&](Image& i) {
            i.SetAnchor({0, 1});
            i.anchoredPosition = {14.0f + 70.0f * (r % 4), -44.0f - 62.0f * (r / 4)};
            i.sizeDelta = {60, 56};
            i.color = {0, 0, 0, 0};
            i.raycastTarget = false;
        });
        // Child 0: the badge, dim until reached; its child 0: the reached mark.
        Image* badge = Widget<Image>("Badge", row->transform(), {0.5f, 0.5f}, {0, 0}, {48, 48});
        badge->sprite = badges[r];
        badge->color = {0.35f, 0.35f, 0.38f, 0.9f};
        badge->raycastTarget = false;
        Image* mark = Widget<Image>("Reached", badge->transform(), {1, 0}, {4, -4}, {16, 16});
        mark->color = {0.3f, 0.95f, 0.4f, 1};
        mark->raycastTarget = false;
        mark->gameObject()->SetActive(false);
    }

    // Bottom left: control and quality; bottom right: reward and play.
    Image* settings = PanelImage("Settings Panel", ui, {0, 0}, {24, 68}, {560, 130});
    Label("Control Title", settings->transform(), {0, 1}, {14, -6}, {140, 30}, "CONTROL", 20, kGold,
          TextAnchor::MiddleLeft);
    Label("Quality Title", settings->transform(), {0, 1}, {14, -68}, {140, 30}, "QUALITY", 20, kGold,
          TextAnchor::MiddleLeft);
    std::vector<Ref<Toggle>> controlToggles, qualityToggles;
    // The position in this array is the number later passed to SetControl: 0 for Swipe, 1 for
    // Joystick.
    const char* controlNames[] = {"Swipe", "Joystick"};
    for (int c = 0; c < 2; ++c) {
        auto* t = Widget<Toggle>(controlNames[c], settings->transform(), {0, 1}, {150.0f + 132 * c, -6}, {124, 30});
        t->label = controlNames[c];
        t->fontSize = 20;
        controlToggles.push_back(t);
    }
    const auto& qualityNames = QualitySettings::names();
    // One toggle per quality level, in the order of QualitySettings, since the index is what
    // SetQuality receives. Toggles step by 132 from x = 150, so three end at 538 inside the
    // panel's 560; a fourth would run past its edge.
    for (int q = 0; q < static_cast<int>(qualityNames.size()); ++q) {
        auto* t =
            Widget<Toggle>(qualityNames[q].c_str(), settings->transform(), {0, 1}, {150.0f + 132 * q, -68}, {124, 30});
        t->label = qualityNames[q];
        t->fontSize = 20;
        qualityToggles.push_back(t);
    }
    // The amount is only caption text. AddReward is called without it, so the two must be kept in
    // step by hand.
    Button* reward = TextButton("Watch Ad", ui, {1, 0}, {-24, 164}, {280, 56}, "WATCH AD  +$300", 24);
    reward->normalColor = {0.55f, 0.32f, 0.70f, 0.95f};
    // Starts off, and the advertising controller's makeRewardActive event leads to
    // MakeRewardedActive once the lobby is running.
    reward->interactable = false;
    Button* play = TextButton("Play", ui, {1, 0}, {-24, 68}, {280, 84}, "PLAY", 44);
    play->normalColor = {0.80f, 0.22f, 0.14f, 0.95f};

    // The toast line (share, reminders).
    GameObject* toast = Child("Toast", ui);
    Text* toastText = Label("Toast Text", toast->transform(), {0.5f, 1}, {0, -84}, {1000, 34}, "", 24, kGold);
    // Only the text component is switched off. The toast object stays active, so the ToastLabel on
    // it can still work with the label.
    toastText->SetEnabled(false);
    toast->AddComponent<ToastLabel>([&](ToastLabel& l) { l.label = toastText; });

    // ---- the controller ----
    GameObject* menuObj = GameObject::Create("Lobby Menu");
    // The lambda reads the widgets above through references to locals, so it is good only while
    // BuildLobby is running. The listeners below outlive the function and therefore capture by
    // value.
    auto* menu = menuObj->AddComponent<LobyMenuManager>([&](LobyMenuManager& m) {
        m.gunsContainer = guns->transform();
        m.gunParameters = catalogue;
        m.accuracy = accuracy;
        m.reload = reload;
        m.scope = scope;
        m.accuracyUpdate = accuracyUpdate;
        m.reloadUpdate = reloadUpdate;
        m.scopeUpdate = scopeUpdate;
        m.qualityToggles = qualityToggles;
        m.controlToggles = controlToggles;
        m.gunLock = gunLock;
        m.gunUnlockEffect = effect;
        m.buyGunButton = buy;
        m.playButton = play;
        m.upgradeButton = upgrade;
        m.adRewardButton = reward;
        m.armyRank = rankBadge;
        m.armyRanks = badges;
        m.gunName = gunName;
        m.account = account;
        m.level = level;
        m.gunPrice = gunPrice;
        m.gunUpgradePrice = upgradePrice;
        m.mapButton = mapButtons;
        m.mapLock = mapLocks;
        m.ranksContainer = rows->transform();
    });
    // The listeners keep this Ref instead of the raw pointer and test it on each call, so an event
    // that comes after the menu is gone does nothing.
    Ref<LobyMenuManager> lm(menu);
    // Ties a button to a controller method that takes no arguments. The inner lambda copies the
    // Ref and the method pointer, because a press comes long after this function has returned.
    auto bind = [&](Button* b, void (LobyMenuManager::*fn)()) {
        b->onClick.AddListener([lm, fn] {
            if (lm) (lm.Get()->*fn)();
        });
    };
    bind(left, &LobyMenuManager::MenuMoveLeft);
    bind(right, &LobyMenuManager::MenuMoveRight);
    bind(buy, &LobyMenuManager::BuyGun);
    bind(upgrade, &LobyMenuManager::UpgradeGun);
    bind(reward, &LobyMenuManager::WatchAdGetMoney);
    bind(play, &LobyMenuManager::Play);
    bind(rate, &LobyMenuManager::RateApp);
    bind(privacy, &LobyMenuManager::Privacy);
    Ref<ButtonPressBehaviour> cool(shareCooldown);
    // Not made with bind, since a press also has to start the cooldown. The two targets are tested
    // separately, so the loss of one does not stop the other.
    share->onClick.AddListener([lm, cool] {
        if (lm) lm->ShareApp();
        if (cool) cool->Fire();
    });
    // m is copied into each listener, so every button keeps its own map number after the loop has
    // moved on.
    for (int m = 0; m < mapCount; ++m)
        mapButtons[m]->onClick.AddListener([lm, m] {
            if (lm) lm->SelectMap(m);
        });
    for (int q = 0; q < static_cast<int>(qualityToggles.size()); ++q)
        // A toggle pressed while on goes back on: one level is always chosen.
        qualityToggles[q]->onValueChanged.AddListener([lm, q](bool) {
            if (lm) lm->SetQuality(q);
        });
    // The new state is ignored: switching a toggle either way selects control c, as with the
    // quality toggles.
    for (int c = 0; c < static_cast<int>(controlToggles.size()); ++c)
        controlToggles[c]->onValueChanged.AddListener([lm, c](bool) {
            if (lm) lm->SetControl(c);
        });

    // ---- the rating panel: the component's first child, the slider on the panel's first child ----
    GameObject* rateObj = Child("Rate Prompt", ui);
    // The prompt has a canvas of its own with order 50, so it is drawn over canvases of a lower
    // order.
    rateObj->AddComponent<Canvas>([](Canvas& c) { c.sortingOrder = 50; });
    GameObject* ratePanel = Child("Rate Panel", rateObj->transform());
    ratePanel->AddComponent<Image>([](Image& i) {
        i.SetAnchor({0.5f, 0.5f});
        i.sizeDelta = {560, 260};
        i.color = {0.06f, 0.07f, 0.10f, 0.96f};
    });
    // Made before the question and the buttons so that it stays child 0 of the panel. Add new
    // parts of the panel after it.
    GameObject* rateSliderObj = Child("Rating", ratePanel->transform());
    rateSliderObj->AddComponent<Slider>([](Slider& s) {
        s.SetAnchor({0.5f, 0.5f});
        s.anchoredPosition = {0, 0};
        s.sizeDelta = {420, 28};
        s.SetMaxValue(5);
        // The rating moves in whole steps, up to 5.
        s.wholeNumbers = true;
    });
    Label("Rate Question", ratePanel->transform(), {0.5f, 1}, {0, -20}, {520, 40}, "Enjoying Korvath? Rate it!", 30,
          kGold);
    Button* later = TextButton("Later", ratePanel->transform(), {0, 0}, {24, 20}, {200, 54}, "Later", 24);
    Button* confirm = TextButton("Rate Okay", ratePanel->transform(), {1, 0}, {-24, 20}, {200, 54}, "Rate", 24);
    // Only the panel is hidden. Its parent stays active, so the RateMechanics component there can
    // run and bring the panel up.
    ratePanel->SetActive(false);
    // Added once the panel and slider exist. It is given no pointers, so it depends on the child
    // order described above.
    auto* rateMech = rateObj->AddComponent<RateMechanics>();
    Ref<RateMechanics> rm(rateMech);
    later->onClick.AddListener([rm] {
        if (rm) rm->Later();
    });
    confirm->onClick.AddListener([rm] {
        if (rm) rm->RateOkay();
    });

    // ---- services at start ----
    GameObject* services = GameObject::Create("Services");
    services->AddComponent<UpdateManager>();
    services->AddComponent<Notification>();
    // Off the phones, the back key leaves the game (on Android the rate prompt decides).
    if (Application::platform() != RuntimePlatform::Android) services->AddComponent<Quit>();
    auto* ads = authoring::DeployedAdsController();
    ads->makeRewardActive.AddListener([lm] {
        if (lm) lm->MakeRewardedActive();
    });
    // The money comes with this event, not with the press of the button, which only calls
    // WatchAdGetMoney.
    ads->rewardAction.AddListener([lm] {
        if (lm) lm->AddReward();
    });

    // In autoplay runs a bot sits beside the controller on the same object and gets the controller
    // and both arrow buttons.
    if (Application::autoplay())
        menuObj->AddComponent<LobbyBot>([&](LobbyBot& b) {
            b.lobby = menu;
            b.leftButton = left;
            b.rightButton = right;
        });
}

}  // namespace

// Only stores the builder under the scene's name; nothing is built until the scene manager calls
// it. BuildLobby is private to this file, so this is the way in from outside, and it has to run
// before "Lobby" is first loaded.
void RegisterLobby() { SceneManager::Register("Lobby", BuildLobby); }

}  // namespace korvath
