// The built city: its named objects, its solid parts, and that the routes and spawn points the
// level code relies on lie on the road colliders.

#include "CityFixture.h"

#include "platform/render/Render.h"

#include <cmath>
#include <set>
#include <sstream>
#include <tuple>

using namespace ic;
using namespace ic::test;

namespace {

// Every object under the root with its world position, one line each.
std::string dump(GameObject& o) {
    std::ostringstream out;
    Vec3 p = o.transform().position();
    out << o.path() << " " << std::lround(p.x * 100) << " " << std::lround(p.y * 100) << " " << std::lround(p.z * 100)
        << " " << o.components().size() << "\n";
    for (GameObject* c : o.children()) out << dump(*c);
    return out.str();
}

TEST(CityBuild, SameCityEveryBuild) {
    CityWorld a, b;
    std::string da = dump(*a.root), db = dump(*b.root);
    EXPECT_EQ(da, db);
    EXPECT_GT(std::count(da.begin(), da.end(), '\n'), 1000);
    EXPECT_FALSE(a.engine.log().contains(LogLevel::Error, ""));
}

TEST(CityBuild, NamedPartsAreWhereLaterCodeLooksForThem) {
    CityWorld w;
    for (const char* name :
         {"city", "city/ground", "city/roads", "city/buildings", "city/car_park", "city/street_lights", "city/trees",
          "city/harbour", "city/routes/grand_loop", "undercube_harbour", "undercube_world"})
        EXPECT_NE(w.engine.find(name), nullptr) << name;

    GameObject* harbour = w.engine.find("undercube_harbour");
    ASSERT_NE(harbour, nullptr);
    EXPECT_TRUE(harbour->compareTag(city::kFallTag));
    auto* box = harbour->getComponent<BoxCollider>();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isTrigger);
    EXPECT_EQ(w.engine.findAllWithTag(city::kFallTag).size(), w.layout.fallZones.size());

    // Every building is solid: a box collider that is no trigger, as tall as the building drawn.
    GameObject* buildings = w.engine.find("city/buildings");
    ASSERT_EQ(buildings->children().size(), w.layout.buildings.size());
    for (GameObject* b : buildings->children()) {
        auto* c = b->getComponent<BoxCollider>();
        ASSERT_NE(c, nullptr);
        EXPECT_FALSE(c->isTrigger);
        EXPECT_GT(c->size.y, 3);
    }
    // Routes as components, looping, as long as the layout says.
    for (const city::CityRoute& r : w.layout.routes) {
        GameObject* o = w.engine.find("city/routes/" + r.name);
        ASSERT_NE(o, nullptr) << r.name;
        auto* route = o->getComponent<Route>();
        ASSERT_NE(route, nullptr);
        EXPECT_TRUE(route->path().closed());
        EXPECT_NEAR(route->path().length(), r.length(), r.length() * 0.05f) << r.name;
    }
}

TEST(CityBuild, ALayoutWithoutRoadsOrAnEngineWithoutPhysicsSaysSo) {
    {
        Engine engine(EngineConfig{"city", false, 1});
        engine.addService(std::make_unique<PhysicsWorld>(engine));
        city::CityLayout empty;
        GameObject& root = city::buildCity(engine, empty);
        EXPECT_TRUE(engine.log().contains(LogLevel::Error, "no roads"));
        EXPECT_EQ(root.name(), "city");
        EXPECT_NE(engine.find("city/ground"), nullptr) << "the land is still there to stand on";
    }
    {
        Engine engine(EngineConfig{"city", false, 1});
        city::buildCity(engine, city::defaultCityLayout());
        EXPECT_TRUE(engine.log().contains(LogLevel::Error, "no physics"));
        EXPECT_NE(engine.find("city/buildings"), nullptr);
    }
}

TEST(CityBuild, StreetLightsSwitchAsAGroup) {
    CityWorld w;
    auto lights = w.engine.find("city/street_lights")->getComponentsInChildren<Light>(true);
    ASSERT_EQ(lights.size(), w.layout.streetLights.size());
    for (Light* l : lights) EXPECT_FALSE(l->enabled()) << "lamps start off, for the day";
    EXPECT_EQ(city::setStreetLights(*w.root, true), static_cast<int>(lights.size()));
    for (Light* l : lights) EXPECT_TRUE(l->enabled());
    EXPECT_EQ(city::setStreetLights(*w.root, false), static_cast<int>(lights.size()));
    for (Light* l : lights) EXPECT_FALSE(l->enabled());
    // Anything that is not the city switches nothing.
    EXPECT_EQ(city::setStreetLights(*w.engine.find("city/trees"), true), 0);
}

