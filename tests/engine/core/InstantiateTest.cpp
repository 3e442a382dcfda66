/*
 * Checks what Instantiate copies from a template and when the copy wakes, how handles react when
 * their target is destroyed, and how a scene load replaces objects. Templates are built first and
 * then copied; Recorder components write their callbacks to a shared Journal, which shows which
 * objects ran and how often. Destruction and scene loads take effect only at the end of a frame,
 * so those tests look at the handles both before and after a step.
 */
#include "EngineFixture.h"
#include "Recorder.h"
#include "engine/app/SceneManager.h"

using namespace engine;
using korvath::test::EngineTest;
using korvath::test::Journal;
using korvath::test::Recorder;

namespace {
// Holds one of each kind of handle that a copy has to deal with: to an object, to a component, to
// something outside the template, and inside a container.
class Linker : public Component {
    KORVATH_COMPONENT(Linker)
public:
    Ref<GameObject> inside;           // points into the template
    Ref<Transform> insideTransform;   // a component inside the template
    Ref<GameObject> outside;          // a live object outside it
    std::vector<Ref<Recorder>> list;  // handles in a container
    int value = 0;
    // Starts at -1 so that an Awake that never ran differs from one that saw the default value 0.
    int awakeValue = -1;
    void Awake() override { awakeValue = value; }
};
}  // namespace

using InstantiateTest = EngineTest;

TEST_F(InstantiateTest, DeepCopyRemapsInternalHandlesOnly) {
    // Shared ownership, because the template's Recorder and its copy both hold this journal; the
    // copied field is how the copy's Awake gets into the same log.
    auto jp = std::make_shared<Journal>();
    Journal& j = *jp;
    auto* outside = GameObject::Create("world");
    auto* tpl = GameObject::CreateTemplate("Tank");
    auto* turret = GameObject::CreateTemplate("Turret", tpl->transform());
    turret->transform()->SetLocalPosition({0, 2, 0});
    auto* rec = turret->AddComponent<Recorder>([&](Recorder& r) { r.journal = jp; });
    auto* link = tpl->AddComponent<Linker>();
    link->inside = turret;
    link->insideTransform = turret->transform();
    link->outside = outside;
    link->list = {rec};
    link->value = 7;
    // Gives callbacks several frames in which to show up, so the empty journal below means
    // something.
    engine.RunFrames(3);
    EXPECT_TRUE(j.lines.empty()) << "templates get no callbacks";

    GameObject* copy = Instantiate(tpl, Vector3{10, 0, 0}, Quaternion::Identity());
    auto* l = copy->GetComponent<Linker>();
    ASSERT_NE(l, nullptr);
    GameObject* copyTurret = copy->transform()->GetChild(0)->gameObject();
    EXPECT_EQ(l->inside.Get(), copyTurret);
    EXPECT_EQ(l->insideTransform.Get(), copyTurret->transform());
    // The target is not part of the template, so the copy has to point at the same live object
    // instead of a duplicate.
    EXPECT_EQ(l->outside.Get(), outside);
    ASSERT_EQ(l->list.size(), 1u);
    EXPECT_EQ(l->list[0].Get(), copyTurret->GetComponent<Recorder>());
    EXPECT_EQ(l->awakeValue, 7) << "fields are copied before Awake";
    // The root is placed at x = 10 without rotation and the turret keeps its local (0, 2, 0), so
    // it ends up at (10, 2, 0).
    EXPECT_NEAR(copyTurret->transform()->position().x, 10, 1e-5f);
    EXPECT_NEAR(copyTurret->transform()->position().y, 2, 1e-5f);
    // The journal was empty before the copy was made, so this one entry comes from the copy alone.
    EXPECT_EQ(j.Count("R.Awake"), 1);
    EXPECT_EQ(link->inside.Get(), turret) << "the template is unchanged";
}

