/*
 * Checks how transforms behave in a tree: composing world poses, reparenting, child lookup and
 * order, detaching, searching by name or tag, and the change stamp. Each test builds its own small
 * tree of objects on the engine fixture and reads poses back without stepping a frame, so every
 * change has to be visible at once. Poses are compared within a tolerance, except in the last
 * test, which demands identical bits from different ways of setting the same pose.
 */
#include <cstdint>
#include <cstring>

#include "EngineFixture.h"

using namespace engine;
using korvath::test::EngineTest;

namespace {
// Compares each component by itself, so a failure names the axis. The default tolerance absorbs
// the rounding of rotations.
void ExpectNear(Vector3 a, Vector3 b, float tol = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}
}  // namespace

using Hierarchy = EngineTest;

TEST_F(Hierarchy, WorldPoseComposesParents) {
    auto* p = GameObject::Create("p");
    p->transform()->SetPosition({10, 0, 0});
    p->transform()->SetRotation(Quaternion::Euler(0, 90, 0));
    p->transform()->SetLocalScale({2, 2, 2});
    auto* c = GameObject::Create("c", p->transform());
    c->transform()->SetLocalPosition({0, 0, 1});
    // The child's offset (0, 0, 1) is scaled to 2, turned by the 90° yaw from +z to +x, and added
    // to 10, giving x = 12.
    ExpectNear(c->transform()->position(), {12, 0, 0});
    ExpectNear(c->transform()->forward(), {1, 0, 0});
    c->transform()->SetPosition({10, 5, 0});
    // The world offset from the parent is (0, 5, 0); the yaw leaves y alone and the scale of 2
    // halves it to 2.5.
    ExpectNear(c->transform()->localPosition(), {0, 2.5f, 0});
    ExpectNear(p->transform()->InverseTransformPoint(c->transform()->position()), c->transform()->localPosition());
}

TEST_F(Hierarchy, ReparentKeepsOrResetsWorldPose) {
    auto* a = GameObject::Create("a");
    a->transform()->SetPosition({5, 0, 0});
    auto* b = GameObject::Create("b");
    b->transform()->SetPosition({1, 2, 3});
    // With true the world position stays and the local one is recomputed: 1 - 5 gives x = -4.
    b->transform()->SetParent(a->transform(), true);
    ExpectNear(b->transform()->position(), {1, 2, 3});
    ExpectNear(b->transform()->localPosition(), {-4, 2, 3});
    auto* d = GameObject::Create("d");
    d->transform()->SetLocalPosition({1, 0, 0});
    // With false the local position stays and the object moves with its new parent: 5 + 1 gives x
    // = 6.
    d->transform()->SetParent(a->transform(), false);
    ExpectNear(d->transform()->position(), {6, 0, 0});
    // b already hangs under a, so this would close a loop; the call must refuse and return false.
    EXPECT_FALSE(a->transform()->SetParent(b->transform())) << "an object cannot become its own descendant";
}

TEST_F(Hierarchy, ChildrenByIndexPathAndSiblingOrder) {
    auto* root = GameObject::Create("root");
    auto* x = GameObject::Create("x", root->transform());
    auto* y = GameObject::Create("y", root->transform());
    auto* z = GameObject::Create("z", y->transform());
    EXPECT_EQ(root->transform()->childCount(), 2);
    EXPECT_EQ(root->transform()->GetChild(0), x->transform());
    // An index one past the last child gives null, not an error.
    EXPECT_EQ(root->transform()->GetChild(2), nullptr);
    EXPECT_EQ(root->transform()->Find("y/z"), z->transform());
    EXPECT_EQ(root->transform()->Find("y/q"), nullptr);
    // Moving y to the front shifts x from index 0 to 1; the number of children stays the same.
    y->transform()->SetAsFirstSibling();
    EXPECT_EQ(root->transform()->GetChild(0), y->transform());
    EXPECT_EQ(x->transform()->GetSiblingIndex(), 1);
}

TEST_F(Hierarchy, DetachChildrenMakesEveryChildARootWhereItStands) {
    auto* root = GameObject::Create("root");
    root->transform()->SetPosition({3, 0, 0});
    auto* x = GameObject::Create("x", root->transform());
    auto* y = GameObject::Create("y", root->transform());
    y->transform()->SetLocalPosition({0, 1, 0});
    root->transform()->DetachChildren();
    EXPECT_EQ(root->transform()->childCount(), 0);
    EXPECT_EQ(x->transform()->parent(), nullptr);
    EXPECT_EQ(y->transform()->parent(), nullptr);
    // The world position is kept: the old parent's (3, 0, 0) plus the local (0, 1, 0).
    ExpectNear(y->transform()->position(), {3, 1, 0});
}

