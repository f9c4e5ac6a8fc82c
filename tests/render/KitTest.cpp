// The content kit: what the vehicle and scene code rely on (names, sizes, sharing), and that
// its town is the same every time.

#include "RenderFixture.h"
#include "platform/render/kit/Kit.h"

#include <array>
#include <set>

using namespace ic;
using namespace ic::test;

namespace {

// Gtest builds a new fixture, with its own engine, window and renderer, for each TEST_F, so
// objects spawned in one test are gone in the next. The plain TEST cases add no renderer.
class KitTest : public RenderTest {};

// The paths come in the order forEachObject visits them and repeats are kept, so comparing two
// lists checks order and number as well as names.
std::vector<std::string> namesOf(Engine& e) {
    std::vector<std::string> out;
    e.forEachObject([&](GameObject& o) { out.push_back(o.path()); });
    return out;
}

}  // namespace

TEST_F(KitTest, PoliceCarsHaveTheNamedPartsVehicleCodeAttachesTo) {
    // Holds mesh addresses, not contents: two models using one body mesh would count once and fail
    // the size check after the loop.
    std::set<const Mesh*> bodies;
    for (int model = 0; model < kit::kPoliceModels; ++model) {
        GameObject& car = kit::spawnPoliceCar(engine, model);
        for (const char* part : {"body", "lightbar", "lightbar_red", "lightbar_blue", "wheel_fl", "wheel_fr",
                                 "wheel_rl", "wheel_rr", "skid_fl", "skid_rr", "headlight_l", "headlight_r"})
            EXPECT_NE(car.findChild(part), nullptr) << "model " << model << " lacks " << part;
        auto* body = car.findChild("body")->getComponent<MeshRenderer>();
        ASSERT_NE(body, nullptr);
        bodies.insert(body->mesh.get());
        // Wheels sit where the dimensions say, on the ground, and their meshes spin about their centre.
        const kit::CarDimensions& d = kit::dimensions(static_cast<kit::CarModel>(model));
        Vec3 fl = car.findChild("wheel_fl")->transform().localPosition();
        EXPECT_EQ(fl.x, d.wheelPosition(0).x);
        EXPECT_EQ(fl.z, d.wheelPosition(0).z);
        // The wheel's origin is its centre, so a height of one radius puts its lowest point at y =
        // 0.
        EXPECT_FLOAT_EQ(fl.y, d.wheelRadius);
        EXPECT_LT(fl.x, 0);  // front-left is at -X, +Z
        EXPECT_GT(fl.z, 0);
        auto* wheel = car.findChild("wheel_fl")->getComponent<MeshRenderer>();
        // A mesh centred on its own origin turns in place when its object is rotated; off centre,
        // the wheel would wobble round the axle.
        EXPECT_LT(wheel->mesh->bounds().centre().length(), 1e-3f);
        EXPECT_NEAR(wheel->mesh->bounds().size().y, 2 * d.wheelRadius, 1e-3f);
        // The body covers the car's length and width.
        Bounds b = body->mesh->bounds();
        EXPECT_NEAR(b.size().z, d.length, 0.35f);
        EXPECT_NEAR(b.size().x, d.width, 0.1f);
    }
    // The 3 is written out and not taken from kPoliceModels, so adding a model means changing it
    // here too.
    EXPECT_EQ(bodies.size(), 3u);  // three distinct cars
}

TEST_F(KitTest, LightBarsSwitchTheirOwnLensesAndLightsOnly) {
    GameObject& a = kit::spawnPoliceCar(engine, 0);
    GameObject& b = kit::spawnPoliceCar(engine, 0);
    // Each lamp child carries two parts that must switch together: a MeshRenderer whose material
    // glows, and a Light. These helpers fetch one or the other by the child's name.
    auto lens = [](GameObject& car, const char* n) { return car.findChild(n)->getComponent<MeshRenderer>(); };
    auto light = [](GameObject& car, const char* n) { return car.findChild(n)->getComponent<Light>(); };
    EXPECT_FALSE(light(a, "lightbar_red")->enabled());
    kit::setLightBar(a, true, false);
    EXPECT_GT(lens(a, "lightbar_red")->material->emissive.r, 1);
    EXPECT_EQ(lens(a, "lightbar_blue")->material->emissive, Color::black());
    EXPECT_TRUE(light(a, "lightbar_red")->enabled());
    EXPECT_FALSE(light(a, "lightbar_blue")->enabled());
    // Both cars are model 0, so this fails if they share a lens material: setting the glow on one
    // would light the other. Lens materials must therefore be per car, unlike the body materials
    // of traffic cars.
    EXPECT_EQ(lens(b, "lightbar_red")->material->emissive, Color::black());  // the other car is untouched
    kit::setHeadlights(b, true);
    EXPECT_TRUE(light(b, "headlight_l")->enabled());
    EXPECT_FALSE(light(a, "headlight_l")->enabled());
}