TEST_F(InstantiateTest, HandlesTurnFalseWhenTargetsDie) {
    auto* tpl = GameObject::CreateTemplate("Missile");
    tpl->AddComponent<Recorder>();
    GameObject* a = Instantiate(tpl);
    Ref<GameObject> ra = a;
    Ref<Recorder> rc = a->GetComponent<Recorder>();
    Destroy(a);
    // Destroy only marks the object; handles stay valid until the step ends the frame.
    EXPECT_TRUE(ra);
    engine.Step();
    EXPECT_FALSE(ra);
    // The handle to the component turns false along with the one to its object.
    EXPECT_FALSE(rc);
    EXPECT_EQ(ra.Get(), nullptr);
}

TEST_F(InstantiateTest, InactiveTemplateRootGivesInactiveCopy) {
    auto jp = std::make_shared<Journal>();
    Journal& j = *jp;
    auto* tpl = GameObject::CreateTemplate("Pickup");
    tpl->AddComponent<Recorder>([&](Recorder& r) { r.journal = jp; });
    tpl->SetActive(false);
    GameObject* c = Instantiate(tpl);
    EXPECT_FALSE(c->activeSelf());
    EXPECT_TRUE(j.lines.empty());
    // Awake was held back while the copy was inactive and runs on its first activation.
    c->SetActive(true);
    EXPECT_EQ(j.Count("R.Awake"), 1);
}

TEST_F(InstantiateTest, SceneLoadReplacesObjectsButKeepsPersistentOnes) {
    SceneManager::Register("Second", [] { GameObject::Create("fresh"); });
    auto* keep = GameObject::Create("keeper");
    DontDestroyOnLoad(keep);
    Ref<GameObject> old = GameObject::Create("old");
    EXPECT_TRUE(SceneManager::LoadScene("Second"));
    EXPECT_TRUE(old) << "a load happens at the end of the frame";
    engine.Step();
    EXPECT_FALSE(old);
    EXPECT_NE(GameObject::Find("fresh"), nullptr);
    EXPECT_NE(GameObject::Find("keeper"), nullptr);
    EXPECT_EQ(SceneManager::GetActiveSceneName(), "Second");
    // An unregistered name is refused at the call itself and logged once, rather than failing at
    // the end of the frame.
    EXPECT_FALSE(SceneManager::LoadScene("Nowhere"));
    EXPECT_EQ(log.Count("Nowhere"), 1);
}

#include "support/AuthoredFields.h"

namespace {
using CoreFields = EngineTest;

TEST_F(CoreFields, AChildTransformsLocalPoseAndAComponentsEnabledFlagSurviveInstantiate) {
    // The root's pose is where Instantiate places it; a child keeps its authored local pose.
    auto* tpl = GameObject::CreateTemplate("Rig");
    auto* arm = GameObject::CreateTemplate("Arm", tpl->transform());
    arm->transform()->SetLocalPosition({1, 2, 3});
    arm->transform()->SetLocalRotation(Quaternion::Euler(10, 20, 30));
    arm->transform()->SetLocalScale({2, 0.5f, 1});
    arm->AddComponent<Linker>()->SetEnabled(false);
    GameObject* copy = Instantiate(tpl);
    Transform* c = copy->transform()->GetChild(0);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->localPosition(), (Vector3{1, 2, 3}));
    EXPECT_EQ(c->localRotation(), Quaternion::Euler(10, 20, 30));
    EXPECT_EQ(c->localScale(), (Vector3{2, 0.5f, 1}));
    // The parent has to be the copy's own root, not the template's.
    EXPECT_EQ(c->parent(), copy->transform());
    EXPECT_EQ(c->childCount(), 0);
    ASSERT_NE(c->gameObject()->GetComponent<Linker>(), nullptr);
    // A disabled component is still found by GetComponent, so its flag can be read here.
    EXPECT_FALSE(c->gameObject()->GetComponent<Linker>()->enabled());
}
}  // namespace