TEST_F(Hierarchy, FindByNameAndTagSeesOnlyActiveLiveObjects) {
    auto* a = GameObject::Create("EnemyDestination");
    a->tag = "Tank";
    auto* b = GameObject::Create("b");
    b->tag = "tank";  // tags are case-sensitive
    // Carries the same tag as a, so the count of one below shows that templates are left out of
    // searches.
    GameObject::CreateTemplate("Hidden")->tag = "Tank";
    EXPECT_EQ(GameObject::Find("EnemyDestination"), a);
    EXPECT_EQ(GameObject::Find("Hidden"), nullptr);
    EXPECT_EQ(GameObject::FindGameObjectsWithTag("Tank").size(), 1u);
    a->SetActive(false);
    EXPECT_EQ(GameObject::Find("EnemyDestination"), nullptr);
    EXPECT_EQ(GameObject::FindWithTag("Tank"), nullptr);
    auto* child = GameObject::Create("turret", b->transform());
    // A slash in the name walks from parent to child, as Transform::Find does.
    EXPECT_EQ(GameObject::Find("b/turret"), child);
}

TEST_F(Hierarchy, ChangeStampMovesWithAnyAncestor) {
    auto* p = GameObject::Create("p");
    auto* c = GameObject::Create("c", p->transform());
    uint64_t s0 = c->transform()->WorldChangeStamp();
    p->transform()->SetPosition({1, 0, 0});
    // Only the parent moved, yet the child's stamp has to rise, so that whoever remembers a stamp
    // notices a changed world pose.
    uint64_t s1 = c->transform()->WorldChangeStamp();
    EXPECT_GT(s1, s0);
    auto* q = GameObject::Create("q");
    c->transform()->SetParent(q->transform());
    // A new parent counts as a change too, even though the child's own local values were not set.
    EXPECT_GT(c->transform()->WorldChangeStamp(), s1);
}

// Setting both parts at once gives exactly what setting them one after the other gives (the
// rotation normalised the same way), for a root and for a child, and moves the change stamp.
TEST_F(Hierarchy, PositionAndRotationTogetherMatchSettingThemInTurn) {
    struct Case {
        const char* name;
        bool child;
        Vector3 position;
        Quaternion rotation;
    };
    // The rotations cover what normalising can meet: a length far from 1, one already near 1, and
    // one close to zero, where dividing by the length is delicate. The child case adds the
    // conversion into the parent's frame.
    const Case cases[] = {
        {"root, unnormalised", false, {1.5f, -2.25f, 3.125f}, Quaternion(0.3f, -1.1f, 0.7f, 2.0f)},
        {"root, unit", false, {-7, 0.1f, 1e4f}, Quaternion::Euler(10, 250, -33)},
        {"root, near zero", false, {0, 0, 0}, Quaternion(1e-14f, 0, 0, 0)},
        {"child", true, {4, 5, -6}, Quaternion(0.1f, 0.2f, 0.3f, 0.4f)},
    };
    // Copies the float's bytes into an integer, so that even a last-digit difference, or -0
    // against 0, counts as unequal.
    auto bits = [](float f) {
        uint32_t u;
        std::memcpy(&u, &f, sizeof u);
        return u;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* parent = GameObject::Create("parent");
        // The parent is moved and turned so that the child's local pose differs from the world
        // pose it is given.
        parent->transform()->SetPosition({2, 1, 0});
        parent->transform()->SetRotation(Quaternion::Euler(0, 30, 0));
        Transform* together = GameObject::Create("together", c.child ? parent->transform() : nullptr)->transform();
        Transform* inTurn = GameObject::Create("inTurn", c.child ? parent->transform() : nullptr)->transform();
        const uint64_t before = together->WorldChangeStamp();
        together->SetPositionAndRotation(c.position, c.rotation);
        EXPECT_GT(together->WorldChangeStamp(), before);
        inTurn->SetPosition(c.position);
        inTurn->SetRotation(c.rotation);
        // Compares local poses, since going through world poses would add the parent's rounding to
        // both sides.
        auto expectSameBits = [&](const Transform* t, const Transform* e) {
            const Vector3 p = t->localPosition(), pe = e->localPosition();
            const Quaternion q = t->localRotation(), qe = e->localRotation();
            EXPECT_EQ(bits(p.x), bits(pe.x));
            EXPECT_EQ(bits(p.y), bits(pe.y));
            EXPECT_EQ(bits(p.z), bits(pe.z));
            EXPECT_EQ(bits(q.x), bits(qe.x));
            EXPECT_EQ(bits(q.y), bits(qe.y));
            EXPECT_EQ(bits(q.z), bits(qe.z));
            EXPECT_EQ(bits(q.w), bits(qe.w));
        };
        expectSameBits(together, inTurn);
        // A pose whose rotation was normalised beforehand: on a root kept as it is, so the same
        // as normalising it there; a child normalises what it is given once more.
        Transform* prenormalised =
            GameObject::Create("prenormalised", c.child ? parent->transform() : nullptr)->transform();
        const uint64_t beforeRoot = prenormalised->WorldChangeStamp();
        prenormalised->SetRootPose(c.position, c.rotation.Normalized());
        EXPECT_GT(prenormalised->WorldChangeStamp(), beforeRoot);
        Transform* expected = inTurn;
        // For a child the reference has to be given the normalised rotation as well: normalising a
        // second time can change the last bit, so inTurn, which started from the raw rotation,
        // need not match.
        if (c.child) {
            expected = GameObject::Create("inTurnNormalised", parent->transform())->transform();
            expected->SetPosition(c.position);
            expected->SetRotation(c.rotation.Normalized());
        }
        expectSameBits(prenormalised, expected);
    }
}