TEST_F(KitTest, TheFlasherAlternatesRedAndBlueInGameTime) {
    GameObject& car = kit::spawnPoliceCar(engine, 1);
    auto& flasher = car.addComponent<kit::LightBarFlasher>();
    // Each colour is lit for half a period, 0.25 s here.
    flasher.period = 0.5f;
    auto red = car.findChild("lightbar_red")->getComponent<Light>();
    auto blue = car.findChild("lightbar_blue")->getComponent<Light>();
    std::vector<std::pair<bool, bool>> seen;
    for (int i = 0; i < 60; ++i) {
        frame();
        seen.emplace_back(red->enabled(), blue->enabled());
        // Exactly one lamp is lit after each frame, the first included; both on or both off fails.
        EXPECT_NE(red->enabled(), blue->enabled()) << "frame " << i;
    }
    int switches = 0;
    for (size_t i = 1; i < seen.size(); ++i) switches += seen[i] != seen[i - 1] ? 1 : 0;
    // Changes fall at 0.25, 0.5 and 0.75 s; a fourth, at 1 s, counts only if the last sampled
    // frame reaches it.
    EXPECT_GE(switches, 3);  // one second at 0.5 s per cycle
    EXPECT_LE(switches, 4);
    EXPECT_TRUE(flasher.invoke("toggle"));
    frame();
    EXPECT_FALSE(red->enabled());
    EXPECT_FALSE(blue->enabled());
}

TEST_F(KitTest, RepeatedPropsShareMeshesAndMaterialsSoTheyBatch) {
    GameObject& t1 = kit::spawnTrafficCar(engine, 2);
    GameObject& t2 = kit::spawnTrafficCar(engine, 2);
    auto body = [](GameObject& c) { return c.findChild("body")->getComponent<MeshRenderer>(); };
    EXPECT_EQ(body(t1)->mesh, body(t2)->mesh);
    EXPECT_EQ(body(t1)->material, body(t2)->material);
    GameObject& c1 = kit::spawnCone(engine, {0, 0, 0});
    GameObject& c2 = kit::spawnCone(engine, {1, 0, 0});
    // The cones stand in different places, so the position has to stay in the transform; built
    // into the vertices, it would rule out a common mesh.
    EXPECT_EQ(c1.getComponent<MeshRenderer>()->mesh, c2.getComponent<MeshRenderer>()->mesh);
}

TEST(KitWithoutRenderer, SpawnsWorkWithFreshMeshes) {
    Engine engine{EngineConfig{"kit-test", false, 1}};
    GameObject& a = kit::spawnCriminalCar(engine, 0);
    GameObject& b = kit::spawnCriminalCar(engine, 0);
    EXPECT_NE(a.findChild("wheel_rr"), nullptr);
    // Without a renderer in the engine the same model gets a new mesh at each spawn, the opposite
    // of the sharing checked above.
    EXPECT_NE(a.findChild("body")->getComponent<MeshRenderer>()->mesh,
              b.findChild("body")->getComponent<MeshRenderer>()->mesh);
}

// The pieces of a large mesh hold each of its triangles once, and a corner shared by triangles
// of one piece is stored once in it.
TEST(KitPieces, EveryTriangleOnceAndSharedCornersOncePerPiece) {
    Engine engine{EngineConfig{"kit-test", false, 1}};
    // A 60 m grid of 2 m squares whose triangles share their corners.
    auto mesh = std::make_shared<Mesh>("grid");
    // 30 squares a side give 31 × 31 = 961 corners and 1800 triangles.
    const int n = 30;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            Vertex v;
            v.position = {2.0f * static_cast<float>(i), 0.1f * static_cast<float>((i * 7 + j * 3) % 5),
                          2.0f * static_cast<float>(j)};
            mesh->vertices().push_back(v);
        }
    // Has to match the push order above, row by row with 31 corners each: at(2, 1) is 33.
    auto at = [&](int i, int j) { return static_cast<uint32_t>(j * (n + 1) + i); };
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            mesh->indices().insert(mesh->indices().end(), {at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i, j),
                                                           at(i + 1, j + 1), at(i + 1, j)});
    // The vertices and indices were edited directly, so the mesh must be told before anything
    // derived from them, such as its bounds, is used.
    mesh->markChanged();
    GameObject& split = engine.createObject("split");
    const int count = kit::addMeshInPieces(split, mesh, nullptr, 12);
    // Makes sure the mesh really was split; a single piece holding a plain copy would pass
    // everything below.
    ASSERT_GT(count, 4);
    using Corner = std::array<float, 3>;
    // An array has the ordering that set and multiset need. Positions compare exactly, so pieces
    // must carry them over unrounded.
    auto corner = [](const Vertex& v) { return Corner{v.position.x, v.position.y, v.position.z}; };
    auto trianglesOf = [&](const Mesh& m) {
        // A multiset keeps repeats, so a triangle put into two pieces shows up. Corners stay in
        // index order, so a flipped triangle counts as a different one.
        std::multiset<std::array<Corner, 3>> out;
        for (size_t i = 0; i + 2 < m.indices().size(); i += 3)
            out.insert({corner(m.vertices()[m.indices()[i]]), corner(m.vertices()[m.indices()[i + 1]]),
                        corner(m.vertices()[m.indices()[i + 2]])});
        return out;
    };
    std::multiset<std::array<Corner, 3>> fromPieces;
    size_t stored = 0;
    for (MeshRenderer* r : split.getComponentsInChildren<MeshRenderer>(true)) {
        std::set<Corner> distinct;
        for (const Vertex& v : r->mesh->vertices()) distinct.insert(corner(v));
        EXPECT_EQ(distinct.size(), r->mesh->vertices().size()) << "a corner stored twice in one piece";
        // Summed over the pieces for the limit at the end: 961 × 3 / 2 = 1441, while storing three
        // corners per triangle would take 5400.
        stored += r->mesh->vertices().size();
        fromPieces.merge(trianglesOf(*r->mesh));
    }
    EXPECT_EQ(fromPieces, trianglesOf(*mesh));
    // Only corners on the pieces' borders are stored more than once.
    EXPECT_LT(stored, mesh->vertices().size() * 3 / 2);
}

