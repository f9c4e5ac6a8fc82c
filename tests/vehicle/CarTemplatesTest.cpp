// The game's cars as templates: every kit model by its name, built exactly as a scene used to
// build it by hand (the kit's car, rigged and tuned), in any paint.

#include "VehicleFixture.h"

#include "platform/render/MeshRenderer.h"

#include <string>
#include <vector>

namespace ic::test {
namespace {

// The object tree with each object's components, from `o` down.
std::vector<std::string> shape(const GameObject& o, const std::string& prefix = "") {
    // Each entry is the path from the root, a colon and the component type names; a "body" under
    // "muscle" starts "muscle/body:". A parent comes before its children and nothing is sorted, so
    // two trees match only when names, nesting and the order of children and components all agree.
    std::string line = prefix + o.name() + ":";
    for (auto& c : o.components()) line += " " + std::string(c->typeName());
    std::vector<std::string> out{line};
    for (auto* ch : o.children())
        for (auto& l : shape(*ch, prefix + o.name() + "/")) out.push_back(l);
    return out;
}

// The car must have a child named "body". One without a renderer or material reads as black, so a
// comparison with any other paint fails as an ordinary expectation.
Color bodyPaint(const GameObject& car) {
    auto* r = car.findChild("body")->getComponent<MeshRenderer>();
    return r && r->material ? r->material->baseColor : Color::black();
}

TEST(CarTemplates, EveryModelIsATemplateThatBuildsTheRiggedCar) {
    using kit::CarModel;
    for (CarModel model :
         {CarModel::PoliceSedan, CarModel::PoliceInterceptor, CarModel::PoliceSports, CarModel::Hatchback,
          CarModel::Sedan, CarModel::Suv, CarModel::Pickup, CarModel::Van, CarModel::Muscle, CarModel::Taxi}) {
        SCOPED_TRACE(kit::modelName(model));
        // A fresh world for each model: nothing registered or spawned for one model can affect the
        // next. No frame is run in it either, so the position checked at the end is the one passed
        // to instantiate, untouched by physics.
        DriveWorld w;
        registerCarTemplates(w.engine);
        ASSERT_TRUE(w.engine.hasTemplate(kit::modelName(model)));
        GameObject* made = w.engine.instantiate(kit::modelName(model), {3, 0, 4});
        ASSERT_NE(made, nullptr);
        GameObject& byHand = kit::spawnCar(w.engine, model, kit::ownPaint(model));
        CarController& handController = rigKitCar(byHand, model);
        // The root's own name is part of every path, so this also demands that the template names
        // its car as the kit does.
        EXPECT_EQ(shape(*made), shape(byHand));
        auto* controller = made->getComponent<CarController>();
        ASSERT_NE(controller, nullptr);
        EXPECT_EQ(controller->topSpeed, handController.topSpeed);
        EXPECT_EQ(made->getComponent<Rigidbody>()->mass, byHand.getComponent<Rigidbody>()->mass);
        EXPECT_EQ(bodyPaint(*made), kit::ownPaint(model));
        EXPECT_EQ(made->transform().position(), (Vec3{3, 0, 4}));
    }
}

TEST(CarTemplates, ADrivableCarComesInThePaintAskedFor) {
    DriveWorld w;
    const Color paint = Color::hex(0x8c3cc8);
    // The test has not registered the templates itself at this point, so spawning must work
    // without that step from the caller.
    CarController& car = spawnDrivableCar(w.engine, kit::CarModel::Muscle, paint, nullptr, {0, 0.5f, 0});
    EXPECT_EQ(bodyPaint(car.gameObject()), paint);
    EXPECT_EQ(car.gameObject().name(), "muscle");
    // Registering again changes nothing.
    registerCarTemplates(w.engine);
    EXPECT_EQ(bodyPaint(
                  spawnDrivableCar(w.engine, kit::CarModel::PoliceSports, kit::ownPaint(kit::CarModel::PoliceSports))
                      .gameObject()),
              kit::palette::policeWhite);
}

}  // namespace
}  // namespace ic::test