TEST(CityBuild, RoutesAndSpawnPointsLieOnTheRoadCollider) {
    CityWorld w;
    GameObject* roads = w.engine.find("city/roads");
    GameObject* park = w.engine.find("city/car_park");
    for (const city::CityRoute& r : w.layout.routes)
        for (size_t i = 0; i < r.waypoints.size(); ++i)
            EXPECT_EQ(w.surfaceUnder(r.waypoints[i]), roads) << r.name << " waypoint " << i;
    for (const city::SpawnPoint& s : w.layout.spawns) {
        GameObject* expected = s.name == "car_park" ? park : s.name == "quay" ? w.engine.find("city/ground") : roads;
        EXPECT_EQ(w.surfaceUnder(s.position), expected) << s.name;
    }
    for (const city::Bay& b : w.layout.bays) EXPECT_EQ(w.surfaceUnder(b.centre), park);
    // Past the quay edge there is nothing to stand on, only the fall zone below.
    Vec3 water{w.layout.quayEdgeX + 5, 0, 0};
    EXPECT_EQ(w.surfaceUnder(water), nullptr);
    auto deep = w.physics->raycast(water + Vec3{0, 5, 0}, {0, -1, 0}, 30, layers::kDefaultRaycast,
                                   TriggerHits::Collide);
    ASSERT_TRUE(deep.has_value());
    EXPECT_EQ(deep->object->name(), "undercube_harbour");
}

TEST(CityBuild, BuildingsBlockARayFromTheStreet) {
    CityWorld w;
    // From the road in front of each of the first few buildings, level with a car's roof,
    // toward its front wall.
    int checked = 0;
    for (const city::PlacedBuilding& b : w.layout.buildings) {
        if (checked == 12) break;
        Vec3 front = Quat::angleAxis(b.yaw, Vec3::up()) * Vec3::forward();
        Vec3 from = b.position + front * (b.plan.depth * 0.5f + 6) + Vec3{0, 1.5f, 0};
        auto hit = w.physics->raycast(from, front * -1.0f, 10);
        ASSERT_TRUE(hit.has_value()) << "building " << checked;
        EXPECT_EQ(hit->object->name(), "building");
        // The wall, or an awning a little in front of it.
        EXPECT_LT(hit->distance, 6.1f);
        EXPECT_GT(hit->distance, 4.0f);
        ++checked;
    }
}

// The city's largest meshes made ahead on the renderer's worker: the city built afterwards takes
// those very meshes, and it is the city a build without them gives.
TEST(CityBuild, APreparedCityIsTheSameCityAndTakesWhatWasPrepared) {
    auto meshesOf = [](GameObject& root) {
        std::vector<const Mesh*> out;
        for (MeshRenderer* r : root.getComponentsInChildren<MeshRenderer>(true)) out.push_back(r->mesh.get());
        return out;
    };
    auto shape = [](GameObject& root) {
        std::ostringstream out;
        for (MeshRenderer* r : root.getComponentsInChildren<MeshRenderer>(true)) {
            const Bounds b = r->mesh->bounds();
            out << r->gameObject().path() << " " << r->mesh->vertices().size() << " " << b.min.x << " " << b.max.y
                << " " << b.max.z << "\n";
        }
        return out.str();
    };
    Engine plain{EngineConfig{"city", false, 1}}, ahead{EngineConfig{"city", false, 1}};
    for (Engine* e : {&plain, &ahead}) {
        e->addService(std::make_unique<PhysicsWorld>(*e));
        e->addService(std::make_unique<Renderer>(*e));
    }
    const city::CityLayout layout = city::defaultCityLayout();
    Resources& resources = ahead.service<Renderer>()->resources();
    city::prepareCity(ahead, layout);
    std::set<std::tuple<float, float, int, int, int, uint32_t>> plans;
    for (const city::PlacedBuilding& b : layout.buildings)
        plans.insert(
            {b.plan.width, b.plan.depth, b.plan.floors, static_cast<int>(b.plan.style), b.plan.colour, b.plan.seed});
    EXPECT_EQ(resources.meshesInPreparation(), 2 * plans.size() + 1) << "near and far per building plan, the water";
    GameObject& fromPlain = city::buildCity(plain, layout);
    GameObject& fromAhead = city::buildCity(ahead, layout);
    EXPECT_EQ(resources.meshesInPreparation(), 0u) << "every prepared mesh was taken";
    EXPECT_EQ(shape(fromAhead), shape(fromPlain));
    // Prepared again once built: nothing left to do, the buildings keep their meshes.
    const std::vector<const Mesh*> before = meshesOf(*fromAhead.findChild("buildings"));
    city::prepareCity(ahead, layout);
    EXPECT_EQ(resources.meshesInPreparation(), 0u);
    ahead.destroyImmediate(fromAhead);
    EXPECT_EQ(meshesOf(*city::buildCity(ahead, layout).findChild("buildings")), before);
}

}  // namespace