TEST(KitDemoCity, IsTheSameForTheSameSeedAndDiffersForAnother) {
    // Each call makes and destroys its own engine, so only copied names and positions leave it,
    // both in visiting order.
    auto build = [](uint32_t seed) {
        Engine engine{EngineConfig{"kit-test", false, 1}};
        kit::buildDemoCity(engine, {.blocksX = 2, .blocksZ = 3, .seed = seed});
        std::vector<std::string> names = namesOf(engine);
        std::vector<Vec3> positions;
        engine.forEachObject([&](GameObject& o) { positions.push_back(o.transform().position()); });
        return std::make_pair(names, positions);
    };
    auto a = build(7), b = build(7), c = build(8);
    EXPECT_EQ(a.first, b.first);
    EXPECT_EQ(a.second, b.second);
    // Only positions must differ between seeds; the names may well agree.
    EXPECT_NE(a.second, c.second);
    auto count = [&](const char* n) {
        // The slash in the searched ending makes it match a whole object name, not the tail of a
        // longer one.
        return std::count_if(a.first.begin(), a.first.end(), [&](auto& p) { return p.ends_with(n); });
    };
    EXPECT_EQ(count("/road_cross"), 2);  // (2 - 1) × (3 - 1) inner crossings
    EXPECT_EQ(count("/road_corner"), 4);
    EXPECT_GT(count("/building"), 20);
    EXPECT_GT(count("/street_light"), 30);
}

TEST(KitRoads, PiecesMeetAtTheirEdges) {
    // Tiles are kTile long and the bend ends where it says.
    Bounds s = kit::roadStraightMesh()->bounds();
    EXPECT_NEAR(s.size().z, kit::kTile, 1e-4f);
    EXPECT_NEAR(s.size().x, kit::kRoadWidth, 1e-4f);
    auto curve = kit::roadCurveMesh(24);
    float endX = 0, endZ = 0;
    for (const Vertex& v : curve->vertices()) endX = std::max(endX, v.position.x), endZ = std::max(endZ, v.position.z);
    EXPECT_NEAR(endZ, 24 + kit::kRoadWidth * 0.5f, 1e-3f);  // the outer edge at the end of the quarter turn
    EXPECT_NEAR(endX, 24, 1e-3f);
    // Starts at a value other than the expected 0, so the last check proves that parkingBayCentre
    // wrote it.
    float yaw = 1;
    Vec3 bay = kit::parkingBayCentre(10, 2, 1, 9, &yaw);
    Bounds lot = kit::parkingLotMesh(10, 2)->bounds();
    EXPECT_LT(bay.x, lot.max.x);
    EXPECT_LT(bay.z, lot.max.z);
    EXPECT_EQ(yaw, 0);
}

TEST_F(KitTest, APoliceCarOnARoadIsDrawn) {
    kit::spawnRoad(engine, kit::RoadPiece::Straight, {0, 0, 0});
    frame();
    addCamera({6, 4, -8}, {0, 0.7f, 0});
    // capture() renders without advancing the game. Road and camera stay as they are between the
    // two images, so the car alone accounts for the difference.
    Image empty = capture();
    GameObject& car = kit::spawnPoliceCar(engine, 2);
    car.transform().setPosition({1.5f, 0, 0});
    Image withCar = capture();
    keep(withCar, "kit_police_car");
    // 320 × 180 / 50 is 1152 pixels, 2% of the image; a pixel counts once a colour channel is off
    // by more than 10.
    EXPECT_GT(withCar.differingPixels(empty, 10), 320 * 180 / 50);
}
